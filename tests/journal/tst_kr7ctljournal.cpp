// kr7ctl and the journal, as a program against the simulator over a pseudo-terminal: what it
// appends when it has the device (its lines with their echoes, the connection's start, end,
// drop or failure; nothing with --simulate or --dry-run), a journal that cannot be written told
// once on standard error while the command goes on, and `kr7ctl journal`: the entries between
// two times as text or JSON, for one controller, the timing held at a moment as text and JSON,
// the TIME forms refused, and a damaged file read without a crash.
// This program links QtCore only.
#include "journal/JournalFiles.h"
#include "link/SerialLink.h"
#include "link/TtyDriver.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/SimFixture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

namespace fs = std::filesystem;

// What goes wrong in a row of AppendsWhatItSends. Silent and Held are set up before kr7ctl starts,
// so that they meet its connecting; CorruptEcho and SkipEcho are armed after it has identified the
// controller, so that they meet a line it sends.
enum class Fault { None, Silent, Held, CorruptEcho, SkipEcho };

// Each entry as "EVENT SOURCE LINE ECHO NOTE", the blanks of empty columns left out.
QStringList Entries(const fs::path &folder) {
    // Problems are collected because ReadJournal asks for a place to put them, and are then
    // dropped: a damaged line shows here only as an entry that is missing from the list.
    std::vector<std::string> problems;
    QStringList entries;
    for (const JournalRecord &record : ReadJournal(folder, std::nullopt, std::nullopt, problems)) {
        QStringList parts{QString::fromStdString(std::string(EventWord(record.Event)))};
        // EscapeField turns the carriage return at the end of a line back into the two characters
        // \r, which is why the expected texts are written with \\r. The reply is left out of the
        // text.
        for (const std::string &part : {SourceText(record.Source), EscapeField(record.Line),
                                        std::string(EchoWord(record.Echo)), record.Note})
            if (!part.empty()) parts << QString::fromStdString(part);
        // A sent entry with the line "F 15.00", a matching echo and an empty note becomes "sent
        // kr7ctl F 15.00\r match", with no blank at its end.
        entries << parts.join(' ');
    }
    return entries;
}

// A day's journal as a panel and kr7ctl wrote it, in UTC: the panel on /dev/d1 sets the trigger,
// AUX 1 and AUX 2 and the outputs; kr7ctl on /dev/d2 sends one line; the panel lost an entry.
const QByteArray May1 =
    "time\tprogram\tevent\tsource\tdevice\tline\techo\treply\tnote\n"
    "2024-05-01T12:00:00.000+00:00\tkr7panel[100]\tconnected\t\t/dev/d1\tKR7usb Ver1.00\\r\t\t\t\n"
    "2024-05-01T12:00:01.000+00:00\tkr7panel[100]\tsent\toperator\t/dev/d1\tF 15.00\\r\tmatch\t"
    "F=15.00\\r\t\n"
    "2024-05-01T12:00:02.000+00:00\tkr7panel[100]\tsent\tscript acquire[42]\t/dev/d1\t"
    "S3 10000/E3 10050\\r\tmatch\tS3=10000/E3=10050\\r\t\n"
    "2024-05-01T12:00:03.000+00:00\tkr7panel[100]\tsent\tscript acquire[42]\t/dev/d1\t"
    "S4 11000/E4 11050\\r\tmatch\tS4=11000/E4=11050\\r\t\n"
    "2024-05-01T12:00:04.000+00:00\tkr7panel[100]\tsent\toperator\t/dev/d1\tO 11000\\r\tmatch\t"
    "O=11000\\r\t\n"
    "2024-05-01T12:30:00.000+00:00\tkr7ctl[200]\tconnected\t\t/dev/d2\tKR7usb Ver1.00\\r\t\t\t\n"
    "2024-05-01T12:30:00.500+00:00\tkr7ctl[200]\tsent\tkr7ctl\t/dev/d2\tO 00001\\r\tmatch\t"
    "O=00001\\r\t\n"
    "2024-05-01T12:30:01.000+00:00\tkr7ctl[200]\tclosed\t\t/dev/d2\t\t\t\tthe program ended\n"
    "2024-05-01T13:00:00.000+00:00\tkr7panel[100]\tlost\t\t\t\t\t\t1 entry could not be written\n";
