// The controller session without any window, against the simulator over a pseudo-terminal:
// connecting and identification, tracked sends and their echo check, the countdowns tick by
// tick, late lines of a dropped link, failed opens, a hung-up device, the receive cap, and
// finding the controller again when its device path comes back.
// This program links QtCore only; the first case checks that no GUI library got in.
#include "link/DeviceWatch.h"
#include "link/RsComm_FT.h"
#include "link/TtyDriver.h"
#include "protocol/ControllerSession.h"
#include "tests/support/SimFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMetaEnum>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

using Session = ControllerSession;
using Cause = ControllerSession::DropCause;

QString Text(const std::string &bytes) {
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

template <typename E> QString Name(E value) {
    return QString::fromLatin1(QMetaEnum::fromType<E>().valueToKey(static_cast<int>(value)));
}

// Every signal of a session, in the order emitted, as short texts.
class Recorder {
  public:
    explicit Recorder(Session &s) {
        QObject::connect(&s, &Session::Opened, &s, [this] { Events << "opened"; });
        QObject::connect(&s, &Session::LineReceived, &s,
                         [this](const std::string &l) { Events << "line " + Text(l); });
        QObject::connect(&s, &Session::Identified, &s,
                         [this](const std::string &l) { Events << "identified " + Text(l); });
        QObject::connect(&s, &Session::EchoMatched, &s, [this](const EchoReport &r) {
            Events << "match " + Text(r.Sent) + "|" + Text(r.Reply);
        });
        QObject::connect(&s, &Session::EchoMismatch, &s, [this](const EchoReport &r) {
            Events << "mismatch " + Text(r.Result.SentPart) + "<>" + Text(r.Result.ReplyPart) +
                          " in " + Text(r.Sent) + "|" + Text(r.Reply);
        });
        QObject::connect(&s, &Session::DeliveryDone, &s, [this] { Events << "done"; });
        QObject::connect(&s, &Session::SendFailed, &s, [this](Session::SendFailure f, int32_t c) {
            Events << "send failed " + Name(f) + " " + QString::number(c);
        });
        QObject::connect(&s, &Session::DeviceGone, &s, [this] { Events << "gone"; });
        QObject::connect(&s, &Session::Dropped, &s,
                         [this](Cause c) { Events << "dropped " + Name(c); });
        QObject::connect(&s, &Session::Reconnected, &s, [this] { Events << "reconnected"; });
    }
    QStringList Take() { return std::exchange(Events, {}); }
    QStringList Events;
};

// Runs events for a while, for checks that something does NOT happen.
void Settle(int ms) {
    WaitUntil([] { return false; }, ms);
}

} // namespace

class SessionTest : public QObject {
    Q_OBJECT
    std::unique_ptr<SimFixture> Fixture;
    std::unique_ptr<Session> S;
    std::unique_ptr<Recorder> R;
    ControllerSim &Sim() { return Fixture->Sim; }

    // Connected and identified, with the wire and the recorded signals cleared.
    void StartIdentified() {
        QCOMPARE(S->Connect(), Session::ConnectResult::Opened);
        QVERIFY(WaitUntil([this] { return S->ConnectState() == 1; }));
        Sim().ClearReceived();
        R->Take();
    }
    // Sends a tracked line and waits until the simulator has it.
    void SendTracked(const std::string &line) {
        QVERIFY(S->SendCommand(line));
        QVERIFY(Sim().WaitForReceived(line, 2000));
    }

  private slots:
    void init() {
        Fixture = std::make_unique<SimFixture>();
        S = std::make_unique<Session>();
        R = std::make_unique<Recorder>(*S);
    }
    void cleanup() {
        FailDeviceWatchStart(false);
        R.reset();
        S.reset();
        Fixture.reset();
    }

    void LinksNoGuiLibrary() {
        QFile maps("/proc/self/maps");
        QVERIFY(maps.open(QIODevice::ReadOnly));
        const QByteArray loaded = maps.readAll();
        QVERIFY(loaded.contains("libQt6Core"));
        QVERIFY(!loaded.contains("libQt6Gui"));
        QVERIFY(!loaded.contains("libQt6Widgets"));
    }

