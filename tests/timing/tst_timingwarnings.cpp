// The findings about timing that cannot work, as a table of timing cases.
#include "timing/TimingWarnings.h"

#include <QTest>

Q_DECLARE_METATYPE(FrequencyMode)

namespace {

// "-0" is an entry below zero that rounds to 0.
TimingCount CountOf(const QString &text) {
    if (text == "-0") return TimingCount::FromProduct(0.0, true);
    return TimingCount(text.toLongLong());
}

// "kind channels severity", e.g. "LaserOverlap 1,2 W".
QString Describe(const TimingWarning &w) {
    static const char *const kinds[] = {"NotSendable", "PastNextTrigger", "OnWithoutWidth",
                                        "PivOrder", "LaserOverlap"};
    QStringList channels;
    for (int ch : w.Channels)
        channels << QString::number(ch);
    return QString("%1 %2 %3")
        .arg(kinds[static_cast<int>(w.Kind)], channels.join(','),
             w.Severity == WarningSeverity::Error ? "E" : "W");
}

} // namespace

class TimingWarningsTest : public QObject {
    Q_OBJECT
  private slots:
    void Findings_data() {
        QTest::addColumn<FrequencyMode>("mode");
        QTest::addColumn<qlonglong>("milliHz");
        QTest::addColumn<QStringList>("delays");
        QTest::addColumn<QStringList>("widths");
        QTest::addColumn<QString>("on"); // one digit per channel, camera first
        QTest::addColumn<bool>("piv");
        QTest::addColumn<QStringList>("expected");
        const auto Hz = FrequencyMode::Hz, KHz = FrequencyMode::KHz, Ext = FrequencyMode::Ext;
        const QStringList w500{"5000", "5000", "5000", "5000", "5000"};
        const QStringList w50{"500", "500", "500", "500", "500"};
        const QStringList spread{"0", "1000", "2000", "3000", "4000"};

        QTest::newRow("clear") << Hz << 59940LL << spread << w50 << "11111" << false
                               << QStringList();
        // A new file: every delay 10 ms with 500 us widths puts both lasers on one another.
        QTest::newRow("new file's values") << Hz << 59940LL << QStringList(5, "100000") << w500
                                           << "00000" << false << QStringList{"LaserOverlap 1,2 W"};

        // 1 kHz: the next trigger is at 10000 counts; a pulse may end just before it.
        QTest::newRow("ends one count before the next trigger")
            << KHz << 1000000LL << QStringList{"9499", "0", "2000", "4000", "6000"} << w50
            << "00000" << false << QStringList();
        QTest::newRow("ends at the next trigger")
            << KHz << 1000000LL << QStringList{"9500", "0", "2000", "4000", "6000"} << w50
            << "00000" << false << QStringList{"PastNextTrigger 0 W"};
        QTest::newRow("starts after the next trigger, output off too")
            << KHz << 1000000LL << QStringList{"0", "0", "2000", "4000", "20000"} << w50 << "00000"
            << false << QStringList{"PastNextTrigger 4 W"};
        // 59.94 Hz: the period is 166833.3 counts.
        QTest::newRow("59.94 Hz, end 166833")
            << Hz << 59940LL << QStringList{"161833", "0", "10000", "20000", "30000"} << w500
            << "00000" << false << QStringList();
        QTest::newRow("59.94 Hz, end 166834")
            << Hz << 59940LL << QStringList{"161834", "0", "10000", "20000", "30000"} << w500
            << "00000" << false << QStringList{"PastNextTrigger 0 W"};
        QTest::newRow("Ext has no period")
            << Ext << 0LL << QStringList{"9500", "0", "2000", "4000", "90000000"} << w50 << "00000"
            << false << QStringList();
        QTest::newRow("0 Hz has no period")
            << Hz << 0LL << QStringList{"9500", "0", "2000", "4000", "90000000"} << w50 << "00000"
            << false << QStringList();

        QTest::newRow("on with width 0")
            << Hz << 59940LL << spread << QStringList{"500", "500", "500", "0", "500"} << "00010"
            << false << QStringList{"OnWithoutWidth 3 W"};
        QTest::newRow("off with width 0")
            << Hz << 59940LL << spread << QStringList{"500", "500", "500", "0", "500"} << "11101"
            << false << QStringList();
        QTest::newRow("on with a negative width")
            << Hz << 59940LL << spread << QStringList{"-5", "500", "500", "500", "500"} << "10000"
            << false << QStringList{"OnWithoutWidth 0 W"};

        QTest::newRow("PIV: laser 2 before laser 1")
            << Hz << 59940LL << QStringList{"0", "20000", "10000", "30000", "40000"} << w50
            << "00000" << true << QStringList{"PivOrder 1,2 W"};
        QTest::newRow("PIV: lasers together")
            << Hz << 59940LL << QStringList{"0", "10000", "10000", "30000", "40000"} << w50
            << "00000" << true << QStringList{"PivOrder 1,2 W", "LaserOverlap 1,2 W"};
        QTest::newRow("laser 2 first outside PIV mode")
            << Hz << 59940LL << QStringList{"0", "20000", "10000", "30000", "40000"} << w50
            << "00000" << false << QStringList();
        QTest::newRow("laser 2 starts as laser 1 ends")
            << Hz << 59940LL << QStringList{"0", "1000", "1500", "3000", "4000"} << w50 << "00000"
            << true << QStringList();
        QTest::newRow("laser 2 starts one count before laser 1 ends")
            << Hz << 59940LL << QStringList{"0", "1000", "1499", "3000", "4000"} << w50 << "00000"
            << true << QStringList{"LaserOverlap 1,2 W"};
        QTest::newRow("laser 1 inside laser 2")
            << Hz << 59940LL << QStringList{"0", "1200", "1000", "3000", "4000"} << w500 << "00000"
            << false << QStringList{"LaserOverlap 1,2 W"};
        QTest::newRow("laser without width overlaps nothing")
            << Hz << 59940LL << QStringList{"0", "1200", "1000", "3000", "4000"}
            << QStringList{"500", "0", "5000", "500", "500"} << "00000" << false << QStringList();

        // The value rule: refused channels come first and get no other timing finding.
        QTest::newRow("negative delay")
            << Hz << 59940LL << QStringList{"0", "1000", "2000", "3000", "-1"} << w50 << "00000"
            << false << QStringList{"NotSendable 4 E"};
        QTest::newRow("negative entry rounded to 0")
            << Hz << 59940LL << QStringList{"-0", "1000", "2000", "3000", "4000"} << w50 << "00000"
            << false << QStringList{"NotSendable 0 E"};
        QTest::newRow("delay beyond 32 bits, past the trigger too")
            << Hz << 59940LL << QStringList{"0", "1000", "2000", "3000", "3000000000"} << w50
            << "00000" << false << QStringList{"NotSendable 4 E"};
        QTest::newRow("end beyond 32 bits")
            << Hz << 59940LL << QStringList{"0", "1000", "2000", "2147483000", "4000"}
            << QStringList{"500", "500", "500", "5000", "500"} << "00000" << false
            << QStringList{"NotSendable 3 E"};
        QTest::newRow("refused laser overlaps nothing")
            << Hz << 59940LL << QStringList{"0", "-1", "0", "3000", "4000"} << w500 << "00000"
            << true << QStringList{"NotSendable 1 E"};
        QTest::newRow("frequency beyond 32 bits") << KHz << 3000000000LL << spread << w50 << "00000"
                                                  << false << QStringList{"NotSendable 0 E"};
        QTest::newRow("errors first")
            << KHz << 1000000LL << QStringList{"0", "1000", "1000", "3000", "-10"}
            << QStringList{"20000", "500", "500", "0", "500"} << "00010" << true
            << QStringList{"NotSendable 4 E", "PastNextTrigger 0 W", "OnWithoutWidth 3 W",
                           "PivOrder 1,2 W", "LaserOverlap 1,2 W"};
    }
    void Findings() {
        QFETCH(FrequencyMode, mode);
        QFETCH(qlonglong, milliHz);
        QFETCH(QStringList, delays);
        QFETCH(QStringList, widths);
        QFETCH(QString, on);
        QFETCH(bool, piv);
        QFETCH(QStringList, expected);
        TimingValues values;
        values.Mode = mode;
        values.CameraFreqMilliHz = TimingCount(milliHz);
        for (int ch = 0; ch < 5; ++ch) {
            values.ChannelDelay[static_cast<size_t>(ch)] = CountOf(delays[ch]);
            values.PulsWidth[static_cast<size_t>(ch)] = CountOf(widths[ch]);
            values.OutputOn[static_cast<size_t>(ch)] = on[ch] == '1';
        }
        values.PivMode = piv;
        QStringList found;
        for (const TimingWarning &w : TimingWarningsOf(values)) {
            found << Describe(w);
            QVERIFY(!w.Text.empty());
        }
        QCOMPARE(found, expected);
    }

