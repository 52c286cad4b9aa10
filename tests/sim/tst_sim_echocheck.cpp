// The simulator's echoes as the panel's echo check sees them: a correct echo of every line the
// panel sends compares as a match, a corrupted one as a mismatch.
#include "protocol/EchoCheck.h"
#include "sim/SimProtocol.h"

#include <QtTest>

class TestSimEchoCheck : public QObject {
    Q_OBJECT

  private slots:
    void echoMatches_data() {
        QTest::addColumn<QByteArray>("line"); // as sent, its end mark included
        for (const char *Line :
             {"V\r", "F 59.94/S0 0/E0 5000/O 00001\r", "X 1/S0 0/E0 5000/O 00001\r", "X -4\r",
              "F 655.35\r", "F 655\r", "F 2500\r", "F 1.00\r", "F -5.00\r",
              "S1 10000/E1 15000/O 00011\r", "S4 -20/E4 4980\r", "O 00000\r", "O 10000\r",
              "S2 100/E2 5100\r\n", "S2 100/E2 5100\n", "S2 100/E2 5100\x03", "S1 100//E1 200\r",
              "S1 100 E1 200\r"})
            QTest::newRow(QByteArray(Line)
                              .replace("\r", "<CR>")
                              .replace("\n", "<LF>")
                              .replace("\x03", "<ETX>")
                              .constData())
                << QByteArray(Line);
    }

    void echoMatches() {
        QFETCH(QByteArray, line);
        // The simulator answers the line without its end mark.
        const std::string Sent = line.toStdString();
        const std::string Body = Sent.substr(0, Sent.find_first_of("\r\n\x03"));
        SimTiming Timing;
        const std::string Reply = SimReply(Body, Timing) + "\r";
        if (line == "V\r") {
            QVERIFY(Reply.find("KR7usb") != std::string::npos); // identification, never compared
            QVERIFY(SimCorruptReply(Reply).find("KR7usb") == std::string::npos);
            return;
        }
        const EchoResult Good = CompareEcho(Sent, Reply);
        QVERIFY2(Good.Match, (Good.SentPart + " <> " + Good.ReplyPart).c_str());
        QVERIFY(!CompareEcho(Sent, SimCorruptReply(Reply)).Match);
    }
};

QTEST_GUILESS_MAIN(TestSimEchoCheck)
#include "tst_sim_echocheck.moc"
