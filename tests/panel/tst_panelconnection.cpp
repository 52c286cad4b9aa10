// The panel model's connection against the controller simulator over a pseudo-terminal, without
// a window: the identification, the time-outs counted tick by tick, the status texts of each
// cause, a link that cannot start its threads, no device at all, which action sends which line,
// the lines recorded for the histories, echo checking, dropping and reconnecting by hand.
// "自動再接続" is off here (the settings file says so), so that nothing connects unasked;
// tst_panelhotplug has the automatic reconnect.
#include "link/SerialLink.h"
#include "link/TtyDriver.h"
#include "panel/PanelModel.h"
#include "platform/Sjis.h"
#include "tests/support/ModelSupport.h"
#include "tests/support/StatusTexts.h"

#include <QFile>
#include <QSocketNotifier>
#include <QTest>
#include <functional>
#include <map>
#include <system_error>

namespace {

// Counts the hand-overs of the link's lines to the session (its receive thread rings the
// session's bell, a socket notifier, for each batch) and runs `before` just before the first one
// runs.
class HandOverWatch : public QObject {
  public:
    HandOverWatch(QObject *receiver, std::function<void()> before)
        : Receiver(receiver), Before(std::move(before)) {
        Receiver->installEventFilter(this);
    }
    ~HandOverWatch() override { Receiver->removeEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == Receiver && event->type() == QEvent::SockAct && Seen++ == 0) Before();
        return false;
    }
    int Seen = 0;

  private:
    QObject *Receiver;
    std::function<void()> Before;
};

// The entries by the names the steps use.
PanelEntry EntryNamed(const QString &name) {
    static const std::map<QString, PanelEntry> entries = {
        {"freq", PanelEntry::Frequency},     {"camera", PanelEntry::CameraDelay},
        {"laser1", PanelEntry::Laser1Delay}, {"laser2", PanelEntry::Laser2Delay},
        {"aux1", PanelEntry::Aux1Delay},     {"aux2", PanelEntry::Aux2Delay}};
    const auto found = entries.find(name);
    if (found == entries.end()) qFatal("unknown entry name");
    return found->second;
}

// One step of the operator's, as the window forwards it: "type ENTRY TEXT" (typing, the entry
// not left), "leave ENTRY", "enter ENTRY TEXT" (typing, then Enter, which leaves the entry and
// commits it), "usec CHANNEL" / "msec CHANNEL" (a delay unit), "mode hz|khz|ext", "menu INDEX"
// (an item of the external clock menu), "list INDEX" (an item of the divider list), "shows ENTRY
// TEXT" (the entry shows that text now).
void Do(PanelModel &model, const QString &step) {
    const QStringList words = step.split(' ');
    const QString text = step.section(' ', 2);
    if (words[0] == "type") {
        model.EditEntry(EntryNamed(words[1]), text.toStdString());
    } else if (words[0] == "leave") {
        model.LeaveEntry(EntryNamed(words[1]));
    } else if (words[0] == "enter") {
        model.EditEntry(EntryNamed(words[1]), text.toStdString());
        model.LeaveEntry(EntryNamed(words[1]));
        PressEnterIn(model, EntryNamed(words[1]));
    } else if (words[0] == "usec" || words[0] == "msec") {
        model.SetDelayUnit(words[1].toInt(), words[0] == "msec", Operator);
    } else if (words[0] == "mode") {
        model.SetFrequencyUnit(words[1] == "hz"    ? FrequencyMode::Hz
                               : words[1] == "khz" ? FrequencyMode::KHz
                                                   : FrequencyMode::Ext,
                               Operator);
    } else if (words[0] == "menu") {
        model.SelectExternalClock(words[1].toInt(), Operator);
    } else if (words[0] == "list") {
        model.UseExternalClock(words[1].toInt(), Operator);
    } else if (words[0] == "shows") {
        QCOMPARE(QString::fromStdString(model.EntryText(EntryNamed(words[1]))), text);
    } else {
        QFAIL(qPrintable("unknown step " + step));
    }
}

} // namespace

