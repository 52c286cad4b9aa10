// Command texts, the commands of each timing action, and the joining of one action's commands
// into a line.
#include "protocol/Commands.h"

#include <QTest>
#include <limits>
#include <type_traits>

class TestCommands : public QObject {
    Q_OBJECT
  private slots:
    void Frequency_data() {
        QTest::addColumn<int>("milliHz");
        QTest::addColumn<QByteArray>("command");
        // Below 655355 the value is written in Hz with two rounded decimals: 655354 is 655.354 and
        // gives 655.35. From 655355 on the decimals are dropped, so these two rows stand on both
        // sides of the change.
        QTest::newRow("last fraction form") << 655354 << QByteArray("F 655.35");
        QTest::newRow("first whole form") << 655355 << QByteArray("F 655");
        QTest::newRow("59.94 Hz") << 59940 << QByteArray("F 59.94");
        QTest::newRow("padding trimmed") << 1000 << QByteArray("F 1.00");
        // -4.999 rounds away from zero to -5.00; cutting off the digits would give -4.99.
        QTest::newRow("negative rounds") << -4999 << QByteArray("F -5.00");
        QTest::newRow("1 kHz") << 1000000 << QByteArray("F 1000");
        // 2500.999 becomes 2500 and not 2501: the whole form cuts where the other one rounds.
        QTest::newRow("whole form truncates") << 2500999 << QByteArray("F 2500");
        QTest::newRow("zero") << 0 << QByteArray("F 0.00");
        QTest::newRow("largest") << std::numeric_limits<int32_t>::max() << QByteArray("F 2147483");
        // A negative value stays below the change to whole numbers however large it is, so even
        // this one keeps its two decimals, with .648 rounded to .65.
        QTest::newRow("smallest") << std::numeric_limits<int32_t>::min()
                                  << QByteArray("F -2147483.65");
    }
    void Frequency() {
        QFETCH(int, milliHz);
        QFETCH(QByteArray, command);
        // The command is formatted from a SendableFrequency, which comes from this check. It gives
        // nothing for a value it refuses, so the result is tested before it is used.
        const std::optional<SendableFrequency> frequency =
            SendableFrequencyOf(TimingCount(milliHz));
        QVERIFY(frequency);
        QCOMPARE(QByteArray::fromStdString(FrequencyCommand(*frequency)), command);
    }

