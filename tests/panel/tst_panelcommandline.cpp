// The command-line framing on the panel model, with the bytes it puts on the wire as the
// controller simulator receives them; no window. The delimiter built from its text and code,
// the separator and delimiter around each line sent, the manual send, and the history lines the
// model tells of.
#include "panel/PanelModel.h"
#include "platform/Sjis.h"
#include "tests/support/ModelSupport.h"

#include <QTest>

class PanelCommandLineTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ModelWire> W;
    PanelModel &Model() { return W->Model(); }
    ControllerSim &Sim() { return W->Link().Sim; }
    QByteArray Wire() { return QByteArray::fromStdString(W->Wire()); }

    // What the model tells the histories, in order: "s:" a send history line, "r:" a receive
    // history line, "reset" the histories reset by an identification. Code page 932 shown as
    // text.
    QStringList Told;
    void Listen() {
        connect(&Model(), &PanelModel::SendHistoryLine, this,
                [this](const std::string &t) { Told << "s:" + FromSjis(t); });
        connect(&Model(), &PanelModel::ReceiveHistoryLine, this,
                [this](const std::string &t) { Told << "r:" + FromSjis(t); });
        connect(&Model(), &PanelModel::HistoriesReset, this, [this] { Told << "reset"; });
    }

  private slots:
    void init() {
        W = std::make_unique<ModelWire>();
        QVERIFY(SessionOf(Model()).IsIdentified());
        Told.clear();
        Listen();
    }
    void cleanup() { W.reset(); }

    void DelimiterFromTextAndCode_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("item");
        QTest::addColumn<QByteArray>("delimiter");
        QTest::addColumn<QString>("shown"); // the text part kept
        QTest::newRow("(NULL), empty") << QString() << 0 << QByteArray() << QString();
        QTest::newRow("# and (NULL)") << "#" << 0 << QByteArray("#") << "#";
        QTest::newRow("CR") << QString() << 1 << QByteArray("\r") << QString();
        QTest::newRow("CR+LF") << QString() << 2 << QByteArray("\r\n") << QString();
        QTest::newRow("LF") << QString() << 3 << QByteArray("\n") << QString();
        QTest::newRow("ETX") << QString() << 4 << QByteArray("\x03") << QString();
        QTest::newRow("0D is two characters") << "0D" << 1 << QByteArray("0D\r") << "0D";
        QTest::newRow("Japanese text part")
            << U("終") << 2 << QByteArray("\x8f\x49\r\n") << U("終");
        QTest::newRow("31 bytes fit")
            << QString(30, 'a') << 1 << QByteArray(30, 'a') + "\r" << QString(30, 'a');
        QTest::newRow("cut to keep CR+LF") << QString(40, 'a') << 2 << QByteArray(29, 'a') + "\r\n"
                                           << QString(29, 'a');
        // 15 double-byte characters are 30 bytes: with CR LF only 14 of them fit.
        QTest::newRow("cut between characters")
            << QString(15, QChar(0x3042)) << 2
            << QByteArray::fromStdString(ToSjis(QString(14, QChar(0x3042)))) + "\r\n"
            << QString(14, QChar(0x3042));
    }
    void DelimiterFromTextAndCode() {
        QFETCH(QString, text);
        QFETCH(int, item);
        QFETCH(QByteArray, delimiter);
        QFETCH(QString, shown);
        QStringList written;
        connect(&Model(), &PanelModel::DelimiterTextWritten, this,
                [&written](const std::string &bytes) { written << FromSjis(bytes); });
        Model().CommitDelimiter(ToSjis(text), item);
        QCOMPARE(QByteArray::fromStdString(Model().Delimiter()), delimiter);
        QVERIFY(Model().Delimiter().size() <= 31);
        QCOMPARE(FromSjis(Model().DelimiterText()), shown);
        QCOMPARE(Model().DelimiterCodeIndex(), item);
        // The view is told the text part only where it was cut.
        QCOMPARE(written, shown == text ? QStringList() : QStringList{shown});
        QCOMPARE(Wire(), QByteArray()); // nothing is sent
    }

    void FramingOfSentLines_data() {
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("text"); // the delimiter's text part
        QTest::addColumn<int>("item");     // the delimiter's code
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<QString>("history");
        QTest::newRow("/ and CR") << "/" << QString() << 1 << QByteArray("S1 10000/E1 10100\r")
                                  << "S1 10000/E1 10100(CR)";
        QTest::newRow("no separator") << QString() << QString() << 1
                                      << QByteArray("S1 10000E1 10100\r") << "S1 10000E1 10100(CR)";
        QTest::newRow("tab and Japanese separator") << U("\t区切") << QString() << 1
                                                    << QByteArray("S1 10000\t\x8b\xe6\x90\xd8"
                                                                  "E1 10100\r")
                                                    << U("S1 10000(x09)区切E1 10100(CR)");
        QTest::newRow("text and CR+LF")
            << ";"
            << "!" << 2 << QByteArray("S1 10000;E1 10100!\r\n") << "S1 10000;E1 10100!(CR)(LF)";
        QTest::newRow("LF") << "/" << QString() << 3 << QByteArray("S1 10000/E1 10100\n")
                            << "S1 10000/E1 10100(LF)";
        QTest::newRow("ETX") << "/" << QString() << 4 << QByteArray("S1 10000/E1 10100\x03")
                             << "S1 10000/E1 10100(ETX)";
    }
    void FramingOfSentLines() {
        QFETCH(QString, separator);
        QFETCH(QString, text);
        QFETCH(int, item);
        QFETCH(QByteArray, wire);
        QFETCH(QString, history);
        Model().EditSeparator(ToSjis(separator));
        Model().CommitDelimiter(ToSjis(text), item);
        PressEnterIn(Model(), PanelEntry::Laser1Delay);
        QCOMPARE(Wire(), wire);
        QCOMPARE(Told.first(), "s:" + history);
    }

    void ManualSendAddsTheDelimiter_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("item");
        QTest::addColumn<QByteArray>("wire");
        // The receive history line of the controller's reply, as received (the view drops the CR).
        QTest::addColumn<QString>("reply");
        QTest::newRow("command and CR") << "S1 50" << 1 << QByteArray("S1 50\r") << "S1=50\r";
        QTest::newRow("Japanese and CR+LF")
            << U("終 O 00000") << 2 << QByteArray("\x8f\x49 O 00000\r\n") << "O=00000\r";
        QTest::newRow("empty line") << QString() << 1 << QByteArray("\r") << QString();
    }
    void ManualSendAddsTheDelimiter() {
        QFETCH(QString, text);
        QFETCH(int, item);
        QFETCH(QByteArray, wire);
        QFETCH(QString, reply);
        Model().CommitDelimiter(std::string(), item);
        Sim().ClearReceived();
        Model().SendManualLine(ToSjis(text), Operator);
        QVERIFY(Sim().WaitForReceived(wire.toStdString(), 5000));
        if (!reply.isEmpty()) QVERIFY(WaitUntil([this] { return !Told.isEmpty(); }));
        QCOMPARE(QByteArray::fromStdString(Sim().Received()), wire);
        // A manual send expects no echo and is not recorded as sent; the reply is received.
        QVERIFY(SessionOf(Model()).PendingCommands().empty());
        QCOMPARE(Told, reply.isEmpty() ? QStringList() : QStringList{"r:" + reply});
    }

    void ClosedPortIsRecordedAndLinesAreDropped() {
        Model().Disconnect();
        QVERIFY(!SessionOf(Model()).PortOpen());
        Sim().ClearReceived();
        Model().SendManualLine("S1 50", Operator);
        QCOMPARE(Told, QStringList{U("s:ポートが開いていない")});
        // Until the controller is confirmed a line is neither sent nor recorded.
        PressEnterIn(Model(), PanelEntry::Laser1Delay);
        Model().SwitchOutput(1, true, Operator);
        QCOMPARE(Told, QStringList{U("s:ポートが開いていない")});
        QTest::qWait(200);
        QCOMPARE(QByteArray::fromStdString(Sim().Received()), QByteArray());
    }

    void IdentificationResetsTheHistories() {
        Model().Disconnect();
        Model().Reconnect();
        QVERIFY(WaitUntil([this] { return SessionOf(Model()).IsIdentified(); }));
        // The identification line comes first: the receive history keeps it as its last line.
        QCOMPARE(Told, (QStringList{"r:KR7usb Ver1.00\r", "reset"}));
    }
};

QTEST_GUILESS_MAIN(PanelCommandLineTest)
#include "tst_panelcommandline.moc"
