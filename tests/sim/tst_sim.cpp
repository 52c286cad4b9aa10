// The controller simulator: its replies and timing state, and its behaviour on the
// pseudo-terminal, seen from a plain tty descriptor as the panel's side.
#include "sim/Simulator.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The panel's end of the pseudo-terminal, raw.
class PanelSide {
  public:
    // Opens the tty without making it the controlling terminal and without blocking reads or
    // writes. A failed open leaves Fd negative and throws nothing, so callers check Fd before
    // using the object.
    explicit PanelSide(const std::string &Path)
        : Fd(open(Path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {
        termios T{};
        // Raw mode has to be set before any traffic: a tty's usual settings may echo input, turn
        // CR into LF, hold bytes back until a line end and take 0x03 as an interrupt, and the
        // tests compare exact bytes.
        if (Fd >= 0 && tcgetattr(Fd, &T) == 0) {
            cfmakeraw(&T);
            tcsetattr(Fd, TCSANOW, &T);
        }
    }
    // The object owns Fd. The tests hold it in a unique_ptr or as a local and never copy it, since
    // each copy would close the same descriptor.
    ~PanelSide() {
        if (Fd >= 0) close(Fd);
    }
    // Makes a single attempt and is true only when the tty took every byte; a short write or an
    // error (-1) gives false, and nothing is retried.
    bool Write(const QByteArray &Bytes) {
        return write(Fd, Bytes.constData(), static_cast<size_t>(Bytes.size())) == Bytes.size();
    }
    // Reads until Count bytes have come or the time is up.
    QByteArray Read(qsizetype Count, int TimeoutMs = 5000) {
        // The result is shorter than Count after a timeout, an error or a hang-up. It can also be
        // longer, because each read takes whatever is there up to 512 bytes, so surplus bytes show
        // up in the caller's comparison.
        QByteArray Got;
        const auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
        while (Got.size() < Count) {
            const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(
                End - std::chrono::steady_clock::now());
            // The time left is worked out anew on each pass, so TimeoutMs bounds the whole call
            // and not each wait. With 5000 ms and a first piece after 200 ms, the next poll waits
            // at most 4800 ms.
            pollfd P{Fd, POLLIN, 0};
            if (Left.count() <= 0 || poll(&P, 1, static_cast<int>(Left.count())) <= 0) break;
            char Buffer[512];
            const ssize_t N = read(Fd, Buffer, sizeof Buffer);
            if (N <= 0) break;
            Got.append(Buffer, N);
            ++Reads;
        }
        return Got;
    }
    int Fd;
    // Successful reads over the object's whole life. A value above 1 after one reply proves that
    // the reply came in pieces.
    int Reads = 0;
};

// What faultModes() switches on before it sends its lines. None and OverlongInput set nothing on
// the simulator; with the latter the fault lies in the bytes sent.
enum class Fault { None, Silent, IgnoreV, Skip2, Corrupt1, CorruptAll, OverlongInput };

} // namespace

// Lets QTest store a Fault in a data column and fetch it again; the macro has to stand outside any
// namespace.
Q_DECLARE_METATYPE(Fault)

class TestSim : public QObject {
    Q_OBJECT

    std::unique_ptr<ControllerSim> Sim;
    std::unique_ptr<PanelSide> Panel;

  private slots:
    // Runs before every test function and every data row, so no timing state, fault setting or
    // byte record carries over from one row to the next. The simulator must be started before its
    // tty path is opened.
    void init() {
        Sim = std::make_unique<ControllerSim>();
        QVERIFY(Sim->Start());
        Panel = std::make_unique<PanelSide>(Sim->SlavePath());
        QVERIFY(Panel->Fd >= 0);
    }

    // Closes the panel's descriptor before the simulator behind it goes. It runs after a failed
    // test as well.
    void cleanup() {
        Panel.reset();
        Sim.reset();
    }