    void ExtClk_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QByteArray>("command");
        // The place in this list is the index under test: three positive commands first, then the
        // same numbers negated.
        const char *expected[] = {"X 1", "X 2", "X 4", "X -1", "X -2", "X -4"};
        for (int i = 0; i < 6; ++i)
            QTest::addRow("index %d", i) << i << QByteArray(expected[i]);
        // Outside the table: the command of index 0, as a load makes of such an index.
        QTest::newRow("-1") << -1 << QByteArray("X 1");
        QTest::newRow("6") << 6 << QByteArray("X 1");
        QTest::newRow("int min") << std::numeric_limits<int>::min() << QByteArray("X 1");
    }
    void ExtClk() {
        QFETCH(int, index);
        QFETCH(QByteArray, command);
        QCOMPARE(QByteArray::fromStdString(ExtClkCommand(index)), command);
    }

    void StartAndEnd() {
        const auto channel = [](int ch, int64_t delay, int64_t width) {
            return SendableChannelOf(ch, TimingCount(delay), TimingCount(width));
        };
        const std::optional<SendableChannel> laser1 = channel(1, 10000, 5000);
        QVERIFY(laser1);
        // The end is sent as a point in time, not as a width: 10000 + 5000 gives 15000.
        QCOMPARE(QByteArray::fromStdString(StartCommand(*laser1)), QByteArray("S1 10000"));
        QCOMPARE(QByteArray::fromStdString(EndCommand(*laser1)), QByteArray("E1 15000"));
        // A negative width gives an end before the start.
        const std::optional<SendableChannel> camera = channel(0, 20, -30);
        QVERIFY(camera);
        QCOMPARE(QByteArray::fromStdString(EndCommand(*camera)), QByteArray("E0 -10"));
        const int64_t max = std::numeric_limits<int32_t>::max();
        // The end is exactly the largest 32-bit number, the last one that may pass.
        const std::optional<SendableChannel> last = channel(4, max - 5000, 5000);
        QVERIFY(last);
        QCOMPARE(QByteArray::fromStdString(EndCommand(*last)), QByteArray("E4 2147483647"));
        // Only the rule makes the values that the formatting takes: no raw count can reach it.
        static_assert(!std::is_constructible_v<SendableChannel, int, int32_t, int32_t>);
        static_assert(!std::is_constructible_v<SendableFrequency, int32_t>);
        static_assert(!std::is_invocable_v<decltype(&FrequencyCommand), int32_t>);
    }

    // The commands of each action from the timing values.
    void ActionCommands_data() {
        // An action is a verb with an optional channel number. A change is a list of steps parted
        // by ";": "ext" chooses the external clock, "freq N" and "div N" set the frequency in mHz
        // and the divider index, "on C" switches an output on, and "delayC N" sets the delay of
        // channel C.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("change"); // made to the starting values first
        QTest::addColumn<QStringList>("commands");
        // Starting values: Hz at 59.94, delays 100, 10000, 15000, 20000, 25000, widths 500,
        // 100, 200, 300, 400, every output off.
        QTest::newRow("channel") << "channel 1"
                                 << "" << QStringList{"S1 10000", "E1 10100"};
        // A negative delay stops both commands, though the end, -1 + 100 = 99, would be a valid
        // number.
        QTest::newRow("negative channel") << "channel 1"
                                          << "delay1 -1" << QStringList{};
        QTest::newRow("channel beyond 32 bits") << "channel 1"
                                                << "delay1 2147483648" << QStringList{};
        // The delay fits by itself, but 2147483600 + 100 passes 2147483647. S is then left out
        // too, so that no start goes out without its end.
        QTest::newRow("channel whose end is beyond 32 bits")
            << "channel 1"
            << "delay1 2147483600" << QStringList{};
        QTest::newRow("frequency entry") << "frequency"
                                         << "" << QStringList{"F 59.94"};
        // A negative frequency is sent, unlike a negative delay.
        QTest::newRow("negative frequency entry") << "frequency"
                                                  << "freq -4999" << QStringList{"F -5.00"};
        QTest::newRow("frequency entry beyond 32 bits") << "frequency"
                                                        << "freq 2147483648" << QStringList{};
        // While the external clock is chosen, a new frequency is not sent.
        QTest::newRow("frequency entry in Ext") << "frequency"
                                                << "ext" << QStringList{};
        // Choosing Hz sends the camera's times with the frequency: S0 100 and E0 600, which is 100
        // + 500.
        QTest::newRow("Hz chosen") << "choice"
                                   << "" << QStringList{"F 59.94", "S0 100", "E0 600"};
        // Camera times that cannot be sent drop out by themselves and F still goes. Switching the
        // camera on is stricter: there the same fault stops the whole action.
        QTest::newRow("Hz chosen, camera beyond 32 bits: F alone")
            << "choice"
            << "delay0 2147483648" << QStringList{"F 59.94"};
        QTest::newRow("Hz chosen, camera end beyond 32 bits: F alone")
            << "choice"
            << "delay0 2147483647" << QStringList{"F 59.94"};
        QTest::newRow("Hz chosen, camera negative: F alone")
            << "choice"
            << "delay0 -1" << QStringList{"F 59.94"};
        // In the other direction nothing is left: without a frequency that can be sent, the valid
        // camera times are held back too.
        QTest::newRow("Hz chosen, frequency beyond 32 bits") << "choice"
                                                             << "freq 2147483648" << QStringList{};
        QTest::newRow("external clock") << "ext clock"
                                        << "div 4" << QStringList{"X -2"};
        QTest::newRow("camera on")
            << "switch 0"
            << "on 0" << QStringList{"F 59.94", "S0 100", "E0 600", "O 00001"};
        // In Ext the X command takes the place of F; the rest of the sequence is the same.
        QTest::newRow("camera on in Ext")
            << "switch 0"
            << "ext;div 4;on 0" << QStringList{"X -2", "S0 100", "E0 600", "O 00001"};
        // The frequency is out of range, but Ext does not use it, so it refuses nothing. The
        // divider index was not changed and is 0, hence "X 1".
        QTest::newRow("camera on in Ext, frequency beyond 32 bits")
            << "switch 0"
            << "ext;freq 2147483648;on 0" << QStringList{"X 1", "S0 100", "E0 600", "O 00001"};
        // The refusal covers the O command as well, so the output is not switched on with a
        // frequency that never went out.
        QTest::newRow("camera on, frequency beyond 32 bits: refused")
            << "switch 0"
            << "freq 2147483648;on 0" << QStringList{};
        QTest::newRow("camera on, camera negative: refused") << "switch 0"
                                                             << "delay0 -1;on 0" << QStringList{};
        // A channel other than the camera sends neither F nor X, just its own times and then the
        // mask. The mask carries all the outputs, so the camera's digit stays 1.
        QTest::newRow("laser 2 on with the camera")
            << "switch 2"
            << "on 0;on 2" << QStringList{"S2 15000", "E2 15200", "O 00101"};
        QTest::newRow("AUX 2 on, end beyond 32 bits: refused")
            << "switch 4"
            << "delay4 2147483600;on 4" << QStringList{};
        // Switching off needs no times, so the delay of -1 does not matter. A refusal here would
        // leave an output on that the operator wants off.
        QTest::newRow("laser 1 off, even while refused")
            << "switch 1"
            << "delay1 -1;on 0" << QStringList{"O 00001"};
        QTest::newRow("mask") << "mask"
                              << "on 1;on 3" << QStringList{"O 01010"};
        // Channels run from 0 to 4, and a number beyond them gives no command.
        QTest::newRow("no such channel") << "switch 5"
                                         << "" << QStringList{};
    }
    void ActionCommands() {
        QFETCH(QString, action);
        QFETCH(QString, change);
        QFETCH(QStringList, commands);
        TimingValues values;
        values.CameraFreqMilliHz = TimingCount(59940);
        const int64_t delays[] = {100, 10000, 15000, 20000, 25000};
        const int64_t widths[] = {500, 100, 200, 300, 400};
        for (size_t ch = 0; ch < 5; ++ch) {
            values.ChannelDelay[ch] = TimingCount(delays[ch]);
            values.PulseWidth[ch] = TimingCount(widths[ch]);
        }
        // An empty change gives no steps at all, since empty parts are skipped; the starting
        // values are then used as they are.
        for (const QString &step : change.split(';', Qt::SkipEmptyParts)) {
            const QStringList parts = step.split(' ');
            // The number is read in 64 bits because several rows go beyond 32 on purpose. "ext"
            // has no second word: value(1) is then an empty string and the number 0, where
            // parts[1] would be out of range.
            const qlonglong number = parts.value(1).toLongLong();
            if (parts[0] == "ext") {
                values.Mode = FrequencyMode::Ext;
            } else if (parts[0] == "freq") {
                values.CameraFreqMilliHz = TimingCount(number);
            } else if (parts[0] == "div") {
                values.ExtClkDivIndex = int32_t(number);
            } else if (parts[0] == "on") {
                values.OutputOn[size_t(number)] = true;
            } else {
                // What is left has to be a delay, so a misspelt step fails the row instead of
                // passing unnoticed.
                QVERIFY(parts[0].startsWith("delay"));
                // The channel is the last character of the word: "delay4 2147483600" sets channel
                // 4.
                values.ChannelDelay[size_t(parts[0].back().digitValue())] = TimingCount(number);
            }
        }
        const QStringList verb = action.split(' ');
        // Zero for verbs without a number, and for "ext clock"; those actions do not use it.
        const int channel = verb.value(1).toInt();
        std::vector<std::string> result;
        if (verb[0] == "channel")
            result = ChannelCommands(values, channel);
        else if (verb[0] == "frequency")
            result = FrequencyEntryCommands(values);
        else if (verb[0] == "choice")
            result = FrequencyChoiceCommands(values);
        else if (verb[0] == "ext")
            result = ExtClockCommands(values);
        else if (verb[0] == "switch")
            result = OutputSwitchCommands(values, channel);
        else
            result = OutputMaskCommands(values);
        QStringList texts;
        for (const std::string &command : result)
            texts << QString::fromStdString(command);
        QCOMPARE(texts, commands);
    }

    void Output_data() {
        QTest::addColumn<QList<int>>("channelsOn");
        QTest::addColumn<QByteArray>("command");
        // This ties the constant to the formatting: switching off by AllOffCommand has to give the
        // same text as a mask with no output on.
        QTest::newRow("none") << QList<int>{} << QByteArray(AllOffCommand);
        // Channel 0 is the rightmost digit, so channels 0 and 2 give 00101.
        QTest::newRow("camera and laser 2") << QList<int>{0, 2} << QByteArray("O 00101");
        QTest::newRow("AUX 2 only") << QList<int>{4} << QByteArray("O 10000");
        QTest::newRow("laser 1 only") << QList<int>{1} << QByteArray("O 00010");
        QTest::newRow("all") << QList<int>{0, 1, 2, 3, 4} << QByteArray("O 11111");
    }
    void Output() {
        QFETCH(QList<int>, channelsOn);
        QFETCH(QByteArray, command);
        // The braces set all five outputs to false; without them the ones not listed would hold
        // undefined values.
        std::array<bool, 5> on{};
        for (int channel : channelsOn)
            on[static_cast<std::size_t>(channel)] = true;
        QCOMPARE(QByteArray::fromStdString(OutputCommand(on)), command);
    }

    void Join_data() {
        QTest::addColumn<QList<QByteArray>>("commands");
        QTest::addColumn<QByteArray>("separator");
        QTest::addColumn<QByteArray>("delimiter");
        QTest::addColumn<QByteArray>("line");
        const QList<QByteArray> camera{"F 59.94", "S0 0", "E0 5000", "O 00001"};
        QTest::newRow("slash and CR") << camera << QByteArray("/") << QByteArray("\r")
                                      << QByteArray("F 59.94/S0 0/E0 5000/O 00001\r");
        // Nothing is put in place of a missing separator, so "F 59.94" and "S0 0" become "F
        // 59.94S0 0".
        QTest::newRow("empty separator runs together") << camera << QByteArray() << QByteArray("\r")
                                                       << QByteArray("F 59.94S0 0E0 5000O 00001\r");
        QTest::newRow("long separator, CR LF")
            << QList<QByteArray>{"S1 100", "E1 200"} << QByteArray(" ; ") << QByteArray("\r\n")
            << QByteArray("S1 100 ; E1 200\r\n");
        // An empty command brings no separator with it, whether it stands first, last or in the
        // middle. The line has a single "/" and none at its ends.
        QTest::newRow("empty commands skipped")
            << QList<QByteArray>{"", "S1 100", "", "E1 200", ""} << QByteArray("/")
            << QByteArray("\r") << QByteArray("S1 100/E1 200\r");
        // A single command gets no separator, and an empty delimiter leaves the line without an
        // end mark.
        QTest::newRow("no delimiter")
            << QList<QByteArray>{"X 1"} << QByteArray("/") << QByteArray() << QByteArray("X 1");
    }
    void Join() {
        QFETCH(QList<QByteArray>, commands);
        QFETCH(QByteArray, separator);
        QFETCH(QByteArray, delimiter);
        QFETCH(QByteArray, line);
        std::vector<std::string> list;
        for (const auto &command : commands)
            list.push_back(command.toStdString());
        QCOMPARE(QByteArray::fromStdString(
                     JoinCommandList(list, separator.toStdString(), delimiter.toStdString())),
                 line);
    }
};

// The functions under test are called directly, with no event loop or window, so no application
// object is made.
QTEST_APPLESS_MAIN(TestCommands)
#include "tst_commands.moc"
