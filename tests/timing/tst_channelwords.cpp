// The words front ends read and write for channels, units, the external clock, the outputs and
// widths: every word each reader takes or refuses, and every writer read back by its reader.
#include "protocol/Commands.h"
#include "timing/ChannelWords.h"
#include "timing/TimingRules.h"

#include <QTest>
#include <limits>

// QTest stores a column's values by meta type, so both optional types are declared to it, at
// global scope and ahead of the addColumn and QFETCH calls that name them.
Q_DECLARE_METATYPE(std::optional<int>)
Q_DECLARE_METATYPE(std::optional<bool>)

namespace {

// Typed empties: a value streamed into a row must have exactly its column's type, and QCOMPARE
// wants the same type on both sides, so a bare std::nullopt would not do.
const std::optional<int> NoIndex;
const std::optional<bool> NoUnit;

} // namespace

// QTest pairs the slots by name: it runs X_data first to fill a table, then X once for each row. A
// new table needs both slots, and the values of a row must follow the order of its addColumn
// calls.
class ChannelWordsTest : public QObject {
    Q_OBJECT
  private slots:
    void Channels_data() {
        QTest::addColumn<QString>("word");
        QTest::addColumn<std::optional<int>>("channel");
        QTest::newRow("camera") << "camera" << std::optional(0);
        QTest::newRow("any case") << "LaSeR1" << std::optional(1);
        QTest::newRow("aux2") << "aux2" << std::optional(4);
        QTest::newRow("digit") << "3" << std::optional(3);
        // The channels run from 0 to 4, so 5 is the first digit past the end.
        QTest::newRow("digit beyond") << "5" << NoIndex;
        // The value 3 would be a channel; it is the second digit that makes the word invalid.
        QTest::newRow("leading zero") << "03" << NoIndex;
        QTest::newRow("name with a blank") << "laser 1" << NoIndex;
        QTest::newRow("empty") << "" << NoIndex;
    }
    void Channels() {
        QFETCH(QString, word);
        QFETCH(std::optional<int>, channel);
        QCOMPARE(ChannelOf(word.toStdString()), channel);
        // The round trip: "3" reads as 3, and the name at ChannelNames[3] must read as 3 too. Rows
        // without a channel skip it, as there is no index to look up.
        if (channel) QCOMPARE(ChannelOf(ChannelNames[static_cast<size_t>(*channel)]), channel);
    }

    void TimeUnits_data() {
        QTest::addColumn<QString>("word");
        QTest::addColumn<std::optional<bool>>("msec");
        QTest::newRow("ms") << "ms" << std::optional(true);
        QTest::newRow("MS") << "MS" << std::optional(true);
        QTest::newRow("us") << "us" << std::optional(false);
        // The micro sign (U+00B5) and the Greek mu (U+03BC) look alike but are different bytes in
        // UTF-8, which toStdString() yields, so each needs its own row.
        QTest::newRow("micro sign") << "µs" << std::optional(false);
        QTest::newRow("Greek mu") << "μs" << std::optional(false);
        QTest::newRow("seconds") << "s" << NoUnit;
        QTest::newRow("msec") << "msec" << NoUnit;
        QTest::newRow("none") << "" << NoUnit;
    }
    void TimeUnits() {
        QFETCH(QString, word);
        QFETCH(std::optional<bool>, msec);
        QCOMPARE(TimeUnitIsMsec(word.toStdString()), msec);
        if (msec) QCOMPARE(TimeUnitIsMsec(TimeUnitWord(*msec)), msec);
    }

    void FrequencyUnits_data() {
        QTest::addColumn<QString>("word");
        QTest::addColumn<int>("mode"); // a FrequencyMode, or -1 for none
        QTest::newRow("Hz") << "Hz" << int(FrequencyMode::Hz);
        QTest::newRow("hz") << "hz" << int(FrequencyMode::Hz);
        QTest::newRow("kHz") << "kHz" << int(FrequencyMode::KHz);
        QTest::newRow("KHZ") << "KHZ" << int(FrequencyMode::KHz);
        QTest::newRow("ext is no unit") << "ext" << -1;
        QTest::newRow("MHz") << "MHz" << -1;
        QTest::newRow("blank after") << "Hz " << -1;
        QTest::newRow("none") << "" << -1;
    }
    void FrequencyUnits() {
        QFETCH(QString, word);
        QFETCH(int, mode);
        const std::optional<FrequencyMode> unit = FrequencyUnitOf(word.toStdString());
        QCOMPARE(unit ? int(*unit) : -1, mode);
    }

