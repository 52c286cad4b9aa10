// The output rule and the findings about timing that cannot work, as tables of timing cases.
#include "timing/OutputRule.h"
#include "timing/TimingWarnings.h"

#include <QTest>

// Checks the timing rules against tables of cases, in which times are counts of 0.1 µs and
// frequencies are in millihertz. Rows hold plain text and numbers; helpers turn them into timing
// values and turn each result back into a short string, so a failed comparison reads like the
// table. One test gives the switch-on rule its counts directly. Another runs whole timings through
// the findings and then checks that these agree with the switch-on rule. The last two compare the
// Japanese wording, with its times and units, character for character.
Q_DECLARE_METATYPE(FrequencyMode)

namespace {

// "-0" is an entry below zero that rounds to 0.
TimingCount CountOf(const QString &text) {
    // Parsing "-0" as an integer would give a plain 0 and lose the sign, so the flag passed here
    // carries it. The rows with "-0" expect a refusal, while those with "0" do not.
    if (text == "-0") return TimingCount::FromProduct(0.0, true);
    // The 64-bit parse lets a row hold values beyond 32 bits, such as 3000000000. Text that is not
    // a number becomes 0 without any complaint, so a typing slip in a row shows up only as an
    // unexpected result.
    return TimingCount(text.toLongLong());
}

// "kind channels severity", e.g. "LaserOverlap 1,2 W".
QString Describe(const TimingWarning &w) {
    // Indexed by the numeric value of the warning's kind, so the names must stand in the order of
    // the enumeration. A kind added there needs its name at the same place here, or later kinds
    // are reported under wrong names.
    static const char *const kinds[] = {"NotSendable",     "SwitchOnRefused", "NoTrigger",
                                        "PastNextTrigger", "OnWithoutWidth",  "LightOrder",
                                        "NoLampLead",      "OutsideFrame",    "NearFrameEdge"};
    QStringList channels;
    // The channels keep the order in which the finding lists them, so a row expecting "3,4" does
    // not match a finding that lists 4 before 3.
    for (int ch : w.Channels)
        channels << QString::number(ch);
    return QString("%1 %2 %3")
        .arg(kinds[static_cast<int>(w.Kind)], channels.join(','),
             w.Severity == WarningSeverity::Error ? "E" : "W");
}

// Timing from the columns of a table row.
TimingValues ValuesOf(FrequencyMode mode, qlonglong milliHz, const QStringList &delays,
                      const QStringList &widths, const QString &on, bool piv) {
    // Fields that have no column keep their defaults. The divider of the external clock is one of
    // them; Findings sets it afterwards when a row asks for it.
    TimingValues values;
    values.Mode = mode;
    values.CameraFreqMilliHz = CountOf(QString::number(milliHz));
    // Both lists and the on/off string need five entries, camera first, then laser 1, laser 2, AUX
    // 1 and AUX 2. A shorter row would be indexed past its end.
    for (int ch = 0; ch < 5; ++ch) {
        values.ChannelDelay[static_cast<size_t>(ch)] = CountOf(delays[ch]);
        values.PulseWidth[static_cast<size_t>(ch)] = CountOf(widths[ch]);
        // Only the digit 1 switches an output on; another character counts as off.
        values.OutputOn[static_cast<size_t>(ch)] = on[ch] == '1';
    }
    values.PivMode = piv;
    return values;
}

} // namespace