    void replies_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("ignoreV");
        QTest::addColumn<QByteArray>("reply");
        // Name, line sent and reply expected; IgnoreV matters only to the rows that pass true.
        auto Row = [](const char *Name, const char *Line, const char *Reply, bool IgnoreV = false) {
            QTest::newRow(Name) << QByteArray(Line) << IgnoreV << QByteArray(Reply);
        };
        Row("identification", "V", "KR7usb Ver1.00");
        Row("identification ignored", "V", "", true);
        // The ignored V leaves no separator behind: the reply starts directly with the next
        // command's echo.
        Row("identification ignored, rest echoed", "V/O 00000", "O=00000", true);
        Row("camera on", "F 59.94/S0 0/E0 5000/O 00001", "F=59.94/S0=0/E0=5000/O=00001");
        // A command ends where the next one begins, so none needs a separator before it, and the
        // reply puts "/" between the echoes either way.
        Row("empty separator", "F 59.94S0 0E0 5000O 00001", "F=59.94/S0=0/E0=5000/O=00001");
        Row("other separator", "S1 10000 -- E1 15000 -- O 00011", "S1=10000/E1=15000/O=00011");
        Row("text end mark left over", "S1 100#", "S1=100");
        Row("echo form accepted", "S1=100/E1=200", "S1=100/E1=200");
        Row("external clock falling edge", "X -2", "X=-2");
        Row("whole Hz", "F 655", "F=655");
        Row("two decimals", "F 655.35", "F=655.35");
        // A fraction is echoed with at least two decimals (1.5 as 1.50), a whole number without
        // any (655 as 655).
        Row("decimals as understood", "F 1.5", "F=1.50");
        Row("millihertz", "F 59.945", "F=59.945");
        // Further decimals are cut and not rounded: 59.9459 comes back as 59.945, where rounding
        // would give 59.946.
        Row("beyond millihertz", "F 59.9459", "F=59.945");
        Row("negative frequency", "F -5.00", "F=-5.00");
        Row("negative below one", "F -0.5", "F=-0.50");
        Row("leading zeros", "S2 007/E2 -0", "S2=7/E2=0");
        Row("lowest count", "S4 -2147483648", "S4=-2147483648");
        // One more than the largest 32-bit count, 2147483647; the row above holds the lowest one,
        // which is still accepted.
        Row("count too large", "S4 2147483648", "S4=ERR");
        // The limit is on millihertz: 2147484 Hz is 2147484000 mHz, beyond 2147483647.
        Row("frequency too large", "F 2147484", "F=ERR");
        Row("no argument", "S1", "S1=ERR");
        // An error belongs to its own command only; the rest of the line is still carried out and
        // echoed.
        Row("argument not a number", "S1 abc/E1 5", "S1=ERR/E1=5");
        Row("no such channel", "S5 10", "S5=ERR");
        Row("no such divider", "X 3", "X=ERR");
        Row("mask too short", "O 0101", "O=ERR");
        Row("mask too long", "O 000011", "O=ERR");
        Row("mask not binary", "O 00201", "O=ERR");
        Row("frequency without digits", "F .", "F=ERR");
        Row("unknown words", "HELLO", "ERR");
        Row("lower case", "v", "ERR");
        Row("identification text sent back", "KR7usb", "ERR");
        Row("blanks only", "  ", "ERR");
        // An empty line draws no reply at all, unlike a line of blanks. The lineEnds test relies
        // on this for CR LF.
        Row("empty line", "", "");
    }

    // Calls SimReply directly, without the tty, on a fresh SimTiming for each row. The text it
    // returns lacks the CR that ends a reply on the wire.
    void replies() {
        QFETCH(QByteArray, line);
        QFETCH(bool, ignoreV);
        QFETCH(QByteArray, reply);
        SimTiming Timing;
        QCOMPARE(QByteArray::fromStdString(SimReply(line.toStdString(), Timing, ignoreV)), reply);
    }

