// The README's example commands, run as written: kr7ctl's own against the controller simulator
// on a pseudo-terminal, and those for a running panel (kr7ctl through it, busctl) against a
// panel model served on a session bus of the test's own. /dev/ttyUSB0 in a command stands for
// the simulator's tty; a kr7ctl command without --device is given the simulator's. Each ends
// with status 0 (a pipeline's every command) and prints something, and a command whose comment
// names what the controller is sent or answers prints that. A monitor runs until stopped: it is
// to print what comes while it runs. The laser-delay sweep (a line a second) is left to the
// kr7ctl tests. The Python example runs in tests/bus. This program links QtCore and QtDBus only.
#include "bus/PanelBusService.h"
#include "tests/support/BusSupport.h"
#include "tests/support/ModelSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {

struct Example {
    QString Command, Comment;
};

// The commands of the first sh block after the README's line that begins with `start` (a line
// ending in a backslash goes on in the next one), each with its comment.
QList<Example> ExamplesAfter(const QString &start) {
    QFile readme(KR7_README);
    if (!readme.open(QIODevice::ReadOnly)) return {};
    const QStringList lines = QString::fromUtf8(readme.readAll()).split('\n');
    qsizetype i = 0;
    while (i < lines.size() && !lines[i].startsWith(start))
        ++i;
    while (i < lines.size() && lines[i] != "```sh")
        ++i;
    QList<Example> examples;
    QString command;
    for (++i; i < lines.size() && lines[i] != "```"; ++i) {
        if (lines[i].endsWith('\\')) {
            command += lines[i].chopped(1);
            continue;
        }
        command += lines[i];
        const qsizetype hash = command.indexOf(" #");
        examples.append(
            {command.left(hash).trimmed(), hash < 0 ? QString() : command.mid(hash + 2).trimmed()});
        command.clear();
    }
    return examples;
}

// What a comment says the controller is sent or answers ("F 59.94", "O 00011: these on, ...",
// "KR7usb Ver1.00"), else empty.
QString PrintedOf(const QString &comment) {
    static const QRegularExpression wire("^(KR7usb Ver|[FXOS][0-4]? )[^:]*");
    const QRegularExpressionMatch match = wire.match(comment);
    return match.hasMatch() ? match.captured() : QString();
}

// The folder of kr7ctl first, where the README's commands find it as the package installs it.
QString PathWithKr7ctl() {
    return QFileInfo(KR7CTL_PROGRAM).absolutePath() + ':' + qEnvironmentVariable("PATH");
}

bool Found(const QString &program) {
    return !QStandardPaths::findExecutable(program, PathWithKr7ctl().split(':')).isEmpty();
}

} // namespace

class ReadmeExamplesTest : public QObject {
    Q_OBJECT
    PrivateSessionBus PrivateBus;
    std::unique_ptr<ModelWire> Panel;
    ControllerSim Controller; // kr7ctl's own device, which no panel holds
    QTemporaryDir WorkFolder;

    // Runs `command` as a user's shell runs it, in a folder with the settings file PIV1.CFG,
    // while the panel answers in this event loop. A monitor is started, `trigger` is repeated
    // until it has printed, and it is stopped.
    void Run(const QString &command, const QString &printed, const std::function<void()> &trigger) {
        QProcess shell;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("PATH", PathWithKr7ctl());
        shell.setProcessEnvironment(environment);
        shell.setWorkingDirectory(WorkFolder.path());
        shell.start("bash", {"-o", "pipefail", "-c", command});
        QVERIFY(shell.waitForStarted());
        QByteArray out;
        const bool monitor = command.contains(" monitor");
        QTimer repeat;
        if (monitor) {
            connect(&repeat, &QTimer::timeout, this, trigger);
            repeat.start(300);
        }
        const bool ended = WaitUntil(
            [&] {
                out += shell.readAllStandardOutput();
                return shell.state() == QProcess::NotRunning || (monitor && !out.isEmpty());
            },
            30000);
        repeat.stop();
        const QByteArray err = shell.readAllStandardError();
        const QByteArray said = "command: " + command.toUtf8() + "\nprinted: " + out +
                                "\nstandard error: " + err +
                                (printed.isEmpty() ? "" : "\nto print: " + printed.toUtf8());
        QVERIFY2(ended, said.constData());
        if (monitor) {
            QVERIFY2(shell.state() == QProcess::Running, said.constData());
            shell.terminate();
            QVERIFY(shell.waitForFinished(10000));
        } else {
            QVERIFY2(shell.exitStatus() == QProcess::NormalExit && shell.exitCode() == 0,
                     said.constData());
        }
        QVERIFY2(!out.isEmpty(), said.constData());
        QVERIFY2(out.contains(printed.toUtf8()), said.constData());
    }