    void ConnectSendsVAndIdentifies() {
        QCOMPARE(S->Connect(), Session::ConnectResult::Opened);
        QVERIFY(S->PortOpen());
        QVERIFY(S->CommLink());
        QCOMPARE(S->ConnectState(), 0);
        QCOMPARE(S->IdentifyCountdown(), 3);
        QVERIFY(WaitUntil([this] { return S->ConnectState() == 1; }));
        QCOMPARE(QByteArray::fromStdString(Sim().Received()), QByteArray("V\r"));
        QCOMPARE(R->Take(), (QStringList{"opened", "line KR7usb Ver1.00\r",
                                         "identified KR7usb Ver1.00\r", "done"}));
        // Connecting again while open does nothing.
        const uint64_t generation = S->LinkGeneration();
        QCOMPARE(S->Connect(), Session::ConnectResult::AlreadyOpen);
        QCOMPARE(S->LinkGeneration(), generation);
        QVERIFY(R->Take().isEmpty());
    }

    // Each reply is checked against the oldest pending command, after it was reported as a line.
    void TrackedSendsAreEchoChecked_data() {
        QTest::addColumn<int>("corrupt");
        QTest::addColumn<QStringList>("events");
        QTest::newRow("match") << 0
                               << QStringList{"line S1=10000/E1=15000\r",
                                              "match S1 10000/E1 15000\r|S1=10000/E1=15000\r",
                                              "done"};
        QTest::newRow("mismatch")
            << 1
            << QStringList{"line S1=20000/E1=15000\r",
                           "mismatch 10000<>20000 in S1 10000/E1 15000\r|S1=20000/E1=15000\r",
                           "done"};
    }
    void TrackedSendsAreEchoChecked() {
        QFETCH(int, corrupt);
        QFETCH(QStringList, events);
        StartIdentified();
        if (corrupt) Sim().CorruptEchoes(corrupt);
        SendTracked("S1 10000/E1 15000\r");
        QCOMPARE(S->PendingCommands().size(), size_t{1});
        QCOMPARE(S->EchoCountdown(), 6);
        QVERIFY(WaitUntil([this] { return S->PendingCommands().empty(); }));
        QCOMPARE(R->Take(), events);
        QVERIFY(S->PortOpen()); // a mismatch keeps the connection
    }

    void TwoCommandsAnsweredInOrder() {
        StartIdentified();
        Sim().SetReplyDelayMs(100); // both lines go out before either echo
        SendTracked("S1 100\r");
        SendTracked("S2 200\r");
        QVERIFY(WaitUntil([this] { return S->PendingCommands().empty(); }));
        QCOMPARE(R->Take().filter("match"),
                 (QStringList{"match S1 100\r|S1=100\r", "match S2 200\r|S2=200\r"}));
    }

    void UntrackedSendAndSendFailures() {
        // Nothing is open: nothing goes.
        QVERIFY(!S->SendCommand("O 00000\r"));
        QVERIFY(!S->SendRaw("O 00000\r"));
        QCOMPARE(R->Take(), (QStringList{"send failed PortClosed 0", "send failed PortClosed 0"}));
        StartIdentified();
        // An untracked line goes out and its reply is only reported.
        QVERIFY(S->SendRaw("O 00011\r"));
        QVERIFY(WaitUntil([this] { return !R->Events.isEmpty(); }));
        QCOMPARE(R->Take(), (QStringList{"line O=00011\r", "done"}));
        QVERIFY(S->PendingCommands().empty());
        // A line the link refuses (longer than its send buffer), also after the retry: reported
        // with the link's result; the countdown and the pending list stay as they were.
        const std::string tooLong(600, 'x');
        QVERIFY(!S->SendCommand(tooLong));
        QVERIFY(!S->SendRaw(tooLong));
        QCOMPARE(R->Take(), (QStringList{"send failed Refused -1", "send failed Refused -1"}));
        QVERIFY(S->PendingCommands().empty());
        QCOMPARE(S->EchoCountdown(), -1);
    }

    // The reply to V must come before the third tick; a controller that answered is kept.
    void IdentificationCountdown_data() {
        QTest::addColumn<bool>("answers");
        QTest::newRow("silent controller") << false;
        QTest::newRow("controller answers") << true;
    }
    void IdentificationCountdown() {
        QFETCH(bool, answers);
        Sim().SetIgnoreV(!answers);
        QCOMPARE(S->Connect(), Session::ConnectResult::Opened);
        if (answers) QVERIFY(WaitUntil([this] { return S->ConnectState() == 1; }));
        Settle(50);
        R->Take();
        S->Tick();
        S->Tick();
        QVERIFY(S->PortOpen());
        QCOMPARE(S->IdentifyCountdown(), 1);
        QVERIFY(R->Take().isEmpty());
        S->Tick();
        QCOMPARE(S->IdentifyCountdown(), 0);
        QCOMPARE(S->PortOpen(), answers);
        QCOMPARE(S->ConnectState(), answers ? 1 : -1);
        QCOMPARE(S->CommLink() != nullptr, answers);
        QCOMPARE(R->Take(), answers ? QStringList{} : QStringList{"dropped NoIdentification"});
        S->Tick(); // idle now
        QVERIFY(R->Take().isEmpty());
    }