    // One SimTiming goes through all four lines, so each check also shows what the earlier lines
    // left behind. The digit in S and E is the index into Start and End.
    void timingState() {
        SimTiming T;
        SimReply("F 59.94/S0 0/E0 5000/O 00001", T);
        QVERIFY(!T.External);
        QCOMPARE(T.FrequencyMilliHz, std::optional<int32_t>(59940));
        QCOMPARE(T.FrequencyText, std::string("59.94"));
        QCOMPARE(T.Start[0], std::optional<int32_t>(0));
        QCOMPARE(T.End[0], std::optional<int32_t>(5000));
        QCOMPARE(T.OutputMask, std::string("00001"));
        // Channels that no command has named hold no value, which differs from a count of 0.
        QVERIFY(!T.Start[1] && !T.End[4]);

        SimReply("X -4/S4 100/E4 250/O 10001", T);
        QVERIFY(T.External);
        QCOMPARE(T.ExtDivider, -4);
        QCOMPARE(T.FrequencyMilliHz, std::optional<int32_t>(59940)); // kept for a return to F
        QCOMPARE(T.Start[4], std::optional<int32_t>(100));
        QCOMPARE(T.End[4], std::optional<int32_t>(250));
        QCOMPARE(T.OutputMask, std::string("10001"));

        // Commands not understood change nothing.
        SimReply("X 3/S4 x/E9 1/O 2/F abc", T);
        // Each of the five commands in the line above is refused, so even the valid channel S4
        // keeps its 100.
        QVERIFY(T.External);
        QCOMPARE(T.ExtDivider, -4);
        QCOMPARE(T.Start[4], std::optional<int32_t>(100));
        QCOMPARE(T.OutputMask, std::string("10001"));

        SimReply("F 2500", T);
        // An understood F ends the external clock mode that X began. The number is stored in
        // millihertz, 2500 becoming 2500000, and its text is kept as it was sent.
        QVERIFY(!T.External);
        QCOMPARE(T.FrequencyMilliHz, std::optional<int32_t>(2500000));
        QCOMPARE(T.FrequencyText, std::string("2500"));
    }

    void lineEnds_data() {
        QTest::addColumn<QByteArray>("end");
        QTest::newRow("CR") << QByteArray("\r");
        QTest::newRow("CR LF") << QByteArray("\r\n");
        QTest::newRow("LF") << QByteArray("\n");
        QTest::newRow("ETX") << QByteArray("\x03");
        QTest::newRow("text and CR") << QByteArray("#\r");
    }

    // Every kind of line end must give one reply per line, ended by CR. With CR LF the LF ends an
    // empty line that must stay unanswered, or a stray reply would appear between the expected
    // ones.
    void lineEnds() {
        QFETCH(QByteArray, end);
        QVERIFY(Panel->Write("O 00001" + end + "S3 70" + end + "V\r"));
        const QByteArray Expected = "O=00001\rS3=70\rKR7usb Ver1.00\r";
        QCOMPARE(Panel->Read(Expected.size()), Expected);
        // This read comes after the replies have arrived, which shows that the line has been
        // handled. Received() keeps the raw bytes, line ends included.
        QCOMPARE(Sim->Timing().Start[3], std::optional<int32_t>(70));
        QCOMPARE(QByteArray::fromStdString(Sim->Received()),
                 "O 00001" + end + "S3 70" + end + "V\r");
    }

    void faultModes_data() {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QByteArrayList>("lines");
        QTest::addColumn<QByteArray>("replies");
        QTest::newRow("silent") << Fault::Silent << QByteArrayList{"V\r", "S1 5\r"}
                                << QByteArray("S1=5\r");
        QTest::newRow("ignore V") << Fault::IgnoreV << QByteArrayList{"V\r", "S1 5\r"}
                                  << QByteArray("S1=5\r");
        QTest::newRow("skip two") << Fault::Skip2 << QByteArrayList{"S1 1\r", "S1 2\r", "S1 3\r"}
                                  << QByteArray("S1=3\r");
        // Corruption raises one digit by one, so the echo of 100 reads 200. Only the first echo is
        // hit; the same line sent again comes back right.
        QTest::newRow("corrupt one") << Fault::Corrupt1 << QByteArrayList{"S1 100\r", "S1 100\r"}
                                     << QByteArray("S1=200\rS1=100\r");
        // 59.94 becomes 69.94 and KR7 becomes KR8. ERR has no digit to change and gets a "#"
        // instead.
        QTest::newRow("corrupt all")
            << Fault::CorruptAll << QByteArrayList{"F 59.94\r", "V\r", "HELLO\r"}
            << QByteArray("F=69.94\rKR8usb Ver1.00\rERR#\r");
        // The overlong line gets a single ERR, its tail "1 5" is not taken as a command, and the
        // next line is understood again.
        QTest::newRow("overlong input")
            << Fault::OverlongInput
            << QByteArrayList{QByteArray(ControllerSim::MaxLineLength + 10, 'S') + "1 5\r",
                              "S1 5\r"}
            << QByteArray("ERR\rS1=5\r");
    }