// Qt Test pairs each slot whose name ends in _data with the slot of the same name without it, and
// runs the latter once per row. Renaming one of a pair means renaming the other. Texts has no
// table and runs once.
class TimingWarningsTest : public QObject {
    Q_OBJECT
  private slots:
    // The rule of a switch-on, on the counts of the entries.
    void SwitchOnRule_data() {
        // A row streams its values in the order of these columns and with exactly their types.
        // Frequency is text rather than a number because it must also express "no entry" and a
        // negative entry that rounds to 0.
        QTest::addColumn<QString>("frequency"); // empty: the external clock, no entry counts
        QTest::addColumn<QStringList>("delays");
        QTest::addColumn<QStringList>("widths");
        QTest::addColumn<QStringList>("piv"); // AUX 1, AUX 1 - laser 1, AUX 2 - laser 2, dt
        QTest::addColumn<QStringList>("expected");
        // A valid base from which each row changes as little as it can. The PIV values follow from
        // these delays: AUX 1 is 3000, 3000 - 1000 and 4000 - 2000 both give 2000, and dt is 4000
        // - 3000 = 1000. They are passed separately, so a row can break one of them and leave the
        // channels valid.
        const QStringList delays{"0", "1000", "2000", "3000", "4000"};
        const QStringList widths(5, "500");
        const QStringList piv{"3000", "2000", "2000", "1000"};
        QTest::newRow("clear") << "59940" << delays << widths << piv << QStringList();
        QTest::newRow("0 Hz is not refused") << "0" << delays << widths << piv << QStringList();
        QTest::newRow("negative frequency")
            << "-1000" << delays << widths << piv << QStringList{"NegativeFrequency 0"};
        // The count itself is 0, which the row for 0 Hz accepts. The refusal therefore depends on
        // the sign that CountOf preserves.
        QTest::newRow("negative frequency rounded to 0")
            << "-0" << delays << widths << piv << QStringList{"NegativeFrequency 0"};
        // The largest signed 32-bit value is 2147483647. This frequency exceeds it and is reported
        // under a different name from a negative one.
        QTest::newRow("frequency beyond 32 bits")
            << "3000000000" << delays << widths << piv << QStringList{"FrequencyOutOfRange 0"};
        QTest::newRow("external clock: no frequency judged")
            << "" << delays << widths << piv << QStringList();
        // For a channel refusal the number is the channel's index, here 2 for laser 2.
        QTest::newRow("negative delay") << "59940" << QStringList{"0", "1000", "-1", "3000", "4000"}
                                        << widths << piv << QStringList{"Channel 2"};
        // Delay and width each fit in 32 bits, but their sum 2147483000 + 5000 = 2147488000 does
        // not. The rule has to judge the end of the pulse as well as the two entries.
        QTest::newRow("end beyond 32 bits")
            << "59940" << QStringList{"0", "1000", "2000", "2147483000", "4000"}
            << QStringList{"500", "500", "500", "5000", "500"} << piv << QStringList{"Channel 3"};
        // For a PIV refusal the number is the position in the PIV list, not a channel: 1 is AUX 1
        // minus laser 1.
        QTest::newRow("AUX 1 before laser 1")
            << "59940" << delays << widths << QStringList{"3000", "-1", "2000", "1000"}
            << QStringList{"Piv 1"};
        QTest::newRow("dt below zero")
            << "59940" << delays << widths << QStringList{"3000", "2000", "2000", "-10"}
            << QStringList{"Piv 3"};
        // Two light pulses at the same moment can still be sent. Findings covers the same
        // situation, where it yields a LightOrder warning instead of an error.
        QTest::newRow("dt zero is not refused")
            << "59940" << delays << widths << QStringList{"3000", "2000", "2000", "0"}
            << QStringList();
        QTest::newRow("PIV value beyond 32 bits")
            << "59940" << delays << widths << QStringList{"3000", "2000", "3000000000", "1000"}
            << QStringList{"Piv 2"};
        // Refusals are collected rather than stopped at the first one, and their order is fixed:
        // frequency, then channels, then PIV values.
        QTest::newRow("all at once, frequency first")
            << "-5" << QStringList{"-1", "1000", "2000", "3000", "4000"} << widths
            << QStringList{"-1", "2000", "2000", "1000"}
            << QStringList{"NegativeFrequency 0", "Channel 0", "Piv 0"};
    }
    void SwitchOnRule() {
        QFETCH(QString, frequency);
        QFETCH(QStringList, delays);
        QFETCH(QStringList, widths);
        QFETCH(QStringList, piv);
        QFETCH(QStringList, expected);
        SwitchOnCounts counts;
        // An empty text leaves the frequency unset, which stands for the external clock. Passing
        // it through CountOf would give 0 instead, and the test would then judge an internal
        // frequency of 0 Hz.
        if (!frequency.isEmpty()) counts.FrequencyMilliHz = CountOf(frequency);
        for (size_t ch = 0; ch < 5; ++ch) {
            counts.Delays[ch] = CountOf(delays[static_cast<int>(ch)]);
            counts.Widths[ch] = CountOf(widths[static_cast<int>(ch)]);
        }
        for (size_t i = 0; i < 4; ++i)
            counts.Piv[i] = CountOf(piv[static_cast<int>(i)]);
        // Indexed by the block's numeric value, so the order must match the enumeration. The two
        // frequency blocks also carry an index, which the rows expect to be 0.
        static const char *const blocks[] = {"NegativeFrequency", "FrequencyOutOfRange", "Channel",
                                             "Piv"};
        QStringList found;
        for (const SwitchOnRefusal &r : SwitchOnRefusalsOf(counts))
            found << QString("%1 %2").arg(blocks[static_cast<int>(r.Block)]).arg(r.Index);
        // Compares the lists element by element, so a missing, surplus or reordered refusal fails
        // the row.
        QCOMPARE(found, expected);
    }