    // Every pending command must be answered by the sixth tick after the last tracked send.
    void EchoCountdown_data() {
        QTest::addColumn<bool>("echoed");
        QTest::newRow("echo missing") << false;
        QTest::newRow("echo came") << true;
    }
    void EchoCountdown() {
        QFETCH(bool, echoed);
        StartIdentified();
        for (int i = 0; i < 3; ++i)
            S->Tick(); // the identification countdown is over
        if (!echoed) Sim().SkipEchoes(1);
        SendTracked("S1 10000/E1 15000\r");
        Settle(100);
        QCOMPARE(S->PendingCommands().empty(), echoed);
        R->Take();
        for (int i = 0; i < 5; ++i)
            S->Tick();
        QCOMPARE(S->EchoCountdown(), 1);
        QVERIFY(S->PortOpen());
        S->Tick();
        QCOMPARE(S->EchoCountdown(), 0);
        QCOMPARE(S->PortOpen(), echoed);
        QVERIFY(S->PendingCommands().empty());
        QCOMPARE(R->Take(), echoed ? QStringList{} : QStringList{"dropped EchoTimeout"});
    }

    // A line the dropped link had already handed over must not reach the next connection, even
    // when the reconnect comes before the hand-over runs.
    void LateLineOfDroppedLinkIsIgnored() {
        StartIdentified();
        Sim().SkipEchoes(1);
        SendTracked("S1 10000/E1 15000\r");
        Sim().SetIgnoreV(true);
        Sim().SendRaw("S1=99/E1=99\r");
        QVERIFY(Sim().WaitForSent("S1=99/E1=99\r", 2000));
        QTest::qSleep(300); // the link posts the line; no event runs yet
        const uint64_t generation = S->LinkGeneration();
        S->Drop();
        QCOMPARE(S->Connect(), Session::ConnectResult::Opened);
        QVERIFY(S->LinkGeneration() > generation);
        Settle(150);
        QCOMPARE(R->Take(), (QStringList{"dropped Requested", "opened"}));
        QCOMPARE(S->PendingCommands().size(), size_t{1}); // a drop keeps them
        QVERIFY(S->ReceiveBuffer().empty());
    }

    // A receiver that drops in its slot ends the delivery there.
    void DropInsideADeliveryStopsIt() {
        StartIdentified();
        QObject::connect(S.get(), &Session::LineReceived, S.get(), [this] { S->Drop(); });
        S->ReceivePiece("one\rtwo\r");
        QVERIFY(!S->PortOpen());
        QCOMPARE(R->Take(), (QStringList{"line one\r", "dropped Requested"}));
    }

    void FailedOpensTellWhy_data() {
        QTest::addColumn<int>("situation");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("dropped");
        QTest::newRow("no such device")
            << 0 << int(Session::ConnectResult::NotFound) << "dropped NotFound";
        QTest::newRow("held by another link")
            << 1 << int(Session::ConnectResult::Busy) << "dropped Busy";
        QTest::newRow("not a tty")
            << 2 << int(Session::ConnectResult::OpenFailed) << "dropped OpenFailed";
    }
    void FailedOpensTellWhy() {
        QFETCH(int, situation);
        QFETCH(int, result);
        QFETCH(QString, dropped);
        QTemporaryDir dir;
        TRsComm holder;
        if (situation == 0) SetPreferredDevice(dir.filePath("no-such-tty").toStdString());
        if (situation == 1) QCOMPARE(holder.Open(1), 1);
        if (situation == 2) {
            QFile plain(dir.filePath("plain"));
            QVERIFY(plain.open(QIODevice::WriteOnly));
            SetPreferredDevice(plain.fileName().toStdString());
        }
        const uint64_t generation = S->LinkGeneration();
        QCOMPARE(int(S->Connect()), result);
        QVERIFY(!S->PortOpen());
        QVERIFY(!S->CommLink());
        QCOMPARE(S->ConnectState(), -1);
        QVERIFY(S->LinkGeneration() > generation + 1); // even its own link's lines are stale
        QCOMPARE(R->Take(), QStringList{dropped});
        // The device free again: the next attempt connects (as after a reconnect command).
        SetPreferredDevice(Sim().SlavePath());
        if (situation == 1) {
            QCOMPARE(S->Connect(), Session::ConnectResult::Busy);
            R->Take();
        } else {
            QCOMPARE(S->Connect(), Session::ConnectResult::Opened);
            QVERIFY(WaitUntil([this] { return S->ConnectState() == 1; }));
        }
    }