    void faultModes() {
        QFETCH(Fault, fault);
        QFETCH(QByteArrayList, lines);
        QFETCH(QByteArray, replies);
        switch (fault) {
        case Fault::Silent:
            Sim->SetSilent(true);
            break;
        case Fault::IgnoreV:
            Sim->SetIgnoreV(true);
            break;
        case Fault::Skip2:
            Sim->SkipEchoes(2);
            break;
        case Fault::Corrupt1:
            Sim->CorruptEchoes(1);
            break;
        case Fault::CorruptAll:
            Sim->SetCorruptAll(true);
            break;
        case Fault::None:
        case Fault::OverlongInput:
            break;
        }
        for (qsizetype I = 0; I < lines.size(); ++I) {
            // Silence is for the first line only: the next reply proves none came before it.
            if (fault == Fault::Silent && I == 1) Sim->SetSilent(false);
            QVERIFY(Panel->Write(lines[I]));
            // Keeps the lines in step with the settings: were Silent switched off before the
            // simulator had taken in V, V could still be answered.
            QVERIFY(Sim->WaitForReceived(lines[I].toStdString(), 5000));
        }
        QCOMPARE(Panel->Read(replies.size()), replies);
        // The simulator's own record holds the replies as they went out: corrupted ones in their
        // changed form, suppressed ones not at all.
        QCOMPARE(QByteArray::fromStdString(Sim->Sent()), replies);
    }

    // The clock starts before the write and only a lower bound is checked, so a slow machine
    // cannot fail the test by adding delay.
    void delayedReply() {
        Sim->SetReplyDelayMs(200);
        const auto Begin = std::chrono::steady_clock::now();
        QVERIFY(Panel->Write("V\r"));
        QCOMPARE(Panel->Read(15), QByteArray("KR7usb Ver1.00\r"));
        QVERIFY(std::chrono::steady_clock::now() - Begin >= std::chrono::milliseconds(200));
    }

    void byteByByte() {
        Sim->SetByteByByte(true, 5);
        QVERIFY(Panel->Write("F 59.94/O 00001\r"));
        const QByteArray Reply = "F=59.94/O=00001\r";
        QCOMPARE(Panel->Read(Reply.size()), Reply);
        // The exact number of reads is left open, since several bytes may gather before the panel
        // reads them.
        QVERIFY(Panel->Reads > 1);
    }

    // Paced as 9600 baud: a line counts as received once its bytes have crossed the wire, and
    // its echo takes as long again; the bytes are the same.
    void pacedWire() {
        // Twelve commands of 7 bytes, 11 separators and the CR make 96 bytes. The echo only has
        // "=" for each blank, so it is just as long.
        QByteArray Line;
        for (int I = 0; I < 12; ++I)
            Line += (I ? "/" : "") + QByteArray("O 00000");
        Line += '\r';
        QByteArray Reply = Line;
        Reply.replace(' ', '=');
        Sim->SetBaud(9600);
        const auto Begin = std::chrono::steady_clock::now();
        QVERIFY(Panel->Write(Line));
        QCOMPARE(Panel->Read(Reply.size()), Reply);
        const auto Took = std::chrono::steady_clock::now() - Begin;
        // 96 bytes each way at 10 bits a byte: 200 ms at least.
        QVERIFY2(Took >= std::chrono::microseconds(2 * 96 * 10'000'000 / 9600),
                 QByteArray::number(qlonglong(
                     std::chrono::duration_cast<std::chrono::milliseconds>(Took).count())));
        QVERIFY(Panel->Reads > 1);
    }