class PanelConnectionTest : public QObject {
    Q_OBJECT
    std::unique_ptr<SimFixture> Link;
    std::unique_ptr<TempSettingsFolder> Folder;
    std::unique_ptr<PanelModel> M;
    ControllerSim &Sim() { return Link->Sim; }
    ControllerSession &Session() { return SessionOf(*M); }

    // What the model tells the histories, code page 932 shown as text: the send history's
    // lines, the receive history's lines (with their CR), and "reset" / "done" in Told for the
    // histories reset by an identification and the end of a delivery, in order with the lines.
    QStringList Sent, Received, Told;
    void Listen() {
        connect(M.get(), &PanelModel::SendHistoryLine, this, [this](const std::string &t) {
            Sent << FromSjis(t);
            Told << "s:" + FromSjis(t);
        });
        connect(M.get(), &PanelModel::ReceiveHistoryLine, this, [this](const std::string &t) {
            Received << FromSjis(t);
            Told << "r:" + FromSjis(t);
        });
        connect(M.get(), &PanelModel::HistoriesReset, this, [this] { Told << "reset"; });
        connect(M.get(), &PanelModel::ReceiveDeliveryDone, this, [this] { Told << "done"; });
    }
    void ForgetTold() {
        Sent.clear();
        Received.clear();
        Told.clear();
    }

    void StartConnected() {
        QVERIFY(StartConnectedModel(*M));
        QCOMPARE(Session().ConnectState(), 1);
        Sim().ClearReceived();
        ForgetTold();
    }
    void Steps(const QStringList &steps) {
        for (const QString &s : steps) {
            Do(*M, s);
            if (QTest::currentTestFailed()) return;
        }
    }
    // Until every echo has been handled.
    bool EchoesHandled() {
        return WaitUntil([this] { return Session().PendingCommands().empty(); }, 10000);
    }
    // What the simulator received since the last look, once every echo has been handled.
    QByteArray Wire() { return QByteArray::fromStdString(WireSince(*Link, *M)); }
    const PanelStatus &Status() const { return M->Status(); }

  private slots:
    void init() {
        Link = std::make_unique<SimFixture>();
        Folder = std::make_unique<TempSettingsFolder>();
        // Hz at 59.94, every delay 0 in msec, the default widths (500 us), "/" and CR.
        QFile initSet(Folder->File("INITSET.DAT"));
        QVERIFY(initSet.open(QIODevice::WriteOnly));
        initSet.write("CameraFreq=59.94\r\nCameraFUnit=0\r\n"
                      "CameraDelay=0\r\nCameraDlyUnit=0\r\nLaser1Delay=0\r\nLaser1Unit=0\r\n"
                      "Laser2Delay=0\r\nLaser2Unit=0\r\nAux1Delay=0\r\nAux1Unit=0\r\n"
                      "Aux2Delay=0\r\nAux2Unit=0\r\nSeparater=/\r\nCommadSepaStr=0D\r\n"
                      "AutoReconnect=0\r\n");
        initSet.close();
        M = std::make_unique<PanelModel>();
        ForgetTold();
        Listen();
    }
    void cleanup() {
        M.reset(); // the link goes before the simulator
        Folder.reset();
        Link.reset();
        FailLinkThreadStart(-1);
    }

    void StartUpIdentifiesTheController() {
        QVERIFY(StartConnectedModel(*M));
        QCOMPARE(Session().ConnectState(), 1);
        QVERIFY(Session().PortOpen());
        QVERIFY(!M->AutoReconnect()); // as the file says
        QCOMPARE(Status().LinkState, U(ControllerIdentified));
        QVERIFY(!Status().ConnectionWarningShown);
        QVERIFY(!Status().EchoMismatchShown);
        QVERIFY(!Status().ReconnectNote);
        QCOMPARE(QByteArray::fromStdString(Sim().Received()), QByteArray("V\r"));
        // The identification reply is received, then the histories start again from it;
        // nothing was sent.
        QCOMPARE(Told, (QStringList{"r:KR7usb Ver1.00\r", "reset", "done"}));
    }

