// The link against the controller simulator over a real pseudo-terminal, the mailbox that hands
// what its receive thread read to the owner's thread, and the watch that tells when a device path
// may have come back.
#include "link/DeviceWatch.h"
#include "link/LinkMailbox.h"
#include "link/SerialLink.h"
#include "sim/Simulator.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sys/ioctl.h>
#include <system_error>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// What the window side gets: every call of the line handler, in order.
class LineSink {
  public:
    void operator()(LinkReceiveThread *, int32_t Length, const char *Bytes) {
        std::lock_guard Lock(Mutex);
        Lines.append(QByteArray(Bytes, Length));
        if (Bytes[Length] != '\0') Unterminated = true;
        Changed.notify_all();
    }
    // Waits until a call delivered exactly Line; returns every call so far.
    QList<QByteArray> WaitForLine(const QByteArray &Line, int TimeoutMs = 5000) {
        std::unique_lock Lock(Mutex);
        Changed.wait_for(Lock, std::chrono::milliseconds(TimeoutMs),
                         [&] { return Lines.contains(Line); });
        return Lines;
    }
    bool AnyUnterminated() {
        std::lock_guard Lock(Mutex);
        return Unterminated;
    }

  private:
    std::mutex Mutex;
    std::condition_variable Changed;
    QList<QByteArray> Lines;
    bool Unterminated = false;
};

double ProcessCpuMs() {
    timespec T{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &T);
    return T.tv_sec * 1e3 + T.tv_nsec / 1e6;
}

// A descriptor of the simulator's tty held by the test, to look at the port's settings.
struct TtyFd {
    explicit TtyFd(const std::string &Path)
        : Fd(open(Path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK)) {}
    ~TtyFd() {
        if (Fd >= 0) close(Fd);
    }
    int Exclusive() const {
        int On = -1;
        return ioctl(Fd, TIOCGEXCL, &On) == 0 ? On : -1;
    }
    int Fd;
};

} // namespace

class TestLink : public QObject {
    Q_OBJECT

    std::unique_ptr<ControllerSim> Sim;
    std::unique_ptr<LineSink> Sink;

    std::unique_ptr<SerialLink> OpenLink() {
        auto Link = std::make_unique<SerialLink>();
        LineSink *S = Sink.get();
        Link->OnLineReceived = [S](LinkReceiveThread *Sender, int32_t Length, const char *Bytes) {
            (*S)(Sender, Length, Bytes);
        };
        if (Link->Open(1) != 1) return nullptr;
        return Link;
    }

    // Sends a line, retrying while the link is busy.
    static bool SendLine(SerialLink &Link, const QByteArray &Line) {
        for (int I = 0; I < 5000; ++I) {
            if (Link.Send(static_cast<int32_t>(Line.size()), Line.constData()) == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

  private slots:
    void init() {
        Sim = std::make_unique<ControllerSim>();
        QVERIFY(Sim->Start());
        SetPreferredDevice(Sim->SlavePath());
        Sink = std::make_unique<LineSink>();
    }

    void cleanup() {
        SetPreferredDevice("");
        SetRememberedDevice("");
        SetStableNameFolder("");
        Sim.reset();
        Sink.reset();
    }

    void receivedLines_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("byteByByte");
        QTest::addColumn<QList<QByteArray>>("lines");
        QTest::newRow("reply split over several reads")
            << QByteArray("S1=100\r") << true << QList<QByteArray>{"S1=100\r"};
        QTest::newRow("two lines in one read")
            << QByteArray("S1=100\rE1=200\r") << false << QList<QByteArray>{"S1=100\r", "E1=200\r"};
        QTest::newRow("lone CR") << QByteArray("\r") << false << QList<QByteArray>{"\r"};
        QTest::newRow("LF after CR begins the next line")
            << QByteArray("A\r\nB\r") << false << QList<QByteArray>{"A\r", "\nB\r"};
        QTest::newRow("NUL cuts the line")
            << QByteArray("AB\0CD\rE\r", 8) << false << QList<QByteArray>{"AB", "E\r"};
        const QByteArray Long = QByteArray(299, 'x') + '\r';
        QTest::newRow("300-byte line in two pieces")
            << Long << false << QList<QByteArray>{Long.left(255), Long.mid(255)};
        QTest::newRow("garbage") << QByteArray(ControllerSim::GarbageBytes().data(),
                                               ControllerSim::GarbageBytes().size())
                                 << false
                                 << QList<QByteArray>{
                                        QByteArray(ControllerSim::GarbageBytes().data(),
                                                   ControllerSim::GarbageBytes().size())};
    }

    void receivedLines() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, byteByByte);
        QFETCH(QList<QByteArray>, lines);
        auto Link = OpenLink();
        QVERIFY(Link);
        Sim->SetByteByByte(byteByByte, 5);
        Sim->SendRaw(bytes.toStdString());
        Sim->SetByteByByte(false);
        // A closing line proves that nothing else came before it.
        Sim->SendRaw("END\r");
        lines.append("END\r");
        QCOMPARE(Sink->WaitForLine("END\r"), lines);
        QVERIFY(!Sink->AnyUnterminated());
        // Joined at CR on the window side, every byte arrives (short of what follows a NUL).
        if (!bytes.contains('\0')) QCOMPARE(lines.join(), bytes + "END\r");
    }

