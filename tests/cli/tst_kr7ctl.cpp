// kr7ctl as a program against the controller simulator over a pseudo-terminal: the exact bytes
// of each command on the wire, as text, as JSON and dry, every exit status with the fault that
// causes it, refusals that write nothing (the one line check included, against a simulator that
// paces its wire as 9600 baud would), a batch on one connection, monitor until a signal,
// following the controller across an unplugging with --follow, signals that release the device,
// and output that cannot be written.
// This program links QtCore only.
#include "link/SerialLink.h"
#include "link/TtyDriver.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/SimFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// The bytes of a JSON string: kr7ctl writes each byte as the character of the same value.
QByteArray BytesOf(const QJsonValue &value) {
    return value.toString().toLatin1();
}

QByteArray Bytes(const std::string &text) {
    return QByteArray::fromStdString(text);
}

// A settings file as the panel writes it.
const QByteArray PlainFile = "CameraFreq=59.94\r\nCameraFUnit=0\r\nCameraDelay=0.1\r\n"
                             "CameraDlyUnit=0\r\nLaser1Delay=1\r\nLaser1Unit=0\r\n"
                             "Laser2Delay=1500\r\nLaser2Unit=1\r\nAux1Delay=2\r\nAux1Unit=0\r\n"
                             "Aux2Delay=2.5\r\nAux2Unit=0\r\nPulsWidth1=500\r\nPulsWidth2=100\r\n"
                             "PulsWidth3=200\r\nPulsWidth4=300\r\nPulsWidth5=400\r\n";
const QByteArray PlainWire = "F 59.94\rS0 1000/E0 1500\rS1 10000/E1 10100\rS2 15000/E2 15200\r"
                             "S3 20000/E3 20300\rS4 25000/E4 25400\r";

// Faults set up before kr7ctl runs, or made once it has identified the controller.
enum class Fault { None, Silent, Held, CorruptEcho, SkipEcho, HangUp };

// A line of `count` "O 00000" commands joined by '/', which the controller echoes at its own
// length.
QString OutputsLine(int count) {
    QStringList commands;
    for (int i = 0; i < count; ++i)
        commands << "O 00000";
    return commands.join('/');
}

// The device is free again: no lock on it and its exclusive-open flag clear (root, who runs the
// tests here, would open it despite the flag).
bool DeviceReleased(const std::string &path, QByteArray &why) {
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = "cannot open " + QByteArray::fromStdString(path);
        return false;
    }
    int exclusive = -1;
    const bool flagClear = ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive == 0;
    const bool unlocked = flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    why = "exclusive-open flag " + QByteArray::number(exclusive) +
          (unlocked ? ", unlocked" : ", locked");
    return flagClear && unlocked;
}

} // namespace

Q_DECLARE_METATYPE(Fault)

class Kr7ctlTest : public QObject {
    Q_OBJECT
    std::unique_ptr<SimFixture> Fixture;
    QTemporaryDir Folder;
    ControllerSim &Sim() { return Fixture->Sim; }

    using Result = ProgramResult;

