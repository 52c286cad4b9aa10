// The README's example commands, run as written: kr7ctl's own against the controller simulator
// on a pseudo-terminal, and those for a running panel (kr7ctl through it, busctl) against a
// panel model served on a session bus of the test's own. /dev/ttyUSB0 in a command stands for
// the simulator's tty; a kr7ctl command without --device is given the simulator's. Each ends
// with status 0 (a pipeline's every command) and prints something, and a command whose comment
// names what the controller is sent or answers prints that. A monitor runs until stopped: it is
// to print what comes while it runs. A block that is a script (the sweeps, the PIV commands,
// the journal's questions) runs whole as one bash -e script: the laser-delay sweep against the
// simulator, the PIV commands and the delta t sweep against one panel with laser 1 on, the
// journal's questions against a day's journal and image files written here, the answer as the
// README shows it. The sweeps' pauses (sleep 1, the operator's time for the pictures) pass at
// once here: a `sleep` that returns stands first on their PATH. The manual page's examples are
// README scripts, character for character. The Python example runs in tests/bus. This program
// links QtCore and QtDBus only.
#include "bus/PanelBusService.h"
#include "journal/JournalFormat.h"
#include "tests/support/BusSupport.h"
#include "tests/support/ModelSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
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

// The lines of the first sh block after the README's line that begins with `start`, as they
// stand.
QStringList BlockAfter(const QString &start) {
    QFile readme(KR7_README);
    if (!readme.open(QIODevice::ReadOnly)) return {};
    const QStringList lines = QString::fromUtf8(readme.readAll()).split('\n');
    qsizetype i = 0;
    while (i < lines.size() && !lines[i].startsWith(start))
        ++i;
    while (i < lines.size() && lines[i] != "```sh")
        ++i;
    QStringList block;
    for (++i; i < lines.size() && lines[i] != "```"; ++i)
        block << lines[i];
    return block;
}

// A block as a script: its lines, or, when it shows a command at a prompt ("$ "), the commands
// without the prompt (the other lines are what they print).
QString ScriptOf(const QStringList &block) {
    QStringList commands;
    for (const QString &line : block)
        if (line.startsWith("$ ")) commands << line.mid(2);
    return (commands.isEmpty() ? block : commands).join('\n');
}

// What a block shows its commands print: the lines after the prompt's, one line end each.
QByteArray ShownBy(const QStringList &block) {
    QByteArray shown;
    for (const QString &line : block)
        if (!line.startsWith("$ ")) shown += line.toUtf8() + '\n';
    return shown;
}

// The code blocks (sh and others) of the README's section under `heading`, each as its language
// and its script.
QList<std::pair<QString, QString>> SectionBlocks(const QString &heading) {
    QFile readme(KR7_README);
    if (!readme.open(QIODevice::ReadOnly)) return {};
    QList<std::pair<QString, QString>> blocks;
    const QStringList lines = QString::fromUtf8(readme.readAll()).split('\n');
    qsizetype i = lines.indexOf(heading);
    for (++i; i > 0 && i < lines.size() && !lines[i].startsWith("## "); ++i) {
        if (!lines[i].startsWith("```") || lines[i].size() == 3) continue;
        QStringList block;
        const QString language = lines[i].mid(3);
        for (++i; i < lines.size() && lines[i] != "```"; ++i)
            block << lines[i];
        blocks.append({language, ScriptOf(block)});
    }
    return blocks;
}

