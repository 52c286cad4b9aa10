// The program's own start options, run as the operator runs them.
#include <QProcess>
#include <QTest>

class StartOptionsTest : public QObject {
    Q_OBJECT

  private slots:
    void Options_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("output"); // each must appear in stdout + stderr
        QTest::newRow("help lists every argument")
            << QStringList{"--help"} << 0
            << QStringList{"ext", "--device PATH", "--simulate", "--help", "--version", "dialout"};
        QTest::newRow("help wins over ext")
            << QStringList{"ext", "--help"} << 0 << QStringList{"Usage: kr7panel"};
        QTest::newRow("version") << QStringList{"--version"} << 0
                                 << QStringList{"kr7panel " KR7_VERSION};
        QTest::newRow("device without path")
            << QStringList{"--device"} << 2 << QStringList{"--device needs a path", "Usage"};
        QTest::newRow("empty device path")
            << QStringList{"--device="} << 2 << QStringList{"--device needs a path"};
        QTest::newRow("device and simulate")
            << QStringList{"--simulate", "--device", "/dev/null", "--help"} << 2
            << QStringList{"exclude each other"};
    }
    void Options() {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QStringList, output);
        QProcess program;
        program.start(KR7PANEL_PROGRAM, args);
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), exitCode);
        const QString text =
            QString::fromUtf8(program.readAllStandardOutput() + program.readAllStandardError());
        for (const QString &part : output)
            QVERIFY2(text.contains(part), qPrintable(text));
    }
};

QTEST_GUILESS_MAIN(StartOptionsTest)
#include "tst_startoptions.moc"
