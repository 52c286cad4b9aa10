// kr7ctl through a running panel: a panel model served on a session bus of the test's own holds
// the simulator's tty, and kr7ctl, run as a program, goes through it: the panel's lines on the
// wire with kr7ctl's records and exit statuses, the panel's refusals, status, batch, monitor,
// the panel closing during a command, --no-panel and --panel, and no panel at all (kr7ctl opens
// the device as ever). This program links QtCore and QtDBus only.
#include "bus/PanelBusService.h"
#include "tests/support/BusSupport.h"
#include "tests/support/ModelSupport.h"
#include "timing/ChannelWords.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

namespace {

struct Result {
    int Status = -1;
    QByteArray Out, Err;
};

} // namespace

class CtlThroughPanelTest : public QObject {
    Q_OBJECT
    PrivateSessionBus PrivateBus;
    std::unique_ptr<ModelWire> Panel;

    QString Device() const { return QString::fromStdString(Panel->Link().Sim.SlavePath()); }

    // The simulator's tty is the device, except with --panel, which then takes the first panel.
    void Start(QProcess &process, const QStringList &arguments) {
        process.start(KR7CTL_PROGRAM, arguments.contains("--panel")
                                          ? arguments
                                          : QStringList{"--device", Device()} + arguments);
        QVERIFY(process.waitForStarted());
    }
    // Runs kr7ctl while the panel answers in this event loop.
    Result Run(const QStringList &arguments, const QByteArray &input = {}) {
        QProcess process;
        Start(process, arguments);
        process.write(input);
        process.closeWriteChannel();
        return Finish(process);
    }
    Result Finish(QProcess &process) {
        Result r;
        if (!WaitUntil([&] { return process.state() == QProcess::NotRunning; }, 30000)) {
            process.kill();
            process.waitForFinished();
            return r;
        }
        r.Status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
        r.Out = process.readAllStandardOutput();
        r.Err = process.readAllStandardError();
        return r;
    }
    void Serve() {
        auto *service = new PanelBusService(Panel->Model(), &Panel->Model());
        QVERIFY(service->Start());
    }

  private slots:
    void initTestCase() { QVERIFY2(PrivateBus.Running(), "dbus-daemon is needed"); }
    void init() {
        Panel = std::make_unique<ModelWire>();
        Serve();
    }
    void cleanup() { Panel.reset(); }

