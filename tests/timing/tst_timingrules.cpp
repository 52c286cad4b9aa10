// The pure rules between entry text and counts, and the one rule of what may be sent.
#include "timing/TimingRules.h"
#include "timing/TimingValues.h"

#include <QTest>
#include <limits>

// Checks the arithmetic of timing values without any window. Entry text is filtered and turned
// into a TimingCount, which carries the count, a mark for a number below zero and whether the
// count is exact. CheckChannel and CheckFrequency then judge such counts, and the Sendable
// functions give a value just when there is nothing to refuse. Delays and widths follow different
// rules for rounding and for text that is no number, so they have tables of their own. A slot
// ending in _data supplies the rows for the slot named before the ending.
class TimingRulesTest : public QObject {
    Q_OBJECT
  private slots:
    void FilterNumericText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("unit suffix") << "12.5ms"
                                     << "12.5";
        QTest::newRow("second point ends") << "1.2.3"
                                           << "1.2";
        QTest::newRow("letters only") << "abc"
                                      << "";
        QTest::newRow("blanks around") << " -3 "
                                       << "-3";
        QTest::newRow("tab and CR trimmed") << "\t7\r"
                                            << "7";
        // The filter checks characters, not sense: a minus may stand anywhere here, and
        // CountOfEntry later takes 1-2 as no number.
        QTest::newRow("minus anywhere") << "1-2"
                                        << "1-2";
        QTest::newRow("blank inside ends") << "1 2"
                                           << "1";
        // Characters past the 23rd are dropped, so a longer number loses digits and is counted as
        // the shortened one.
        QTest::newRow("cut to 23") << QString(30, '9') << QString(23, '9');
        QTest::newRow("full-width digit ends") << "1２"
                                               << "1";
    }
    void FilterNumericText() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // The leading :: is needed because the slot has the name of the function under test and
        // would otherwise be found first.
        QCOMPARE(QString::fromStdString(::FilterNumericText(text.toStdString())), expected);
    }

    void CountOfEntry_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("multiplier");
        QTest::addColumn<qlonglong>("count");
        QTest::addColumn<bool>("negative");
        QTest::addColumn<bool>("fits");
        // Beyond this magnitude a count is pinned to the limit and marked as not exact.
        const qlonglong wide = TimingCount::WideLimit;
        QTest::newRow("59.94 Hz") << "59.94" << HzMultiplier << 59940LL << false << true;
        QTest::newRow("1 kHz") << "1" << KHzMultiplier << 1000000LL << false << true;
        // The multiplier of 0 turns whatever is typed into a count of 0 that still fits.
        QTest::newRow("any text in Ext") << "12" << 0.0 << 0LL << false << true;
        QTest::newRow("1.25 us drops .5") << "1.25" << UsecMultiplier << 12LL << false << true;
        // The rows fit a little under one half being added before the cut toward zero: 12.5 stays
        // 12, 12.7 becomes 13, and below zero -50000 becomes -49999.
        QTest::newRow("1.27 us carries .7") << "1.27" << UsecMultiplier << 13LL << false << true;
        QTest::newRow("-1.25 us toward zero") << "-1.25" << UsecMultiplier << -12LL << true << true;
        // The mark comes from the number typed and not from the count, so cutting to 0 does not
        // lose the sign.
        QTest::newRow("-0.1 us gives 0, still negative")
            << "-0.1" << UsecMultiplier << 0LL << true << true;
        QTest::newRow("-0.2 us gives -1") << "-0.2" << UsecMultiplier << -1LL << true << true;
        QTest::newRow("0.12 ms") << "0.12" << MsecMultiplier << 1200LL << false << true;
        QTest::newRow("empty counts 50") << "" << UsecMultiplier << 500LL << false << true;
        // The 50 is read in the entry's own unit: 50 ms is 500000 counts, where the empty usec
        // entry above gives 500.
        QTest::newRow("lone minus counts 50") << "-" << MsecMultiplier << 500000LL << false << true;
        QTest::newRow("1-2 counts 50") << "1-2" << UsecMultiplier << 500LL << false << true;
        // The text is judged as the entry will hold it once tidied.
        QTest::newRow("unit after a negative number")
            << "-5ms" << MsecMultiplier << -49999LL << true << true;
        QTest::newRow("letter after a negative number")
            << " -5x" << MsecMultiplier << -49999LL << true << true;
        // The filter stops at the e, which leaves 1, and 1 us is 10 counts. Widths do read an
        // exponent.
        QTest::newRow("exponent is not kept") << "1e5" << UsecMultiplier << 10LL << false << true;
        QTest::newRow("largest count")
            << "214748.3647" << MsecMultiplier << 2147483647LL << false << true;
        // Beyond 32 bits the true count stays, so the value can be shown as it is.
        QTest::newRow("too large") << "3000" << KHzMultiplier << 3000000000LL << false << false;
        QTest::newRow("too small") << "-3000" << KHzMultiplier << -2999999999LL << true << false;
        QTest::newRow("beyond the exact range")
            << "99999999999999999999" << MsecMultiplier << wide << false << false;
        QTest::newRow("beyond, negative")
            << "-99999999999999999999" << MsecMultiplier << -wide << true << false;
    }
    void CountOfEntry() {
        QFETCH(QString, text);
        QFETCH(double, multiplier);
        QFETCH(qlonglong, count);
        QFETCH(bool, negative);
        QFETCH(bool, fits);
        const TimingCount c = ::CountOfEntry(text.toStdString(), multiplier);
        QCOMPARE(c.Value(), count);
        QCOMPARE(c.Negative(), negative);
        QCOMPARE(c.FitsInt32(), fits);
    }

    // A width is cut, never rounded; in msec it is moved on its decimal text, so that a product
    // falling a hair below a whole count cannot lose a count.
    void WidthCountOfEntry_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("msec");
        QTest::addColumn<qlonglong>("count");
        QTest::newRow("us: 0.55 cut") << "0.55" << false << 5LL;
        QTest::newRow("us: 12.5") << "12.5" << false << 125LL;
        QTest::newRow("us: negative toward zero") << "-0.19" << false << -1LL;
        QTest::newRow("us: not a number is 500 us") << "abc" << false << 5000LL;
        // The point moves four places to the right in the text, so 0.0029 reads as 29.
        QTest::newRow("ms: 0.0029 exact") << "0.0029" << true << 29LL;
        QTest::newRow("ms: 0.0003 exact") << "0.0003" << true << 3LL;
        QTest::newRow("ms: 0.00009 cut") << "0.00009" << true << 0LL;
        QTest::newRow("ms: negative toward zero") << "-0.00029" << true << -2LL;
        QTest::newRow("ms: blanks and exponent") << " 2.9e-3 " << true << 29LL;
        // The exponent is too large for a 64-bit integer, but a zero stays zero whatever it says.
        QTest::newRow("ms: 0 with a huge exponent") << "0e99999999999999999999" << true << 0LL;
        // The fallback is 500 us in either unit, so it stays 5000 counts here; a delay falls back
        // to 50 of its own unit.
        QTest::newRow("ms: not a number is 500 us") << "1-2" << true << 5000LL;
        QTest::newRow("ms: beyond the exact range")
            << "1e300" << true << qlonglong(TimingCount::WideLimit);
    }
    void WidthCountOfEntry() {
        QFETCH(QString, text);
        QFETCH(bool, msec);
        QFETCH(qlonglong, count);
        QCOMPARE(::WidthCountOfEntry(text.toStdString(), msec).Value(), count);
    }

    // A program's width below zero stays below zero though it is cut to 0; "-0" is zero. kr7ctl
    // and the panel's scripts count by this one rule, so a width goes the same way by either.
    void WidthCountOfNumber_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("msec");
        QTest::addColumn<qlonglong>("count");
        QTest::addColumn<bool>("negative");
        QTest::newRow("us: 10") << "10" << false << 100LL << false;
        QTest::newRow("us: -0") << "-0" << false << 0LL << false;
        QTest::newRow("us: -0.0") << "-0.0" << false << 0LL << false;
        // This is half a count below zero: it cuts to 0 but must still be seen as negative, unlike
        // -0.
        QTest::newRow("us: -0.05 cut to 0") << "-0.05" << false << 0LL << true;
        QTest::newRow("ms: -0.00001 cut to 0") << "-0.00001" << true << 0LL << true;
        QTest::newRow("ms: -0.0003") << "-0.0003" << true << -3LL << true;
    }
    void WidthCountOfNumber() {
        QFETCH(QString, text);
        QFETCH(bool, msec);
        QFETCH(qlonglong, count);
        QFETCH(bool, negative);
        const TimingCount counted = ::WidthCountOfNumber(text.toStdString(), msec);
        QCOMPARE(counted.Value(), count);
        QCOMPARE(counted.Negative(), negative);
    }

    // The one rule: what may be sent, and how an entry is coloured.
    void ChannelRule_data() {
        QTest::addColumn<qlonglong>("delay");
        QTest::addColumn<bool>("negativeEntry"); // the entry was below zero
        QTest::addColumn<qlonglong>("width");
        QTest::addColumn<int>("refusal");
        QTest::addColumn<bool>("red");
        const qlonglong max = std::numeric_limits<int32_t>::max();
        const qlonglong min = std::numeric_limits<int32_t>::min();
        const auto none = int(ChannelRefusal::None), negative = int(ChannelRefusal::NegativeDelay),
                   delayRange = int(ChannelRefusal::DelayOutOfRange),
                   endRange = int(ChannelRefusal::EndOutOfRange);
        QTest::newRow("in range") << 10000LL << false << 5000LL << none << false;
        QTest::newRow("zero") << 0LL << false << 0LL << none << false;
        QTest::newRow("negative") << -1LL << true << 5000LL << negative << true;
        // The one row where refusal and colour part: the mark stops the sending, while the colour
        // follows the count of 0.
        QTest::newRow("negative entry that counts 0") << 0LL << true << 5000LL << negative << false;
        QTest::newRow("largest delay, no width") << max << false << 0LL << none << false;
        QTest::newRow("end one beyond") << max << false << 1LL << endRange << true;
        // 2147483647 - 4999 + 5000 is one above the limit.
        QTest::newRow("end beyond by the width")
            << max - 4999 << false << 5000LL << endRange << true;
        // The end, 2147478648, would fit, but the delay must also fit by itself.
        QTest::newRow("delay beyond") << max + 1 << false << -5000LL << delayRange << true;
        QTest::newRow("negative width kept") << 10LL << false << -30LL << none << false;
        // An end below zero is allowed down to the smallest 32-bit number; the sign test is for
        // the delay only.
        QTest::newRow("smallest end") << 0LL << false << min << none << false;
        QTest::newRow("width beyond the exact range")
            << 1LL << false << qlonglong(TimingCount::WideLimit) << endRange << true;
    }
    void ChannelRule() {
        QFETCH(qlonglong, delay);
        QFETCH(bool, negativeEntry);
        QFETCH(qlonglong, width);
        QFETCH(int, refusal);
        QFETCH(bool, red);
        // FromProduct takes the mark apart from the count, which the row with a count of 0 and the
        // mark set needs.
        const TimingCount d = TimingCount::FromProduct(double(delay), negativeEntry);
        const TimingCount w(width);
        QCOMPARE(int(CheckChannel(d, w)), refusal);
        QCOMPARE(DelayShowsRed(d, w), red);
        const std::optional<SendableChannel> sendable = SendableChannelOf(2, d, w);
        QCOMPARE(sendable.has_value(), refusal == int(ChannelRefusal::None));
        if (sendable) {
            QCOMPARE(sendable->Start(), delay);
            QCOMPARE(sendable->End(), delay + width);
        }
        QCOMPARE(RefusalText(CheckChannel(d, w)).empty(), refusal == int(ChannelRefusal::None));
        // Zero counts are sendable on a valid channel, so it is the channel number that is refused
        // here: it must be 0 to 4.
        QVERIFY(!SendableChannelOf(5, TimingCount(0), TimingCount(0)));
        QVERIFY(!SendableChannelOf(-1, TimingCount(0), TimingCount(0)));
    }

    void FrequencyAndWidthRule_data() {
        QTest::addColumn<qlonglong>("count");
        QTest::addColumn<bool>("sendable"); // as a frequency; a width is stored alike
        const qlonglong max = std::numeric_limits<int32_t>::max();
        const qlonglong min = std::numeric_limits<int32_t>::min();
        QTest::newRow("59.94 Hz") << 59940LL << true;
        // A frequency is tested for its range alone, unlike a delay, which may not be below zero.
        QTest::newRow("negative: no sign test") << -4999LL << true;
        QTest::newRow("largest") << max << true;
        QTest::newRow("smallest") << min << true;
        QTest::newRow("one beyond") << max + 1 << false;
        QTest::newRow("one below") << min - 1 << false;
    }
    void FrequencyAndWidthRule() {
        QFETCH(qlonglong, count);
        QFETCH(bool, sendable);
        const TimingCount c(count);
        QCOMPARE(FrequencySendable(c), sendable);
        QCOMPARE(SendableFrequencyOf(c).has_value(), sendable);
        QCOMPARE(StorableWidth(c).has_value(), sendable);
        if (sendable) QCOMPARE(*StorableWidth(c), count);
    }

    void ValuesChecks() {
        TimingValues values;
        values.CameraFreqMilliHz = TimingCount(59940);
        // The largest delay fits by itself; the default width, being above zero, pushes the end
        // out.
        values.ChannelDelay[3] = TimingCount(std::numeric_limits<int32_t>::max());
        QCOMPARE(CheckChannel(values, 0), ChannelRefusal::None);
        QCOMPARE(CheckChannel(values, 3), ChannelRefusal::EndOutOfRange); // the default width
        QCOMPARE(CheckChannel(values, 5), ChannelRefusal::NoSuchChannel);
        QVERIFY(!SendableChannelOf(values, -1));
        QCOMPARE(CheckFrequency(values), FrequencyRefusal::None);
        QCOMPARE(SendableFrequencyOf(values)->MilliHz(), 59940);
        // This is 2147483648, one beyond the range. The 1 has to be 64 bits wide, as a 32-bit int
        // cannot hold the result.
        values.CameraFreqMilliHz = TimingCount(int64_t{1} << 31);
        QCOMPARE(CheckFrequency(values), FrequencyRefusal::OutOfRange);
        // The count is still out of range, so the answer shows that the Ext mode is reported ahead
        // of it.
        values.Mode = FrequencyMode::Ext;
        QCOMPARE(CheckFrequency(values), FrequencyRefusal::ExtClock);
        QVERIFY(!SendableFrequencyOf(values));
    }

    void CountArithmetic() {
        // Exact in 64 bits while both sides are exact.
        const TimingCount big(3000000000), small(2999990000);
        // Each side is above 32 bits, but the difference of 10000 is exact and fits.
        QCOMPARE((big - small).Value(), 10000LL);
        QVERIFY((big - small).FitsInt32());
        // A count beyond the exact range gives no exact result, however the sum turns out.
        const TimingCount beyond = ::CountOfEntry("99999999999999999999", MsecMultiplier);
        QVERIFY(!beyond.Exact());
        // Both sides are pinned to the same limit, so a plain subtraction would give 0 and look
        // sendable. The lack of exactness passes on to the result.
        QVERIFY(!(beyond - beyond).Exact());
        QVERIFY(!(beyond - beyond).FitsInt32());
        QVERIFY((TimingCount() - beyond).Negative());
        QVERIFY(!((TimingCount() - beyond) + beyond).FitsInt32());
        QVERIFY(!DelaySendable(beyond - beyond));
        // Equality with a number means exactly that number.
        QVERIFY(TimingCount(5) == 5);
        // Its Value equals the limit, but that is a pinned number, so the comparison says no.
        QVERIFY(!(beyond == TimingCount::WideLimit));
    }

    void Formats_data() {
        QTest::addColumn<qlonglong>("count");
        QTest::addColumn<int>("kind"); // 0 msec, 1 usec, 2 width
        QTest::addColumn<QString>("expected");
        // Msec text has four decimals and is padded to seven characters; usec and width text has
        // one decimal and is padded to six.
        QTest::newRow("1.5 ms") << 15000LL << 0 << " 1.5000";
        QTest::newRow("1500 us") << 15000LL << 1 << "1500.0";
        QTest::newRow("negative ms") << -100LL << 0 << "-0.0100";
        // The padding is a least width: a longer number is written in full.
        QTest::newRow("wide ms") << 2147483647LL << 0 << "214748.3647";
        QTest::newRow("width 500 us") << 5000LL << 2 << " 500.0";
        QTest::newRow("width 0.5 us") << 5LL << 2 << "   0.5";
    }
    void Formats() {
        QFETCH(qlonglong, count);
        QFETCH(int, kind);
        QFETCH(QString, expected);
        // Widths have their own function; kinds 0 and 1 differ only in the msec flag.
        std::string text = kind == 2 ? FormatWidth(count) : FormatDelay(count, kind == 0);
        QCOMPARE(QString::fromStdString(text), expected);
    }
};

// No widgets are used, so this main makes no GUI application and needs no display.
QTEST_GUILESS_MAIN(TimingRulesTest)
#include "tst_timingrules.moc"