// One entry from the second before midnight, in a file of its own, so that a list of everything
// has to cross from one day's file to the next.
const QByteArray April30 =
    "time\tprogram\tevent\tsource\tdevice\tline\techo\treply\tnote\n"
    "2024-04-30T23:59:59.000+00:00\tkr7panel[100]\tclosed\t\t/dev/d1\t\t\t\trequested\n";

} // namespace

// Lets QVariant carry a Fault, as the "fault" column and QFETCH need. The macro has to stand
// outside the namespace that holds the enum.
Q_DECLARE_METATYPE(Fault)

class Kr7ctlJournalTest : public QObject {
    Q_OBJECT
    std::unique_ptr<SimFixture> Fixture;
    fs::path Folder; // the journal's folder under the test's own home

    using Result = ProgramResult;
    // With no environment given, the program inherits the test's own, including the TZ that
    // initTestCase() sets. A given environment replaces it whole, so it has to bring along
    // whatever kr7ctl needs.
    Result Run(const QStringList &arguments, const QProcessEnvironment &environment = {}) {
        QProcess process;
        if (!environment.isEmpty()) process.setProcessEnvironment(environment);
        process.start(KR7CTL_PROGRAM, arguments);
        return FinishProgram(process);
    }
    // Puts --device in front of the command. The path is that of the current Fixture's simulator,
    // so this can be called only between init() and cleanup().
    QStringList OnDevice(const QStringList &arguments) const {
        return QStringList{"--device", QString::fromStdString(Fixture->Sim.SlavePath())} +
               arguments;
    }
    // Replaces the whole file with the bytes given, zeros included. The file is closed on return,
    // so a kr7ctl started afterwards finds the content complete.
    void PutDay(const char *name, const QByteArray &content) {
        fs::create_directories(Folder);
        QFile file(QString::fromStdString((Folder / name).native()));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

  private slots:
    // Runs once, before any kr7ctl is started: the child programs inherit TZ from here, and the
    // times without an offset in the tests below count on it.
    void initTestCase() {
        // The times kr7ctl prints are those of UTC here.
        qputenv("TZ", "UTC0");
        Folder = UserJournalFolder();
        QVERIFY(!Folder.empty());
        // init() deletes this folder with everything in it, so it must be known to lie under the
        // home directory first. A failure here keeps every test function, and so that deletion,
        // from running.
        QVERIFY(Folder.native().starts_with(QDir::homePath().toStdString()));
    }
    void init() {
        // Runs before each row as well as each test: no row sees the entries of the one before,
        // and a fault set in one simulator ends with it. A folder that does not exist is no error
        // to remove_all.
        fs::remove_all(Folder);
        Fixture = std::make_unique<SimFixture>();
    }
    void cleanup() { Fixture.reset(); }

    // The status tells the cases apart: 0 when all went well, 2 when the controller could not be
    // had, 3 for an echo that differs, 4 for one that does not come.
    void AppendsWhatItSends_data() {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("entries");
        const QString program = "the program ended";
        QTest::newRow("a line matched")
            << Fault::None << QStringList{"freq", "15Hz"} << 0
            << QStringList{"connected KR7usb Ver1.00\\r", "sent kr7ctl F 15.00\\r match",
                           "closed " + program};
        // The expected "mismatch" is not a whole entry: the test shortens the real one to this
        // word before it compares.
        QTest::newRow("a mismatch")
            << Fault::CorruptEcho << QStringList{"batch"} << 3
            << QStringList{"connected KR7usb Ver1.00\\r", "mismatch", "closed " + program};
        // The connection's end is told once, as "dropped" and not also as "closed". The line sent
        // before it still has its entry, with "none" as its echo and the reason in its note.
        QTest::newRow("no echo")
            << Fault::SkipEcho << QStringList{"batch"} << 4
            << QStringList{"connected KR7usb Ver1.00\\r",
                           "sent kr7ctl O 00000\\r none no echo: the connection ended (echo "
                           "time-out)",
                           "dropped echo time-out"};
        // No "connected" comes first: a connection counts as made only once the controller has
        // identified itself, so the failed try leaves a single entry.
        QTest::newRow("no identification") << Fault::Silent << QStringList{"identify"} << 2
                                           << QStringList{"dropped no identification"};
        QTest::newRow("held by another program")
            << Fault::Held << QStringList{"off"} << 2 << QStringList{"connect-failed busy"};
        // Asking for the identification is no "sent" entry: its answer is already in the line of
        // "connected".
        QTest::newRow("identify only")
            << Fault::None << QStringList{"identify"} << 0
            << QStringList{"connected KR7usb Ver1.00\\r", "closed " + program};
    }
    void AppendsWhatItSends() {
        QFETCH(Fault, fault);
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QStringList, entries);
        // Set before the program starts, since the identification is the first thing that it waits
        // for.
        if (fault == Fault::Silent) Fixture->Sim.SetSilent(true);
        // Declared outside the condition below so that it lives to the end of the test: closed any
        // earlier, it would free the device while kr7ctl is still trying to open it.
        SerialLink other; // a panel, or another kr7ctl
        if (fault == Fault::Held) QCOMPARE(other.Open(1), 1);
        QProcess process;
        process.start(KR7CTL_PROGRAM, OnDevice(arguments));
        if (arguments == QStringList{"batch"}) {
            // The fault once the controller has identified itself, then a line.
            process.write("identify\n");
            // Output from "identify" shows that the connection stands. Arming the fault any sooner
            // could spend its one echo on the connecting instead of on the line that "off" sends,
            // O 00000.
            QVERIFY(process.waitForReadyRead(10000));
            if (fault == Fault::CorruptEcho) Fixture->Sim.CorruptEchoes(1);
            if (fault == Fault::SkipEcho) Fixture->Sim.SkipEchoes(1);
            process.write("off\n");
        }
        // A batch reads its input to the end, so without this it would wait for more lines and the
        // test would run into its time-out.
        process.closeWriteChannel();
        QVERIFY(process.waitForFinished(20000));
        QCOMPARE(process.exitCode(), status);
        const QByteArray err = process.readAllStandardError();
        // The folder can be written in all these rows, so kr7ctl has nothing to say of the
        // journal, even when the command itself fails.
        QVERIFY2(!err.contains("journal"), err.constData());
        // Read after the program has ended, so that its last entry, "closed" or "dropped", is in
        // the file. The search below wants a blank on both sides of the word: it finds a mismatch
        // that has a note after it.
        QStringList written = Entries(Folder);
        // A mismatch's entry is told by its verdict; the parts that differ depend on the fault.
        for (QString &entry : written)
            if (entry.contains(" mismatch ")) entry = "mismatch";
        QCOMPARE(written, entries);
        std::vector<std::string> problems;
        // Program holds the name alone, without the process number that the file puts in brackets
        // behind it. The device is checked on each entry, those of failed connections included.
        for (const JournalRecord &record : ReadJournal(Folder, {}, {}, problems)) {
            QCOMPARE(record.Program, std::string("kr7ctl"));
            QCOMPARE(record.Device, Fixture->Sim.SlavePath());
        }
    }

