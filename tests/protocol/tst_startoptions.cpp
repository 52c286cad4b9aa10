// The program's own start options, run as the operator runs them.
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Each data row gives an argument list, an exit code and text to look for. Options() starts the
// built program as a child process with those arguments and compares the result. Home is shared by
// all rows, so what one run leaves there is still present for the next.
class StartOptionsTest : public QObject {
    Q_OBJECT
    QTemporaryDir Home; // the program's home and working folder; "$HOME" in the expected output

  private slots:
    void Options_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("output"); // each must appear in stdout + stderr
        QTest::newRow("help lists every argument")
            << QStringList{"--help"} << 0
            << QStringList{"ext", "--device PATH", "--simulate", "--help", "--version", "dialout"};
        QTest::newRow("help tells the session bus")
            << QStringList{"--help"} << 0
            << QStringList{"--no-dbus", "session bus", "local.kr7panel.kr7panel", "ssh host"};
        QTest::newRow("no-dbus") << QStringList{"--no-dbus", "--version"} << 0
                                 << QStringList{"kr7panel " KR7_VERSION};
        // Help is printed with status 0 even when another argument comes before it.
        QTest::newRow("help wins over ext")
            << QStringList{"ext", "--help"} << 0 << QStringList{"Usage: kr7panel"};
        QTest::newRow("version") << QStringList{"--version"} << 0
                                 << QStringList{"kr7panel " KR7_VERSION};
        QTest::newRow("device without path")
            << QStringList{"--device"} << 2 << QStringList{"--device needs a path", "Usage"};
        QTest::newRow("empty device path")
            << QStringList{"--device="} << 2 << QStringList{"--device needs a path"};
        // The conflict outranks --help: the same line without one of the two options would be a
        // help request, but here status 2 is expected.
        QTest::newRow("device and simulate")
            << QStringList{"--simulate", "--device", "/dev/null", "--help"} << 2
            << QStringList{"exclude each other"};
        QTest::newRow("misspelt option")
            << QStringList{"--simulte"} << 2
            << QStringList{"unknown option --simulte", "Usage: kr7panel"};
        QTest::newRow("single dash option")
            << QStringList{"-x"} << 2 << QStringList{"unknown option -x", "Usage: kr7panel"};
        // One unknown option refuses the whole command line, even when a valid --help precedes it.
        QTest::newRow("unknown option beside help")
            << QStringList{"ext", "--help", "-ext"} << 2 << QStringList{"unknown option -ext"};
        // Words without a dash must not be refused as unknown options; --version then ends the run
        // with status 0.
        QTest::newRow("arguments without a dash are the window's")
            << QStringList{"ext", "a.CFG", "--version"} << 0
            << QStringList{"kr7panel " KR7_VERSION};
        // The closing line end pins the whole path, so a longer folder name would not match.
        QTest::newRow("help names the settings folder")
            << QStringList{"--help"} << 0
            << QStringList{"--settings-dir DIR", "~/.local/share/kr7panel", "copy its *.CFG files",
                           "Settings folder now: $HOME/.local/share/kr7panel\n"};
        QTest::newRow("settings-dir") << QStringList{"--settings-dir", "/x/y", "--help"} << 0
                                      << QStringList{"Settings folder now: /x/y\n"};
        // A relative folder is resolved against the working folder, which Options() sets to Home:
        // "rel" becomes Home's path + "/rel".
        QTest::newRow("relative settings-dir") << QStringList{"--settings-dir=rel", "--help"} << 0
                                               << QStringList{"Settings folder now: $HOME/rel\n"};
        QTest::newRow("settings-dir without folder")
            << QStringList{"ext", "--settings-dir"} << 2
            << QStringList{"--settings-dir needs a folder", "Usage"};
    }
    void Options() {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QStringList, output);
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", Home.path());
        // A value inherited from the tester's session could move the default settings folder away
        // from $HOME/.local/share, which the help row expects.
        environment.remove("XDG_DATA_HOME");
        program.setProcessEnvironment(environment);
        program.setWorkingDirectory(Home.path());
        program.start(KR7PANEL_PROGRAM, args);
        // False after 10 seconds or when the program could not be started; the row then ends here.
        QVERIFY(program.waitForFinished(10000));
        // Checked before the exit code, which means nothing after a crash.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), exitCode);
        const QByteArray out = program.readAllStandardOutput();
        const QByteArray err = program.readAllStandardError();
        const QString text = QString::fromUtf8(out + err);
        // A copy, since replace() changes the string in place.
        for (QString part : output)
            QVERIFY2(text.contains(part.replace("$HOME", Home.path())), qPrintable(text));
        // A refusal goes to stderr with the usage; stdout stays empty.
        if (exitCode == 2) {
            // This covers every row with status 2, including those that do not list the usage in
            // their output.
            QVERIFY2(out.isEmpty(), out.constData());
            QVERIFY2(err.contains("Usage: kr7panel"), err.constData());
        }
    }
};

QTEST_GUILESS_MAIN(StartOptionsTest)
#include "tst_startoptions.moc"