    void HungUpDeviceIsReported_data() {
        QTest::addColumn<bool>("dropAtOnce");
        QTest::newRow("reported, connection kept") << false;
        QTest::newRow("reported and dropped") << true;
    }
    void HungUpDeviceIsReported() {
        QFETCH(bool, dropAtOnce);
        S->SetDropWhenDeviceGone(dropAtOnce);
        StartIdentified();
        Sim().HangUp();
        QVERIFY(WaitUntil([this] { return R->Events.contains("gone"); }));
        Settle(100);
        QCOMPARE(R->Take(),
                 dropAtOnce ? (QStringList{"gone", "dropped DeviceGone"}) : QStringList{"gone"});
        QCOMPARE(S->PortOpen(), !dropAtOnce);
        QCOMPARE(S->CommLink() == nullptr, dropAtOnce);
    }

    // The device comes (back) while the session waits: it connects by itself, identifies the
    // controller and says so; the new controller got only the identification command.
    void FindsTheControllerAgain_data() {
        QTest::addColumn<QString>("way");
        QTest::newRow("unplugged, the link re-pointed") << "hang-up";
        QTest::newRow("no controller at start, the link made") << "start";
        QTest::newRow("the link's folder made later") << "folder";
        QTest::newRow("the target of a link to a link re-pointed") << "chain";
        QTest::newRow("no folder watch: looked for every second") << "poll";
        QTest::newRow("echoes stopped, the device still there") << "echo";
    }
    void FindsTheControllerAgain() {
        QFETCH(QString, way);
        S->SetDropWhenDeviceGone(true);
        S->SetAutoReconnect(true);
        FailDeviceWatchStart(way == "poll");
        const QString relative = way == "folder" ? "by-id/kr7usb" : "kr7usb";
        LinkedSims sims(relative);
        // "chain": the device path links to a second link, and only that one is re-pointed.
        const QString second = sims.Folder() + "/second";
        auto point = [&](ControllerSim &sim) {
            if (way != "chain") {
                QVERIFY(sims.PointAtLatest());
                return;
            }
            QCOMPARE(PointLink(second.toStdString(), sim.SlavePath()), 0);
            if (!QFileInfo(sims.LinkPath()).isSymLink())
                QCOMPARE(PointLink(sims.LinkPath().toStdString(), second.toStdString()), 0);
        };
        QStringList expected;
        if (way == "hang-up" || way == "chain" || way == "echo") {
            QVERIFY(sims.StartNext(false));
            point(sims.Latest());
            QCOMPARE(S->Connect(), Session::ConnectResult::Opened);
            QVERIFY(WaitUntil([this] { return S->ConnectState() == 1; }));
            R->Take();
            if (way == "echo") {
                sims.Latest().SkipEchoes(1);
                QVERIFY(S->SendCommand("S1 100\r"));
                QVERIFY(sims.Latest().WaitForReceived("S1 100\r", 2000));
                sims.Latest().ClearReceived();
                for (int i = 0; i < ControllerSession::EchoTicks; ++i)
                    S->Tick();
                expected << "dropped EchoTimeout";
            } else {
                // Unplugged: "chain" loses the node its unchanged link points to.
                if (way == "chain") {
                    sims.Latest().HangUp();
                    QVERIFY(QFile::remove(second));
                } else {
                    sims.Unplug();
                }
                QVERIFY(WaitUntil([this] { return !S->PortOpen(); }));
                expected << "gone"
                         << "dropped DeviceGone";
            }
        } else {
            QCOMPARE(S->Connect(), Session::ConnectResult::NotFound);
            expected << "dropped NotFound";
        }
        QVERIFY(S->WaitingForDevice());
        Settle(300); // nothing there to connect to yet (the echo case: the same controller)
        if (way != "echo") {
            QCOMPARE(R->Events, expected);
            if (way == "folder") QVERIFY(QDir(sims.Folder()).mkdir("by-id"));
            ControllerSim *next = sims.StartNext(false);
            QVERIFY(next);
            point(*next);
        }
        QVERIFY(WaitUntil([this] { return S->ConnectState() == 1; }, 5000));
        QVERIFY(!S->WaitingForDevice());
        expected << "opened"
                 << "line KR7usb Ver1.00\r"
                 << "identified KR7usb Ver1.00\r"
                 << "reconnected"
                 << "done";
        QCOMPARE(R->Take(), expected);
        QCOMPARE(QByteArray::fromStdString(sims.Latest().Received()), QByteArray("V\r"));
        // A controller identified again later is not a reconnect.
        sims.Latest().SendRaw("KR7usb Ver1.00\r");
        QVERIFY(WaitUntil([this] { return R->Events.contains("done"); }));
        QVERIFY(!R->Take().contains("reconnected"));
    }