    // Both rows send the same command as the first row of AppendsWhatItSends, which does leave
    // entries; what differs is that no real device is used.
    void NoJournalWithoutAController_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("the built-in simulator") << QStringList{"--simulate", "freq", "15Hz"};
        QTest::newRow("a dry run") << QStringList{"--dry-run", "freq", "15Hz"};
    }
    void NoJournalWithoutAController() {
        QFETCH(QStringList, arguments);
        QCOMPARE(Run(arguments).Status, 0);
        // init() removed the folder, so its absence shows that not even an empty one was made.
        QVERIFY(!fs::exists(Folder));
    }

    // Two commands run in one program, so two lines and the connection's own entries all fail to
    // be written; the message must still come once, and both commands must reach the controller.
    void UnwritableJournalIsToldOnce() {
        QTemporaryDir dir;
        const QString blocked = dir.filePath("state");
        QFile(blocked).open(QIODevice::WriteOnly); // a file where the folder would be
        // Starts from the test's environment and changes one variable, so that HOME and TZ stay as
        // they are for the other runs.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_STATE_HOME", blocked);
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(KR7CTL_PROGRAM, OnDevice({"batch"}));
        process.write("freq 15Hz\noff\n");
        process.closeWriteChannel();
        QVERIFY(process.waitForFinished(20000));
        QCOMPARE(process.exitCode(), 0);
        const QByteArray out = process.readAllStandardOutput();
        const QByteArray err = process.readAllStandardError();
        QVERIFY2(out.contains("F=15.00") && out.contains("O=00000"), out.constData());
        QCOMPARE(err.count("the journal cannot be written"), qsizetype(1));
        QVERIFY2(err.contains(QFile::encodeName(blocked)), err.constData());
        // The two lines stand directly behind each other in what the simulator received: the
        // failing journal neither dropped a line nor put anything between them.
        QVERIFY(Fixture->Sim.Received().find("F 15.00\rO 00000\r") != std::string::npos);
    }

    // Each row picks its expected entries out of "all" by position: 0 is the entry of April 30, 1
    // to 5 are the panel's on /dev/d1, 6 to 8 are kr7ctl's on /dev/d2, and 9 is the panel's lost
    // entry.
    void Lists_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("times"); // of the entries printed, in order
        const QStringList all = {"2024-04-30T23:59:59.000", "2024-05-01T12:00:00.000",
                                 "2024-05-01T12:00:01.000", "2024-05-01T12:00:02.000",
                                 "2024-05-01T12:00:03.000", "2024-05-01T12:00:04.000",
                                 "2024-05-01T12:30:00.000", "2024-05-01T12:30:00.500",
                                 "2024-05-01T12:30:01.000", "2024-05-01T13:00:00.000"};
        QTest::newRow("everything, oldest first") << QStringList{"journal"} << all;
        // --since includes its own moment: the entry of exactly 12:30:00.000, at position 6, is
        // the first one printed.
        QTest::newRow("from a time on")
            << QStringList{"journal", "--since", "2024-05-01T12:30"} << all.mid(6);
        // --until leaves its own moment out: the entry of exactly 12:00:01.000 is not printed,
        // which leaves the first two.
        QTest::newRow("up to a time")
            << QStringList{"journal", "--until", "2024-05-01T12:00:01Z"} << all.mid(0, 2);
        // 14:00:02 at +02:00 is 12:00:02 UTC, and the end has no offset, so it is local, here UTC.
        // That leaves 12:00:02 and 12:00:03. The row also tries the --since=TIME form and a blank
        // in place of the T.
        QTest::newRow("between two times, another offset")
            << QStringList{"journal", "--since=2024-05-01T14:00:02+02:00", "--until",
                           "2024-05-01 12:00:04"}
            << all.mid(3, 2);
        // Positions 6 to 8 are the entries of /dev/d2. The lost entry at 9 names no device, so it
        // may concern any controller and is printed for each.
        QTest::newRow("one controller and the journal's gaps")
            << QStringList{"--device", "/dev/d2", "journal"} << all.mid(6);
        // LINK: another name of kr7ctl's controller, a symbolic link to it, as
        // /dev/serial/by-id/... is to its ttyUSB.
        QTest::newRow("one controller by another name")
            << QStringList{"--device", "LINK", "journal"} << all.mid(6);
        // A date alone means the start of that day, which is after the last entry. An empty result
        // is still a success, with status 0.
        QTest::newRow("nothing in between")
            << QStringList{"journal", "--since", "2024-05-02"} << QStringList{};
    }
    void Lists() {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, times);
        // kr7ctl's controller, /dev/d2 in the table, is the simulator's tty here: a name that a
        // link can lead to.
        const QString tty = QString::fromStdString(Fixture->Sim.SlavePath());
        // A copy is changed, as the other tests need May1 with its own names. The entries of
        // /dev/d1 stay as they are, so that a filter by device has something to leave out.
        const QByteArray day = QByteArray(May1).replace("/dev/d2", tty.toUtf8());
        QTemporaryDir links;
        const QString link = links.filePath("usb-FTDI_FT232R_USB_UART_A10K3XYZ-if00-port0");
        QVERIFY(QFile::link(tty, link));
        for (QString &argument : arguments)
            argument = argument == "/dev/d2" ? tty : argument == "LINK" ? link : argument;
        // The later day is put in place first, while the entries are expected oldest first.
        PutDay("journal-2024-05-01.tsv", day);
        PutDay("journal-2024-04-30.tsv", April30);
        const Result text = Run(arguments);
        QCOMPARE(text.Status, 0);
        QList<QByteArray> lines = text.Out.split('\n');
        // The output ends with a line break, so the split leaves an empty last piece. It is taken
        // off, then the header, which is printed even when no entry follows.
        QCOMPARE(lines.takeLast(), QByteArray());
        QCOMPARE(lines.takeFirst(), QByteArray(JournalHeader));
        QCOMPARE(lines.size(), times.size());
        for (qsizetype i = 0; i < lines.size(); ++i) {
            QVERIFY2(lines[i].startsWith(times[i].toLatin1()), lines[i].constData());
            // Printed as the file holds it.
            QVERIFY(day.contains(lines[i] + "\n") || April30.contains(lines[i] + "\n"));
        }
        // The remark goes to standard error, so that a program reading standard output gets the
        // header and nothing else.
        if (times.isEmpty()) QVERIFY(text.Err.contains("no entries"));

        // The same question as JSON gives one object a line and no header. With no entries the
        // output is empty, which splits into a single empty piece, and so into no objects.
        const Result json = Run(QStringList{"--json"} + arguments);
        QCOMPARE(json.Status, 0);
        QList<QByteArray> objects = json.Out.split('\n');
        QCOMPARE(objects.takeLast(), QByteArray());
        QCOMPARE(objects.size(), times.size());
        for (qsizetype i = 0; i < objects.size(); ++i) {
            const QJsonObject entry = QJsonDocument::fromJson(objects[i]).object();
            QVERIFY2(entry.value("time").toString().startsWith(times[i]), objects[i].constData());
        }
    }

    // The span is one millisecond long, from 12:00:02.000 up to but not including 12:00:02.001, so
    // it holds one entry. A second object in the output would make it invalid as one JSON
    // document, and every value below would be missing.
    void JsonEntry() {
        PutDay("journal-2024-05-01.tsv", May1);
        const Result r = Run({"--json", "journal", "--since", "2024-05-01T12:00:02Z", "--until",
                              "2024-05-01T12:00:02.001Z"});
        QCOMPARE(r.Status, 0);
        const QJsonObject entry = QJsonDocument::fromJson(r.Out).object();
        QCOMPARE(entry.value("time").toString(), QString("2024-05-01T12:00:02.000+00:00"));
        QCOMPARE(entry.value("program").toString(), QString("kr7panel"));
        QCOMPARE(entry.value("pid").toInt(), 100);
        QCOMPARE(entry.value("event").toString(), QString("sent"));
        QCOMPARE(entry.value("source").toString(), QString("script acquire[42]"));
        QCOMPARE(entry.value("sourceKind").toString(), QString("script"));
        QCOMPARE(entry.value("sourceProgram").toString(), QString("acquire"));
        QCOMPARE(entry.value("sourcePid").toInt(), 42);
        QCOMPARE(entry.value("device").toString(), QString("/dev/d1"));
        // JSON carries the real carriage return, where the file and the text list show it as the
        // characters \r.
        QCOMPARE(entry.value("line").toString(), QString("S3 10000/E3 10050\r"));
        QCOMPARE(entry.value("echo").toString(), QString("match"));
        QCOMPARE(entry.value("reply").toString(), QString("S3=10000/E3=10050\r"));
        // An empty column is an explicit null: isNull() is false for a key that is not there at
        // all, and for an empty string.
        QVERIFY(entry.value("note").isNull());
    }

    // The answer is worked out from the entries up to the moment. One count is 0.1 us: S3 10000
    // gives a delay of 1.0000 ms, E3 10050 a width of 50 counts or 5.0 us, and S4 11000 less S3
    // 10000 a delta t of 1000 counts or 100.0 us. The answer is only partly known because laser 1
    // was given no delay since the connection, though the O line does tell that its output is off.
    void TimingAtAMoment() {
        PutDay("journal-2024-05-01.tsv", May1);
        // The image's time as `stat -c %y` prints it.
        const QStringList at = {"journal", "--at", "2024-05-01 12:00:05.123456789 +0000"};
        const Result text = Run(QStringList{"--device", "/dev/d1"} + at);
        QCOMPARE(text.Status, 0);
        const QString out = QString::fromUtf8(text.Out);
        for (const char *line :
             {"controller  /dev/d1\n", "at          2024-05-01T12:00:05.123+00:00\n",
              "answer      partly known\n",
              "connection  2024-05-01T12:00:00.000+00:00 by kr7panel[100]: KR7usb Ver1.00\n",
              "trigger     15.00 Hz   set 2024-05-01T12:00:01.000+00:00 by operator via "
              "kr7panel[100]\n",
              "aux1        delay 1.0000 ms, width 5.0 us, output on   set "
              "2024-05-01T12:00:02.000+00:00 by script acquire[42] via kr7panel[100]\n",
              "laser1      delay unknown, width unknown, output off   not sent since the "
              "connection\n",
              "outputs     11000 (aux1, aux2 on)   set ", "delta t     100.0 us (AUX 2 - AUX 1)\n",
              "piv         AUX 1 delay 1.0000 ms, AUX 1 - laser 1 unknown, AUX 2 - laser 2 "
              "unknown, delta t 100.0 us\n"})
            QVERIFY2(out.contains(QString::fromUtf8(line)),
                     qPrintable(line + QString("\nin:\n") + out));
        QVERIFY(out.contains("why         not sent since the connection at "));

        // The same moment as JSON, where delays and widths are whole counts, so that nothing is
        // lost to the rounding or the units of the text.
        const Result json = Run(QStringList{"--json", "--device", "/dev/d1"} + at);
        QCOMPARE(json.Status, 0);
        const QJsonObject answer = QJsonDocument::fromJson(json.Out).object();
        QCOMPARE(answer.value("device").toString(), QString("/dev/d1"));
        QCOMPARE(answer.value("answer").toString(), QString("partly known"));
        QVERIFY(!answer.value("reasons").toArray().isEmpty());
        const QJsonObject deltaT = answer.value("deltaT").toObject();
        QCOMPARE(deltaT.value("state").toString(), QString("known"));
        QCOMPARE(deltaT.value("count").toInt(), 1000);
        const QJsonObject trigger = answer.value("trigger").toObject();
        QCOMPARE(trigger.value("command").toString(), QString("F"));
        QCOMPARE(trigger.value("value").toString(), QString("15.00"));
        QCOMPARE(trigger.value("by").toString(), QString("operator via kr7panel[100]"));
        const QJsonArray channels = answer.value("channels").toArray();
        QCOMPARE(channels.size(), 5);
        QCOMPARE(channels[3].toObject().value("width").toObject().value("count").toInt(), 50);
        QCOMPARE(channels[3].toObject().value("output").toBool(), true);
        // Unknown is null and not 0, as 0 could be read as a delay that was really sent.
        QVERIFY(channels[1].toObject().value("delay").toObject().value("count").isNull());
        QCOMPARE(answer.value("connection").toObject().value("program").toString(),
                 QString("kr7panel[100]"));

        // Without --device every controller the journal knows of then; after kr7ctl ended, its
        // controller's timing is what it was last sent.
        const Result both = Run({"--json", "journal", "--at", "2024-05-01T12:45Z"});
        QList<QByteArray> objects = both.Out.split('\n');
        QCOMPARE(objects.takeLast(), QByteArray());
        QCOMPARE(objects.size(), 2);
        const QJsonObject second = QJsonDocument::fromJson(objects[1]).object();
        QCOMPARE(second.value("device").toString(), QString("/dev/d2"));
        QCOMPARE(second.value("answer").toString(), QString("last known"));
        QCOMPARE(second.value("outputs").toObject().value("value").toString(), QString("00001"));
        // After the panel's lost entry nothing of its controller is certain.
        const Result gap = Run({"--device", "/dev/d1", "journal", "--at", "2024-05-01T13:00Z"});
        QVERIFY2(gap.Out.contains("delta t     uncertain (was 100.0 us)"), gap.Out.constData());
        QVERIFY(gap.Out.contains("could not be written"));
    }

    // Not knowing is an answer and not an error: each row ends with status 0. Without any entries
    // there is no controller to answer for and the remark goes to standard error; with a device
    // named, the answer and its reason go to standard output.
    void CannotKnow_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("said");
        QTest::addColumn<bool>("onStandardError");
        QTest::newRow("an empty journal")
            << QStringList{"journal", "--at", "12:00"} << QByteArray("holds no connection") << true;
        QTest::newRow("a controller it never saw")
            << QStringList{"--device", "/dev/d9", "journal", "--at", "2024-05-01T12:00:05Z"}
            << QByteArray("answer      unknown\nwhy         the journal holds no connection to "
                          "/dev/d9 before 2024-05-01T12:00:05.000+00:00\n")
            << false;
        QTest::newRow("before the first connection")
            << QStringList{"--device", "/dev/d1", "journal", "--at", "2024-05-01T11:00Z"}
            << QByteArray("why         its oldest entry is of 2024-05-01T12:00:00.000+00:00\n")
            << false;
    }
    void CannotKnow() {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, said);
        QFETCH(bool, onStandardError);
        // The flag also decides whether there is a journal: the row that expects standard error is
        // the one that runs without a day's file.
        if (!onStandardError) PutDay("journal-2024-05-01.tsv", May1);
        const Result r = Run(arguments);
        QCOMPARE(r.Status, 0);
        QVERIFY2((onStandardError ? r.Err : r.Out).contains(said), (r.Out + r.Err).constData());
    }

    // Each row is refused with status 1 and a message that tells what is wrong, before anything is
    // printed on standard output.
    void BadTimesRefused_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("a word") << QStringList{"journal", "--at", "tomorrow"}
                                << QByteArray("journal --at \"tomorrow\": give a TIME as");
        // The form is right but the day is not: February 2024 has 29 days. The message is
        // therefore another than for a word that is no time at all.
        QTest::newRow("no such date") << QStringList{"journal", "--since", "2024-02-30"}
                                      << QByteArray("there is no such date");
        QTest::newRow("a moment with a span")
            << QStringList{"journal", "--at", "12:00", "--since", "11:00"}
            << QByteArray("goes without --since and --until");
        QTest::newRow("no value") << QStringList{"journal", "--at"}
                                  << QByteArray("--at needs a TIME");
        QTest::newRow("an argument")
            << QStringList{"journal", "now"} << QByteArray("journal takes no arguments");
        // The arguments are fine here; what is refused is the line "journal" that the test writes
        // to the batch. The dry run lets the batch start without a controller.
        QTest::newRow("in a batch") << QStringList{"--dry-run", "batch"}
                                    << QByteArray("journal cannot be used inside a batch");
    }
    void BadTimesRefused() {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, message);
        QProcess process;
        process.start(KR7CTL_PROGRAM, arguments);
        // Written in each row, though it matters only to the batch; the other rows fail on their
        // arguments.
        process.write("journal\n");
        process.closeWriteChannel();
        QVERIFY(process.waitForFinished(20000));
        QCOMPARE(process.exitCode(), 1);
        const QByteArray err = process.readAllStandardError();
        QVERIFY2(err.contains(message), err.constData());
        QVERIFY(process.readAllStandardOutput().isEmpty());
    }

    // Three kinds of damage in one day's file, and a second file with nothing readable in it.
    // Every whole entry must still be printed, and the command must succeed.
    void DamagedFilesAreReadAround() {
        QByteArray damaged = May1;
        // The piece has no line break, so it stands on the same line as the entry of 12:00:02 that
        // follows it, as when a writer dies and another goes on behind its piece.
        damaged.insert(damaged.indexOf("2024-05-01T12:00:02"),
                       "2024-05-01T12:00:01.500+00:00\tkr7");
        // The length is given because the text begins with a zero byte: without it the QByteArray
        // would end there and be empty. The 10 bytes include the line break, so this is a line of
        // its own.
        damaged.insert(damaged.indexOf("2024-05-01T12:30:00.000"),
                       QByteArray("\x00\xff\x81junk\t\t\n", 10));
        // The file now ends in the middle of an entry, without a line break.
        damaged += "2024-05-01T13:00:01.000+00:00\tkr7panel[100]\tsent\toperat";
        PutDay("journal-2024-05-01.tsv", damaged);
        // 5000 control characters and one line break, with no header: a single long line, counted
        // as one below.
        PutDay("journal-2024-05-02.tsv", QByteArray(5000, '\x01') + "\n");
        const Result r = Run({"journal"});
        QCOMPARE(r.Status, 0);
        // The header and the nine entries of May1. All nine are there, so the entry of 12:00:02
        // was read in spite of the piece in front of it.
        QCOMPARE(r.Out.count('\n'), 1 + 9);
        QVERIFY2(r.Err.contains("journal-2024-05-01.tsv: 2 lines are not a whole entry and left "
                                "out"),
                 r.Err.constData());
        QVERIFY2(r.Err.contains("journal-2024-05-02.tsv: 1 line is"), r.Err.constData());
        // The timing is worked out from the same damaged files, and must not fail on them either.
        QCOMPARE(Run({"journal", "--at", "2024-05-01T12:00:05Z"}).Status, 0);
    }

    // The blanks in front and the line breaks are part of the search, so the two usage lines are
    // checked whole, with nothing more behind them.
    void Help() {
        const Result r = Run({"--help"});
        QCOMPARE(r.Status, 0);
        for (const char *text :
             {"  journal [--since TIME] [--until TIME]\n", "  journal --at TIME\n",
              "A TIME is local unless it has an offset"})
            QVERIFY2(r.Out.contains(text), text);
    }
};

// Makes a main() with a QCoreApplication, which QProcess and its waiting work with and which needs
// no more than QtCore, then runs the private slots as tests.
QTEST_GUILESS_MAIN(Kr7ctlJournalTest)
#include "tst_kr7ctljournal.moc"