    // The time-outs in ticks of the session's countdowns, driven one by one: a controller that
    // never answers V is dropped on the third tick, a missing echo on the sixth.
    void TimeOutsCountTicks_data() {
        QTest::addColumn<bool>("echo");
        QTest::addColumn<int>("ticks");
        QTest::addColumn<QString>("warning");
        QTest::newRow("identification") << false << 3 << U(NotConnected);
        QTest::newRow("echo") << true << 6 << U(NoAnswer);
    }
    void TimeOutsCountTicks() {
        QFETCH(bool, echo);
        QFETCH(int, ticks);
        QFETCH(QString, warning);
        QCOMPARE(ticks, echo ? ControllerSession::EchoTicks : ControllerSession::IdentifyTicks);
        if (echo) {
            StartConnected();
            Session().SetTickedByOwner(true);
            Sim().SkipEchoes(1);
            Do(*M, "enter laser1 1");
            QVERIFY(Sim().WaitForReceived("S1 10000/E1 15000\r", 5000));
        } else {
            Sim().SetIgnoreV(true);
            // No tick counts but the test's own, from the connect on.
            Session().SetTickedByOwner(true);
            StartModel(*M);
            QCOMPARE(Status().LinkState, U(Identifying));
            // The countdown runs from the moment V has gone out.
            QVERIFY(Sim().WaitForReceived("V\r", 5000));
        }
        for (int tick = 1; tick < ticks; ++tick) {
            Session().Tick();
            QVERIFY2(Session().PortOpen(), qPrintable(QString("dropped after %1 ticks").arg(tick)));
        }
        QCOMPARE(Session().ConnectState(), echo ? 1 : 0);
        QCOMPARE(Session().PendingCommands().size(), size_t{echo ? 1u : 0u});
        Session().Tick();
        QVERIFY(!Session().PortOpen());
        QCOMPARE(Session().ConnectState(), -1);
        QVERIFY(!Session().CommLink());
        QVERIFY(Session().PendingCommands().empty());
        QCOMPARE(Status().LinkState, U(NotConnectedPort));
        QCOMPARE(Status().ConnectionWarning, warning);
        QVERIFY(Status().ConnectionWarningShown);
        QCOMPARE(QByteArray::fromStdString(Sim().Received()),
                 QByteArray(echo ? "S1 10000/E1 15000\r" : "V\r"));
    }

    // A link whose threads cannot be created: the model tells why (the window shows it in a box),
    // runs unconnected, and the reconnect command tries again.
    void LinkWithoutThreadsIsReported() {
        QStringList reasons;
        connect(M.get(), &PanelModel::LinkCreateFailed, this,
                [&reasons](const QString &reason) { reasons << reason; });
        FailLinkThreadStart(0);
        StartModel(*M);
        FailLinkThreadStart(-1);
        QCOMPARE(
            reasons,
            QStringList{
                "std::system_error" +
                QString::fromStdString(
                    std::make_error_code(std::errc::resource_unavailable_try_again).message())});
        QVERIFY(!Session().PortOpen());
        QVERIFY(!Session().CommLink());
        QCOMPARE(Session().ConnectState(), -1);
        QCOMPARE(Status().LinkState, U("------------------------------"));
        QCOMPARE(Status().ConnectionWarning, U(NotConnected));
        QVERIFY(Status().ConnectionWarningShown);
        M->Reconnect();
        QVERIFY(WaitUntil([this] { return Session().ConnectState() == 1; }));
        QCOMPARE(reasons.size(), 1);
        QVERIFY(!Status().ConnectionWarningShown);
    }

