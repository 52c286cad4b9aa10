// The journal following a controller session that a program drives itself (as kr7ctl does),
// against the simulator over a pseudo-terminal: the connection with the identification, each
// line with its source and its echo (matched, mismatched, none), a line the controller sent that
// answers nothing, the drops with their causes, a failed connect, and the program's end; written
// by the journal's thread while the link's threads run (this program also runs under the thread
// sanitizer).
#include "journal/JournalFiles.h"
#include "journal/JournalRecorder.h"
#include "tests/support/SimFixture.h"

#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

namespace {

namespace fs = std::filesystem;

const JournalSource Kr7ctl{JournalSource::Kind::Program, "kr7ctl", 0};

// Each entry as "EVENT SOURCE LINE ECHO REPLY NOTE" with the blanks of empty columns left out
// and control bytes shown as in the file.
QStringList Entries(const fs::path &folder) {
    std::vector<std::string> problems;
    QStringList entries;
    for (const JournalRecord &record : ReadJournal(folder, std::nullopt, std::nullopt, problems)) {
        QStringList parts{QString::fromStdString(std::string(EventWord(record.Event)))};
        for (const std::string &part :
             {SourceText(record.Source), EscapeField(record.Line),
              std::string(EchoWord(record.Echo)), EscapeField(record.Reply), record.Note})
            if (!part.empty()) parts << QString::fromStdString(part);
        entries << parts.join(' ');
    }
    if (!problems.empty()) entries << QString::fromStdString(problems.front());
    return entries;
}

} // namespace

class JournalSessionTest : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> Dir;
    fs::path Folder;
    std::unique_ptr<SimFixture> Fixture;
    std::unique_ptr<Journal> Log;
    std::unique_ptr<JournalRecorder> Recorder;
    std::unique_ptr<ControllerSession> Session;

    bool Send(const std::string &line) {
        if (!Session->SendCommand(line)) return false;
        Recorder->LineSent(line, Kr7ctl);
        return WaitUntil([this] { return Recorder->LinesAwaitingEcho() == 0; }, 5000);
    }
    bool Connect() {
        Session->Connect();
        return WaitUntil([this] { return Session->IsIdentified(); }, 5000);
    }
    // Everything written, as entries.
    QStringList Written() {
        Log->Flush();
        return Entries(Folder);
    }

  private slots:
    void init() {
        Dir = std::make_unique<QTemporaryDir>();
        Folder = fs::path(Dir->path().toStdString()) / "kr7panel";
        Fixture = std::make_unique<SimFixture>();
        Log = std::make_unique<Journal>(Folder, "kr7ctl");
        Recorder = std::make_unique<JournalRecorder>(*Log);
        Session = std::make_unique<ControllerSession>();
        RecordSession(*Session, *Recorder);
    }
    void cleanup() {
        Session.reset();
        Recorder.reset();
        Log.reset();
        Fixture.reset();
        Dir.reset();
    }

    void LinesWithTheirEchoes() {
        QVERIFY(Connect());
        QVERIFY(Send("F 15.00\r"));
        Fixture->Sim.CorruptEchoes(1);
        QVERIFY(Send("S1 10000/E1 10100\r"));
        // The controller sends a line nobody asked for (a line typed elsewhere).
        Fixture->Sim.SendRaw("S2=50\r");
        QVERIFY(WaitUntil([this] { return Written().size() == 4; }));
        Fixture->Sim.SetSilent(true);
        QVERIFY(Session->SendCommand("O 00011\r"));
        Recorder->LineSent("O 00011\r", Kr7ctl);
        QVERIFY(WaitUntil([this] { return !Session->PortOpen(); }, 5000));
        Recorder->ProgramEnding();
        const QStringList written = Written();
        QCOMPARE(written.size(), 6);
        QCOMPARE(written[0], QString("connected KR7usb Ver1.00\\r"));
        QCOMPARE(written[1], QString("sent kr7ctl F 15.00\\r match F=15.00\\r"));
        QVERIFY2(written[2].startsWith("sent kr7ctl S1 10000/E1 10100\\r mismatch ") &&
                     written[2].contains("first difference"),
                 qPrintable(written[2]));
        QCOMPARE(written[3], QString("received S2=50\\r answers no line this program sent"));
        QCOMPARE(
            written[4],
            QString("sent kr7ctl O 00011\\r none no echo: the connection ended (echo time-out)"));
        QCOMPARE(written[5], QString("dropped echo time-out"));
        // Every entry names the controller.
        std::vector<std::string> problems;
        for (const JournalRecord &record : ReadJournal(Folder, {}, {}, problems))
            QCOMPARE(record.Device, Fixture->Sim.SlavePath());
    }

    void DeviceGoneAndAFailedConnect() {
        QVERIFY(Connect());
        Fixture->Sim.HangUp();
        QVERIFY(WaitUntil([this] { return !Session->PortOpen(); }, 5000));
        // The tty is gone: the next connect opens nothing.
        Session->Connect();
        QVERIFY(!Session->PortOpen());
        QVERIFY(WaitUntil([this] { return Written().size() == 3; }));
        const QStringList written = Written();
        QCOMPARE(written[1], QString("dropped device gone"));
        QVERIFY2(written[2].startsWith("connect-failed "), qPrintable(written[2]));
    }

    void ClosedWhenTheProgramEnds() {
        QVERIFY(Connect());
        Fixture->Sim.SetSilent(true);
        QVERIFY(Session->SendCommand("O 00000\r"));
        Recorder->LineSent("O 00000\r", Kr7ctl);
        // The program ends while the echo is awaited: the session goes without a word.
        Session.reset();
        Recorder.reset();
        const QStringList written = Written();
        QCOMPARE(written.size(), 3);
        QCOMPARE(written[1],
                 QString("sent kr7ctl O 00000\\r none no echo: the program ended first"));
        QCOMPARE(written[2], QString("closed the program ended"));
    }
};

QTEST_GUILESS_MAIN(JournalSessionTest)
#include "tst_journalsession.moc"
