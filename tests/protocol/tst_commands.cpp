// Command texts and the joining of one action's commands into a line.
#include "protocol/Commands.h"

#include <QTest>
#include <limits>

class TestCommands : public QObject {
    Q_OBJECT
  private slots:
    void Frequency_data() {
        QTest::addColumn<int>("milliHz");
        QTest::addColumn<QByteArray>("command");
        QTest::newRow("last fraction form") << 655354 << QByteArray("F 655.35");
        QTest::newRow("first whole form") << 655355 << QByteArray("F 655");
        QTest::newRow("59.94 Hz") << 59940 << QByteArray("F 59.94");
        QTest::newRow("padding trimmed") << 1000 << QByteArray("F 1.00");
        QTest::newRow("negative rounds") << -4999 << QByteArray("F -5.00");
        QTest::newRow("1 kHz") << 1000000 << QByteArray("F 1000");
        QTest::newRow("whole form truncates") << 2500999 << QByteArray("F 2500");
        QTest::newRow("zero") << 0 << QByteArray("F 0.00");
        QTest::newRow("largest") << std::numeric_limits<int32_t>::max() << QByteArray("F 2147483");
        QTest::newRow("smallest") << std::numeric_limits<int32_t>::min()
                                  << QByteArray("F -2147483.65");
    }
    void Frequency() {
        QFETCH(int, milliHz);
        QFETCH(QByteArray, command);
        QCOMPARE(QByteArray::fromStdString(FrequencyCommand(milliHz)), command);
    }

    void ExtClk_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QByteArray>("command");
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
        QCOMPARE(QByteArray::fromStdString(StartCommand(1, 10000)), QByteArray("S1 10000"));
        QCOMPARE(QByteArray::fromStdString(EndCommand(1, 10000 + 5000)), QByteArray("E1 15000"));
        QCOMPARE(QByteArray::fromStdString(StartCommand(0, -20)), QByteArray("S0 -20"));
        // delay + width of two large counts stays exact.
        const int64_t end = int64_t{std::numeric_limits<int32_t>::max()} + 5000;
        QCOMPARE(QByteArray::fromStdString(EndCommand(4, end)), QByteArray("E4 2147488647"));
    }

    void Output_data() {
        QTest::addColumn<QList<int>>("channelsOn");
        QTest::addColumn<QByteArray>("command");
        QTest::newRow("none") << QList<int>{} << QByteArray(AllOffCommand);
        QTest::newRow("camera and laser 2") << QList<int>{0, 2} << QByteArray("O 00101");
        QTest::newRow("AUX 2 only") << QList<int>{4} << QByteArray("O 10000");
        QTest::newRow("laser 1 only") << QList<int>{1} << QByteArray("O 00010");
        QTest::newRow("all") << QList<int>{0, 1, 2, 3, 4} << QByteArray("O 11111");
    }
    void Output() {
        QFETCH(QList<int>, channelsOn);
        QFETCH(QByteArray, command);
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
        QTest::newRow("empty separator runs together") << camera << QByteArray() << QByteArray("\r")
                                                       << QByteArray("F 59.94S0 0E0 5000O 00001\r");
        QTest::newRow("long separator, CR LF")
            << QList<QByteArray>{"S1 100", "E1 200"} << QByteArray(" ; ") << QByteArray("\r\n")
            << QByteArray("S1 100 ; E1 200\r\n");
        QTest::newRow("empty commands skipped")
            << QList<QByteArray>{"", "S1 100", "", "E1 200", ""} << QByteArray("/")
            << QByteArray("\r") << QByteArray("S1 100/E1 200\r");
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

QTEST_APPLESS_MAIN(TestCommands)
#include "tst_commands.moc"
