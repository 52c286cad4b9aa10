// The running panel keeping its journal, headless, against the simulator over a pseudo-terminal:
// each line with its source (the operator's click, a script on the bus with its program and
// process id, kr7ctl through the panel, the automatic reconnect) and its echo (matched,
// mismatched, none), the echo of a line typed into the command-line panel, the connection's
// start, drops and end; the timing rebuilt from what the panel wrote; and a journal that cannot
// be written, noted once beside the menus while the panel sends as ever and no control moves.
#include "app/PanelProgram.h"
#include "journal/Journal.h"
#include "journal/JournalFiles.h"
#include "journal/JournalTexts.h"
#include "journal/JournalTiming.h"
#include "tests/support/ModelSupport.h"
#include "tests/support/TestSupport.h"
#include "window/MainWindow.h"
#include "window/ToggleButton.h"

#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Each entry as "EVENT SOURCE LINE ECHO NOTE", the blanks of empty columns left out.
QStringList Entries(const std::vector<JournalRecord> &records) {
    QStringList entries;
    for (const JournalRecord &record : records) {
        QStringList parts{QString::fromStdString(std::string(EventWord(record.Event)))};
        for (const std::string &part : {SourceText(record.Source), EscapeField(record.Line),
                                        std::string(EchoWord(record.Echo)), record.Note})
            if (!part.empty()) parts << QString::fromStdString(part);
        entries << parts.join(' ');
    }
    return entries;
}

} // namespace

class JournalPanelTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TempSettingsFolder> Settings;
    std::unique_ptr<QTemporaryDir> State;
    fs::path JournalFolder;
    std::unique_ptr<SimFixture> Link;
    std::unique_ptr<LinkedSims> Sims;
    Form F;

    PanelModel &Model() { return F->Model(); }
    bool Identified() {
        return WaitUntil([this] { return SessionOf(Model()).IsIdentified(); }, 10000);
    }
    bool EchoesHandled() {
        return WaitUntil([this] { return Model().LinesAwaitingEcho().empty(); }, 10000);
    }
    // The panel as the program starts it, keeping its journal in `folder`.
    void Start(const fs::path &folder) {
        PanelProgramOptions options;
        options.ServeOnBus = false;
        options.JournalFolder = folder;
        auto program = std::make_unique<PanelProgram>(options);
        AnswerFileListNew();
        program->Show(); // the main window is made once the start-up list is answered
        F = Form(std::move(program));
        F->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(F.get()));
    }
    std::vector<JournalRecord> Written() {
        if (F) F.Running().PanelJournal()->Flush();
        std::vector<std::string> problems;
        std::vector<JournalRecord> records =
            ReadJournal(JournalFolder, std::nullopt, std::nullopt, problems);
        if (!problems.empty()) qWarning("%s", problems.front().c_str());
        return records;
    }

  private slots:
    void initTestCase() { SetUpApplication(); }
    void init() {
        Settings = std::make_unique<TempSettingsFolder>();
        State = std::make_unique<QTemporaryDir>();
        JournalFolder = fs::path(State->path().toStdString()) / "kr7panel";
    }
    void cleanup() {
        F.reset();
        Link.reset();
        Sims.reset();
        State.reset();
        Settings.reset();
        ClearModalAnswers();
    }

    void EachSourceWithItsEcho() {
        Link = std::make_unique<SimFixture>();
        Start(JournalFolder);
        QVERIFY(Identified());
        // The operator clicks laser 1's output button.
        QTest::mouseClick(F->OutputButtons[1], Qt::LeftButton);
        QVERIFY(EchoesHandled());
        // A script on the session bus, and kr7ctl going through the panel.
        QVERIFY(Model()
                    .SetPulse(0, "1", true, "10", false, ActionOrigin::Script("busctl", 4242))
                    .Done());
        QVERIFY(Model().SwitchAllOutputsOff(ActionOrigin::Script("kr7ctl", 5151)).Done());
        QVERIFY(EchoesHandled());
        // An echo that does not match.
        Link->Sim.CorruptEchoes(1);
        QVERIFY(Model().SetFrequency("15", FrequencyMode::Hz, Operator).Done());
        QVERIFY(EchoesHandled());
        // A line typed into the command-line panel goes out with no echo awaited: written as
        // sent at once, and its echo, when it comes, as the echo of that typed line.
        Model().SendManualLine("S2 50", Operator);
        QVERIFY(WaitUntil([this] { return Written().size() == 7; }));
        // A controller that stopped answering.
        Link->Sim.SetSilent(true);
        QVERIFY(Model().SetFrequency("20", FrequencyMode::Hz, Operator).Done());
        QVERIFY(WaitUntil([this] { return Model().Connection() == ConnectionState::NotConnected; },
                          10000));

        const std::vector<JournalRecord> records = Written();
        const QStringList entries = Entries(records);
        QCOMPARE(entries.size(), 9);
        QCOMPARE(entries[0], QString("connected KR7usb Ver1.00\\r"));
        QVERIFY2(entries[1].startsWith("sent operator S1 ") &&
                     entries[1].endsWith("/O 00010\\r match"),
                 qPrintable(entries[1]));
        QCOMPARE(entries[2], QString("sent script busctl[4242] S0 10000/E0 10100\\r match"));
        QCOMPARE(entries[3], QString("sent script kr7ctl[5151] O 00000\\r match"));
        QVERIFY2(entries[4].startsWith("sent operator F 15.00\\r mismatch first difference"),
                 qPrintable(entries[4]));
        QCOMPARE(entries[5], QString("sent operator S2 50\\r none sent as typed, no echo awaited"));
        QCOMPARE(entries[6], QString("received S2=50\\r echo of a typed line"));
        QCOMPARE(entries[7], QString("sent operator F 20.00\\r none no echo: the connection "
                                     "ended (echo time-out)"));
        QCOMPARE(entries[8], QString("dropped echo time-out"));
        for (const JournalRecord &record : records) {
            QCOMPARE(record.Program, std::string("kr7panel"));
            QCOMPARE(record.ProcessId, int64_t(getpid()));
            QCOMPARE(record.Device, Link->Sim.SlavePath());
        }
    }

    void ReconnectAndTheTimingRebuilt() {
        Sims = std::make_unique<LinkedSims>();
        QVERIFY(Sims->StartNext());
        Start(JournalFolder);
        QVERIFY(Identified());
        QTest::mouseClick(F->OutputButtons[4], Qt::LeftButton);
        QVERIFY(EchoesHandled());
        const JournalMs beforeUnplug = MsOf(JournalClock::now());
        Sims->Unplug();
        QVERIFY(WaitUntil([this] { return Model().Connection() == ConnectionState::NotConnected; },
                          10000));
        QVERIFY(Sims->StartNext());
        QVERIFY(WaitUntil([this] { return Written().size() == 5; }, 10000));
        Model().Disconnect();
        QVERIFY(WaitUntil([this] { return Written().size() == 6; }, 10000));
        const std::vector<JournalRecord> records = Written();
        const QStringList entries = Entries(records);
        QCOMPARE(entries[0], QString("connected KR7usb Ver1.00\\r"));
        QVERIFY2(entries[1].startsWith("sent operator S4 ") &&
                     entries[1].endsWith("/O 10000\\r match"),
                 qPrintable(entries[1]));
        QCOMPARE(entries[2], QString("dropped device gone"));
        QCOMPARE(entries[3], QString("connected KR7usb Ver1.00\\r"));
        QCOMPARE(entries[4], QString("sent reconnect O 00000\\r match"));
        QCOMPARE(entries[5], QString("closed requested"));
        // Known by the name it was opened by: the link, whatever tty it leads to now.
        for (const JournalRecord &record : records)
            QCOMPARE(record.Device, Sims->LinkPath().toStdString());

        // Before the unplugging AUX 2 was known; after the reconnect only the outputs are, and
        // what AUX 2 was sent before is told as such.
        const std::vector<TimingAtMoment> before =
            TimingAt(records, beforeUnplug, {Sims->LinkPath().toStdString()});
        QCOMPARE(before.at(0).Start(4).Is, KnownSetting::State::Known);
        QCOMPARE(before.at(0).Outputs().Value->Value, std::string("10000"));
        const std::vector<TimingAtMoment> after =
            TimingAt(records, records[4].Time, {Sims->LinkPath().toStdString()});
        QCOMPARE(after.at(0).Verdict, TimingAtMoment::Answer::PartlyKnown);
        QCOMPARE(after.at(0).Outputs().Value->Value, std::string("00000"));
        QCOMPARE(after.at(0).Start(4).Is, KnownSetting::State::Unknown);
        QVERIFY(after.at(0).Start(4).Before);
    }

    void ClosedWhenThePanelEnds() {
        Link = std::make_unique<SimFixture>();
        Start(JournalFolder);
        QVERIFY(Identified());
        Journal *journal = F.Running().PanelJournal();
        QVERIFY(journal);
        F.reset();
        const QStringList entries = Entries(Written());
        QCOMPARE(entries, (QStringList{"connected KR7usb Ver1.00\\r", "closed the program ended"}));
    }

    void UnwritableJournalLeavesThePanelWorking() {
        Link = std::make_unique<SimFixture>();
        // Where the controls stand with a journal that is written.
        Start(JournalFolder);
        QVERIFY(Identified());
        const QRect clientArea = F->ClientArea->geometry();
        const QRect window = F.get()->geometry();
        F.reset();
        // The journal's folder would be under a file: nothing can be made there.
        const fs::path blocked = fs::path(State->path().toStdString()) / "state";
        {
            QFile file(QString::fromStdString(blocked.native()));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        Start(blocked / "kr7panel");
        QVERIFY(Identified());
        QLabel *note = nullptr;
        QVERIFY(WaitUntil([&] {
            note = F->findChild<QLabel *>("JournalNote");
            return note != nullptr;
        }));
        QCOMPARE(note->text(), QString::fromUtf8(JournalUnwritableNote));
        QVERIFY(note->toolTip().contains(QString::fromStdString((blocked / "kr7panel").native())));
        QVERIFY(note->isVisible());
        QCOMPARE(F->menuBar()->cornerWidget(Qt::TopRightCorner), note);
        // Beside the menus: over no control, and no control moved.
        QCOMPARE(F->ClientArea->geometry(), clientArea);
        QCOMPARE(F.get()->geometry(), window);
        const QRect noteOnWindow(note->mapTo(F.get(), QPoint(0, 0)), note->size());
        QVERIFY(!noteOnWindow.intersects(F->ClientArea->geometry()));

        // Sending goes on as ever, and the note is not told again.
        Link->Sim.ClearReceived();
        QTest::mouseClick(F->OutputButtons[1], Qt::LeftButton);
        QVERIFY(EchoesHandled());
        QVERIFY(Link->Sim.Received().find("O 00010\r") != std::string::npos);
        F.Running().PanelJournal()->Flush();
        Settle(100);
        QCOMPARE(F.get()->findChildren<QLabel *>("JournalNote").size(), qsizetype(1));
        QVERIFY(F->ConnectionStatusLabel->isHidden());
    }
};

QTEST_MAIN(JournalPanelTest)
#include "tst_journalpanel.moc"