    // Each command goes through the panel: its lines on the wire, each printed with its echo.
    void Commands_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<QByteArray>("out");
        QTest::newRow("freq") << QStringList{"freq", "50Hz"} << QByteArray()
                              << QByteArray("F 50.00\r")
                              << QByteArray("sent: F 50.00(CR)  reply: F=50.00(CR)  ok\n");
        QTest::newRow("ext") << QStringList{"ext", "1/2", "rising"} << QByteArray()
                             << QByteArray("X 2\r") << QByteArray("sent: X 2(CR)");
        QTest::newRow("pulse") << QStringList{"pulse", "laser1", "1.5ms", "10us"} << QByteArray()
                               << QByteArray("S1 15000/E1 15100\r")
                               << QByteArray("sent: S1 15000/E1 15100(CR)");
        QTest::newRow("outputs, one button at a time")
            << QStringList{"outputs", "camera,laser1"} << QByteArray()
            << QByteArray("F 59.94/S0 1000/E0 1500/O 00001\rS1 10000/E1 10100/O 00011\r")
            << QByteArray("ok\nsent: S1 10000/E1 10100/O 00011(CR)");
        QTest::newRow("off") << QStringList{"off"} << QByteArray() << QByteArray("O 00000\r")
                             << QByteArray("sent: O 00000(CR)");
        QTest::newRow("apply with outputs")
            << QStringList{"apply", "WireTest.CFG", "--outputs", "00100"} << QByteArray()
            << QByteArray("O 00000\rF 59.94\rS2 15000/E2 15200/O 00100\r")
            << QByteArray("sent: F 59.94(CR)");
        QTest::newRow("batch") << QStringList{"batch"}
                               << QByteArray("pulse 2 1600us 20us\n# a comment\noff\n")
                               << QByteArray("S2 16000/E2 16200\rO 00000\r")
                               << QByteArray("sent: O 00000(CR)");
        QTest::newRow("identify") << QStringList{"identify"} << QByteArray() << QByteArray()
                                  << QByteArray("KR7usb");
    }
    void Commands() {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, wire);
        QFETCH(QByteArray, out);
        const Result r =
            Run(QStringList{"--settings-dir", Panel->Folder().Path()} + arguments, input);
        QVERIFY2(r.Status == 0, r.Err.constData());
        QVERIFY2(r.Out.contains(out), r.Out.constData());
        QCOMPARE(QByteArray::fromStdString(Panel->Wire()), wire);
    }

    // The commands that go through a panel only: PIV mode, the PIV picture and a width, the
    // panel's lines on the wire as Enter in its entries sends them, and what the panel holds
    // afterwards. WireTest.CFG: laser 1 at 1 ms, laser 2 1.5, AUX 1 2, AUX 2 2.5 ms; widths 10,
    // 20, 30, 40 us.
    void PanelOnlyCommands_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<bool>("pivMode");
        QTest::addColumn<QString>("pivUnit");
        QTest::addColumn<QStringList>("pivTexts"); // empty: not looked at
        QTest::addColumn<int>("width");            // laser 1's, in counts of 0.1 us
        const auto row = [](const char *name, const QString &setup, const QStringList &arguments,
                            const QByteArray &wire, bool pivMode, const QString &pivUnit,
                            const QStringList &pivTexts, int width, const QByteArray &input = {}) {
            QTest::newRow(name) << setup << arguments << input << wire << pivMode << pivUnit
                                << pivTexts << width;
        };
        row("piv on", "", {"piv", "on"}, "", true, "ms", {"2.0000", "1.0000", "1.0000", "0.5000"},
            100);
        row("piv off", "piv", {"piv", "OFF"}, "", false, "ms", {}, 100);
        // Δt alone: laser 2, then AUX 2, each its own line; the PIV entries go to us.
        row("dt", "piv", {"dt", "100us"}, "S2 11000/E2 11200\rS4 21000/E4 21400\r", true, "us",
            {"2000.0", "1000.0", "1000.0", "100"}, 100);
        // Each value in turn: the reference moves all four channels, Δt laser 2 and AUX 2.
        row("piv-timing in one unit", "piv", {"piv-timing", "--dt=1ms", "--reference", "3ms"},
            "S1 20000/E1 20100\rS2 25000/E2 25200\rS3 30000/E3 30300\rS4 35000/E4 35400\r"
            "S2 30000/E2 30200\rS4 40000/E4 40400\r",
            true, "ms", {"3", "1.0000", "1.0000", "1"}, 100);
        row("piv-timing in both units: all in us", "piv",
            {"piv-timing", "--lamp1-lead", "0.0125ms", "--lamp2-lead", "5us"},
            "S1 19875/E1 19975\rS2 24950/E2 25150\r", true, "us", {"2000.0", "12.5", "5", "500.0"},
            100);
        row("width, output off: nothing sent", "", {"width", "laser1", "0.025ms"}, "", false, "ms",
            {}, 250);
        row("width in PIV mode, output on", "piv on1", {"width", "1", "25us"},
            "S1 10000/E1 10250\r", true, "ms", {}, 250);
        row("batch", "", {"batch"}, "S2 24800/E2 25000\rS2 20800/E2 21000\rS4 21000/E4 21400\r",
            true, "us", {"2000.0", "1000.0", "20", "100"}, 120,
            "piv on\npiv-timing --lamp2-lead 20us\ndt 100us\nwidth laser1 12us\n");
    }
    void PanelOnlyCommands() {
        QFETCH(QString, setup);
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, wire);
        QFETCH(bool, pivMode);
        QFETCH(QString, pivUnit);
        QFETCH(QStringList, pivTexts);
        QFETCH(int, width);
        PanelModel &model = Panel->Model();
        if (setup.startsWith("piv")) QVERIFY(model.SetPivMode(true, Operator).Done());
        if (setup.endsWith("on1")) QVERIFY(model.SwitchOutput(1, true, Operator).Done());
        Panel->Wire();
        const Result r = Run(arguments, input);
        QVERIFY2(r.Status == 0, r.Err.constData());
        QCOMPARE(QByteArray::fromStdString(Panel->Wire()), wire);
        QCOMPARE(r.Out.count("  ok\n"), wire.count('\r'));
        QCOMPARE(model.PivMode(), pivMode);
        QCOMPARE(QString::fromLatin1(TimeUnitWord(model.PivUnitIndex() == 0)), pivUnit);
        for (int i = 0; i < pivTexts.size(); ++i)
            QCOMPARE(QString::fromStdString(model.SettledEntryText(PivEntryOf(i))).trimmed(),
                     pivTexts[i]);
        QCOMPARE(model.PulseWidths()[1], width);
    }

    // What the panel refuses, or cannot do, ends kr7ctl with its status; nothing is sent.
    void Refusals_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("PIV mode") << "piv" << QStringList{"pulse", "laser1", "1ms", "10us"} << 1
                                  << QByteArray("PIV mode");
        QTest::newRow("an entry in red")
            << "red" << QStringList{"outputs", "laser1"} << 1 << QByteArray("shown in red");
        QTest::newRow("a message box open")
            << "modal" << QStringList{"freq", "50Hz"} << 2 << QByteArray("message box");
        QTest::newRow("not connected")
            << "dropped" << QStringList{"off", "--panel"} << 2 << QByteArray("not connected");
        QTest::newRow("a raw line") << "" << QStringList{"send", "O 00000"} << 2
                                    << QByteArray("raw line cannot go through");
        QTest::newRow("its own framing")
            << "" << QStringList{"off", "--separator", ";"} << 1 << QByteArray("--separator");
        QTest::newRow("a value kr7ctl refuses itself")
            << "" << QStringList{"pulse", "laser1", "-1ms", "10us"} << 1 << QByteArray("negative");
        QTest::newRow("dt outside PIV mode")
            << "" << QStringList{"dt", "100us"} << 1 << QByteArray("not in PIV mode");
        QTest::newRow("a PIV picture with a negative delay")
            << "piv" << QStringList{"piv-timing", "--lamp1-lead", "3ms"} << 1
            << QByteArray("laser1 negative delay");
        QTest::newRow("a width beyond 32 bits with the delay")
            << "" << QStringList{"width", "aux2", "214748ms"} << 1
            << QByteArray("delay + width does not fit");
        // The operator's own: refused for now (2), so a script may try again later.
        QTest::newRow("the operator typing a delay")
            << "typing" << QStringList{"pulse", "camera", "1ms", "10us"} << 2
            << QByteArray("is busy: the operator is editing");
        QTest::newRow("the operator typing a PIV value")
            << "piv typing" << QStringList{"dt", "100us"} << 2
            << QByteArray("the operator is editing");
        QTest::newRow("scripts forbidden")
            << "forbidden" << QStringList{"piv", "on"} << 2
            << QByteArray("refuses scripts: the operator does not allow scripts");
        QTest::newRow("scripts forbidden: switching off too")
            << "forbidden" << QStringList{"off"} << 2 << QByteArray("does not allow scripts");
    }
    void Refusals() {
        QFETCH(QString, setup);
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QByteArray, message);
        PanelModel &model = Panel->Model();
        if (setup.startsWith("piv")) model.SetPivMode(!model.PivMode(), Operator);
        if (setup == "typing") model.EditEntry(PanelEntry::CameraDelay, "2");
        if (setup == "piv typing") model.EditEntry(PivEntryOf(3), "999");
        if (setup == "forbidden") model.SetScriptsAllowed(false);
        if (setup == "red") {
            // Entered: refused and sent nothing, but taken (and red).
            model.EditEntry(PanelEntry::CameraDelay, "-1");
            model.LeaveEntry(PanelEntry::CameraDelay);
            PressEnterIn(model, PanelEntry::CameraDelay);
        }
        if (setup == "modal") model.SetModalBoxOpen(true);
        if (setup == "dropped") model.Disconnect();
        const Result r = Run(arguments);
        QCOMPARE(r.Status, status);
        QVERIFY2(r.Err.contains(message), r.Err.constData());
        QCOMPARE(r.Out, QByteArray());
        QCOMPARE(Panel->Wire(), std::string());
    }

    // An echo that does not match, or does not come, gives the statuses of a direct run.
    void EchoFaults_data() {
        QTest::addColumn<bool>("silent");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("out");
        QTest::newRow("mismatch") << false << 3 << QByteArray("MISMATCH");
        QTest::newRow("time-out") << true << 4 << QByteArray("(none)  TIME-OUT");
    }
    void EchoFaults() {
        QFETCH(bool, silent);
        QFETCH(int, status);
        QFETCH(QByteArray, out);
        if (silent)
            Panel->Link().Sim.SetSilent(true);
        else
            Panel->Link().Sim.SetCorruptAll(true);
        const Result r = Run({"off"});
        QCOMPARE(r.Status, status);
        QVERIFY2(r.Out.contains(out), r.Out.constData());
    }

    // status prints the panel's timing and connection, as text and as JSON.
    void Status() {
        QVERIFY(Panel->Model().SwitchOutput(1, true, Operator).Done());
        Panel->Wire();
        const Result text = Run({"status"});
        QVERIFY2(text.Status == 0, text.Err.constData());
        for (const char *part :
             {"connection  connected", "WireTest.CFG", "frequency   59.94 Hz", "outputs     00010",
              "laser1      delay 1 ms  width 10.0 us  on", "piv mode    off",
              "piv         reference 2.0000 ms  lamp1Lead 1.0000 ms  lamp2Lead 1.0000 ms  "
              "deltaT 0.5000 ms"})
            QVERIFY2(text.Out.contains(part), text.Out.constData());
        const Result json = Run({"--json", "status"});
        QCOMPARE(json.Status, 0);
        const QJsonObject status = QJsonDocument::fromJson(json.Out).object();
        QCOMPARE(status["connection"].toString(), QString("connected"));
        QCOMPARE(status["device"].toString(), Device());
        QCOMPARE(status["frequencyMilliHz"].toInt(), 59940);
        QCOMPARE(status["outputMask"].toString(), QString("00010"));
        QCOMPARE(status["channels"][2]["delayCount"].toInt(), 15000);
        QCOMPARE(status["piv"]["unit"].toString(), QString("ms"));
        QCOMPARE(status["piv"]["deltaT"].toString(), QString("0.5000"));
        QCOMPARE(Panel->Wire(), std::string()); // status sends nothing
    }

    // monitor prints the lines the panel receives until a signal ends it.
    void Monitor() {
        QProcess process;
        Start(process, {"monitor"});
        QVERIFY(WaitUntil([&] { return SessionOf(Panel->Model()).IsIdentified(); }));
        // The monitor follows once it has read the panel's state; lines sent until its record
        // shows are repeated.
        QByteArray out;
        QVERIFY(WaitUntil(
            [&] {
                Panel->Model().SwitchAllOutputsOff(Operator);
                WaitUntil([&] { return SessionOf(Panel->Model()).PendingCommands().empty(); });
                out += process.readAllStandardOutput();
                return out.contains("O=00000");
            },
            20000));
        process.terminate();
        const Result r = Finish(process);
        QCOMPARE(r.Status, 143);
    }

    // The panel closing while kr7ctl waits for an echo ends kr7ctl; nothing hangs.
    void PanelClosingDuringCommand() {
        Panel->Link().Sim.SetSilent(true);
        Panel->Model().PauseCountdowns(); // the echo is awaited as long as the panel runs
        QProcess process;
        Start(process, {"off"});
        QVERIFY(WaitUntil([this] {
            return Panel->Link().Sim.Received().find("O 00000\r") != std::string::npos;
        }));
        Panel.reset();
        const Result r = Finish(process);
        QCOMPARE(r.Status, 4);
        QVERIFY2(r.Err.contains("went away"), r.Err.constData());
        Panel = std::make_unique<ModelWire>(); // for cleanup
    }

    // --no-panel keeps the old way (the panel holds the device: busy); --panel insists on a
    // panel; without a panel kr7ctl opens the device itself.
    void WithoutThePanel() {
        Result r = Run({"--no-panel", "off"});
        QCOMPARE(r.Status, 2);
        QVERIFY2(r.Err.contains("busy"), r.Err.constData());
        QCOMPARE(Panel->Link().Sim.Received(), std::string());

        Panel->Model().Disconnect(); // the device is free, the panel still served
        r = Run({"off"});
        QVERIFY2(r.Status == 0, r.Err.constData());
        QVERIFY(Panel->Link().Sim.Received().find("O 00000\r") != std::string::npos);

        Panel = std::make_unique<ModelWire>(); // a panel that is not served
        Panel->Model().Disconnect();
        r = Run({"--panel", "off"});
        QCOMPARE(r.Status, 2);
        QVERIFY2(r.Err.contains("no running kr7panel"), r.Err.constData());
        r = Run({"status"});
        QCOMPARE(r.Status, 2);
        r = Run({"off"});
        QVERIFY2(r.Status == 0, r.Err.constData());
    }
};

QTEST_GUILESS_MAIN(CtlThroughPanelTest)
#include "tst_kr7ctlpanel.moc"
