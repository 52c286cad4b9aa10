// kr7ctl as a program against the controller simulator over a pseudo-terminal: the exact bytes
// of each command on the wire, as text, as JSON and dry, every exit status with the fault that
// causes it, refusals that write nothing, a batch on one connection, and monitor until SIGTERM,
// following the controller across an unplugging with --follow.
// This program links QtCore only.
#include "link/RsComm_FT.h"
#include "link/TtyDriver.h"
#include "tests/support/SimFixture.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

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

} // namespace

Q_DECLARE_METATYPE(Fault)

class Kr7ctlTest : public QObject {
    Q_OBJECT
    std::unique_ptr<SimFixture> Fixture;
    QTemporaryDir Folder;
    ControllerSim &Sim() { return Fixture->Sim; }

    struct Result {
        int Status = -1;
        QByteArray Out, Err;
    };

    // kr7ctl with the simulator's tty as its device (unless the arguments name another), the
    // temporary folder as its settings folder, and `input` on its standard input.
    Result Run(QStringList arguments, const QByteArray &input = {}) {
        QProcess process;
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
    Result Finish(QProcess &process) {
        Result r;
        if (!process.waitForFinished(20000)) {
            process.kill();
            process.waitForFinished();
            return r;
        }
        r.Status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
        r.Out = process.readAllStandardOutput();
        r.Err = process.readAllStandardError();
        return r;
    }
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
        row("width without unit", Fault::None, {"pulse", "1", "1ms", "10"}, 1, "each with its unit",
            "");
        row("number with exponent", Fault::None, {"pulse", "1", "1e3us", "10us"}, 1, "CHANNEL", "");
        row("no such channel", Fault::None, {"pulse", "5", "1ms", "10us"}, 1, "CHANNEL", "");
        row("negative frequency", Fault::None, {"freq", "-1Hz"}, 1, "negative frequency", "");
        row("frequency beyond 32 bits", Fault::None, {"freq", "2147.484kHz"}, 1, "does not fit",
            "");
        row("frequency without unit", Fault::None, {"freq", "10"}, 1, "with its unit", "");
        row("bad divider", Fault::None, {"ext", "1/3", "rising"}, 1, "DIVIDER", "");
        row("short mask", Fault::None, {"outputs", "0011"}, 1, "five characters", "");
        row("send with line break", Fault::None, {"send", "O 1\r\nO 2"}, 1, "CR or LF", "");
        row("send V", Fault::None, {"send", "V"}, 1, "identify", "");
        row("send too long", Fault::None, {"send", QString(512, 'O')}, 1, "at most 512", "");
        row("apply without file", Fault::None, {"apply", "MISSING.CFG"}, 1, "no settings file", "");
        row("apply refused values", Fault::None, {"apply", "NEGATIVE.CFG"}, 1,
            "laser2: negative delay; aux1: delay does not fit", "");
        row("apply bad mask", Fault::None, {"apply", "PLAIN.CFG", "--outputs", "2"}, 1,
            "five characters", "");
        row("monitor dry", Fault::None, {"--dry-run", "monitor"}, 1, "nothing to print", "");
        row("monitor unknown argument", Fault::None, {"monitor", "--folow"}, 1, "but --follow", "");
    }
    void ExitStatus() {
        QFETCH(Fault, fault);
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QByteArray, message);
        QFETCH(QByteArray, wire);
        if (fault == Fault::Silent) Sim().SetSilent(true);
        TRsComm other; // a panel, or another kr7ctl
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
        QTest::newRow("empty input") << QByteArray("# nothing\n") << 0 << QByteArray() << 0;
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

    // Every line the controller sends, as JSON, until SIGTERM ends the run cleanly.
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
        QCOMPARE(r.Status, 0);
        const QList<QByteArray> lines = (out + r.Out).trimmed().split('\n');
        QCOMPARE(lines.size(), 2);
        QCOMPARE(BytesOf(QJsonDocument::fromJson(lines[0]).object()["received"]),
                 QByteArray("KR7usb Ver1.00\r"));
        QCOMPARE(BytesOf(QJsonDocument::fromJson(lines[1]).object()["received"]), unsolicited);
        QCOMPARE(Bytes(Sim().Received()), QByteArray("V\r"));
    }

    // monitor --follow waits for a controller that is not there yet, follows it across an
    // unplugging (the device's link taken away, then pointed at a fresh simulator) and sends
    // nothing but the identification to each; SIGTERM ends it cleanly.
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
        QVERIFY2(waitFor(err, "controller found"), err);
        sims.Unplug();
        QVERIFY2(waitFor(err, "went away"), err);
        QVERIFY2(waitFor(err, "waiting for the controller", 2), err);
        ControllerSim *second = sims.StartNext();
        QVERIFY(second);
        QVERIFY2(waitFor(out, "KR7usb Ver1.00", 2), out);
        second->SendRaw("T 1\r");
        QVERIFY2(waitFor(out, "T 1"), out);
        process.terminate();
        const Result r = Finish(process);
        QCOMPARE(r.Status, 0);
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
        for (const char *word : {"identify",    "apply FILE",  "--outputs MASK",
                                 "freq",        "ext",         "pulse",
                                 "outputs",     "off",         "send",
                                 "batch",       "monitor",     "--device",
                                 "--simulate",  "--separator", "--delimiter",
                                 "--json",      "--dry-run",   "--settings-dir",
                                 "Exit status", "busy",        "Settings folder now"})
            QVERIFY2(r.Out.contains(word), word);
    }
};

QTEST_GUILESS_MAIN(Kr7ctlTest)
#include "tst_kr7ctl.moc"