    // Each row is a complete timing with its expected findings in order. Many rows come in pairs
    // on both sides of a limit: with a period of 10000 counts, a camera pulse from 9499 to 9999
    // passes and one from 9500 to 10000 gives PastNextTrigger. When a limit moves, both rows of
    // the pair need a look.
    void Findings_data() {
        // Storing this enumeration in a column and fetching it again works only because it is
        // declared as a metatype at the top.
        QTest::addColumn<FrequencyMode>("mode");
        // Given in millihertz whatever the mode, so 1 kHz is written 1000000 and 15 Hz is written
        // 15000.
        QTest::addColumn<qlonglong>("milliHz");
        QTest::addColumn<QStringList>("delays");
        QTest::addColumn<QStringList>("widths");
        QTest::addColumn<QString>("on"); // one digit per channel, camera first
        QTest::addColumn<bool>("piv");
        // "exposure 1,interframe[,exposure start,light delay,margin]" in counts, or empty
        QTest::addColumn<QString>("frames");
        QTest::addColumn<qlonglong>("extRate"); // the external clock's expected rate, 0: none
        // Strings in the form that Describe produces: kind, channels, then E or W. An empty list
        // means that the timing must raise nothing at all.
        QTest::addColumn<QStringList>("expected");
        const auto Hz = FrequencyMode::Hz, KHz = FrequencyMode::KHz, Ext = FrequencyMode::Ext;
        // These names give the width in microseconds while the entries are counts of 0.1 µs: 5000
        // counts are 500 µs, 500 are 50 µs and 100 are 10 µs.
        const QStringList w500{"5000", "5000", "5000", "5000", "5000"};
        const QStringList w50{"500", "500", "500", "500", "500"};
        const QStringList w10(5, "100");
        const QStringList spread{"0", "1000", "2000", "3000", "4000"};
        // Qt returns a reference to the new row. The lambda passes on its address, because a plain
        // auto return type would try to copy the row, and the cases dereference it before
        // streaming their values.
        const auto row = [](const char *name) { return &QTest::newRow(name); };

        // PIV cases. An Nd:YAG pair at 15 Hz: lamps 1 ms and 1.1 ms after the trigger, each
        // light pulse 180 us after its lamp, dt 100 us.
        const QStringList yag{"0", "10000", "11000", "11800", "12800"};
        *row("PIV: Nd:YAG at 15 Hz, dt 100 us")
            << Hz << 15000LL << yag << w10 << "11111" << true << "" << 0LL << QStringList();
        *row("PIV: 1 kHz high-speed, dt 50 us")
            << KHz << 1000000LL << QStringList{"0", "0", "500", "1800", "2300"} << w10 << "11111"
            << true << "" << 0LL << QStringList();
        // Laser 2's lamp after laser 1's, yet both light pulses at once.
        *row("PIV: dt 0") << Hz << 15000LL << QStringList{"0", "10000", "11000", "11800", "11800"}
                          << w10 << "11111" << true << "" << 0LL << QStringList{"LightOrder 3,4 W"};
        *row("PIV: light pulse 2 together with its lamp")
            << Hz << 15000LL << QStringList{"0", "10000", "12800", "11800", "12800"} << w10
            << "11011" << true << "" << 0LL << QStringList{"NoLampLead 2,4 W"};
        *row("PIV: dt below zero is refused")
            << Hz << 15000LL << QStringList{"0", "10000", "9000", "11800", "11700"} << w10
            << "11111" << true << "" << 0LL << QStringList{"SwitchOnRefused 3,4 E"};
        *row("PIV: laser 2 before laser 1, the light in order")
            << Hz << 15000LL << QStringList{"0", "10000", "9000", "11800", "12800"} << w10
            << "11111" << true << "" << 0LL << QStringList();
        *row("PIV: a pulse past the next trigger")
            << KHz << 1000000LL << QStringList{"0", "0", "500", "1800", "9950"} << w10 << "11111"
            << true << "" << 0LL << QStringList{"PastNextTrigger 4 W"};
        *row("PIV: frames straddle the pulses")
            << Hz << 15000LL << QStringList{"11000", "10000", "11000", "11800", "12800"} << w10
            << "11111" << true << "900,2" << 0LL << QStringList();
        *row("PIV: pulse 1 after frame 1")
            << Hz << 15000LL << QStringList{"11000", "10000", "11000", "11800", "12800"} << w10
            << "11111" << true << "500,2" << 0LL << QStringList{"OutsideFrame 0,3 E"};
        *row("PIV: pulse 2 before frame 2")
            << Hz << 15000LL << QStringList{"11000", "10000", "11000", "11800", "12800"} << w10
            << "11111" << true << "1900,2" << 0LL << QStringList{"OutsideFrame 0,4 E"};
        *row("PIV: pulse 1 before the camera trigger")
            << Hz << 15000LL << QStringList{"12000", "10000", "11000", "11800", "12800"} << w10
            << "11111" << true << "900,2" << 0LL
            << QStringList{"OutsideFrame 0,3 E", "OutsideFrame 0,4 E"};
        // The margin: a light pulse must lie 1 us (or the margin given) inside its frame. The
        // camera at 1.1 ms; light 1 at 1.18 ms, light 2 at 1.28 ms.
        const QStringList framed{"11000", "10000", "11000", "11800", "12800"};
        *row("PIV: light 1 0.1 us inside the end of frame 1")
            << Hz << 15000LL << framed << w10 << "11111" << true << "801,2" << 0LL
            << QStringList{"NearFrameEdge 0,3 W"};
        *row("PIV: light 1 at the end of frame 1 is outside")
            << Hz << 15000LL << framed << w10 << "11111" << true << "800,2" << 0LL
            << QStringList{"OutsideFrame 0,3 E"};
        *row("PIV: light 1 a margin inside the end of frame 1")
            << Hz << 15000LL << framed << w10 << "11111" << true << "810,2" << 0LL << QStringList();
        *row("PIV: light 2 at the start of frame 2")
            << Hz << 15000LL << framed << w10 << "11111" << true << "1798,2" << 0LL
            << QStringList{"NearFrameEdge 0,4 W"};
        *row("PIV: light 2 0.9 us after the start of frame 2")
            << Hz << 15000LL << framed << w10 << "11111" << true << "1789,2" << 0LL
            << QStringList{"NearFrameEdge 0,4 W"};
        *row("PIV: light 2 1 us after the start of frame 2")
            << Hz << 15000LL << framed << w10 << "11111" << true << "1788,2" << 0LL
            << QStringList();
        *row("PIV: a margin of 5 us")
            << Hz << 15000LL << framed << w10 << "11111" << true << "840,2,0,0,50" << 0LL
            << QStringList{"NearFrameEdge 0,3 W"};
        *row("PIV: no margin") << Hz << 15000LL << framed << w10 << "11111" << true << "801,2,0,0,0"
                               << 0LL << QStringList();
        // The camera exposes 1.5 us after its trigger: frame 1 from 1.1015 ms to 1.1805 ms
        // (without that delay light 1 would miss it).
        *row("PIV: the exposure start moves the frames")
            << Hz << 15000LL << framed << w10 << "11111" << true << "790,2,15" << 0LL
            << QStringList{"NearFrameEdge 0,3 W"};
        // The light 10 us after its Q-switch: at 1.19 ms, the end of frame 1.
        *row("PIV: the light delay moves the lights")
            << Hz << 15000LL << framed << w10 << "11111" << true << "900,2,0,100" << 0LL
            << QStringList{"OutsideFrame 0,3 E"};
        *row("PIV: a missed frame is an error before every warning")
            << Hz << 15000LL << QStringList{"11000", "10000", "11000", "11800", "11800"} << w10
            << "11111" << true << "500,2" << 0LL
            << QStringList{"OutsideFrame 0,3 E", "LightOrder 3,4 W"};
        *row("external clock at an expected 1 kHz: past the next trigger")
            << Ext << 0LL << QStringList{"0", "0", "500", "1800", "9950"} << w10 << "11111" << true
            << "" << 1000000LL << QStringList{"PastNextTrigger 4 W"};
        *row("external clock at 1 kHz divided by 2")
            << Ext << 0LL << QStringList{"0", "0", "500", "1800", "9950"} << w10 << "11111" << true
            << "" << -1000000LL << QStringList();

        *row("clear") << Hz << 59940LL << spread << w50 << "11111" << false << "" << 0LL
                      << QStringList();
        // A new file: every delay 10 ms with 500 us widths on separate outputs, all off.
        *row("new file's values") << Hz << 59940LL << QStringList(5, "100000") << w500 << "00000"
                                  << false << "" << 0LL << QStringList();

        // 1 kHz: the next trigger is at 10000 counts; a pulse may end just before it.
        *row("ends one count before the next trigger")
            << KHz << 1000000LL << QStringList{"9499", "0", "2000", "4000", "6000"} << w50
            << "11111" << false << "" << 0LL << QStringList();
        *row("ends at the next trigger")
            << KHz << 1000000LL << QStringList{"9500", "0", "2000", "4000", "6000"} << w50
            << "11111" << false << "" << 0LL << QStringList{"PastNextTrigger 0 W"};
        *row("starts after the next trigger, output off too")
            << KHz << 1000000LL << QStringList{"0", "0", "2000", "4000", "20000"} << w50 << "00000"
            << false << "" << 0LL << QStringList{"PastNextTrigger 4 W"};
        // The period is that of the frequency sent: 1.0009 kHz goes out as F 1000.
        *row("1.0009 kHz is sent as 1000 Hz")
            << KHz << 1000900LL << QStringList{"9495", "0", "2000", "4000", "6000"} << w50
            << "11111" << false << "" << 0LL << QStringList();
        *row("0.004 Hz is sent as 0 Hz") << Hz << 4LL << spread << w50 << "11111" << false << ""
                                         << 0LL << QStringList{"NoTrigger 0 W"};
        // 59.94 Hz: the period is 166833.3 counts.
        *row("59.94 Hz, end 166833")
            << Hz << 59940LL << QStringList{"161833", "0", "10000", "20000", "30000"} << w500
            << "11111" << false << "" << 0LL << QStringList();
        *row("59.94 Hz, end 166834")
            << Hz << 59940LL << QStringList{"161834", "0", "10000", "20000", "30000"} << w500
            << "11111" << false << "" << 0LL << QStringList{"PastNextTrigger 0 W"};
        *row("Ext has no period") << Ext << 0LL
                                  << QStringList{"9500", "0", "2000", "4000", "90000000"} << w50
                                  << "00000" << false << "" << 0LL << QStringList();
        *row("0 Hz has no trigger")
            << Hz << 0LL << QStringList{"9500", "0", "2000", "4000", "90000000"} << w50 << "00000"
            << false << "" << 0LL << QStringList{"NoTrigger 0 W"};
        *row("negative frequency is refused") << Hz << -1000LL << spread << w50 << "00000" << false
                                              << "" << 0LL << QStringList{"SwitchOnRefused 0 E"};

        *row("on with width 0") << Hz << 59940LL << spread
                                << QStringList{"500", "500", "500", "0", "500"} << "00010" << false
                                << "" << 0LL << QStringList{"OnWithoutWidth 3 W"};
        *row("off with width 0") << Hz << 59940LL << spread
                                 << QStringList{"500", "500", "500", "0", "500"} << "11101" << false
                                 << "" << 0LL << QStringList();
        *row("on with a negative width")
            << Hz << 59940LL << spread << QStringList{"-5", "500", "500", "500", "500"} << "10000"
            << false << "" << 0LL << QStringList{"OnWithoutWidth 0 W"};

        // The lamps of separate outputs never collide: no finding for their order or overlap.
        *row("lamp pulses overlapping")
            << Hz << 59940LL << QStringList{"0", "1200", "1000", "3000", "4000"} << w500 << "11111"
            << true << "" << 0LL << QStringList();
        // The rule of the outputs: an AUX 1 delay before laser 1's outside PIV mode.
        *row("AUX 1 before laser 1 outside PIV mode")
            << Hz << 59940LL << QStringList{"0", "20000", "1000", "10000", "30000"} << w50
            << "00000" << false << "" << 0LL << QStringList{"SwitchOnRefused 1,3 E"};

        // The value rule: refused channels come first and get no other timing finding.
        *row("negative delay") << Hz << 59940LL << QStringList{"0", "1000", "2000", "3000", "-1"}
                               << w50 << "00000" << false << "" << 0LL
                               << QStringList{"NotSendable 4 E"};
        *row("negative entry rounded to 0")
            << Hz << 59940LL << QStringList{"-0", "1000", "2000", "3000", "4000"} << w50 << "00000"
            << false << "" << 0LL << QStringList{"NotSendable 0 E"};
        *row("delay beyond 32 bits, past the trigger too")
            << Hz << 59940LL << QStringList{"0", "1000", "2000", "3000", "3000000000"} << w50
            << "00000" << false << "" << 0LL << QStringList{"NotSendable 4 E"};
        *row("end beyond 32 bits")
            << Hz << 59940LL << QStringList{"0", "1000", "2000", "2147483000", "4000"}
            << QStringList{"500", "500", "500", "5000", "500"} << "00000" << false << "" << 0LL
            << QStringList{"NotSendable 3 E"};
        *row("frequency beyond 32 bits") << KHz << 3000000000LL << spread << w50 << "00000" << false
                                         << "" << 0LL << QStringList{"NotSendable 0 E"};
        *row("errors first") << KHz << 1000000LL << QStringList{"0", "1000", "1000", "3000", "-10"}
                             << QStringList{"20000", "500", "500", "0", "500"} << "00010" << true
                             << "" << 0LL
                             << QStringList{"NotSendable 4 E", "PastNextTrigger 0 W",
                                            "OnWithoutWidth 3 W"};
    }
    void Findings() {
        QFETCH(FrequencyMode, mode);
        QFETCH(qlonglong, milliHz);
        QFETCH(QStringList, delays);
        QFETCH(QStringList, widths);
        QFETCH(QString, on);
        QFETCH(bool, piv);
        QFETCH(QString, frames);
        QFETCH(qlonglong, extRate);
        QFETCH(QStringList, expected);
        // The same values go to the findings and, at the end, to the switch-on rule, so the two
        // results can be compared for each row.
        TimingValues values = ValuesOf(mode, milliHz, delays, widths, on, piv);
        ChartOptions options;
        // Without frame data the option stays unset, so the rows with an empty text expect no
        // frame findings, even where the light pulses are at odd times.
        if (!frames.isEmpty()) {
            const QStringList f = frames.split(',');
            // The first number is the length of exposure 1, the second the gap before frame 2,
            // both counted from the camera's delay. With the camera at 11000, "801,2" ends frame 1
            // at 11801 and starts frame 2 at 11803. Light 1 at 11800 is then one count inside,
            // closer than the margin of 10.
            options.Frames = CameraFrames{"", f[0].toLongLong(), f[1].toLongLong()};
            // Moves both frames later. "790,2,15" puts frame 1 at 11015 to 11805, so light 1 at
            // 11800 is 5 counts inside; without the 15 the frame would end at 11790 and miss it.
            if (f.size() > 2) options.ExposureStartCounts = f[2].toLongLong();
            // Moves the light pulses instead of the frames. A delay of 100 takes light 1 from
            // 11800 to 11900, exactly where "900" ends frame 1, and a light at the end counts as
            // outside.
            if (f.size() > 3) options.LightDelayCounts = f[3].toLongLong();
            // If the row leaves this out, the default margin applies, which the rows take to be 10
            // counts. An explicit 0 is different: it turns the edge warning off, as the row "no
            // margin" shows.
            if (f.size() > 4) options.FrameMarginCounts = f[4].toLongLong();
        }
        // The sign of this column is only a switch for the divider below, hence the absolute
        // value. A rate of 0 leaves the option unset, and the external clock then has no period to
        // compare with.
        if (extRate != 0) options.ExtClockMilliHz = std::abs(extRate);
        // Halving 1 kHz doubles the period from 10000 to 20000 counts. A pulse ending at 9950 +
        // 100 = 10050 is past the next trigger without the divider and well before it with it.
        if (extRate < 0) values.ExtClkDivIndex = 1; // 1/2
        QStringList found;
        bool anyRefusal = false;
        for (const TimingWarning &w : TimingWarningsOf(values, options)) {
            found << Describe(w);
            // Only the presence of a text is checked here; the wording is left to the two text
            // tests.
            QVERIFY(!w.Text.empty());
            // Errors are the rule's refusals and lost image pairs; nothing else.
            QCOMPARE(w.Severity == WarningSeverity::Error,
                     w.Kind == WarningKind::NotSendable || w.Kind == WarningKind::SwitchOnRefused ||
                         w.Kind == WarningKind::OutsideFrame);
            // OutsideFrame is an error too but is left out on purpose. It means a lost image pair,
            // while the timing itself can still be sent, so counting it would break the comparison
            // with the switch-on rule below.
            anyRefusal = anyRefusal || w.Kind == WarningKind::NotSendable ||
                         w.Kind == WarningKind::SwitchOnRefused;
        }
        // Order matters here as well: the rows expect errors before warnings, as in "errors
        // first", where the refused channel 4 precedes the warning for channel 0.
        QCOMPARE(found, expected);
        // The findings and the refusals of a switch-on come from the same rule.
        QCOMPARE(anyRefusal, !SwitchOnRefusalsOf(SwitchOnCountsOf(values)).empty());
    }