    void unsolicited() {
        Sim->SendGarbage();
        // Built with an explicit size, so that a NUL byte would not cut the text short.
        const QByteArray Garbage(ControllerSim::GarbageBytes().data(),
                                 ControllerSim::GarbageBytes().size());
        QCOMPARE(Panel->Read(Garbage.size()), Garbage);
        // The 300 bytes include the CR, which stands only at the end.
        Sim->SendOverlongLine(300);
        const QByteArray Long = Panel->Read(300);
        QCOMPARE(Long.size(), 300);
        QCOMPARE(Long.count('\r'), 1);
        QVERIFY(Long.endsWith('\r'));
        // The length 4 is needed: without it the string would end at the NUL, after "A".
        Sim->SendRaw(std::string("A\0B\r", 4));
        QCOMPARE(Panel->Read(4), QByteArray("A\0B\r", 4));
    }

    void receivedRecord() {
        // The length is given because the bytes start with a NUL. The noise up to the first CR
        // counts as one line and gets ERR, and the V after it is answered as usual.
        const QByteArray Bytes("\x00\xff\x1b garbage\rV\r", 14);
        QVERIFY(Panel->Write(Bytes));
        QVERIFY(Sim->WaitForReceived("V\r", 5000));
        QCOMPARE(QByteArray::fromStdString(Sim->Received()), Bytes);
        QCOMPARE(Panel->Read(19), QByteArray("ERR\rKR7usb Ver1.00\r"));
        Sim->ClearReceived();
        QVERIFY(Sim->Received().empty());
        // The earlier V went with the cleared record, so it no longer satisfies the wait.
        QVERIFY(!Sim->WaitForReceived("V\r", 20));
    }

    // Bytes written during the pause are neither recorded nor lost: they wait in the tty and are
    // answered once reading goes on.
    void readPaused() {
        Sim->SetReadPaused(true);
        QVERIFY(Panel->Write("V\r"));
        QVERIFY(!Sim->WaitForReceived("V\r", 100));
        Sim->SetReadPaused(false);
        QCOMPARE(Panel->Read(15), QByteArray("KR7usb Ver1.00\r"));
    }