    void NoDeviceRunsUnconnected() {
        SetPreferredDevice(Folder->File("no-such-tty").toStdString());
        StartModel(*M);
        QVERIFY(!Session().PortOpen());
        QCOMPARE(Session().ConnectState(), -1);
        QCOMPARE(Status().ConnectionWarning, U(NotConnected));
        QVERIFY(Status().ConnectionWarningShown);
        // The operator may switch outputs on while nothing is connected; nothing is sent.
        for (int ch = 0; ch < ChannelCount; ++ch)
            QVERIFY(M->SwitchOutput(ch, true, Operator).Done());
        QVERIFY(M->AnyOutputOn());
        // A failed connect releases every output (the view is told) and sends nothing for them.
        QStringList told;
        connect(M.get(), &PanelModel::OutputChanged, this,
                [&told](int ch, bool on) { told << QString("%1 %2").arg(ch).arg(on); });
        M->Reconnect();
        QVERIFY(!M->AnyOutputOn());
        QCOMPARE(told, (QStringList{"0 0", "1 0", "2 0", "3 0", "4 0"}));
        // Settings changes send and record nothing.
        Steps({"enter laser1 1", "mode khz"});
        QVERIFY(Sent.isEmpty());
        QVERIFY(Session().PendingCommands().empty());
        // The manual send tells that the port is closed.
        M->SendManualLine(std::string(), Operator);
        QCOMPARE(Sent, QStringList{U("ポートが開いていない")});
        Settle(100);
        QCOMPARE(QByteArray::fromStdString(Sim().Received()), QByteArray());
    }