    void commandEchoes_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("echo");
        QTest::newRow("identification") << QByteArray("V\r") << QByteArray("KR7usb Ver1.00\r");
        QTest::newRow("camera on") << QByteArray("F 59.94/S0 0/E0 5000/O 00001\r")
                                   << QByteArray("F=59.94/S0=0/E0=5000/O=00001\r");
    }

    void commandEchoes() {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, echo);
        auto Link = OpenLink();
        QVERIFY(Link);
        QCOMPARE(Link->Send(static_cast<int32_t>(line.size()), line.constData()), 0);
        QCOMPARE(Sink->WaitForLine(echo), QList<QByteArray>{echo});
        QCOMPARE(QByteArray::fromStdString(Sim->Received()), line);
    }

    void busyLinkKeepsFirstBlock() {
        auto Link = OpenLink();
        QVERIFY(Link);
        // The send thread has not taken the first block: the next one is refused, again and
        // again, and the first one stays as it was.
        Link->HoldSending(true);
        QCOMPARE(Link->Send(7, "S1 100\r"), 0);
        QCOMPARE(Link->Send(7, "LATE 1\r"), -1);
        QCOMPARE(Link->Send(7, "LATE 2\r"), -1);
        Link->HoldSending(false);
        QVERIFY(Sim->WaitForReceived("S1 100\r", 5000));
        // Once the block has been taken, the link takes the next one.
        QVERIFY(SendLine(*Link, "V\r"));
        Sink->WaitForLine("KR7usb Ver1.00\r");
        QCOMPARE(QByteArray::fromStdString(Sim->Received()), QByteArray("S1 100\rV\r"));
    }

    // A thread that cannot be created leaves a link that reports why and refuses to open; the
    // thread that did start ends with it.
    void threadStartFails_data() {
        QTest::addColumn<int>("successes");
        QTest::newRow("receive thread") << 0;
        QTest::newRow("send thread") << 1;
    }

    void threadStartFails() {
        QFETCH(int, successes);
        FailLinkThreadStart(successes);
        auto Link = std::make_unique<SerialLink>();
        FailLinkThreadStart(-1);
        QCOMPARE(
            QString::fromStdString(Link->CreateError()),
            QString("std::system_error") +
                std::make_error_code(std::errc::resource_unavailable_try_again).message().c_str());
        QCOMPARE(Link->Open(1), -1);
        QVERIFY(!Link->IsOpened());
        QCOMPARE(Link->Send(2, "V\r"), -1);
        auto Done = std::async(std::launch::async, [&Link] { Link.reset(); });
        QCOMPARE(Done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        // The failure happened once: the next link works.
        auto Next = OpenLink();
        QVERIFY(Next);
        QVERIFY(Next->CreateError().empty());
    }

    void openTwice() {
        SerialLink Link;
        QVERIFY(!Link.IsOpened());
        QCOMPARE(Link.Open(1), 1);
        QCOMPARE(Link.Open(1), 0);
        QVERIFY(Link.IsOpened());
        QVERIFY(Link.CreateError().empty());
    }

    void openFails_data() {
        QTest::addColumn<QString>("device"); // "sim", "missing" or "file"
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("status"); // why, as OpenStatus() tells it
        QTest::newRow("no such device") << "missing" << 1 << int(LinkDeviceNotFound);
        QTest::newRow("not a tty") << "file" << 1 << int(LinkDeviceNotOpened);
        QTest::newRow("port 0") << "sim" << 0 << int(LinkDeviceNotFound);
        QTest::newRow("negative port") << "sim" << -3 << int(LinkDeviceNotFound);
    }

    void openFails() {
        QFETCH(QString, device);
        QFETCH(int, port);
        QFETCH(int, status);
        QTemporaryDir Dir;
        const std::string File = (Dir.path() + "/plain").toStdString();
        std::ofstream(File) << "not a tty";
        if (device == "missing") SetPreferredDevice(Dir.path().toStdString() + "/none");
        if (device == "file") SetPreferredDevice(File);
        SerialLink Link;
        QCOMPARE(Link.Send(2, "V\r"), -1); // never opened
        QCOMPARE(Link.Open(port), -1);
        QVERIFY(!Link.IsOpened());
        QCOMPARE(Link.OpenStatus(), status);
        QCOMPARE(Link.Send(2, "V\r"), -1);
    }

    void sendLimits_data() {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("result");
        QTest::newRow("empty") << 0 << 0;
        QTest::newRow("full buffer") << 512 << 0;
        QTest::newRow("beyond the buffer") << 513 << -1;
        QTest::newRow("negative") << -1 << -1;
    }

    void sendLimits() {
        QFETCH(int, length);
        QFETCH(int, result);
        auto Link = OpenLink();
        QVERIFY(Link);
        const QByteArray Bytes(1024, 'z');
        QCOMPARE(Link->Send(length, Bytes.constData()), result);
        QVERIFY(SendLine(*Link, "V\r"));
        QVERIFY(Sim->WaitForReceived("V\r", 5000));
        const int Expected = result == 0 ? length : 0;
        QCOMPARE(QByteArray::fromStdString(Sim->Received()), Bytes.left(Expected) + "V\r");
    }

    void portSettings() {
        TtyFd Probe(Sim->SlavePath());
        QVERIFY(Probe.Fd >= 0);
        // Start from a cooked, flow-controlled, parity-checking mode at another speed.
        termios T{};
        QCOMPARE(tcgetattr(Probe.Fd, &T), 0);
        T.c_lflag |= ICANON | ECHO | ISIG;
        T.c_iflag |= ICRNL | IXON | IXOFF;
        T.c_oflag |= OPOST | ONLCR;
        T.c_cflag = (T.c_cflag & ~CSIZE) | CS7 | PARENB | CSTOPB | CRTSCTS;
        cfsetispeed(&T, B38400);
        cfsetospeed(&T, B38400);
        QCOMPARE(tcsetattr(Probe.Fd, TCSANOW, &T), 0);
        QCOMPARE(Probe.Exclusive(), 0);

        auto Link = OpenLink();
        QVERIFY(Link);
        QCOMPARE(tcgetattr(Probe.Fd, &T), 0);
        QCOMPARE(cfgetospeed(&T), speed_t(B9600));
        QCOMPARE(cfgetispeed(&T), speed_t(B9600));
        QCOMPARE(T.c_cflag & CSIZE, tcflag_t(CS8));
        QCOMPARE(T.c_cflag & (PARENB | CSTOPB | CRTSCTS), tcflag_t(0));
        QCOMPARE(T.c_cflag & (CLOCAL | CREAD), tcflag_t(CLOCAL | CREAD));
        QCOMPARE(T.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP), tcflag_t(0));
        QCOMPARE(T.c_oflag & OPOST, tcflag_t(0));
        QCOMPARE(T.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), tcflag_t(0));
        QCOMPARE(Probe.Exclusive(), 1);
        Link.reset();
        QCOMPARE(Probe.Exclusive(), 0); // released for the next program
    }

    void onlyOneLinkPerDevice() {
        auto First = OpenLink();
        QVERIFY(First);
        SerialLink Second;
        QCOMPARE(Second.Open(1), -1);
        QCOMPARE(Second.OpenStatus(), int(LinkDeviceBusy)); // held, not missing
        First.reset();
        // Destruction closed the device: a new link (a reconnect) opens it again and works.
        auto Again = OpenLink();
        QVERIFY(Again);
        QCOMPARE(Again->Send(2, "V\r"), 0);
        Sink->WaitForLine("KR7usb Ver1.00\r");
        QVERIFY(Sim->WaitForReceived("V\r", 5000));
    }

    void destructionWhileReceiving() {
        auto Link = OpenLink();
        QVERIFY(Link);
        QCOMPARE(Link->Send(2, "V\r"), 0);
        Sink->WaitForLine("KR7usb Ver1.00\r"); // the receive thread is back waiting
        auto Done = std::async(std::launch::async, [&Link] { Link.reset(); });
        QCOMPARE(Done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    }

    void destructionUnopened() {
        auto Done = std::async(std::launch::async, [] { SerialLink Link; });
        QCOMPARE(Done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    }

    void hangUpLeavesThreadsIdle() {
        std::atomic<int> GoneCalls{0};
        auto Link = std::make_unique<SerialLink>();
        LineSink *S = Sink.get();
        Link->OnLineReceived = [S](LinkReceiveThread *Sender, int32_t Length, const char *Bytes) {
            (*S)(Sender, Length, Bytes);
        };
        Link->OnDeviceGone = [&GoneCalls] { ++GoneCalls; };
        QCOMPARE(Link->Open(1), 1);
        QCOMPARE(Link->Send(2, "V\r"), 0);
        Sink->WaitForLine("KR7usb Ver1.00\r");
        QCOMPARE(GoneCalls.load(), 0);
        Sim->HangUp();
        // A receive thread that spun on the dead tty would burn a whole core meanwhile.
        const double Before = ProcessCpuMs();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const double Used = ProcessCpuMs() - Before;
        QVERIFY2(Used < 100, qPrintable(QString("%1 ms CPU in 500 ms").arg(Used)));
        QCOMPARE(GoneCalls.load(), 1); // told once
        // Writes to the dead device are dropped; the link still ends promptly.
        QVERIFY(SendLine(*Link, "O 00000\r"));
        auto Done = std::async(std::launch::async, [&Link] { Link.reset(); });
        QCOMPARE(Done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    }

    // The receive thread's mailbox: the pieces the link read and the end of its device reach
    // the owner's thread as letters, in order and marked with the link's number, rung by the
    // bell or, where there is no eventfd, by the wake-up that stands in for it.
    void mailboxHandsOverInOrder_data() {
        QTest::addColumn<bool>("bell");
        QTest::newRow("the bell") << true;
        QTest::newRow("no eventfd: the wake-up instead") << false;
    }
    void mailboxHandsOverInOrder() {
        QFETCH(bool, bell);
        std::mutex WakeMutex;
        std::condition_variable Woken;
        int Wakes = 0;
        FailLinkMailboxBell(!bell);
        LinkMailbox Mail([&] {
            std::lock_guard Lock(WakeMutex);
            ++Wakes;
            Woken.notify_all();
        });
        FailLinkMailboxBell(false);
        QCOMPARE(Mail.BellFd() >= 0, bell);
        QStringList Letters;
        int WakesSeen = 0;
        // Waits for each ring and takes what it announced, until Last was taken.
        auto TakeUntil = [&](const QString &Last) {
            for (int Rings = 0; Rings < 10 && !Letters.contains(Last); ++Rings) {
                if (bell) {
                    pollfd Rung{Mail.BellFd(), POLLIN, 0};
                    if (poll(&Rung, 1, 5000) != 1) return;
                } else {
                    std::unique_lock Lock(WakeMutex);
                    if (!Woken.wait_for(Lock, std::chrono::seconds(5),
                                        [&] { return Wakes > WakesSeen; }))
                        return;
                    WakesSeen = Wakes;
                }
                for (const LinkLetter &Letter : Mail.Take())
                    Letters << QString::number(Letter.Generation) + " " +
                                   (Letter.DeviceGone ? QString("gone")
                                                      : QString::fromStdString(Letter.Piece));
            }
        };
        auto Link = std::make_unique<SerialLink>();
        Mail.Attach(*Link, 7);
        QCOMPARE(Link->Open(1), 1);
        Sim->SendRaw("one\rtwo\r");
        TakeUntil("7 two\r");
        Sim->HangUp();
        TakeUntil("7 gone");
        QCOMPARE(Letters, (QStringList{"7 one\r", "7 two\r", "7 gone"}));
        Link.reset();
        QVERIFY(Mail.Take().empty());
    }

    void deviceList() {
        // A sysfs tree like the kernel's: ttys link to their device, USB devices carry idVendor.
        QTemporaryDir Dir;
        namespace fs = std::filesystem;
        const fs::path Root = Dir.path().toStdString();
        auto AddTty = [&](const std::string &Name, const std::string &Dev,
                          const std::string &Vendor) {
            const fs::path Usb = Root / "devices" / ("usb-" + Name);
            const fs::path Port = Usb / "1-1:1.0" / Name;
            fs::create_directories(Port);
            if (!Vendor.empty()) std::ofstream(Usb / "idVendor") << Vendor << "\n";
            const fs::path Entry = Root / "class" / "tty" / Name;
            fs::create_directories(Entry);
            std::ofstream(Entry / "dev") << Dev << "\n";
            fs::create_directory_symlink(Port, Entry / "device");
        };
        AddTty("ttyUSB10", "188:10", "0403");
        AddTty("ttyUSB2", "188:2", "0403");
        AddTty("ttyUSB1", "188:1", "10c4");                      // another maker's converter
        AddTty("ttyS0", "4:64", "");                             // no USB device above it
        fs::create_directories(Root / "class" / "tty" / "tty0"); // no device at all
        const std::vector<std::string> Expected{"/dev/ttyUSB2", "/dev/ttyUSB10"};
        QCOMPARE(ListFtdiDevices((Root / "class" / "tty").string(), "/dev"), Expected);

        SetPreferredDevice("/dev/pts/99");
        const auto List = ListDevices();
        QVERIFY(!List.empty());
        QCOMPARE(List.front(), std::string("/dev/pts/99"));
        QCOMPARE(int(std::count(List.begin(), List.end(), "/dev/pts/99")), 1);
        SetPreferredDevice("");
        const auto Cleared = ListDevices();
        QCOMPARE(int(std::count(Cleared.begin(), Cleared.end(), "/dev/pts/99")), 0);
    }

    // The controller's remembered stable name: a name in the stable-name folder only, first in
    // the list while it leads to a character device and no device is preferred; and the stable
    // name found for a device.
    void rememberedStableName() {
        QTemporaryDir Dir;
        const std::string Folder = QDir(Dir.path()).canonicalPath().toStdString();
        SetPreferredDevice("");
        SetStableNameFolder(Folder);
        const std::string Name = Folder + "/usb-KR7_A1-if00-port0";
        QVERIFY(SetRememberedDevice(Name)); // it need not exist yet
        QCOMPARE(RememberedDevice(), Name);
        QVERIFY(ListDevices().empty() || ListDevices().front() != Name); // leads nowhere yet
        QCOMPARE(symlink("/dev/null", Name.c_str()), 0);                 // a character device
        QCOMPARE(ListDevices().front(), Name);
        QCOMPARE(FirstDevicePath(), Name);
        SetPreferredDevice("/dev/pts/99"); // --device still comes first
        QCOMPARE(FirstDevicePath(), std::string("/dev/pts/99"));
        QCOMPARE(ListDevices().front(), std::string("/dev/pts/99"));
        SetPreferredDevice("");
        // Anything but a plain name in that folder is refused, and the name stays.
        for (const std::string &Refused :
             {std::string("/dev/null"), Folder + "/../x", Folder + "/sub/x", Folder + "/",
              std::string("relative"), Folder})
            QVERIFY2(!SetRememberedDevice(Refused), Refused.c_str());
        QCOMPARE(RememberedDevice(), Name);
        // The stable name of a device: the name itself, or the link that leads to its node.
        QCOMPARE(StableNameOf(Name), Name);
        QCOMPARE(StableNameOf("/dev/null"), Name);
        QCOMPARE(StableNameOf("/dev/zero"), std::string());
        QCOMPARE(StableNameOf(Folder + "/missing"), std::string());
        // A node made anew, or given new attributes, is another node.
        const auto Before = DeviceNodeAt(Name);
        QVERIFY(Before);
        QCOMPARE(DeviceNodeAt(Name), Before);
        QVERIFY(!DeviceNodeAt(Folder + "/missing"));
        QVERIFY(SetRememberedDevice(""));
        QCOMPARE(RememberedDevice(), std::string());
        SetStableNameFolder("");
        QCOMPARE(StableNameFolder(), std::string("/dev/serial/by-id"));
    }

    // Which folders the watch looks at for a device path (in a folder "T" of its own), and
    // which change in them it reports: none for a name it does not look for.
    void deviceWatch_data() {
        QTest::addColumn<QString>("device");     // "" for none: the FTDI converters
        QTest::addColumn<QString>("remembered"); // the remembered stable name ("T" as folder)
        QTest::addColumn<QStringList>("made");   // before the watch: "link>target", "folder/"
        QTest::addColumn<QString>("watched");    // "folder:name,name;..."
        QTest::addColumn<QString>("comes");      // made after: reported
        QTest::newRow("name missing") << "T/tty"
                                      << "" << QStringList{} << "T:tty"
                                      << "T/tty";
        QTest::newRow("folders missing") << "T/by-id/usb/tty"
                                         << "" << QStringList{} << "T:by-id"
                                         << "T/by-id/";
        QTest::newRow("a link to a link, relative, its target missing")
            << "T/tty"
            << "" << QStringList{"T/sub/", "T/tty>T/sub/second", "T/sub/second>../node"}
            << "T:node,tty;T/sub:second"
            << "T/node";
        QTest::newRow("a link loop ends") << "T/x"
                                          << "" << QStringList{"T/x>T/y", "T/y>T/x"} << "T:x,y"
                                          << "";
        // The folder link may be re-pointed: its own folder is watched for it, and the path goes
        // on along its target.
        QTest::newRow("a folder reached through a link")
            << "T/by-id/tty"
            << "" << QStringList{"T/a/", "T/by-id>a"} << "T:by-id;T/a:tty"
            << "T/a/tty";
        QTest::newRow("a folder link to a folder link")
            << "T/l/tty"
            << "" << QStringList{"T/a/b/", "T/l>T/a/m", "T/a/m>b"} << "T:l;T/a:m;T/a/b:tty"
            << "T/a/b/tty";
        QTest::newRow("no device named") << ""
                                         << "" << QStringList{} << "/dev:ttyUSB*"
                                         << "";
        QTest::newRow("no device named, a stable name remembered")
            << ""
            << "T/usb-KR7" << QStringList{} << "/dev:ttyUSB*;T:usb-KR7"
            << "T/usb-KR7";
    }
    void deviceWatch() {
        QFETCH(QString, device);
        QFETCH(QString, remembered);
        QFETCH(QStringList, made);
        QFETCH(QString, watched);
        QFETCH(QString, comes);
        QTemporaryDir Dir;
        const QString T = QDir(Dir.path()).canonicalPath();
        auto Path = [&T](QString P) { return P.replace(QRegularExpression("^T"), T); };
        for (const QString &M : made) {
            const qsizetype Arrow = M.indexOf('>');
            if (M.endsWith('/'))
                QVERIFY(QDir().mkpath(Path(M)));
            else
                QCOMPARE(symlink(Path(M.mid(Arrow + 1)).toUtf8().constData(),
                                 Path(M.left(Arrow)).toUtf8().constData()),
                         0);
        }
        SetPreferredDevice(Path(device).toStdString());
        SetStableNameFolder(T.toStdString());
        QVERIFY(SetRememberedDevice(Path(remembered).toStdString()));
        DeviceWatch Watch;
        const bool Started = Watch.Start();
        QVERIFY(SetRememberedDevice(""));
        SetStableNameFolder("");
        QVERIFY(Started);
        QStringList Seen;
        for (const auto &[Folder, Names] : Watch.Watched()) {
            QStringList List;
            for (const std::string &Name : Names)
                List << QString::fromStdString(Name);
            Seen << QString::fromStdString(Folder) + ":" + List.join(',');
        }
        QCOMPARE(Seen.join(';'), Path(watched.replace(";T", ";" + T)));
        if (comes.isEmpty()) return;
        QVERIFY(!Watch.TakeEvents()); // nothing yet
        QVERIFY(QFile(Path("T/unrelated")).open(QIODevice::WriteOnly));
        QVERIFY(!Watch.TakeEvents());
        if (comes.endsWith('/'))
            QVERIFY(QDir().mkpath(Path(comes)));
        else
            QVERIFY(QFile(Path(comes)).open(QIODevice::WriteOnly));
        QVERIFY(Watch.TakeEvents());
        Watch.Stop();
        QVERIFY(!Watch.Active());
        QVERIFY(!Watch.TakeEvents());
    }
};

QTEST_GUILESS_MAIN(TestLink)
#include "tst_link.moc"