    // Without automatic reconnection, or after the owner's own drop, nothing connects by itself;
    // the owner's Connect() still does, and that is no reconnect.
    void NothingReconnectsUnasked_data() {
        QTest::addColumn<bool>("autoOn");
        QTest::newRow("automatic reconnection off") << false;
        QTest::newRow("the owner dropped the connection") << true;
    }
    void NothingReconnectsUnasked() {
        QFETCH(bool, autoOn);
        S->SetDropWhenDeviceGone(true);
        S->SetAutoReconnect(autoOn);
        LinkedSims sims;
        QVERIFY(sims.StartNext());
        QCOMPARE(S->Connect(), Session::ConnectResult::Opened);
        QVERIFY(WaitUntil([this] { return S->ConnectState() == 1; }));
        if (autoOn)
            S->Drop();
        else
            sims.Unplug();
        QVERIFY(WaitUntil([this] { return !S->PortOpen(); }));
        QVERIFY(sims.StartNext());
        Settle(2500);
        QVERIFY(!S->PortOpen());
        QVERIFY(!S->WaitingForDevice());
        QVERIFY(sims.Latest().Received().empty());
        R->Take();
        QCOMPARE(S->Connect(), Session::ConnectResult::Opened);
        QVERIFY(WaitUntil([this] { return S->ConnectState() == 1; }));
        QVERIFY(!R->Take().contains("reconnected"));
    }

    // A device that is there but does not identify itself: tried again, each attempt at least
    // RetryMs after the one before, and the session stays unconnected between.
    void DeviceThatDoesNotIdentifyIsRetriedEveryTwoSeconds() {
        S->SetAutoReconnect(true);
        LinkedSims sims;
        QVERIFY(sims.StartNext());
        sims.Latest().SetCorruptAll(true); // "V" gets "KR8usb Ver1.00"
        QTimer ticks;
        QObject::connect(&ticks, &QTimer::timeout, S.get(), &Session::Tick);
        ticks.start(Session::TickMs);
        QElapsedTimer clock;
        QList<qint64> attempts;
        QObject::connect(S.get(), &Session::Opened, S.get(), [&] { attempts << clock.elapsed(); });
        clock.start();
        S->Connect();
        QVERIFY(WaitUntil([&] { return attempts.size() >= 3; }, 10000));
        QVERIFY(!S->IsIdentified());
        for (qsizetype i = 1; i < attempts.size(); ++i)
            QVERIFY2(
                attempts[i] - attempts[i - 1] >= Session::RetryMs - 5,
                qPrintable(
                    QString("attempt %1 after %2 ms").arg(i).arg(attempts[i] - attempts[i - 1])));
        // Every attempt sent V once, and nothing else. The last V is told by Opened before it
        // crosses the link: wait for it at the simulator.
        QVERIFY(sims.Latest().WaitForReceived("V\rV\rV\r", 5000));
        const QByteArray wire = QByteArray::fromStdString(sims.Latest().Received());
        QCOMPARE(wire, QByteArray("V\r").repeated(wire.count("V\r")));
        QVERIFY(wire.count("V\r") >= 3);
        // The controller answers properly again: the next attempt finds it.
        sims.Latest().SetCorruptAll(false);
        QVERIFY(WaitUntil([this] { return S->IsIdentified(); }, 5000));
    }

    void ReceivedLineIsCappedAt64KiB() {
        StartIdentified();
        Sim().SendRaw(std::string(200000, 'z'));
        Sim().SendRaw("\rok\r");
        QVERIFY(WaitUntil([this] { return R->Events.filter("line ").size() == 2; }, 10000));
        const QStringList lines = R->Take().filter("line ");
        const qsizetype kept = lines[0].size() - 5 - 1; // "line " and the CR
        QVERIFY2(kept >= 64 * 1024 && kept < 65 * 1024, qPrintable(QString::number(kept)));
        QCOMPARE(lines[0].count('z'), kept);
        QCOMPARE(lines[1], QString("line ok\r"));
        QVERIFY(S->ReceiveBuffer().empty());
    }
};

QTEST_GUILESS_MAIN(SessionTest)
#include "tst_session.moc"