    // Each action sends exactly these bytes (after the identification), echoes included back.
    void ActionsSendTheirLines_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QByteArray>("wire");
        QTest::newRow("Enter in a delay entry")
            << QStringList{"enter laser1 1"} << QByteArray("S1 10000/E1 15000\r");
        QTest::newRow("camera delay 10 us")
            << QStringList{"usec 0", "enter camera 10"} << QByteArray("S0 100/E0 5100\r");
        QTest::newRow("negative delay sends nothing")
            << QStringList{"enter aux2 -1"} << QByteArray();
        QTest::newRow("delay too large sends nothing")
            << QStringList{"enter laser1 999999"} << QByteArray();
        QTest::newRow("Enter in the frequency")
            << QStringList{"enter freq 59.94"} << QByteArray("F 59.94\r");
        QTest::newRow("kHz chosen")
            << QStringList{"type freq 1", "mode khz"} << QByteArray("F 1000/S0 0/E0 5000\r");
        QTest::newRow("frequency too large sends nothing")
            << QStringList{"type freq 3000", "mode khz"} << QByteArray();
        QTest::newRow("camera delay too large: F alone")
            << QStringList{"type camera 999999", "mode khz"} << QByteArray("F 59940\r");
        QTest::newRow("Ext chosen with divider 4")
            << QStringList{"menu 4", "mode ext"} << QByteArray("X -2\r");
        QTest::newRow("menu divider in Hz, then Ext")
            << QStringList{"menu 2", "mode ext"} << QByteArray("X 4\r");
        QTest::newRow("list item in Ext")
            << QStringList{"mode ext", "list 3"} << QByteArray("X 1\rX -1\r");
        QTest::newRow("menu divider in Ext")
            << QStringList{"mode ext", "menu 5"} << QByteArray("X 1\rX -4\r");
        QTest::newRow("negative frequency has no sign test")
            << QStringList{"enter freq -4.999"} << QByteArray("F -5.00\r");
        QTest::newRow("Hz line with a negative camera delay: F alone")
            << QStringList{"usec 0", "type camera -0.2", "type freq 2", "mode hz"}
            << QByteArray("F 2.00\r");
        QTest::newRow("delay with its end beyond 32 bits sends nothing")
            << QStringList{"enter laser1 214748.3647"} << QByteArray(); // + 500 us of width
        QTest::newRow("out of range stays so in another unit")
            << QStringList{"type laser1 300000", "leave laser1", "usec 1",
                           "shows laser1 300000000.0", "enter laser1 300000000.0"}
            << QByteArray();
    }
    void ActionsSendTheirLines() {
        QFETCH(QStringList, steps);
        QFETCH(QByteArray, wire);
        StartConnected();
        Steps(steps);
        if (QTest::currentTestFailed()) return;
        if (wire.isEmpty()) Settle();
        QCOMPARE(Wire(), wire);
        QVERIFY(!Status().EchoMismatchShown); // every echo matched
        QCOMPARE(Session().ConnectState(), 1);
    }

    void SentLinesAreRecorded() {
        StartConnected();
        M->EditSeparator("");
        Do(*M, "enter freq 59.94");
        M->EditSeparator(ToSjis(U("\t区切")));
        Steps({"type freq 1", "mode hz"});
        QCOMPARE(Wire(), QByteArray("F 59.94\rF 1.00\t\x8b\xe6\x90\xd8S0 0\t\x8b\xe6\x90\xd8"
                                    "E0 5000\r"));
        QCOMPARE(Sent, (QStringList{"F 59.94(CR)", U("F 1.00(x09)区切S0 0(x09)区切E0 5000(CR)")}));
    }

    void EmptySeparatorRunsCommandsTogether() {
        StartConnected();
        M->EditSeparator("");
        Do(*M, "mode hz");
        QCOMPARE(Wire(), QByteArray("F 59.94S0 0E0 5000\r"));
        QCOMPARE(Sent, QStringList{"F 59.94S0 0E0 5000(CR)"});
    }

    void CorruptedEchoIsReportedAndConnectionStays() {
        StartConnected();
        Sim().CorruptEchoes(1);
        Do(*M, "enter laser1 1");
        QVERIFY(EchoesHandled());
        QVERIFY(Status().EchoMismatchShown);
        QVERIFY2(Status().EchoMismatch.startsWith(U("応答不一致:S1 10000/E1 15000<>S1=")),
                 qPrintable(Status().EchoMismatch));
        QVERIFY(!Received.isEmpty());
        const QString note = Received.last();
        QVERIFY2(note.startsWith(U("不一致 s:10000 r:")) && !note.endsWith(":10000"),
                 qPrintable(note));
        // The connection stays, past the echo countdown too; the next good echo hides the note.
        Session().SetTickedByOwner(true);
        for (int tick = 0; tick < 2 * ControllerSession::EchoTicks; ++tick) {
            Session().Tick();
            QVERIFY(Session().PortOpen());
        }
        QCOMPARE(Session().ConnectState(), 1);
        Do(*M, "enter laser2 2");
        QVERIFY(EchoesHandled());
        QVERIFY(!Status().EchoMismatchShown);
        QVERIFY(Session().PortOpen());
    }

    void EchoesAnswerTheirCommandsInOrder() {
        StartConnected();
        Sim().SetReplyDelayMs(200); // both lines go out before either echo
        Do(*M, "enter laser1 1");
        Do(*M, "enter laser2 2");
        QCOMPARE(Session().PendingCommands().size(), size_t{2});
        QVERIFY(EchoesHandled());
        QVERIFY(!Status().EchoMismatchShown);
        QCOMPARE(Received, (QStringList{"S1=10000/E1=15000\r", "S2=20000/E2=25000\r"}));
    }

    void MissingEchoDropsAndReconnectIdentifiesAgain() {
        StartConnected();
        Sim().SkipEchoes(1);
        Do(*M, "enter laser1 1");
        QVERIFY(WaitUntil([this] { return !Session().PortOpen(); }, 10000));
        QVERIFY(Session().PendingCommands().empty());
        QCOMPARE(Session().ConnectState(), -1);
        QVERIFY(!Session().CommLink());
        QCOMPARE(Status().LinkState, U(NotConnectedPort));
        QCOMPARE(Status().ConnectionWarning, U(NoAnswer));
        QVERIFY(Status().ConnectionWarningShown);

        // Nothing is read or recorded while dropped, and commits are not sent.
        ForgetTold();
        Sim().SendRaw("S1=10000/E1=15000\r");
        Do(*M, "enter laser2 2");
        Settle();
        QVERIFY(Told.isEmpty());
        QCOMPARE(QByteArray::fromStdString(Sim().Received()), QByteArray("S1 10000/E1 15000\r"));

        // The reconnect command makes a new link and identifies the controller anew.
        Sim().ClearReceived();
        const uint64_t generation = Session().LinkGeneration();
        M->Reconnect();
        QVERIFY(Session().LinkGeneration() > generation);
        QVERIFY(WaitUntil([this] { return Session().ConnectState() == 1; }));
        QVERIFY(Sim().WaitForReceived("V\r", 5000));
        QVERIFY(!Status().ConnectionWarningShown);
        QCOMPARE(Status().LinkState, U(ControllerIdentified));
        Do(*M, "enter laser2 2");
        QCOMPARE(Wire(), QByteArray("V\rS2 20000/E2 25000\r"));
        QVERIFY(Session().PortOpen());
    }

    void ReconnectWhileConnectedDoesNothing() {
        StartConnected();
        const uint64_t generation = Session().LinkGeneration();
        M->Reconnect();
        M->Reconnect();
        Settle();
        QCOMPARE(Session().LinkGeneration(), generation);
        QVERIFY(Sim().Received().empty());
        QCOMPARE(Session().ConnectState(), 1);
    }

    // A line that the dropped link had already handed over must not reach the new connection,
    // even when the reconnect comes before the session's thread runs the hand-over. The drop and
    // the reconnect happen as the hand-over reaches the session, just before it runs.
    void LateLineOfDroppedLinkIsIgnored() {
        StartConnected();
        Session().SetTickedByOwner(true); // the new link's identification waits as long as needed
        Sim().SetIgnoreV(true);
        Sim().SkipEchoes(1); // a command waits for its echo
        Session().SendCommand("S1 10000/E1 15000\r");
        QVERIFY(Sim().WaitForReceived("S1 10000/E1 15000\r", 5000));
        auto *bell = Session().findChild<QSocketNotifier *>(QStringLiteral("LinkBell"));
        QVERIFY(bell);
        PanelModel *m = M.get();
        HandOverWatch watch(bell, [m] {
            m->Disconnect();
            m->Reconnect();
        });
        Sim().SendRaw("S1=99/E1=99\r");
        QVERIFY(WaitUntil([&watch] { return watch.Seen > 0; }));
        QVERIFY(Session().PortOpen());
        Settle(150);
        QCOMPARE(watch.Seen, 1);
        QVERIFY(Session().PendingCommands().empty()); // the new link does not answer for the old
        QVERIFY(!Received.contains("S1=99/E1=99\r"));
        QVERIFY(!Status().EchoMismatchShown);
    }

    void SecondIdentificationResetsHistoriesAndMismatch() {
        StartConnected();
        Do(*M, "enter laser1 1");
        QVERIFY(EchoesHandled());
        QCOMPARE(Sent.size(), 1);
        Sim().CorruptEchoes(1);
        Do(*M, "enter laser2 2");
        QVERIFY(EchoesHandled());
        QVERIFY(Status().EchoMismatchShown);
        ForgetTold();
        Sim().SendRaw("xx KR7usb yy\r");
        QVERIFY(WaitUntil([this] { return Told.contains("reset"); }));
        QCOMPARE(Session().ConnectState(), 1);
        QVERIFY(!Status().EchoMismatchShown);
        QCOMPARE(Status().LinkState, U(ControllerIdentified));
        QCOMPARE(Told.mid(0, 2), (QStringList{"r:xx KR7usb yy\r", "reset"}));
    }

    void ReceivedLinesOfAnyShape() {
        StartConnected();
        // A line longer than the link's line buffer arrives whole; a bare CR is skipped.
        Sim().SendOverlongLine(600);
        Sim().SendRaw("\r");
        QVERIFY(WaitUntil([this] { return Received.size() == 1; }));
        QCOMPARE(Received[0].size(), 600);
        QVERIFY(Received[0].endsWith('\r'));
        // A reply split into single bytes is one line; garbage is recorded and changes nothing.
        Sim().SetByteByByte(true, 1);
        Do(*M, "enter laser1 1");
        QVERIFY(EchoesHandled());
        QVERIFY(!Status().EchoMismatchShown);
        QCOMPARE(Received.size(), 2); // the bare CR came before the echo: not recorded
        QCOMPARE(Received[1], QString("S1=10000/E1=15000\r"));
        Sim().SetByteByByte(false);
        Sim().SendGarbage();
        QVERIFY(WaitUntil([this] { return Received.size() == 3; }));
        QCOMPARE(Session().ConnectState(), 1);
        // An echo with fewer parts than the command is a mismatch against an empty part.
        Sim().SkipEchoes(1);
        Session().SendCommand("S1 100/E1 200\r");
        QVERIFY(Sim().WaitForReceived("S1 100/E1 200\r", 5000));
        Sim().SendRaw("S1=100\r");
        QVERIFY(EchoesHandled());
        QCOMPARE(Status().EchoMismatch, U("応答不一致:S1 100/E1 200<>S1=100"));
        QVERIFY(Status().EchoMismatchShown);
        QCOMPARE(Received.last(), U("不一致 s:E1 r:"));
        // A device that never ends its line: the line stops growing, and the next CR ends it.
        const qsizetype lines = Received.size();
        Sim().SendRaw(std::string(200000, 'z'));
        Sim().SendRaw("\rok\r");
        QVERIFY(WaitUntil([this, lines] { return Received.size() == lines + 2; }, 20000));
        const qsizetype kept = Received[lines].size();
        QVERIFY2(kept >= 64 * 1024 && kept < 65 * 1024, qPrintable(QString::number(kept)));
        QCOMPARE(Received[lines + 1], QString("ok\r"));
        QCOMPARE(Session().ConnectState(), 1);
    }

    // Each delivery's lines are told, then its end (the receive history is trimmed there).
    void DeliveryEndsAfterItsLines() {
        StartConnected();
        Sim().SendRaw("abc\r");
        QVERIFY(WaitUntil([this] { return Told.contains("done"); }));
        QCOMPARE(Told, (QStringList{"r:abc\r", "done"}));
    }

    void SendFailuresAreReported() {
        StartConnected();
        // A line longer than the link's send buffer is refused twice: reported, not tracked.
        M->EditSeparator(std::string(600, 'x'));
        const int32_t countdown = Session().EchoCountdown();
        Do(*M, "mode hz");
        QVERIFY(Session().PendingCommands().empty());
        QCOMPARE(Session().EchoCountdown(), countdown);
        QCOMPARE(Sent.size(), 2); // and the line itself, as for any transmission
        QCOMPARE(Sent[0], U("送信エラーコード=FFFFFFFF"));
        QVERIFY(Sent[1].startsWith("F 59.94" + QString(600, 'x') + "S0 0"));
        // The manual send goes out raw, untracked and unrecorded; too long, it is reported too.
        M->SendManualLine("O 00000", Operator);
        QVERIFY(Sim().WaitForReceived("O 00000\r", 5000));
        QVERIFY(Session().PendingCommands().empty());
        QCOMPARE(Sent.size(), 2);
        M->SendManualLine(std::string(600, 'y'), Operator);
        QCOMPARE(Sent.size(), 3);
        QCOMPARE(Sent[2], U("送信エラーコード=FFFFFFFF"));
        Settle();
        QCOMPARE(QByteArray::fromStdString(Sim().Received()), QByteArray("O 00000\r"));
    }
};

QTEST_GUILESS_MAIN(PanelConnectionTest)
#include "tst_panelconnection.moc"