    void FrequencyModeWords_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("word");
        QTest::newRow("Hz") << int(FrequencyMode::Hz) << "Hz";
        QTest::newRow("kHz") << int(FrequencyMode::KHz) << "kHz";
        QTest::newRow("external clock") << int(FrequencyMode::Ext) << "ext";
    }
    void FrequencyModeWords() {
        QFETCH(int, mode);
        QFETCH(QString, word);
        const std::string_view written = FrequencyModeWord(FrequencyMode(mode));
        QCOMPARE(QString::fromStdString(std::string(written)), word);
        // Ext has a word but is no unit: FrequencyUnitOf refuses "ext", so only Hz and kHz can be
        // read back.
        if (FrequencyMode(mode) != FrequencyMode::Ext)
            QCOMPARE(FrequencyUnitOf(written), std::optional(FrequencyMode(mode)));
    }

    // The six choices, each read from its divider and edge, written as text and as the number the
    // session bus takes, and sent as the X command numbers it.
    void ExtClockChoices_data() {
        QTest::addColumn<QString>("divider");
        QTest::addColumn<QString>("edge");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("command");
        QTest::newRow("1/1 rising") << "1/1"
                                    << "rising" << 0 << "1/1 rising" << 1 << "X 1";
        QTest::newRow("1/2 rising") << "1/2"
                                    << "rising" << 1 << "1/2 rising" << 2 << "X 2";
        QTest::newRow("1/4 rising") << "1/4"
                                    << "Rising" << 2 << "1/4 rising" << 4 << "X 4";
        QTest::newRow("1/1 falling") << "1/1"
                                     << "falling" << 3 << "1/1 falling" << 1 << "X -1";
        QTest::newRow("1/2 falling") << "1/2"
                                     << "FALLING" << 4 << "1/2 falling" << 2 << "X -2";
        QTest::newRow("1/4 falling") << "1/4"
                                     << "falling" << 5 << "1/4 falling" << 4 << "X -4";
    }
    void ExtClockChoices() {
        QFETCH(QString, divider);
        QFETCH(QString, edge);
        QFETCH(int, index);
        QFETCH(QString, text);
        QFETCH(int, number);
        QFETCH(QString, command);
        const std::optional<int> dividerIndex = ExtClockDividerOfWord(divider.toStdString());
        const std::optional<bool> falling = ExtClockEdgeIsFalling(edge.toStdString());
        // QVERIFY leaves the slot on failure, so the dereferences below are reached only when both
        // words were read.
        QVERIFY(dividerIndex && falling);
        // Rising edges take the indexes 0 to 2 and falling ones 3 to 5, so the same divider stands
        // three apart: 1/2 is 1 rising and 4 falling.
        QCOMPARE(ExtClockIndex(*dividerIndex, *falling), index);
        QCOMPARE(ExtClockDividerOfNumber(number), dividerIndex);
        // The divider number drops the edge: indexes 2 and 5 both give 4. In the command the sign
        // carries it, as X 4 and X -4.
        QCOMPARE(ExtClockDivider(index), number);
        QCOMPARE(QString::fromStdString(ExtClockText(index)), text);
        // The reader takes any case but the writer gives lower case, so "FALLING" comes back as
        // "falling".
        QCOMPARE(QString::fromStdString(std::string(ExtClockEdgeWord(*falling))), edge.toLower());
        QCOMPARE(QString::fromStdString(ExtClkCommand(index)), command);
    }

    // Each row holds three separate refusals, one for each reader; the divider, number and edge in
    // it need not belong together.
    void ExtClockRefusals_data() {
        QTest::addColumn<QString>("divider");
        QTest::addColumn<qlonglong>("number");
        QTest::addColumn<QString>("edge");
        QTest::newRow("1/3, 3, rise") << "1/3" << 3LL << "rise";
        QTest::newRow("1/8, 8, up") << "1/8" << 8LL << "up";
        QTest::newRow("plain 1 is no divider word, 0") << "1" << 0LL << "";
        QTest::newRow("blank before, -1") << " 1/1" << -1LL << " rising";
        // 2^32 + 2 cut to 32 bits would be 2, a valid divider, so this row fails if the number is
        // narrowed before it is checked.
        QTest::newRow("blank after, 2 + 2^32") << "1/2 " << (1LL << 32) + 2 << "falling ";
        // 2/4 equals 1/2 as a fraction, but the reader matches words, not values.
        QTest::newRow("2/4, the largest number")
            << "2/4" << std::numeric_limits<qlonglong>::max() << "risingfalling";
    }
    void ExtClockRefusals() {
        QFETCH(QString, divider);
        QFETCH(qlonglong, number);
        QFETCH(QString, edge);
        QCOMPARE(ExtClockDividerOfWord(divider.toStdString()), NoIndex);
        QCOMPARE(ExtClockDividerOfNumber(number), NoIndex);
        QCOMPARE(ExtClockEdgeIsFalling(edge.toStdString()), NoUnit);
    }

    void ExtClockOutOfRange_data() {
        QTest::addColumn<int>("index");
        // -1 and 6 lie just outside the valid 0 to 5; the two extremes would show up arithmetic on
        // the index done before the range check.
        QTest::newRow("-1") << -1;
        QTest::newRow("6") << 6;
        QTest::newRow("smallest") << std::numeric_limits<int>::min();
        QTest::newRow("largest") << std::numeric_limits<int>::max();
    }
    void ExtClockOutOfRange() {
        QFETCH(int, index);
        QCOMPARE(QString::fromStdString(ExtClockText(index)), QString());
        // The fallback 1 is also the divider of the valid indexes 0 and 3, so a caller can't tell
        // a bad index by it; the empty text can.
        QCOMPARE(ExtClockDivider(index), 1);
    }

    void OutputMasks_data() {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QList<bool>>("on"); // by channel, camera first
        // The mask reads right to left: its last character is channel 0, the camera, and its first
        // is AUX 2. So "00011" turns on channels 0 and 1.
        QTest::newRow("laser 1 and camera")
            << "00011" << true << QList<bool>{true, true, false, false, false};
        QTest::newRow("AUX 2 first")
            << "10000" << true << QList<bool>{false, false, false, false, true};
        QTest::newRow("all") << "11111" << true << QList<bool>{true, true, true, true, true};
        QTest::newRow("four") << "0001" << false << QList<bool>{};
        QTest::newRow("six") << "000111" << false << QList<bool>{};
        QTest::newRow("not 0 or 1") << "0002x" << false << QList<bool>{};
        QTest::newRow("empty") << "" << false << QList<bool>{};
    }
    void OutputMasks() {
        QFETCH(QString, mask);
        QFETCH(bool, valid);
        QFETCH(QList<bool>, on);
        const std::optional<std::array<bool, 5>> read = OutputsOfMask(mask.toStdString());
        QCOMPARE(read.has_value(), valid);
        // A refused mask has no outputs to compare; the empty list in its row is only a filler.
        if (!read) return;
        QCOMPARE(QList<bool>(read->begin(), read->end()), on);
        QCOMPARE(QString::fromStdString(MaskOf(*read)), mask);
    }

    // A width's text in either unit, read back to the same count as the panel reads it.
    void WidthTexts_data() {
        QTest::addColumn<qlonglong>("count");
        QTest::addColumn<bool>("msec");
        QTest::addColumn<QString>("text");
        const qlonglong largest = std::numeric_limits<int32_t>::max();
        // One count is 0.1 us: 100 counts are 10.0 us, and 15000 counts are 1.5000 ms. One decimal
        // in us and four in ms make the last digit one count, so no count is lost in the text.
        QTest::newRow("10 us") << 100LL << false << "10.0";
        QTest::newRow("0.5 us") << 5LL << false << "0.5";
        QTest::newRow("500 us") << 5000LL << false << "500.0";
        QTest::newRow("zero") << 0LL << false << "0.0";
        // The whole part of -0.5 is zero, so a sign taken from -5 / 10 would be lost; the text has
        // to keep it.
        QTest::newRow("below zero") << -5LL << false << "-0.5";
        QTest::newRow("largest in us") << largest << false << "214748364.7";
        QTest::newRow("10 us in ms") << 100LL << true << "0.0100";
        QTest::newRow("1.5 ms") << 15000LL << true << "1.5000";
        QTest::newRow("0.1 us in ms") << 1LL << true << "0.0001";
        QTest::newRow("below zero in ms") << -100LL << true << "-0.0100";
        QTest::newRow("largest in ms") << largest << true << "214748.3647";
    }
    void WidthTexts() {
        QFETCH(qlonglong, count);
        QFETCH(bool, msec);
        QFETCH(QString, text);
        const std::string written = WidthText(count, msec);
        QCOMPARE(QString::fromStdString(written), text);
        // The text carries no unit, so it must be read with the flag it was written with: "0.0100"
        // is 100 counts in ms but only a tenth of a count in us.
        QCOMPARE(WidthCountOfEntry(written, msec).Value(), count);
    }
};

// Runs on a core application, so the test needs no display. The .moc include has to follow,
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(ChannelWordsTest)
#include "tst_channelwords.moc"