    // The texts name the channel and the times in the unit that suits them, and an output that
    // is off.
    void Texts() {
        TimingValues values;
        values.CameraFreqMilliHz = TimingCount(1000000); // 1 kHz
        // Three channels are given one problem each. The camera pulse ends at 9500 + 600 = 10100
        // counts, or 1.01 ms, after the 1 ms period; AUX 1 has a negative delay; AUX 2 has no
        // width. Laser 2 comes before laser 1, which must add no text.
        values.ChannelDelay = {TimingCount(9500), TimingCount(1000), TimingCount(900),
                               TimingCount(-3), TimingCount(5000)};
        values.PulseWidth[0] = TimingCount(600);
        values.PulseWidth[1] = values.PulseWidth[2] = TimingCount(50);
        values.PulseWidth[4] = TimingCount(0);
        // AUX 2 is the only output switched on, because a width of 0 matters only for an output
        // that is on. The camera stays off, which gives its text the suffix naming the output.
        values.OutputOn[4] = true;
        values.PivMode = true;
        QStringList texts;
        for (const TimingWarning &w : TimingWarningsOf(values))
            texts << QString::fromStdString(w.Text);
        QCOMPARE(texts,
                 QStringList({"AUX1: ディレーがマイナスです。コントローラに送信できません。"
                              "コントローラは最後に送信したタイミングのままです。",
                              "カメラ: パルスの終わり (1.01 ms) が次のトリガー (周期 1 ms) "
                              "以降です。 [出力OFF: カメラ]",
                              "AUX2: 出力がONですが、パルス幅が 0 µs なのでパルスが出ません。"}));

        // With AUX 2 at 2950 and AUX 1 at 3000, dt is -50 counts, shown as -5 µs. The camera moves
        // to 0, so its pulse now ends long before the next trigger and its earlier text
        // disappears.
        values.ChannelDelay = {TimingCount(0), TimingCount(1000), TimingCount(900),
                               TimingCount(3000), TimingCount(2950)};
        // With every output on, no text gets the suffix for an output that is off, and the refusal
        // says that nothing is sent because the output is on.
        values.OutputOn = {true, true, true, true, true};
        values.PulseWidth[4] = TimingCount(100);
        ChartOptions options;
        // Frame 1 runs from 0 to 2000 counts and frame 2 starts at 2000 + 1000 = 3000, that is 200
        // µs and 300 µs. Light 1 at 300 µs is too late for its frame and light 2 at 295 µs too
        // early for its own.
        options.Frames = CameraFrames{"", 2000, 1000};
        texts.clear();
        for (const TimingWarning &w : TimingWarningsOf(values, options))
            texts << QString::fromStdString(w.Text);
        QCOMPARE(texts,
                 QStringList({"AUX2がAUX1より前です (Δt = -5 µs)。出力がONなので送信しません。"
                              "コントローラは最後に送信したタイミングのままです。",
                              "光パルス1 (AUX1 300 µs) がフレーム1 (0 µs – 200 µs) の外です。"
                              "画像のペアが撮れません。",
                              "光パルス2 (AUX2 295 µs) がフレーム2 (300 µs から) の外です。"
                              "画像のペアが撮れません。"}));

        // A frequency that the F command rounds to 0, and a lamp without lead, output off.
        values.CameraFreqMilliHz = TimingCount(4);
        // AUX 2 and laser 2's lamp now start together, giving a lead of 0 µs. AUX 2 is also 500
        // counts after AUX 1 again, so the refusal for a negative dt is gone.
        values.ChannelDelay[4] = values.ChannelDelay[2] = TimingCount(3500);
        values.OutputOn[2] = false;
        texts.clear();
        // Called without options this time, so the frames of the previous step play no part.
        for (const TimingWarning &w : TimingWarningsOf(values))
            texts << QString::fromStdString(w.Text);
        QCOMPARE(texts, QStringList({"内部トリガーの周波数が 0 Hz です (送信 F 0.00)。トリガーが"
                                     "出ないので、どのパルスも出ません。",
                                     "PIVモード: AUX2の光がレーザー2のランプと同時です (ランプ→光 "
                                     "0 µs)。 [出力OFF: レーザー2]"}));
    }