  private slots:
    void initTestCase() {
        QVERIFY2(PrivateBus.Running(), "dbus-daemon is needed (Debian package dbus)");
        for (const char *program : {"bash", "busctl", "jq"})
            QVERIFY2(Found(program), qPrintable(QString("%1 is needed, as the README's examples "
                                                        "use it (scripts/install-deps.sh)")
                                                    .arg(program)));
        QVERIFY(Controller.Start());
        QVERIFY(WorkFolder.isValid());
        QFile settings(WorkFolder.filePath("PIV1.CFG"));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write("CameraFreq=15\r\nCameraFUnit=0\r\nLaser1Delay=1000\r\nLaser1Unit=1\r\n"
                       "Laser2Delay=1000\r\nLaser2Unit=1\r\nAux1Delay=1200\r\nAux1Unit=1\r\n"
                       "Aux2Delay=1300\r\nAux2Unit=1\r\n");
    }
    void init() {
        Panel = std::make_unique<ModelWire>();
        auto *service = new PanelBusService(Panel->Model(), &Panel->Model());
        QVERIFY(service->Start());
    }
    void cleanup() { Panel.reset(); }

    // Every block of examples is there (a heading renamed would leave one untested).
    void BlocksFound_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("count");
        QTest::newRow("kr7ctl") << "## Scripts: `kr7ctl`" << 11;
        QTest::newRow("kr7ctl through the panel") << "**kr7ctl through the panel.**" << 4;
        QTest::newRow("busctl") << "With `busctl`:" << 6;
    }
    void BlocksFound() {
        QFETCH(QString, start);
        QFETCH(int, count);
        QCOMPARE(ExamplesAfter(start).size(), count);
    }

    // kr7ctl's examples against the controller (no panel holds it).
    void Kr7ctl_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("printed");
        for (const Example &e : ExamplesAfter("## Scripts: `kr7ctl`"))
            QTest::newRow(qPrintable(e.Command)) << e.Command << PrintedOf(e.Comment);
    }
    void Kr7ctl() {
        QFETCH(QString, command);
        QFETCH(QString, printed);
        const QString device = QString::fromStdString(Controller.SlavePath());
        command.replace("/dev/ttyUSB0", device);
        if (!command.contains("--device")) command += " --device " + device; // after the command
        Run(command, printed, [this] { Controller.SendRaw("F=59.94\r"); });
    }

    // The examples for a running panel: kr7ctl through it, and busctl.
    void RunningPanel_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("printed");
        for (const char *start : {"**kr7ctl through the panel.**", "With `busctl`:"})
            for (const Example &e : ExamplesAfter(start))
                QTest::newRow(qPrintable(e.Command)) << e.Command << PrintedOf(e.Comment);
    }
    void RunningPanel() {
        QFETCH(QString, command);
        QFETCH(QString, printed);
        const QDBusConnection client = TestClientBus();
        command.replace("/dev/ttyUSB0", QString::fromStdString(Panel->Link().Sim.SlavePath()));
        Run(command, printed, [&client] {
            client.send(QDBusMessage::createMethodCall(BusServiceName, BusObjectPath,
                                                       BusInterfaceName, "AllOutputsOff"));
        });
    }
};

QTEST_GUILESS_MAIN(ReadmeExamplesTest)
#include "tst_readmeexamples.moc"
