// The controller session without any window, against the simulator over a pseudo-terminal:
// connecting and identification, tracked sends and their echo check, the countdowns tick by
// tick, late lines of a dropped link, the hand-over without an eventfd, failed opens, a hung-up
// device, the receive cap, finding the controller again when its device comes back, and never
// acting unasked otherwise.
// This program links QtCore only; the first case checks that no GUI library got in.
#include "link/DeviceWatch.h"
#include "link/LinkDriver.h"
#include "link/LinkMailbox.h"
#include "link/SerialLink.h"
#include "link/TtyDriver.h"
#include "protocol/ControllerSession.h"
#include "tests/support/SimFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMetaEnum>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <poll.h>
#include <thread>
#include <unistd.h>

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
        QObject::connect(&s, &Session::ConnectFailed, &s,
                         [this](Session::ConnectFailure f) { Events << "failed " + Name(f); });
        QObject::connect(&s, &Session::Dropped, &s,
                         [this](Cause c) { Events << "dropped " + Name(c); });
        QObject::connect(&s, &Session::Reconnected, &s, [this] { Events << "reconnected"; });
    }
    QStringList Take() { return std::exchange(Events, {}); }
    QStringList Events;
};

// The tty driver as the session uses it, with what a test cannot provoke from outside: an open
// refused for lack of permission (the tests may run as root), and a write time-out long enough
// to tell a drop that waits for a stuck write from one that does not.
class TestDriver : public LinkDriver {
  public:
    std::atomic<int32_t> Refusal{LinkOk};
    uint32_t WriteTimeoutMs = 0; // 0: the link's own

    int32_t OpenByIndex(int32_t Index, std::unique_ptr<LinkDevice> &Device) override {
        if (Refusal != LinkOk) return Refusal;
        std::unique_ptr<LinkDevice> Tty;
        const int32_t Status = DefaultTtyDriver().OpenByIndex(Index, Tty);
        if (Status == LinkOk) Device = std::make_unique<Wrapped>(std::move(Tty), WriteTimeoutMs);
        return Status;
    }

  private:
    class Wrapped : public LinkDevice {
      public:
        Wrapped(std::unique_ptr<LinkDevice> Tty, uint32_t WriteTimeoutMs)
            : Tty(std::move(Tty)), WriteTimeoutMs(WriteTimeoutMs) {}
        int32_t SetTimeouts(uint32_t Read, uint32_t Write) override {
            return Tty->SetTimeouts(Read, WriteTimeoutMs ? WriteTimeoutMs : Write);
        }
        int32_t SetEventNotification(uint32_t Mask, LinkEvent *Event) override {
            return Tty->SetEventNotification(Mask, Event);
        }
        int32_t GetQueueStatus(uint32_t *Rx, uint32_t *Tx, uint32_t *Status) override {
            return Tty->GetQueueStatus(Rx, Tx, Status);
        }
        int32_t Read(void *Buffer, uint32_t Count, uint32_t *Got) override {
            return Tty->Read(Buffer, Count, Got);
        }
        int32_t Write(const void *Buffer, uint32_t Count, uint32_t *Written) override {
            return Tty->Write(Buffer, Count, Written);
        }
        int32_t WriteNow(const void *Buffer, uint32_t Count, uint32_t *Written) override {
            return Tty->WriteNow(Buffer, Count, Written);
        }
        void Interrupt() override { Tty->Interrupt(); }
        std::string Path() const override { return Tty->Path(); }

      private:
        std::unique_ptr<LinkDevice> Tty;
        uint32_t WriteTimeoutMs;
    };
};

} // namespace

class SessionTest : public QObject {
    Q_OBJECT
    std::unique_ptr<SimFixture> Fixture;
    std::unique_ptr<TestDriver> Driver;
    std::unique_ptr<Session> S;
    std::unique_ptr<Recorder> R;
    ControllerSim &Sim() { return Fixture->Sim; }