// The examples of the manual page kr7ctl.1 (its EXAMPLES, each between .nf and .fi), as a shell
// reads them: "\-" is '-'.
QStringList ManPageExampleScripts() {
    QFile page(KR7CTL_MANPAGE);
    if (!page.open(QIODevice::ReadOnly)) return {};
    const QStringList lines = QString::fromUtf8(page.readAll()).split('\n');
    QStringList examples;
    qsizetype i = lines.indexOf(".SH EXAMPLES");
    for (; i >= 0 && i < lines.size() && !lines[i].startsWith(".SH SEE"); ++i) {
        if (lines[i] != ".nf") continue;
        QStringList example;
        for (++i; i < lines.size() && lines[i] != ".fi"; ++i)
            example << QString(lines[i]).replace("\\-", "-");
        examples << example.join('\n');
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

// How a command runs: as a script that stops at the first failure, in a folder of its own (empty:
// the test's), with these variables of the environment set.
struct Shell {
    bool Script = false;
    QString Folder;
    QProcessEnvironment Environment;
};

// Where the scripts of the README run, and against what.
enum class Against {
    Controller, // the simulator, kr7ctl's own device
    Panel,      // the panel model with laser 1 on
    Journal,    // a day's journal and the image files of run 17, no controller
};

// The README's Δt example: the controller the panel held, as the journal names it.
const char Controller17[] = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3XYZ-if00-port0";

// That day's journal, at two hours east of UTC as the README's times are: the operator set the
// timing at 13:42 with delta t 100 us (AUX 1 at 300 us, AUX 2 at 400 us), and the acquisition
// script moved laser 2 and AUX 2 at 13:58, leaving delta t 20 us.
QByteArray JournalOfMay1() {
    const QByteArray writer = "\tkr7panel[2211]\t";
    const QByteArray device = QByteArray(Controller17) + '\t';
    const auto sent = [&](const char *time, const QByteArray &source, const QByteArray &line) {
        QByteArray reply = line;
        reply.replace(' ', '=');
        return "2024-05-01T" + QByteArray(time) + "+02:00" + writer + "sent\t" + source + '\t' +
               device + line + "\\r\tmatch\t" + reply + "\\r\t\n";
    };
    return QByteArray(JournalHeader) + '\n' + "2024-05-01T13:41:55.102+02:00" + writer +
           "connected\t\t" + device + "KR7usb Ver1.00\\r\t\t\t\n" +
           sent("13:42:10.530", "operator", "F 15.00/S0 0/E0 500") +
           sent("13:42:31.887", "operator", "S1 1800/E1 1900") +
           sent("13:42:32.512", "operator", "S2 2800/E2 2900") +
           sent("13:42:33.306", "operator", "S4 4000/E4 4050") +
           sent("13:42:34.201", "operator", "S3 3000/E3 3050/O 01111") +
           sent("13:42:35.440", "operator", "O 11111") +
           sent("13:58:02.719", "script acquire.py[3380]", "S2 2000/E2 2100") +
           sent("13:58:02.731", "script acquire.py[3380]", "S4 3200/E4 3250");
}

} // namespace

Q_DECLARE_METATYPE(Against)

class ReadmeExamplesTest : public QObject {
    Q_OBJECT
    PrivateSessionBus PrivateBus;
    std::unique_ptr<ModelWire> Panel;
    ControllerSim Controller; // kr7ctl's own device, which no panel holds
    QTemporaryDir WorkFolder;
    QByteArray Printed; // what the last command run printed

    // Runs `command` as a user's shell runs it, in a folder with the settings file PIV1.CFG (or
    // the shell's), while the panel answers in this event loop. A monitor is started, `trigger`
    // is repeated until it has printed, and it is stopped.
    void Run(const QString &command, const QString &printed, const std::function<void()> &trigger,
             const Shell &how = Shell()) {
        QProcess shell;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("PATH", PathWithKr7ctl());
        environment.insert(how.Environment);
        shell.setProcessEnvironment(environment);
        shell.setWorkingDirectory(how.Folder.isEmpty() ? WorkFolder.path() : how.Folder);
        QStringList options = {"-o", "pipefail", "-c", command};
        if (how.Script) options.prepend("-e");
        shell.start("bash", options);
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
        Printed = out;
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
        settings.close();
        // A `sleep` that returns at once, for the scripts' pauses.
        QVERIFY(QDir().mkpath(WorkFolder.filePath("pauseless")));
        QFile sleep(WorkFolder.filePath("pauseless/sleep"));
        QVERIFY(sleep.open(QIODevice::WriteOnly));
        sleep.write("#!/bin/sh\nexit 0\n");
        QVERIFY(sleep.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // The journal of 2024-05-01, and run 17's image pairs taken from 14:03:07.412 on at 15 Hz.
        QVERIFY(QDir().mkpath(WorkFolder.filePath("state/kr7panel")));
        QFile day(WorkFolder.filePath("state/kr7panel/journal-2024-05-01.tsv"));
        QVERIFY(day.open(QIODevice::WriteOnly));
        day.write(JournalOfMay1());
        QVERIFY(QDir().mkpath(WorkFolder.filePath("lab/run17")));
        const QDateTime first =
            QDateTime::fromString("2024-05-01T12:03:07.412Z", Qt::ISODateWithMs);
        for (int pair = 0; pair < 3; ++pair)
            for (const char *frame : {"a", "b"}) {
                QFile image(WorkFolder.filePath(QString("lab/run17/img_%1_%2.tif")
                                                    .arg(pair + 1, 4, 10, QChar('0'))
                                                    .arg(frame)));
                QVERIFY(image.open(QIODevice::WriteOnly));
                QVERIFY(image.setFileTime(first.addMSecs(pair * 67 + (*frame == 'b' ? 20 : 0)),
                                          QFileDevice::FileModificationTime));
            }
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
        QTest::newRow("laser-delay sweep") << "A laser-delay sweep:" << 4;
        QTest::newRow("PIV and widths") << "**PIV and widths through the panel.**" << 4;
        QTest::newRow("delta t sweep") << "A Δt sweep is a `batch`" << 6;
        QTest::newRow("journal --at") << "**Which Δt did run 17 use?**" << 14;
        QTest::newRow("journal loop") << "Run 17 used Δt" << 4;
    }
    void BlocksFound() {
        QFETCH(QString, start);
        QFETCH(int, count);
        QCOMPARE(ExamplesAfter(start).size(), count);
    }

    // The sections of kr7ctl and the journal hold no block of commands that no test runs: their
    // sh blocks are those above (the Python example runs in tests/bus; the text block shows a
    // journal file).
    void NoOtherBlocks_data() {
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QStringList>("languages");
        QTest::newRow("kr7ctl") << "## Scripts: `kr7ctl`" << QStringList{"sh", "sh"};
        QTest::newRow("running panel")
            << "## Scripts and the running panel" << QStringList{"sh", "sh", "sh", "sh", "python"};
        QTest::newRow("journal") << "## The journal: what the controller ran"
                                 << QStringList{"text", "sh", "sh"};
    }
    void NoOtherBlocks() {
        QFETCH(QString, heading);
        QFETCH(QStringList, languages);
        QStringList found;
        for (const auto &[language, script] : SectionBlocks(heading))
            found << language;
        QCOMPARE(found, languages);
    }

    // Each example of the manual page is a script of the README's, which a test here runs.
    void ManPageExamples_data() {
        QTest::addColumn<QString>("example");
        const QStringList examples = ManPageExampleScripts();
        QVERIFY(!examples.isEmpty());
        for (const QString &example : examples)
            QTest::newRow(qPrintable(example.section('\n', 0, 0))) << example;
    }
    void ManPageExamples() {
        QFETCH(QString, example);
        QStringList scripts;
        for (const char *heading : {"## Scripts: `kr7ctl`", "## Scripts and the running panel",
                                    "## The journal: what the controller ran"})
            for (const auto &[language, script] : SectionBlocks(heading))
                if (language == "sh") scripts << script;
        QVERIFY2(scripts.contains(example), qPrintable(example));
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

    // The README's scripts, each as one bash -e script: the sweeps, the PIV commands, the
    // journal's questions. A script that shows what it prints ("$ " before its command) prints
    // that.
    void Scripts_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<Against>("against");
        QTest::addColumn<QString>("printed");
        QTest::newRow("laser-delay sweep")
            << "A laser-delay sweep:" << Against::Controller << "S1 19900/E1 20000";
        QTest::newRow("PIV and widths")
            << "**PIV and widths through the panel.**" << Against::Panel << "S1 9900/E1 10000";
        QTest::newRow("delta t sweep")
            << "A Δt sweep is a `batch`" << Against::Panel << "S4 14000/";
        QTest::newRow("journal --at") << "**Which Δt did run 17 use?**" << Against::Journal << "";
        QTest::newRow("journal loop")
            << "Run 17 used Δt" << Against::Journal
            << "run17/img_0001_a.tif\tknown\t20 us\nrun17/img_0002_a.tif\tknown\t20 us\n"
               "run17/img_0003_a.tif\tknown\t20 us\n";
    }
    void Scripts() {
        QFETCH(QString, start);
        QFETCH(Against, against);
        QFETCH(QString, printed);
        const QStringList block = BlockAfter(start);
        QString script = ScriptOf(block);
        QVERIFY(!script.isEmpty());
        Shell how;
        how.Script = true;
        how.Environment.insert("PATH", WorkFolder.filePath("pauseless") + ':' + PathWithKr7ctl());
        switch (against) {
        case Against::Controller:
            script.replace("/dev/ttyUSB0", QString::fromStdString(Controller.SlavePath()));
            break;
        case Against::Panel:
            QVERIFY(Panel->Model().SwitchOutput(1, true, Operator).Done());
            break;
        case Against::Journal:
            how.Folder = WorkFolder.filePath("lab");
            how.Environment.insert("XDG_STATE_HOME", WorkFolder.filePath("state"));
            how.Environment.insert("TZ", "CEST-2"); // two hours east of UTC
            break;
        }
        Run(script, printed, {}, how); // no monitor: nothing to trigger
        if (QTest::currentTestFailed()) return;
        if (std::any_of(block.begin(), block.end(),
                        [](const QString &line) { return line.startsWith("$ "); }))
            QCOMPARE(Printed, ShownBy(block));
    }
};

QTEST_GUILESS_MAIN(ReadmeExamplesTest)
#include "tst_readmeexamples.moc"