    // kr7ctl with the simulator's tty as its device (unless the arguments name another), the
    // temporary folder as its settings folder, and `input` on its standard input.
    Result Run(QStringList arguments, const QByteArray &input = {},
               const QString &workingFolder = {}) {
        QProcess process;
        if (!workingFolder.isEmpty()) process.setWorkingDirectory(workingFolder);
        StartProcess(process, arguments);
        process.write(input);
        process.closeWriteChannel();
        return Finish(process);
    }
    void StartProcess(QProcess &process, QStringList arguments) {
        if (!arguments.contains("--device"))
            arguments =
                QStringList{"--device", QString::fromStdString(Sim().SlavePath())} + arguments;
        arguments = QStringList{"--settings-dir", Folder.path()} + arguments;
        process.start(KR7CTL_PROGRAM, arguments);
        QVERIFY(process.waitForStarted());
    }
    Result Finish(QProcess &process) { return FinishProgram(process); }
    void PutFile(const QString &name, const QByteArray &content) {
        QFile file(Folder.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // Reads the process's output until `text` shows.
    static bool WaitForOutput(QProcess &process, QByteArray &out, const QByteArray &text) {
        while (!out.contains(text)) {
            if (!process.waitForReadyRead(5000)) return false;
            out += process.readAllStandardOutput();
        }
        return true;
    }

  private slots:
    void init() {
        Fixture = std::make_unique<SimFixture>();
        PutFile("PLAIN.CFG", PlainFile);
        // The file's own separator and delimiter (a blank, and CR LF), the external clock
        // 1/2 falling, μsec delays, a key twice and a line without '='.
        PutFile("EXT.CFG", "CameraFUnit=2\r\nExtClkDiv=4\r\nno name here\r\nCameraDelay=5\r\n"
                           "CameraDlyUnit=1\r\nCameraDelay=7\r\nLaser1Delay=1.25\r\n"
                           "Laser1Unit=1\r\nSeparater= \r\nCommadSepaStr=0D0A\r\n");
        PutFile("NEGATIVE.CFG", "Laser2Delay=-0.1\r\nLaser2Unit=1\r\nAux1Delay=214748.3648\r\n");
        PutFile("NEGWIDTH.CFG", "CameraDelay=0\r\nPulsWidth1=-100\r\n");
        PutFile("COMMANDS.CFG", "pulse laser1 1ms 10us\r\noff\r\n");
        PutFile("NODELIM.CFG", "TitleName=no end\r\nCommadSepaStr=\r\n");
    }
    void cleanup() { Fixture.reset(); }

    // Each command's line on the wire after the identification, run three ways: as text, as
    // JSON (each line's echo parsed), and dry (the same lines printed, nothing written).
    void Commands_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("wire");
        const auto row = [](const char *name, const QStringList &arguments,
                            const QByteArray &wire) { QTest::newRow(name) << arguments << wire; };
        row("freq in Hz", {"freq", "59.94Hz"}, "F 59.94\r");
        row("freq in kHz", {"freq", "2.5kHz"}, "F 2500\r");
        row("freq: last fraction form", {"freq", "655.354Hz"}, "F 655.35\r");
        row("freq: first whole form", {"freq", "655.355hz"}, "F 655\r");
        row("ext rising", {"ext", "1/4", "rising"}, "X 4\r");
        row("ext falling", {"ext", "1/2", "falling"}, "X -2\r");
        row("pulse by name", {"pulse", "laser1", "1.5ms", "10us"}, "S1 15000/E1 15100\r");
        row("pulse camera", {"pulse", "camera", "10us", "500us"}, "S0 100/E0 5100\r");
        // The window's rounding: a delay gets 0.4 before it is cut, a width does not.
        row("pulse rounding", {"pulse", "2", "1.25us", "0.55us"}, "S2 12/E2 17\r");
        row("pulse carries at 0.6", {"pulse", "aux1", "1.27us", "0.56us"}, "S3 13/E3 18\r");
        row("pulse width in ms is exact", {"pulse", "aux2", "0.12ms", "0.0029ms"},
            "S4 1200/E4 1229\r");
        row("pulse at the 32-bit end", {"pulse", "4", "214748.3547ms", "10us"},
            "S4 2147483547/E4 2147483647\r");
        row("outputs", {"outputs", "00101"}, "O 00101\r");
        row("off", {"off"}, "O 00000\r");
        row("send", {"send", "S1 100"}, "S1 100\r");
        row("separator", {"--separator", " ", "pulse", "laser2", "1ms", "1us"},
            "S2 10000 E2 10010\r");
        row("delimiter", {"--delimiter", "0d0A", "off"}, "O 00000\r\n");
        row("apply", {"apply", "PLAIN.CFG"}, PlainWire + "O 00000\r");
        row("apply with outputs", {"apply", "PLAIN.CFG", "--outputs", "00011"},
            PlainWire + "O 00011\r");
        row("apply: the file's framing", {"apply", "EXT.CFG", "--outputs=10000"},
            "X -2\r\nS0 50 E0 5050\r\nS1 12 E1 5012\r\nS2 100000 E2 105000\r\n"
            "S3 100000 E3 105000\r\nS4 100000 E4 105000\r\nO 10000\r\n");
        row("apply: framing overridden",
            {"--separator", "/", "--delimiter", "0D", "apply", Folder.filePath("EXT.CFG")},
            "X -2\rS0 50/E0 5050\rS1 12/E1 5012\rS2 100000/E2 105000\rS3 100000/E3 105000\r"
            "S4 100000/E4 105000\rO 00000\r");
        // A number is read whole, however many digits it has.
        row("delay with leading zeros", {"pulse", "laser1", "000000000000000000001000us", "10us"},
            "S1 10000/E1 10100\r");
        row("frequency with leading zeros", {"freq", "0000000000000000000059.94Hz"}, "F 59.94\r");
        row("long width text", {"pulse", "1", "1ms", "0000000000000000000000000010.000000000us"},
            "S1 10000/E1 10100\r");
        // The outputs by channel, or the mask in the O command's order.
        row("outputs by name", {"outputs", "laser1,laser2"}, "O 00110\r");
        row("outputs by number and name", {"outputs", "0,AUX2"}, "O 10001\r");
        row("outputs none", {"outputs", "none"}, "O 00000\r");
        row("outputs all", {"outputs", "all"}, "O 11111\r");
        row("mask: AUX 2 first", {"outputs", "11100"}, "O 11100\r");
        row("apply with outputs by name", {"apply", "PLAIN.CFG", "--outputs", "camera,laser1"},
            PlainWire + "O 00011\r");
        // Options among and after the command's words, also as --NAME=VALUE.
        row("option after the command", {"off", "--delimiter", "0D0A"}, "O 00000\r\n");
        row("option among the words", {"pulse", "laser2", "--separator= ", "1ms", "1us"},
            "S2 10000 E2 10010\r");
    }
    void Commands() {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, wire);
        // The lines, each with its delimiter: everything up to CR or, for CR LF, LF.
        QList<QByteArray> lines;
        for (qsizetype start = 0; start < wire.size();) {
            qsizetype end = wire.indexOf('\r', start);
            if (wire.mid(end + 1, 1) == "\n") ++end;
            lines << wire.mid(start, end + 1 - start);
            start = end + 1;
        }

        Result text = Run(arguments);
        QCOMPARE(text.Status, 0);
        QCOMPARE(Bytes(Sim().Received()), "V\r" + wire);
        const QList<QByteArray> records = text.Out.trimmed().split('\n');
        QCOMPARE(records.size(), lines.size());
        for (const QByteArray &record : records) {
            QVERIFY2(record.startsWith("sent: ") && record.endsWith("  ok"), record);
            QVERIFY2(record.contains("(CR)"), record);
        }

        Sim().ClearReceived();
        Result json = Run(QStringList{"--json"} + arguments);
        QCOMPARE(json.Status, 0);
        QCOMPARE(Bytes(Sim().Received()), "V\r" + wire);
        const QList<QByteArray> objects = json.Out.trimmed().split('\n');
        QCOMPARE(objects.size(), lines.size());
        for (qsizetype i = 0; i < lines.size(); ++i) {
            QJsonParseError error;
            const QJsonObject o = QJsonDocument::fromJson(objects[i], &error).object();
            QVERIFY2(error.error == QJsonParseError::NoError, objects[i]);
            QCOMPARE(BytesOf(o["sent"]), lines[i]);
            QVERIFY(BytesOf(o["reply"]).contains('='));
            QCOMPARE(o["match"], QJsonValue(true));
        }

        Sim().ClearReceived();
        Result dry = Run(QStringList{"--dry-run", "--json"} + arguments);
        QCOMPARE(dry.Status, 0);
        const QList<QByteArray> planned = dry.Out.trimmed().split('\n');
        QCOMPARE(planned.size(), lines.size());
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QJsonObject o = QJsonDocument::fromJson(planned[i]).object();
            QCOMPARE(BytesOf(o["sent"]), lines[i]);
            QVERIFY(o["reply"].isNull());
        }
        QTest::qWait(50);
        QCOMPARE(Bytes(Sim().Received()), QByteArray());
    }

    void Identify() {
        Result text = Run({"identify"});
        QCOMPARE(text.Status, 0);
        QCOMPARE(text.Out, QByteArray("KR7usb Ver1.00\n"));
        QCOMPARE(Bytes(Sim().Received()), QByteArray("V\r"));
        Result json = Run({"--json", "identify"});
        const QJsonObject o = QJsonDocument::fromJson(json.Out).object();
        QCOMPARE(BytesOf(o["sent"]), QByteArray("V\r"));
        QCOMPARE(BytesOf(o["reply"]), QByteArray("KR7usb Ver1.00\r"));
    }

    // Control bytes, quotes, backslashes and bytes above 0x7E survive the JSON both ways.
    void JsonEscapesBytes() {
        const QByteArray raw = "A\"\\\x01\x7f\xc3\xa9"; // é in UTF-8: two bytes above 0x7E
        Result dry =
            Run({"--dry-run", "--json", "--delimiter", "030d", "send", QString::fromUtf8(raw)});
        QCOMPARE(dry.Status, 0);
        QVERIFY2(!dry.Out.trimmed().contains('\x01') && !dry.Out.contains('\xc3'), dry.Out);
        QVERIFY2(dry.Out.contains("\\u00c3\\u00a9"), dry.Out);
        QCOMPARE(BytesOf(QJsonDocument::fromJson(dry.Out).object()["sent"]), raw + "\x03\r");
    }

    void ExitStatus_data() {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QByteArray>("wire"); // what the simulator received, all told
        const auto row = [](const char *name, Fault fault, const QStringList &arguments, int status,
                            const QByteArray &message, const QByteArray &wire) {
            QTest::newRow(name) << fault << arguments << status << message << wire;
        };
        // No controller.
        row("silent controller", Fault::Silent, {"off"}, 2, "did not identify itself within 0.3 s",
            "V\r");
        row("held by another link", Fault::Held, {"off"}, 2, "busy", "");
        row("no such device", Fault::None, {"--device", "/nonexistent/tty", "off"}, 2,
            "/nonexistent/tty does not exist", "");
        // Faults once the controller has identified itself (a batch: identify, then off).
        row("corrupt echo", Fault::CorruptEcho, {"batch"}, 3, "does not match", "V\rO 00000\r");
        row("missing echo", Fault::SkipEcho, {"batch"}, 4, "no echo", "V\rO 00000\r");
        row("hang-up", Fault::HangUp, {"batch"}, 4, "went away", "V\r");
        // Bad arguments and refused values: usage or the reason, nothing written, not even V.
        row("unknown command", Fault::None, {"of"}, 1, "Usage: kr7ctl", "");
        row("unknown option", Fault::None, {"--jsn", "off"}, 1, "unknown option --jsn", "");
        row("no command", Fault::None, {}, 1, "no COMMAND", "");
        row("device and simulator", Fault::None, {"--simulate", "--device", "/dev/null", "off"}, 1,
            "exclude each other", "");
        row("bad delimiter", Fault::None, {"--delimiter", "0D0", "off"}, 1, "hexadecimal pairs",
            "");
        row("delimiter with NUL", Fault::None, {"--delimiter", "000D", "off"}, 1, "00", "");
        row("negative delay", Fault::None, {"pulse", "laser1", "-1us", "10us"}, 1, "negative delay",
            "");
        row("negative delay rounding to 0", Fault::None, {"pulse", "laser1", "-0.01us", "10us"}, 1,
            "negative delay", "");
        row("delay beyond 32 bits", Fault::None, {"pulse", "1", "214748.3648ms", "0us"}, 1,
            "delay does not fit", "");
        row("end beyond 32 bits", Fault::None, {"pulse", "1", "214748.3547ms", "10.1us"}, 1,
            "delay + width does not fit", "");
        row("negative width", Fault::None, {"pulse", "1", "1ms", "-1us"}, 1, "negative width", "");
        row("negative width rounding to 0", Fault::None, {"pulse", "1", "1ms", "-0.01us"}, 1,
            "-0.01us: negative width", "");
        row("width without unit", Fault::None, {"pulse", "1", "1ms", "10"}, 1,
            "WIDTH \"10\" has no unit: durations take ms or us", "");
        row("number with exponent", Fault::None, {"pulse", "1", "1e3us", "10us"}, 1,
            "DELAY \"1e3us\": a number is digits with at most one '.' after an optional '-' (no "
            "exponent",
            "");
        row("number with a decimal comma", Fault::None, {"freq", "59,94Hz"}, 1, "no ','", "");
        row("number beyond reading", Fault::None,
            {"pulse", "1", "1ms", "1" + QString(400, '0') + "us"}, 1, "beyond the range", "");
        row("no such channel", Fault::None, {"pulse", "5", "1ms", "10us"}, 1, "CHANNEL", "");
        row("negative frequency", Fault::None, {"freq", "-1Hz"}, 1, "negative frequency", "");
        row("frequency beyond 32 bits", Fault::None, {"freq", "2147.484kHz"}, 1, "does not fit",
            "");
        row("frequency without unit", Fault::None, {"freq", "10"}, 1, "with its unit", "");
        row("bad divider", Fault::None, {"ext", "1/3", "rising"}, 1, "DIVIDER", "");
        row("short mask", Fault::None, {"outputs", "0011"}, 1, "five characters", "");
        row("send with line break", Fault::None, {"send", "O 1\r\nO 2"}, 1, "a CR, LF, ETX or NUL",
            "");
        row("send an empty line", Fault::None, {"send", ""}, 1, "the line is empty", "");
        row("send V", Fault::None, {"send", "V"}, 1, "identify", "");
        row("send too long", Fault::None, {"send", QString(512, 'O')}, 1, "at most 512", "");
        // Lines that cannot go are refused whole before the device is opened, dry or not.
        const QString wideSeparator(600, '/');
        row("separator beyond the link", Fault::None,
            {"--separator", wideSeparator, "pulse", "1", "1ms", "1us"}, 1,
            "617 bytes with its delimiter: the link sends at most 512", "");
        row("separator beyond the link, dry", Fault::None,
            {"--dry-run", "--separator", wideSeparator, "pulse", "1", "1ms", "1us"}, 1,
            "at most 512", "");
        row("apply: separator beyond the link", Fault::None,
            {"--separator", wideSeparator, "apply", "PLAIN.CFG"}, 1, "at most 512", "");
        row("send beyond the echo time", Fault::None, {"send", QString(300, 'O')}, 1,
            "301 bytes with its delimiter: at 9600 baud", "");
        row("empty delimiter", Fault::None, {"--delimiter", "", "off"}, 1, "delimiter is empty",
            "");
        row("empty delimiter after =", Fault::None, {"off", "--delimiter="}, 1,
            "delimiter is empty", "");
        row("delimiter without an end", Fault::None, {"--delimiter", "2F", "off"}, 1,
            "does not end in CR (0D), LF (0A) or ETX (03)", "");
        row("delimiter with text after its end", Fault::None, {"--delimiter", "0D410D", "off"}, 1,
            "the delimiter holds a byte other than CR (0D), LF (0A) or ETX (03) after one of them",
            "");
        row("separator with CR", Fault::None, {"--separator", "\r", "pulse", "1", "1ms", "1us"}, 1,
            "holds a CR, LF, ETX or NUL byte", "");
        row("separator with ETX", Fault::None, {"--separator", "\x03", "pulse", "1", "1ms", "1us"},
            1, "holds a CR, LF, ETX or NUL byte", "");
        row("separator with ETX, one command", Fault::None, {"--separator", "/\x03", "off"}, 1,
            "holds a CR, LF, ETX or NUL byte", "");
        row("apply: negative width", Fault::None, {"apply", "NEGWIDTH.CFG"}, 1,
            "camera: negative width", "");
        row("apply: no settings file", Fault::None, {"apply", "COMMANDS.CFG"}, 1,
            "holds none of the settings keys", "");
        row("apply: the file's empty delimiter", Fault::None, {"apply", "NODELIM.CFG"}, 1,
            "the file's delimiter (CommadSepaStr=): the delimiter is empty", "");
        row("option of another command", Fault::None, {"off", "--follow"}, 1,
            "unknown option --follow of off", "");
        row("switch with a value", Fault::None, {"--json=yes", "off"}, 1, "--json takes no value",
            "");
        row("device without a path", Fault::None, {"off", "--device"}, 1, "--device needs a path",
            "");
        row("command option without its value", Fault::None, {"apply", "PLAIN.CFG", "--outputs"}, 1,
            "apply: --outputs needs a value", "");
        row("command switch with a value", Fault::None, {"monitor", "--follow=yes"}, 1,
            "monitor: --follow takes no value", "");
        // Devices that cannot be the controller's tty: named, and nothing opened.
        row("device /dev/null", Fault::None, {"--device", "/dev/null", "off"}, 2,
            "/dev/null is a character device but not a tty", "");
        row("device is a folder", Fault::None, {"--device", Folder.path(), "off"}, 2,
            "is a folder, not a tty", "");
        row("device is a file", Fault::None, {"--device", Folder.filePath("PLAIN.CFG"), "off"}, 2,
            "PLAIN.CFG is a regular file, not a tty", "");
        row("apply without file", Fault::None, {"apply", "MISSING.CFG"}, 1, "no settings file", "");
        row("apply refused values", Fault::None, {"apply", "NEGATIVE.CFG"}, 1,
            "laser2: negative delay; aux1: delay does not fit", "");
        row("apply bad outputs", Fault::None, {"apply", "PLAIN.CFG", "--outputs", "7"}, 1,
            "\"7\" is not a channel", "");
        row("outputs: empty channel", Fault::None, {"outputs", "laser1,,aux1"}, 1,
            "an empty channel in \"laser1,,aux1\"", "");
        row("monitor dry", Fault::None, {"--dry-run", "monitor"}, 1, "nothing to print", "");
        row("monitor unknown argument", Fault::None, {"monitor", "--folow"}, 1,
            "unknown option --folow", "");
        row("monitor argument", Fault::None, {"monitor", "now"}, 1, "but --follow", "");
        // The commands that go through a running panel only: without one, refused with nothing
        // opened (2); where kr7ctl never looks for one, refused as arguments (1).
        row("dt without a panel", Fault::None, {"dt", "100us"}, 2,
            "controller cannot report the delays", "");
        row("piv without a panel", Fault::None, {"piv", "on"}, 2, "no running kr7panel", "");
        row("piv-timing without a panel", Fault::None, {"piv-timing", "--reference", "1ms"}, 2,
            "go through a running kr7panel only", "");
        row("width without a panel", Fault::None, {"width", "laser1", "10us"}, 2,
            "pulse CHANNEL DELAY WIDTH sets both", "");
        row("dt with --no-panel", Fault::None, {"--no-panel", "dt", "100us"}, 1,
            "; --no-panel excludes it", "");
        row("width dry", Fault::None, {"--dry-run", "width", "1", "10us"}, 1,
            "--dry-run cannot show those lines", "");
        row("dt negative", Fault::None, {"dt", "-0.01us"}, 1, "a PIV value is never negative", "");
        row("dt without unit", Fault::None, {"dt", "100"}, 1, "\"100\" has no unit", "");
        row("dt beyond 32 bits", Fault::None, {"dt", "214748.3648ms"}, 1, "does not fit", "");
        row("piv-timing without values", Fault::None, {"piv-timing"}, 1, "at least one of", "");
        row("piv-timing with a word", Fault::None, {"piv-timing", "--dt", "1us", "now"}, 1,
            "unexpected \"now\"", "");
        row("piv-timing: option without its duration", Fault::None, {"piv-timing", "--lamp1-lead"},
            1, "--lamp1-lead needs a duration", "");
        // 0.00026 ms and 0.26 us are the same time, but not the same count in double arithmetic.
        row("piv-timing: units on a rounding edge", Fault::None,
            {"piv-timing", "--reference", "0.00026ms", "--dt", "1us"}, 1,
            "\"0.00026ms\" counts otherwise as 0.26us: give every value in one unit", "");
        row("piv: neither on nor off", Fault::None, {"piv", "yes"}, 1, "piv takes on or off", "");
        row("width: negative", Fault::None, {"width", "1", "-0.01us"}, 1, "negative width", "");
        row("width: beyond 32 bits", Fault::None, {"width", "aux2", "214748.3648ms"}, 1,
            "the width does not fit", "");
        row("width: no such channel", Fault::None, {"width", "5", "10us"}, 1, "is no CHANNEL", "");
        row("width: no width", Fault::None, {"width", "laser1"}, 1, "width takes a CHANNEL", "");
    }
    void ExitStatus() {
        QFETCH(Fault, fault);
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QByteArray, message);
        QFETCH(QByteArray, wire);
        if (fault == Fault::Silent) Sim().SetSilent(true);
        SerialLink other; // a panel, or another kr7ctl
        if (fault == Fault::Held) QCOMPARE(other.Open(1), 1);

        QProcess process;
        StartProcess(process, arguments);
        if (arguments == QStringList{"batch"}) {
            process.write("identify\n");
            QByteArray out;
            QVERIFY(WaitForOutput(process, out, "KR7usb"));
            if (fault == Fault::CorruptEcho) Sim().CorruptEchoes(1);
            if (fault == Fault::SkipEcho) Sim().SkipEchoes(1);
            if (fault == Fault::HangUp) Sim().HangUp();
            process.write("off\n");
        }
        process.closeWriteChannel();
        const Result r = Finish(process);
        QCOMPARE(r.Status, status);
        QVERIFY2(r.Err.contains(message), r.Err);
        QTest::qWait(50);
        QCOMPARE(Bytes(Sim().Received()), wire);
    }

    // Several commands on one connection: one identification, each line after the echo of the
    // one before; comments and blank lines skipped; a refused line ends the batch there.
    void Batch_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<int>("records");
        QTest::newRow("several commands")
            << QByteArray("pulse laser1 1ms 10us\n# the frequency\n\n  freq 10Hz\r\n"
                          "outputs 00010\nsend 'S2 5'\nsend O 00000\nidentify\n")
            << 0 << QByteArray("V\rS1 10000/E1 10100\rF 10.00\rO 00010\rS2 5\rO 00000\r") << 5;
        QTest::newRow("refused line ends it") << QByteArray("off\npulse laser1 -1us 1us\noff\n")
                                              << 1 << QByteArray("V\rO 00000\r") << 1;
        QTest::newRow("refused first line: nothing opened")
            << QByteArray("pulse laser1 1us\noff\n") << 1 << QByteArray() << 0;
        QTest::newRow("no batch inside a batch") << QByteArray("batch\n") << 1 << QByteArray() << 0;
        // Each line is checked before it goes: the lines before a refused one went.
        QTest::newRow("line with NUL refused")
            << QByteArray("off\nsend O\0 1\noff\n", 17) << 1 << QByteArray("V\rO 00000\r") << 1;
        QTest::newRow("kr7ctl's options are not a line's")
            << QByteArray("off\noff --json\n") << 1 << QByteArray("V\rO 00000\r") << 1;
        QTest::newRow("a line's options, and --")
            << QByteArray("apply PLAIN.CFG --outputs=laser1\npulse -- 1 0us 1us\n") << 0
            << QByteArray("V\r" + PlainWire + "O 00010\rS1 0/E1 10\r") << 8;
        QTest::newRow("last line without its line end")
            << QByteArray("off") << 0 << QByteArray("V\rO 00000\r") << 1;
        QTest::newRow("empty input") << QByteArray("# nothing\n") << 0 << QByteArray() << 0;
        // Without a panel a PIV line cannot go: the lines before it went.
        QTest::newRow("a PIV line without a panel")
            << QByteArray("off\ndt 100us\noff\n") << 2 << QByteArray("V\rO 00000\r") << 1;
    }
    void Batch() {
        QFETCH(QByteArray, input);
        QFETCH(int, status);
        QFETCH(QByteArray, wire);
        QFETCH(int, records);
        const Result r = Run({"batch"}, input);
        QCOMPARE(r.Status, status);
        QCOMPARE(Bytes(Sim().Received()), wire);
        QCOMPARE(r.Out.count("  ok\n"), records);
        if (status == 1) QVERIFY2(r.Err.contains("line "), r.Err);
    }

    // Every line the controller sends, as JSON, until SIGTERM ends the run (143).
    void MonitorUntilTerminated() {
        QProcess process;
        StartProcess(process, {"--json", "monitor"});
        QByteArray out;
        QVERIFY(WaitForOutput(process, out, "KR7usb"));
        const QByteArray unsolicited = "T\x01\"\\\x93\xfa\r";
        Sim().SendRaw(unsolicited.toStdString());
        while (out.count('\n') < 2 && process.waitForReadyRead(5000))
            out += process.readAllStandardOutput();
        process.terminate();
        const Result r = Finish(process);
        QCOMPARE(r.Status, 128 + SIGTERM);
        const QList<QByteArray> lines = (out + r.Out).trimmed().split('\n');
        QCOMPARE(lines.size(), 2);
        QCOMPARE(BytesOf(QJsonDocument::fromJson(lines[0]).object()["received"]),
                 QByteArray("KR7usb Ver1.00\r"));
        QCOMPARE(BytesOf(QJsonDocument::fromJson(lines[1]).object()["received"]), unsolicited);
        QCOMPARE(Bytes(Sim().Received()), QByteArray("V\r"));
    }

    // monitor --follow waits for a controller that is not there yet, follows it across an
    // unplugging (the device's link taken away, then pointed at a fresh simulator), names the
    // tty it found each time and sends nothing but the identification to each; SIGTERM ends it
    // (143).
    void MonitorFollowsAcrossUnplugging() {
        LinkedSims sims;
        QProcess process;
        StartProcess(process, {"--device", sims.LinkPath(), "monitor", "--follow"});
        QByteArray out, err;
        const auto waitFor = [&](QByteArray &where, const QByteArray &text, int count = 1) {
            // waitForReadyRead() wakes for standard output only: look at both now and then.
            QElapsedTimer clock;
            clock.start();
            while (where.count(text) < count) {
                if (clock.hasExpired(5000)) return false;
                process.waitForReadyRead(50);
                out += process.readAllStandardOutput();
                err += process.readAllStandardError();
            }
            return true;
        };
        QVERIFY2(waitFor(err, "waiting for the controller"), err);
        QVERIFY2(err.contains("does not exist"), err);
        ControllerSim *first = sims.StartNext();
        QVERIFY(first);
        QVERIFY2(waitFor(out, "KR7usb Ver1.00"), out);
        const QByteArray link = sims.LinkPath().toUtf8();
        QVERIFY2(waitFor(err, "controller found at " + link + " (" +
                                  QByteArray::fromStdString(first->SlavePath()) + ")"),
                 err);
        sims.Unplug();
        QVERIFY2(waitFor(err, "went away"), err);
        QVERIFY2(waitFor(err, "waiting for the controller", 2), err);
        ControllerSim *second = sims.StartNext();
        QVERIFY(second);
        QVERIFY2(waitFor(out, "KR7usb Ver1.00", 2), out);
        QVERIFY2(waitFor(err, "controller found at " + link + " (" +
                                  QByteArray::fromStdString(second->SlavePath()) + ")"),
                 err);
        second->SendRaw("T 1\r");
        QVERIFY2(waitFor(out, "T 1"), out);
        process.terminate();
        const Result r = Finish(process);
        QCOMPARE(r.Status, 128 + SIGTERM);
        QCOMPARE(Bytes(first->Received()), QByteArray("V\r"));
        QCOMPARE(Bytes(second->Received()), QByteArray("V\r"));
    }

    void SimulateRunsWithoutDevice() {
        QProcess process;
        process.start(KR7CTL_PROGRAM, {"--simulate", "--json", "pulse", "aux1", "2ms", "1us"});
        const Result r = Finish(process);
        QCOMPARE(r.Status, 0);
        const QJsonObject o = QJsonDocument::fromJson(r.Out).object();
        QCOMPARE(BytesOf(o["reply"]), QByteArray("S3=20000/E3=20010\r"));
        QCOMPARE(Bytes(Sim().Received()), QByteArray());
    }

    void HelpNamesEverything() {
        const Result r = Run({"--help"});
        QCOMPARE(r.Status, 0);
        for (const char *word : {"identify",
                                 "apply FILE",
                                 "--outputs OUTPUTS",
                                 "freq",
                                 "ext",
                                 "pulse",
                                 "outputs",
                                 "off",
                                 "send",
                                 "batch",
                                 "monitor",
                                 "--device",
                                 "--simulate",
                                 "--separator",
                                 "--delimiter",
                                 "--json",
                                 "--dry-run",
                                 "--panel",
                                 "--no-panel",
                                 "status",
                                 "width CHANNEL WIDTH",
                                 "piv on|off",
                                 "dt DURATION",
                                 "piv-timing [--reference DURATION] [--lamp1-lead DURATION]",
                                 "[--lamp2-lead DURATION] [--dt DURATION]",
                                 "go through a running kr7panel only",
                                 "session bus",
                                 "--settings-dir",
                                 "-h, --help",
                                 "\"--\" ends them",
                                 "none or all",
                                 "outputs 11100",
                                 "more than 240 bytes",
                                 "Exit status",
                                 "busy",
                                 "129, 130, 141, 143",
                                 "Settings folder now"})
            QVERIFY2(r.Out.contains(word), word);
        // An empty delimiter is no longer offered.
        QVERIFY(!r.Out.contains("\"\" (none)"));
        QCOMPARE(Run({"-h"}).Out, r.Out);
    }

    // The habits of command-line tools, dry: options after the command, "--" before a word
    // that begins with '-', a negative number that is no option.
    void ArgumentHabits_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("out");
        QTest::newRow("options last") << QStringList{"off", "--dry-run", "--json"}
                                      << QByteArray("{\"sent\":\"O 00000\\r\",\"reply\":null,"
                                                    "\"match\":null}\n");
        QTest::newRow("-- before a line")
            << QStringList{"--dry-run", "send", "--", "--json"} << QByteArray("--json(CR)\n");
        QTest::newRow("-- before the command")
            << QStringList{"--dry-run", "--", "send", "-x"} << QByteArray("-x(CR)\n");
        QTest::newRow("separator that looks like an option")
            << QStringList{"--dry-run", "--separator", "--", "pulse", "0", "-0.0us", "1us"}
            << QByteArray("S0 0--E0 10(CR)\n");
    }
    void ArgumentHabits() {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, out);
        const Result r = Run(arguments);
        QCOMPARE(r.Status, 0);
        QCOMPARE(r.Out, out);
    }

    // A bare FILE comes from the current folder when it is there, else from the settings
    // folder; standard error says which.
    void ApplyFindsBareNames() {
        QTemporaryDir current;
        QFile file(current.filePath("PLAIN.CFG"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("CameraFUnit=2\r\nExtClkDiv=2\r\n");
        file.close();
        Result here = Run({"--dry-run", "apply", "PLAIN.CFG"}, {}, current.path());
        QCOMPARE(here.Status, 0);
        QVERIFY2(here.Out.startsWith("X 4(CR)\n"), here.Out);
        QVERIFY2(here.Err.contains("apply: PLAIN.CFG from the current folder"), here.Err);

        QVERIFY(file.remove());
        Result there = Run({"--dry-run", "apply", "PLAIN.CFG"}, {}, current.path());
        QCOMPARE(there.Status, 0);
        QVERIFY2(there.Out.startsWith("F 59.94(CR)\n"), there.Out);
        QVERIFY2(there.Err.contains("apply: PLAIN.CFG from the settings folder " +
                                    QDir(Folder.path()).absolutePath().toUtf8()),
                 there.Err);

        Result none = Run({"--dry-run", "apply", "NONE.CFG"}, {}, current.path());
        QCOMPARE(none.Status, 1);
        QVERIFY2(none.Err.contains("in the current folder or in the settings folder"), none.Err);
    }

    // A line whose echo cannot come back within 0.5 s at 9600 baud is refused before anything
    // is opened; a shorter one crosses the paced wire in time.
    void EchoTime_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("status");
        QTest::newRow("144 bytes") << OutputsLine(18) << 0;
        QTest::newRow("241 bytes") << QString(240, 'O') << 1;
        QTest::newRow("300 bytes") << OutputsLine(37).left(299) << 1;
    }
    void EchoTime() {
        QFETCH(QString, line);
        QFETCH(int, status);
        Sim().SetBaud(9600);
        const Result r = Run({"--json", "send", line});
        QCOMPARE(r.Status, status);
        if (status == 0) {
            QCOMPARE(Bytes(Sim().Received()), "V\r" + line.toLatin1() + "\r");
            QCOMPARE(QJsonDocument::fromJson(r.Out).object()["match"], QJsonValue(true));
        } else {
            QVERIFY2(r.Err.contains("cannot both cross the wire within the 500 ms"), r.Err);
            QTest::qWait(50);
            QCOMPARE(Bytes(Sim().Received()), QByteArray());
        }
    }

    // SIGINT, SIGTERM, SIGHUP and SIGPIPE end a batch waiting for its next line, and a monitor,
    // with 128 + the signal's number, and release the device: its lock and its exclusive-open
    // flag, which a killed kr7ctl leaves set on a tty that stays open (as the simulator keeps
    // it), so that every later kr7ctl or kr7panel of a user other than root finds it busy.
    void SignalsReleaseTheDevice_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("signal");
        for (const char *command : {"batch", "monitor"}) {
            QTest::addRow("%s, SIGINT", command) << command << SIGINT;
            QTest::addRow("%s, SIGTERM", command) << command << SIGTERM;
            QTest::addRow("%s, SIGHUP", command) << command << SIGHUP;
            QTest::addRow("%s, SIGPIPE", command) << command << SIGPIPE;
        }
    }
    void SignalsReleaseTheDevice() {
        QFETCH(QString, command);
        QFETCH(int, signal);
        QProcess process;
        StartProcess(process, {command});
        QByteArray out;
        if (command == "batch") process.write("identify\n");
        QVERIFY(WaitForOutput(process, out, "KR7usb"));
        QByteArray why;
        QVERIFY2(!DeviceReleased(Sim().SlavePath(), why), why);
        QCOMPARE(::kill(static_cast<pid_t>(process.processId()), signal), 0);
        const Result r = Finish(process);
        QCOMPARE(r.Status, 128 + signal);
        QVERIFY2(DeviceReleased(Sim().SlavePath(), why), why);
        Sim().ClearReceived();
        QCOMPARE(Run({"off"}).Status, 0);
        QCOMPARE(Bytes(Sim().Received()), QByteArray("V\rO 00000\r"));
    }

    // A reader that goes away: the next record raises SIGPIPE, which ends the batch there with
    // 141 and releases the device. The batch's input never ends, so the reader always goes
    // first, however the run is paced (the time limit only ends a run that failed to stop).
    void ReaderGoneEndsTheRun() {
        QProcess shell;
        shell.start("bash", {"-c",
                             "timeout 60 yes off | \"$0\" --device \"$1\" "
                             "batch | head -c 1 >/dev/null; echo \"status ${PIPESTATUS[1]}\"",
                             KR7CTL_PROGRAM, QString::fromStdString(Sim().SlavePath())});
        QVERIFY(shell.waitForFinished(20000));
        const QByteArray out = shell.readAllStandardOutput();
        QCOMPARE(out, QByteArray("status 141\n"));
        QByteArray why;
        QVERIFY2(DeviceReleased(Sim().SlavePath(), why), why);
        const qsizetype sent = Bytes(Sim().Received()).count("O 00000\r");
        QVERIFY2(sent >= 1, QByteArray::number(sent));
    }

    // Output that cannot be written is an error, after the line went.
    void FullOutputIsAnError() {
        QProcess process;
        process.setStandardOutputFile("/dev/full");
        StartProcess(process, {"off"});
        const Result r = Finish(process);
        QCOMPARE(r.Status, 5);
        QVERIFY2(r.Err.contains("cannot write standard output: No space left on device"), r.Err);
        QCOMPARE(Bytes(Sim().Received()), QByteArray("V\rO 00000\r"));
        QByteArray why;
        QVERIFY2(DeviceReleased(Sim().SlavePath(), why), why);

        QProcess help;
        help.setStandardOutputFile("/dev/full");
        help.start(KR7CTL_PROGRAM, {"--help"});
        QVERIFY(help.waitForFinished(20000));
        QCOMPARE(help.exitCode(), 5);
    }
};

QTEST_GUILESS_MAIN(Kr7ctlTest)
#include "tst_kr7ctl.moc"