    void program_data() {
        QTest::addColumn<QStringList>("pacing");
        QTest::newRow("unpaced") << QStringList();
        QTest::newRow("--baud 9600") << QStringList{"--baud", "9600"};
    }
    // Runs the built program itself. Its first output line is the tty path, which must be read
    // before the panel's side can be opened.
    void program() {
        QFETCH(QStringList, pacing);
        QProcess Program;
        Program.start(KR7SIM_PATH, QStringList{"--quiet", "--corrupt", "1"} + pacing);
        QVERIFY(Program.waitForStarted());
        QVERIFY(Program.waitForReadyRead(5000));
        const QByteArray Path = Program.readLine().trimmed();
        QVERIFY(Path.startsWith("/dev/"));
        PanelSide Side(Path.toStdString());
        QVERIFY(Side.Fd >= 0);
        const auto Begin = std::chrono::steady_clock::now();
        QVERIFY(Side.Write("V\rV\r"));
        // "--corrupt 1" spoils the first reply only, hence KR8 and then KR7, at 15 bytes each.
        QCOMPARE(Side.Read(30), QByteArray("KR8usb Ver1.00\rKR7usb Ver1.00\r"));
        // 2 bytes in before the first reply, 30 out: 33 ms on a 9600 baud wire.
        if (!pacing.isEmpty())
            QVERIFY(std::chrono::steady_clock::now() - Begin >= std::chrono::milliseconds(33));
        // terminate() sends SIGTERM. A normal exit with code 0 shows that the program catches it
        // and ends by itself; dying from the signal would count as a crash.
        Program.terminate();
        QVERIFY(Program.waitForFinished(5000));
        QCOMPARE(Program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(Program.exitCode(), 0);
    }

    // kr7sim --link: the path becomes a link to its tty (a stale link replaced), and goes at the
    // end or at the hang-up; anything but a link at the path is left alone and refused.
    void programLink_data() {
        QTest::addColumn<QString>("before"); // "", "link" or "file"
        QTest::addColumn<bool>("hangUp");
        QTest::newRow("nothing there") << "" << false;
        QTest::newRow("a stale link replaced") << "link" << false;
        QTest::newRow("gone at the hang-up") << "" << true;
        QTest::newRow("a file is refused") << "file" << false;
    }
    void programLink() {
        QFETCH(QString, before);
        QFETCH(bool, hangUp);
        QTemporaryDir Dir;
        const QString Link = Dir.filePath("kr7usb");
        // The link's target is never created, so the link dangles like one left by an earlier run.
        if (before == "link") QVERIFY(QFile::link(Dir.filePath("gone"), Link));
        if (before == "file") {
            QFile File(Link);
            QVERIFY(File.open(QIODevice::WriteOnly));
            File.write("keep");
        }
        QProcess Program;
        QStringList Args{"--quiet", "--link", Link};
        if (hangUp)
            Args << "--hangup-after"
                 << "300";
        Program.start(KR7SIM_PATH, Args);
        QVERIFY(Program.waitForStarted());
        // A refused start ends by itself with code 1 and leaves the file's content alone. There is
        // no tty to talk to, so the test stops here.
        if (before == "file") {
            QVERIFY(Program.waitForFinished(5000));
            QCOMPARE(Program.exitCode(), 1);
            QFile File(Link);
            QVERIFY(File.open(QIODevice::ReadOnly));
            QCOMPARE(File.readAll(), QByteArray("keep"));
            return;
        }
        QVERIFY(Program.waitForReadyRead(5000));
        const QString Tty = QString::fromUtf8(Program.readLine().trimmed());
        QCOMPARE(QFile::symLinkTarget(Link), Tty);
        if (hangUp) {
            // Polls, because the hang-up comes at a time of the program's own. The program keeps
            // running afterwards and still has to be terminated below.
            QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo(Link).isSymLink(), 5000);
        } else {
            // Opened through the link and not the printed path, to prove that the link leads to a
            // working tty.
            PanelSide Side(Link.toStdString());
            QVERIFY(Side.Write("V\r"));
            QCOMPARE(Side.Read(15), QByteArray("KR7usb Ver1.00\r"));
        }
        Program.terminate();
        QVERIFY(Program.waitForFinished(5000));
        QCOMPARE(Program.exitCode(), 0);
        // Both checks are needed: exists() follows a link and is false for a dangling one, which
        // isSymLink() still finds.
        QVERIFY(!QFileInfo(Link).isSymLink() && !QFileInfo::exists(Link));
    }

    void hangUp() {
        Sim->HangUp();
        QVERIFY(Sim->IsHungUp());
        pollfd P{Panel->Fd, POLLIN, 0};
        // A timeout of 0 demands that the hang-up is visible as soon as HangUp() returns. poll
        // reports POLLHUP although only POLLIN was asked for.
        QCOMPARE(poll(&P, 1, 0), 1);
        QVERIFY(P.revents & POLLHUP);
        char C;
        // End of file (0) and an error (-1) both count as hung up; a write has to fail outright.
        QVERIFY(read(Panel->Fd, &C, 1) <= 0);
        QVERIFY(write(Panel->Fd, "V\r", 2) < 0);
        Sim->SendRaw("late\r"); // nothing to send it to; no harm done
        // Stopping after a hang-up must work too; cleanup() then destroys the same simulator.
        Sim->Stop();
    }
};

// Provides a QCoreApplication for the process and waiting tests without needing a display.
QTEST_GUILESS_MAIN(TestSim)
#include "tst_sim.moc"