    // A session over the test driver instead, ticked by hand as the others.
    void UseTestDriver() {
        R.reset();
        S.reset();
        Driver = std::make_unique<TestDriver>();
        S = std::make_unique<Session>(*Driver);
        S->SetTickedByOwner(true);
        R = std::make_unique<Recorder>(*S);
    }
    void Ticks(int count) {
        for (int i = 0; i < count; ++i)
            S->Tick();
    }
    bool Identified(int ms = 5000) {
        return WaitUntil([this] { return S->IsIdentified(); }, ms);
    }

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
        // The countdowns go tick by tick, by hand, unless a test lets the session's timer run.
        S->SetTickedByOwner(true);
        R = std::make_unique<Recorder>(*S);
    }
    void cleanup() {
        FailDeviceWatchStart(false);
        R.reset();
        S.reset();
        Driver.reset();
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

    // The session's own timer runs the countdowns when the owner does not drive them: a
    // controller that never answers V is dropped by itself, one that answers is kept.
    void OwnTimerRunsTheCountdowns() {
        S->SetTickedByOwner(false);
        Sim().SetIgnoreV(true);
        QCOMPARE(S->Connect(), Session::ConnectResult::Opened);
        QVERIFY(WaitUntil([this] { return !S->PortOpen(); }));
        QCOMPARE(R->Take(), (QStringList{"opened", "dropped NoIdentification"}));
        Sim().SetIgnoreV(false);
        QCOMPARE(S->Connect(), Session::ConnectResult::Opened);
        QVERIFY(Identified());
        Settle(3 * Session::TickMs * Session::IdentifyTicks); // past the countdown
        QVERIFY(S->IsIdentified());
    }

    // The countdowns measure the controller's silence, not this side's: ticks while the
    // identification command still waits for the link's send thread, or while the reply has
    // been handed over by the link but not taken yet, do not run them down. (On a loaded machine
    // the link's threads may get the CPU later than the window's timer.)
    void CountdownsWaitForThisSide_data() {
        QTest::addColumn<bool>("sendHeld");
        QTest::newRow("V not written yet") << true;
        QTest::newRow("the reply handed over, not taken yet") << false;
    }
    void CountdownsWaitForThisSide() {
        QFETCH(bool, sendHeld);
        if (sendHeld)
            QObject::connect(S.get(), &Session::Opened, S.get(),
                             [this] { S->CommLink()->HoldSending(true); });
        QCOMPARE(S->Connect(), Session::ConnectResult::Opened);
        if (sendHeld) {
            Ticks(3 * Session::IdentifyTicks);
            QVERIFY(S->PortOpen());
            QCOMPARE(S->IdentifyCountdown(), Session::IdentifyTicks);
            QVERIFY(Sim().Received().empty());
            S->CommLink()->HoldSending(false);
            QVERIFY(Identified());
        } else {
            // The link's receive thread rings the session's bell; no event runs before the ticks.
            QVERIFY(Sim().WaitForSent("KR7usb Ver1.00\r", 5000));
            auto *bell = S->findChild<QSocketNotifier *>(QStringLiteral("LinkBell"));
            QVERIFY(bell);
            pollfd rung{static_cast<int>(bell->socket()), POLLIN, 0};
            QCOMPARE(poll(&rung, 1, 5000), 1);
            Ticks(Session::IdentifyTicks);
            QVERIFY(S->IsIdentified());
        }
        QVERIFY(R->Take().filter("dropped").isEmpty());
        QCOMPARE(Wire(Sim()), QByteArray("V\r"));
    }

    // Where the process has no eventfd left for the link's mailbox, what the link reads still
    // reaches the session, through a queued call instead of the bell.
    void HandOverWithoutABell() {
#if defined(__SANITIZE_THREAD__)
        // The queued call is the one hand-over that goes through Qt's event queue, which the
        // thread sanitizer cannot see into (Qt is not built with it): it would report the call's
        // event, made on the link's thread and freed on this one, as a race.
        QSKIP("the queued call's hand-over happens inside Qt, out of the thread sanitizer's sight");
#endif
        R.reset();
        S.reset();
        FailLinkMailboxBell(true);
        S = std::make_unique<Session>();
        FailLinkMailboxBell(false);
        S->SetTickedByOwner(true);
        R = std::make_unique<Recorder>(*S);
        QVERIFY(!S->findChild<QSocketNotifier *>(QStringLiteral("LinkBell")));
        StartIdentified();
        SendTracked("S1 100\r");
        QVERIFY(WaitUntil([this] { return S->PendingCommands().empty(); }));
        QCOMPARE(R->Take(), (QStringList{"line S1=100\r", "match S1 100\r|S1=100\r", "done"}));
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
        QCOMPARE(S->PendingCommands().size(), size_t{1}); // a drop keeps them
        QCOMPARE(S->Connect(), Session::ConnectResult::Opened);
        QVERIFY(S->LinkGeneration() > generation);
        Settle(150);
        QCOMPARE(R->Take(), (QStringList{"dropped Requested", "opened"}));
        QVERIFY(S->PendingCommands().empty()); // the new link does not answer for the old one
        QVERIFY(S->ReceiveBuffer().empty());
    }

    // A receiver that drops in its slot ends the delivery there.
    void DropInsideADeliveryStopsIt() {
        StartIdentified();
        QObject::connect(S.get(), &Session::LineReceived, S.get(), [this] { S->Drop(); });
        Sim().SendRaw("one\rtwo\r");
        QVERIFY(WaitUntil([this] { return !S->PortOpen(); }));
        Settle(100);
        QCOMPARE(R->Take(), (QStringList{"line one\r", "dropped Requested"}));
    }

    void FailedOpensTellWhy_data() {
        QTest::addColumn<int>("situation");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("failed");
        QTest::newRow("no such device")
            << 0 << int(Session::ConnectResult::NotFound) << "failed NotFound";
        QTest::newRow("held by another link")
            << 1 << int(Session::ConnectResult::Busy) << "failed Busy";
        QTest::newRow("not a tty")
            << 2 << int(Session::ConnectResult::OpenFailed) << "failed OpenFailed";
        QTest::newRow("no permission")
            << 3 << int(Session::ConnectResult::AccessDenied) << "failed AccessDenied";
    }
    void FailedOpensTellWhy() {
        QFETCH(int, situation);
        QFETCH(int, result);
        QFETCH(QString, failed);
        QTemporaryDir dir;
        SerialLink holder;
        if (situation == 0) SetPreferredDevice(dir.filePath("no-such-tty").toStdString());
        if (situation == 1) QCOMPARE(holder.Open(1), 1);
        if (situation == 2) {
            QFile plain(dir.filePath("plain"));
            QVERIFY(plain.open(QIODevice::WriteOnly));
            SetPreferredDevice(plain.fileName().toStdString());
        }
        if (situation == 3) {
            UseTestDriver();
            Driver->Refusal = LinkAccessDenied;
        }
        const uint64_t generation = S->LinkGeneration();
        QCOMPARE(int(S->Connect()), result);
        QVERIFY(!S->PortOpen());
        QVERIFY(!S->CommLink());
        QCOMPARE(S->ConnectState(), -1);
        QVERIFY(S->LinkGeneration() > generation + 1); // even its own link's lines are stale
        QCOMPARE(R->Take(), QStringList{failed});
        // The device usable again: the next attempt connects (as after a reconnect command).
        SetPreferredDevice(Sim().SlavePath());
        if (Driver) Driver->Refusal = LinkOk;
        if (situation == 1) {
            QCOMPARE(S->Connect(), Session::ConnectResult::Busy);
            R->Take();
        } else {
            QCOMPARE(S->Connect(), Session::ConnectResult::Opened);
            QVERIFY(Identified());
        }
        QCOMPARE(Wire(Sim()), QByteArray(situation == 1 ? "" : "V\r"));
    }

    // A hung-up device (the converter unplugged) ends the connection at once.
    void HungUpDeviceDropsAtOnce() {
        StartIdentified();
        Sim().HangUp();
        QVERIFY(WaitUntil([this] { return !S->PortOpen(); }));
        Settle(100);
        QCOMPARE(R->Take(), QStringList{"dropped DeviceGone"});
        QVERIFY(!S->CommLink());
        QVERIFY(!S->WaitingForDevice()); // automatic reconnection is off
    }

    // The device comes (back) while the session waits: it connects by itself, identifies the
    // controller and says so (a reconnect when a controller was identified before); the new
    // controller got only the identification command.
    void FindsTheControllerAgain_data() {
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("before"); // connected before, until unplugged
        QTest::newRow("unplugged, the link re-pointed") << "hang-up" << true;
        QTest::newRow("no controller at start, the link made") << "start" << false;
        QTest::newRow("the link's folder made later") << "folder" << false;
        QTest::newRow("the target of a link to a link re-pointed") << "chain" << true;
        QTest::newRow("a folder link on the way re-pointed") << "folder link" << true;
        QTest::newRow("no --device: back under another tty, found by its stable name")
            << "stable" << true;
        QTest::newRow("no folder watch: looked for every second") << "poll" << false;
    }
    void FindsTheControllerAgain() {
        QFETCH(QString, way);
        QFETCH(bool, before);
        S->SetAutoReconnect(true);
        FailDeviceWatchStart(way == "poll");
        const QString relative = way == "folder"        ? "by-id/kr7usb"
                                 : way == "folder link" ? "by-id/kr7usb"
                                                        : "kr7usb";
        LinkedSims sims(relative);
        if (way == "stable") {
            // No --device: the remembered stable name comes first.
            SetPreferredDevice("");
            SetStableNameFolder(sims.Folder().toStdString());
            QVERIFY(S->SetRememberedDevice(sims.LinkPath().toStdString()));
        }
        // "chain": the device path links to a second link, and only that one is re-pointed.
        // "folder link": the path's folder is a link to a folder of each controller's own.
        const QString second = sims.Folder() + "/second";
        int folders = 0;
        auto point = [&](ControllerSim &sim) {
            if (way == "chain") {
                QCOMPARE(PointLink(second.toStdString(), sim.SlavePath()), 0);
                if (!QFileInfo(sims.LinkPath()).isSymLink())
                    QCOMPARE(PointLink(sims.LinkPath().toStdString(), second.toStdString()), 0);
            } else if (way == "folder link") {
                const QString own = QString("own%1").arg(++folders);
                QVERIFY(QDir(sims.Folder()).mkdir(own));
                QCOMPARE(PointLink((sims.Folder() + "/" + own + "/kr7usb").toStdString(),
                                   sim.SlavePath()),
                         0);
                QCOMPARE(PointLink((sims.Folder() + "/by-id").toStdString(), own.toStdString()), 0);
            } else {
                QVERIFY(sims.PointAtLatest());
            }
        };
        QStringList expected;
        if (before) {
            QVERIFY(sims.StartNext(false));
            point(sims.Latest());
            QCOMPARE(S->Connect(), Session::ConnectResult::Opened);
            QVERIFY(Identified());
            R->Take();
            // Unplugged: "chain" loses the node its unchanged link points to, "folder link" the
            // name in the old folder.
            if (way == "chain") {
                sims.Latest().HangUp();
                QVERIFY(QFile::remove(second));
            } else if (way == "folder link") {
                sims.Latest().HangUp();
                QVERIFY(QFile::remove(sims.Folder() + "/own1/kr7usb"));
            } else {
                sims.Unplug();
            }
            QVERIFY(WaitUntil([this] { return !S->PortOpen(); }));
            expected << "dropped DeviceGone";
        } else {
            QCOMPARE(S->Connect(), Session::ConnectResult::NotFound);
            expected << "failed NotFound";
        }
        QVERIFY(S->WaitingForDevice());
        Settle(300); // nothing there to connect to yet
        QCOMPARE(R->Events, expected);
        if (way == "folder") QVERIFY(QDir(sims.Folder()).mkdir("by-id"));
        ControllerSim *next = sims.StartNext(false);
        QVERIFY(next);
        point(*next);
        QVERIFY(Identified());
        QVERIFY(!S->WaitingForDevice());
        expected << "opened"
                 << "line KR7usb Ver1.00\r"
                 << "identified KR7usb Ver1.00\r";
        if (before) expected << "reconnected";
        expected << "done";
        QCOMPARE(R->Take(), expected);
        QCOMPARE(Wire(*next), QByteArray("V\r"));
        // A controller identified again later is not a reconnect.
        next->SendRaw("KR7usb Ver1.00\r");
        QVERIFY(WaitUntil([this] { return R->Events.contains("done"); }));
        QVERIFY(!R->Take().contains("reconnected"));
    }

    // After any end but the device going away (an echo time-out, no identification, a busy
    // device, no permission), with automatic reconnection off, or after the owner's own drop,
    // nothing connects by itself: not when the device is usable again, not on a timer. Only a
    // node made anew at the path (the converter plugged in again) is tried by itself, where
    // automatic reconnection is on and the owner has not dropped the connection.
    void WaitsForTheOperator_data() {
        QTest::addColumn<QString>("end");
        QTest::addColumn<QStringList>("events"); // from the connect until the device is replaced
        QTest::addColumn<QByteArray>("wire");    // all the first device got
        QTest::addColumn<bool>("replugConnects");
        const QStringList identified{"opened", "line KR7usb Ver1.00\r",
                                     "identified KR7usb Ver1.00\r", "done"};
        QTest::newRow("echo time-out, the controller still there")
            << "echo" << identified + QStringList{"dropped EchoTimeout"}
            << QByteArray("V\rS1 100\r") << true;
        QTest::newRow("no identification")
            << "identification"
            << QStringList{"opened", "line KR8usb Ver1.00\r", "done", "dropped NoIdentification"}
            << QByteArray("V\r") << true;
        QTest::newRow("busy: another program held the device, then let go")
            << "busy" << QStringList{"failed Busy"} << QByteArray() << true;
        QTest::newRow("no permission, then granted")
            << "permission" << QStringList{"failed AccessDenied"} << QByteArray() << true;
        QTest::newRow("automatic reconnection off, unplugged")
            << "off" << identified + QStringList{"dropped DeviceGone"} << QByteArray("V\r")
            << false;
        QTest::newRow("the owner dropped the connection")
            << "drop" << identified + QStringList{"dropped Requested"} << QByteArray("V\r")
            << false;
    }
    void WaitsForTheOperator() {
        QFETCH(QString, end);
        QFETCH(QStringList, events);
        QFETCH(QByteArray, wire);
        QFETCH(bool, replugConnects);
        if (end == "permission") UseTestDriver();
        S->SetAutoReconnect(end != "off");
        LinkedSims sims;
        ControllerSim *first = sims.StartNext();
        QVERIFY(first);
        auto holder = std::make_unique<SerialLink>(); // the other program
        if (end == "busy") QCOMPARE(holder->Open(1), 1);
        if (end == "identification") first->SetCorruptAll(true); // "KR8usb Ver1.00"
        if (end == "permission") Driver->Refusal = LinkAccessDenied;
        S->Connect();
        if (end == "echo" || end == "off" || end == "drop") QVERIFY(Identified());
        if (end == "echo") {
            first->SkipEchoes(1);
            QVERIFY(S->SendCommand("S1 100\r"));
            QVERIFY(first->WaitForReceived("S1 100\r", 2000));
            Ticks(Session::EchoTicks);
        } else if (end == "identification") {
            QVERIFY(WaitUntil([this] { return R->Events.contains("done"); }));
            Ticks(Session::IdentifyTicks);
        } else if (end == "off") {
            sims.Unplug();
            QVERIFY(WaitUntil([this] { return !S->PortOpen(); }));
        } else if (end == "drop") {
            S->Drop();
        }
        QVERIFY(!S->PortOpen());
        // Usable again as it was: the controller answers properly, the other program lets go,
        // the permission is granted. Nothing is tried meanwhile, for longer than a retry would
        // have waited.
        first->SetCorruptAll(false);
        holder.reset();
        if (Driver) Driver->Refusal = LinkOk;
        // udev touching the node (a change event, `udevadm trigger`) does not make it new.
        if (end != "permission" && !first->IsHungUp())
            QCOMPARE(chmod(QFile::encodeName(sims.LinkPath()).constData(), 0620), 0);
        Settle(2300);
        QCOMPARE(R->Take(), events);
        QCOMPARE(Wire(*first), wire);
        // Plugged in again: a new node at the path.
        if (!first->IsHungUp()) sims.Unplug();
        ControllerSim *second = sims.StartNext();
        QVERIFY(second);
        QStringList after;
        if (replugConnects) {
            QVERIFY(Identified());
            after << "opened"
                  << "line KR7usb Ver1.00\r"
                  << "identified KR7usb Ver1.00\r";
            if (end == "echo") after << "reconnected"; // the only one identified before
            after << "done";
        } else {
            Settle(1000);
            QVERIFY(!S->PortOpen());
        }
        QCOMPARE(R->Take(), after);
        QCOMPARE(Wire(*second), QByteArray(replugConnects ? "V\r" : ""));
    }

    // A new link answers for nothing of the old one: a command left without its echo by an
    // unplugged (or dropped) device is forgotten, so the echo of the first command to the
    // controller back is compared with that command and no echo countdown of the old link
    // drops the new one.
    void NewLinkForgetsTheOldLinksCommands_data() {
        QTest::addColumn<bool>("automatic");
        QTest::newRow("unplugged with a command pending, found again at once") << true;
        QTest::newRow("dropped with a command pending, connected again") << false;
    }
    void NewLinkForgetsTheOldLinksCommands() {
        QFETCH(bool, automatic);
        S->SetAutoReconnect(true);
        LinkedSims sims;
        QVERIFY(sims.StartNext());
        QCOMPARE(S->Connect(), Session::ConnectResult::Opened);
        QVERIFY(Identified());
        sims.Latest().SkipEchoes(1);
        QVERIFY(S->SendCommand("S1 10000/E1 15000\r"));
        QVERIFY(sims.Latest().WaitForReceived("S1 10000/E1 15000\r", 2000));
        Ticks(2);
        if (automatic)
            sims.Unplug();
        else
            S->Drop();
        QVERIFY(WaitUntil([this] { return !S->PortOpen(); }));
        ControllerSim *next = sims.StartNext();
        QVERIFY(next);
        if (!automatic) QCOMPARE(S->Connect(), Session::ConnectResult::Opened);
        QVERIFY(Identified());
        QVERIFY(S->PendingCommands().empty());
        QCOMPARE(S->EchoCountdown(), -1);
        R->Take();
        QVERIFY(S->SendCommand("O 00000\r"));
        QVERIFY(WaitUntil([this] { return S->PendingCommands().empty(); }));
        Ticks(Session::EchoTicks + 1);
        QCOMPARE(R->Take(), (QStringList{"line O=00000\r", "match O 00000\r|O=00000\r", "done"}));
        QVERIFY(S->IsIdentified());
        QCOMPARE(Wire(*next), QByteArray("V\rO 00000\r"));
    }

    // Dropping the connection never waits for the device: a write the device does not take (its
    // reader stopped) is given up at once, even with a write time-out longer than the test. A
    // helper lets the device read again only should the drop still wait after 20 s.
    void DropNeverWaitsForTheDevice() {
        UseTestDriver();
        Driver->WriteTimeoutMs = 600000;
        StartIdentified();
        Sim().SetReadPaused(true);
        // Empty lines, which the simulator answers with nothing, until the send thread is stuck
        // in a write and the next block waits behind it.
        const std::string block(SerialLink::SendBufferSize, '\r');
        int refused = 0;
        for (int i = 0; i < 4000 && refused < 100; ++i) {
            refused = S->CommLink()->Send(static_cast<int32_t>(block.size()), block.data()) == 0
                          ? 0
                          : refused + 1;
            QTest::qSleep(5);
        }
        QCOMPARE(refused, 100);
        std::mutex mutex;
        std::condition_variable changed;
        bool dropped = false, rescued = false;
        std::thread rescue([&] {
            std::unique_lock lock(mutex);
            if (!changed.wait_for(lock, std::chrono::seconds(20), [&] { return dropped; })) {
                rescued = true;
                Sim().SetReadPaused(false); // a drop that waits for the write ends now
            }
        });
        S->Drop();
        {
            std::lock_guard lock(mutex);
            dropped = true;
        }
        changed.notify_all();
        rescue.join();
        QVERIFY2(!rescued, "the drop waited for the device");
        QCOMPARE(R->Take(), QStringList{"dropped Requested"});
        // The device is free for the next link.
        Sim().SetReadPaused(false);
        QCOMPARE(S->Connect(), Session::ConnectResult::Opened);
        QVERIFY(Identified());
    }

    // Automatic reconnection switched off while an automatic connect is identifying: that link
    // goes at once; the controller's late identification finds nothing, and nothing but V ever
    // reached it.
    void SwitchedOffWhileAnAutomaticConnectIdentifies() {
        S->SetAutoReconnect(true);
        LinkedSims sims;
        QVERIFY(sims.StartNext());
        QCOMPARE(S->Connect(), Session::ConnectResult::Opened);
        QVERIFY(Identified());
        sims.Unplug();
        QVERIFY(WaitUntil([this] { return !S->PortOpen(); }));
        ControllerSim *next = sims.StartNext(false);
        QVERIFY(next);
        next->SetIgnoreV(true);
        QVERIFY(sims.PointAtLatest());
        QVERIFY(WaitUntil([this] { return S->PortOpen(); }));
        QVERIFY(next->WaitForReceived("V\r", 2000));
        R->Take();
        S->SetAutoReconnect(false);
        QVERIFY(!S->PortOpen());
        QCOMPARE(R->Take(), QStringList{"dropped Requested"});
        next->SendRaw("KR7usb Ver1.00\r");
        QVERIFY(next->WaitForSent("KR7usb Ver1.00\r", 2000));
        Settle(300);
        QVERIFY(R->Take().isEmpty());
        QCOMPARE(Wire(*next), QByteArray("V\r"));
    }

    // The controller's stable name (a link in the stable-name folder) comes first in the device
    // list, after --device; a remembered path outside that folder is refused.
    void StableNameComesFirst_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QByteArray>("wirePlain");  // the plain tty, --device where named
        QTest::addColumn<QByteArray>("wireStable"); // the controller behind the stable name
        QTest::newRow("no --device: the remembered stable name")
            << "remembered" << QByteArray() << QByteArray("V\r");
        QTest::newRow("--device before the remembered stable name")
            << "device" << QByteArray("V\r") << QByteArray();
        QTest::newRow("a remembered path outside the stable-name folder is refused")
            << "outside" << QByteArray() << QByteArray();
    }
    void StableNameComesFirst() {
        QFETCH(QString, setup);
        QFETCH(QByteArray, wirePlain);
        QFETCH(QByteArray, wireStable);
        QTemporaryDir byId;
        SetStableNameFolder(byId.path().toStdString());
        ControllerSim behind;
        QVERIFY(behind.Start());
        const std::string stable = byId.filePath("usb-KR7_A1B2-if00-port0").toStdString();
        QCOMPARE(PointLink(stable, behind.SlavePath()), 0);
        if (setup != "device") SetPreferredDevice("");
        if (setup == "outside") {
            // Never opened: it is not even tried as a connect (that would reach for the first
            // FTDI converter of the machine).
            QVERIFY(!S->SetRememberedDevice(behind.SlavePath()));
            QCOMPARE(S->RememberedDevice(), std::string());
            QVERIFY(FirstDevicePath() != behind.SlavePath());
        } else {
            QVERIFY(S->SetRememberedDevice(stable));
            QCOMPARE(S->Connect(), Session::ConnectResult::Opened);
            QVERIFY(Identified());
        }
        QCOMPARE(Wire(Sim()), wirePlain);
        QCOMPARE(Wire(behind), wireStable);
    }

    // An identification remembers the stable name of the device it came through, where there
    // is one; a pseudo-terminal without one is never remembered.
    void IdentificationRemembersTheStableName() {
        QTemporaryDir byId;
        SetStableNameFolder(byId.path().toStdString());
        StartIdentified();
        QCOMPARE(S->RememberedDevice(), std::string());
        S->Drop();
        const std::string stable = byId.filePath("usb-FTDI_KR7-if00-port0").toStdString();
        QCOMPARE(PointLink(stable, Sim().SlavePath()), 0);
        StartIdentified(); // through the tty itself, as --device names it
        QCOMPARE(S->RememberedDevice(), stable);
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