    // The margin's findings, and every time of the findings in the unit of the view that shows
    // them, exact to 0.1 us.
    void TextsInTheViewsUnit_data() {
        QTest::addColumn<QString>("unit"); // "us", "ms" or "" (each time in its own)
        QTest::addColumn<qlonglong>("lightDelay");
        QTest::addColumn<QString>("text");
        // The camera is at 11000 counts and exposure 1 is 801 long, so frame 1 ends at 11801,
        // shown as 1180.1 µs. Light 1 at 11800 leaves one count, 0.1 µs.
        QTest::newRow("us") << "us" << 0LL
                            << "光パルス1 (AUX1 1180 µs) がフレーム1の終わり (1180.1 µs) まで "
                               "0.1 µs しかありません (余裕 1 µs 未満)。";
        // The same timing in milliseconds. One count is 0.0001 ms, so four decimals are needed;
        // rounding to fewer would show the light and the end of the frame as the same time.
        QTest::newRow("ms") << "ms" << 0LL
                            << "光パルス1 (AUX1 1.18 ms) がフレーム1の終わり (1.1801 ms) まで "
                               "0.0001 ms しかありません (余裕 0.001 ms 未満)。";
        // With no unit given, times within one sentence may differ: the positions appear in ms,
        // the small distance and the margin in µs.
        QTest::newRow("each its own")
            << "" << 0LL
            << "光パルス1 (AUX1 1.18 ms) がフレーム1の終わり (1.1801 ms) まで 0.1 µs しかありま"
               "せん (余裕 1 µs 未満)。";
        // The light 0.5 us after its Q-switch, 0.1 us before the end of frame 1.
        QTest::newRow("with the light delay")
            << "us" << 5LL
            << "光パルス1 (AUX1 + 光の遅れ 0.5 µs = 1180.5 µs) がフレーム1の終わり (1180.6 µs) "
               "まで 0.1 µs しかありません (余裕 1 µs 未満)。";
    }
    void TextsInTheViewsUnit() {
        QFETCH(QString, unit);
        QFETCH(qlonglong, lightDelay);
        QFETCH(QString, text);
        TimingValues values;
        values.CameraFreqMilliHz = TimingCount(15000);
        values.ChannelDelay = {TimingCount(11000), TimingCount(10000), TimingCount(11000),
                               TimingCount(11800), TimingCount(12800)};
        values.OutputOn = {true, true, true, true, true};
        values.PivMode = true;
        ChartOptions options;
        // The exposure grows by the light delay, which keeps the light one count inside the frame
        // in every row. With a delay of 5 the light is at 11805 and the frame ends at 11806. Frame
        // 2 begins two counts later, far before light 2 at 12800, so only one finding arises.
        options.Frames = CameraFrames{"", 801 + lightDelay, 2};
        // Set only when it is not 0, so the rows without a delay also cover the option being
        // absent, where the text names AUX1 alone.
        if (lightDelay) options.LightDelayCounts = lightDelay;
        // An empty optional asks for each time in its own unit. The values are wrapped explicitly
        // because a bare TimeUnit and std::nullopt have no common type in a conditional
        // expression.
        const std::optional<TimeUnit> in = unit == "us"   ? std::optional(TimeUnit::Us)
                                           : unit == "ms" ? std::optional(TimeUnit::Ms)
                                                          : std::nullopt;
        const std::vector<TimingWarning> found = TimingWarningsOf(values, options, in);
        // Must come before the access below: on a mismatch QCOMPARE leaves the function, so an
        // empty result is never indexed.
        QCOMPARE(found.size(), size_t(1));
        QCOMPARE(QString::fromStdString(found[0].Text), text);
    }
};

// Runs the tests without creating an application object, which is enough because they use no
// widgets and no event loop. The moc output is included after it because the class with Q_OBJECT
// is defined in this source file rather than in a header.
QTEST_APPLESS_MAIN(TimingWarningsTest)
#include "tst_timingwarnings.moc"