    // The texts name the channel and the times in the unit that suits them.
    void Texts() {
        TimingValues values;
        values.CameraFreqMilliHz = TimingCount(1000000); // 1 kHz
        values.ChannelDelay = {TimingCount(9500), TimingCount(1000), TimingCount(900),
                               TimingCount(-3), TimingCount(5000)};
        values.PulsWidth[0] = TimingCount(600);
        values.PulsWidth[1] = values.PulsWidth[2] = TimingCount(50);
        values.PulsWidth[4] = TimingCount(0);
        values.OutputOn[4] = true;
        values.PivMode = true;
        QStringList texts;
        for (const TimingWarning &w : TimingWarningsOf(values))
            texts << QString::fromStdString(w.Text);
        QCOMPARE(texts,
                 QStringList({"AUX1: ディレーがマイナスです。コントローラに送信できません。",
                              "カメラ: パルスの終わり (1.01 ms) が次のトリガー (周期 1 ms) "
                              "以降です。",
                              "AUX2: 出力がONですが、パルス幅が 0 µs なのでパルスが出ません。",
                              "PIVモード: レーザー2がレーザー1と同時かそれより前に発光します "
                              "(間隔 -10 µs)。"}));
    }
};

QTEST_APPLESS_MAIN(TimingWarningsTest)
#include "tst_timingwarnings.moc"
