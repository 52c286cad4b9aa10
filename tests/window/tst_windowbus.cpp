// The real main window served on a session bus of the test's own. A method called on one window
// and the operator's typing and clicks in another, each window on its own simulator, give the
// same bytes on the wire, and the called window's entries and buttons show what the operator's
// show. While a modal box of the window is open, calls are refused and nothing is sent.
#include "bus/PanelBusService.h"
#include "tests/support/BusSupport.h"
#include "tests/support/ModelSupport.h"
#include "tests/support/SimSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WireSupport.h"
#include "window/MainWindow.h"
#include "window/PulseWidthDialog.h"
#include "window/ToggleButton.h"

#include <QAction>
#include <QComboBox>
#include <QDBusConnectionInterface>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// What the operator does in the window for one row.
enum class Gesture {
    Frequency,
    FrequencyFromExternalClock,
    FrequencyInKHz,
    ExternalClock,
    Pulse,
    PulseInUsec,
    PulseWidthWithOutputOn,
    OutputsOn,
    OutputsOff,
    ApplyFile,
};

} // namespace
Q_DECLARE_METATYPE(Gesture)
namespace {

void Type(QLineEdit *entry, const QString &text) {
    FocusOn(entry);
    entry->selectAll();
    QTest::keyClicks(entry, text);
}

void Click(QWidget *w) {
    QTest::mouseClick(w, Qt::LeftButton);
}

// Opens the pulse widths dialog from the menu and lets `edit` close it.
void EditWidths(const WindowControls *form, const std::function<void(PulseWidthDialog *)> &edit) {
    bool ran = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *modal = qobject_cast<PulseWidthDialog *>(QApplication::activeModalWidget());
        if (!modal || !modal->isVisible()) return;
        poll.stop();
        ran = true;
        edit(modal);
    });
    poll.start();
    form->PulseWidthsAction->trigger();
    QVERIFY(ran);
}

// What the window shows of the timing: every entry, unit, mode and output button.
QStringList ViewOf(const WindowControls *form) {
    QStringList view;
    for (int i = 0; i < PanelEntryCount; ++i)
        view << form->EntryWidget(static_cast<PanelEntry>(i))->text();
    for (int ch = 0; ch < ChannelCount; ++ch) {
        const size_t i = static_cast<size_t>(ch);
        view << QString("output %1 %2").arg(ch).arg(form->OutputButtons[i]->Down());
        if (form->PivOutputButtons[i])
            view << QString("PIV output %1 %2").arg(ch).arg(form->PivOutputButtons[i]->Down());
        view << QString("msec %1 %2").arg(ch).arg(form->MsecChoices[i]->isChecked());
    }
    view << QString("Hz %1 kHz %2 ext %3 list %4 entry shown %5")
                .arg(form->HzChoice->isChecked())
                .arg(form->KHzChoice->isChecked())
                .arg(form->ExtChoice->isChecked())
                .arg(form->ExtClockList->currentIndex())
                .arg(!form->FrequencyEntry->isHidden());
    view << form->windowTitle();
    return view;
}

} // namespace

class WindowBusTest : public QObject {
    Q_OBJECT
    PrivateSessionBus PrivateBus;
    QDBusConnection Client = QDBusConnection(QString());
    WireSession CalledSession, OperatorSession;
    Form Called, Operated;

    QDBusMessage Call(const QString &method, const QVariantList &arguments = {}) {
        return CallPanel(Client, BusServiceName, method, arguments);
    }

  private slots:
    void initTestCase() {
        SetUpApplication();
        QVERIFY2(PrivateBus.Running(), "dbus-daemon is needed (Debian package dbus)");
        Client = TestClientBus();
    }
    void init() {
        Called = CalledSession.Start();
        auto *service = new PanelBusService(Called->Model(), &Called->Model());
        QVERIFY(service->Start());
        Operated = OperatorSession.Start();
    }
    void cleanup() {
        OperatorSession.Stop(Operated);
        CalledSession.Stop(Called);
    }

    void SameAsTheOperator_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariantList>("arguments");
        QTest::addColumn<Gesture>("operation");
        QTest::newRow("frequency")
            << "SetFrequency" << QVariantList{"50", "Hz"} << Gesture::Frequency;
        QTest::newRow("frequency from the external clock")
            << "SetFrequency" << QVariantList{"50", "Hz"} << Gesture::FrequencyFromExternalClock;
        QTest::newRow("frequency in kHz")
            << "SetFrequency" << QVariantList{"2.5", "kHz"} << Gesture::FrequencyInKHz;
        QTest::newRow("external clock")
            << "SetExternalClock" << QVariantList{4u, "falling"} << Gesture::ExternalClock;
        QTest::newRow("pulse") << "SetPulse" << QVariantList{1u, "1.25", "ms", "10", "us"}
                               << Gesture::Pulse;
        QTest::newRow("pulse in usec")
            << "SetPulse" << QVariantList{2u, "1600", "us", "20", "us"} << Gesture::PulseInUsec;
        QTest::newRow("pulse width while the output is on")
            << "SetPulse" << QVariantList{1u, "1.25", "ms", "15", "us"}
            << Gesture::PulseWidthWithOutputOn;
        QTest::newRow("outputs on")
            << "SetOutputMask" << QVariantList{"00011"} << Gesture::OutputsOn;
        QTest::newRow("outputs off")
            << "SetOutputs" << QVariantList{QStringList{}} << Gesture::OutputsOff;
        QTest::newRow("apply a file")
            << "ApplySettingsFile" << QVariantList{"WireTest.CFG"} << Gesture::ApplyFile;
    }
    void SameAsTheOperator() {
        QFETCH(QString, method);
        QFETCH(QVariantList, arguments);
        QFETCH(Gesture, operation);
        const WindowControls *form = Operated.Controls();
        if (operation == Gesture::FrequencyFromExternalClock) {
            for (MainWindow *w : {Called.get(), Operated.get()})
                w->Model().SetFrequencyUnit(FrequencyMode::Ext, Operator);
            CalledSession.Wire(Called.get());
            OperatorSession.Wire(form->Window);
        }
        if (operation == Gesture::PulseWidthWithOutputOn || operation == Gesture::OutputsOff) {
            for (MainWindow *w : {Called.get(), Operated.get()}) {
                QVERIFY(w->Model().SwitchOutput(0, true, Operator).Done());
                QVERIFY(w->Model().SwitchOutput(1, true, Operator).Done());
            }
            CalledSession.Wire(Called.get());
            OperatorSession.Wire(form->Window);
        }

        const QDBusMessage reply = Call(method, arguments);
        QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));

        switch (operation) {
        case Gesture::Frequency:
            Type(form->FrequencyEntry, "50");
            PressEnter();
            break;
        case Gesture::FrequencyFromExternalClock:
            Click(form->HzChoice);
            Type(form->FrequencyEntry, "50");
            PressEnter();
            break;
        case Gesture::FrequencyInKHz:
            Type(form->FrequencyEntry, "2.5");
            Click(form->KHzChoice);
            break;
        case Gesture::ExternalClock:
            form->ExtClockActions[5]->trigger();
            Click(form->ExtChoice);
            break;
        case Gesture::Pulse:
            Type(form->DelayEntries[1], "1.25");
            PressEnter();
            break;
        case Gesture::PulseInUsec:
            Click(form->UsecChoices[2]);
            Type(form->DelayEntries[2], "1600");
            PressEnter();
            break;
        case Gesture::PulseWidthWithOutputOn:
            Type(form->DelayEntries[1], "1.25");
            EditWidths(form, [](PulseWidthDialog *d) {
                Type(d->WidthEntries[1], "15");
                Click(d->CloseButton);
            });
            break;
        case Gesture::OutputsOn:
            Click(form->OutputButtons[0]);
            Click(form->OutputButtons[1]);
            break;
        case Gesture::OutputsOff:
            Click(form->OutputButtons[0]);
            Click(form->OutputButtons[1]);
            break;
        case Gesture::ApplyFile:
            AnswerFileListSelect("WireTest.CFG");
            form->OpenAction->trigger();
            FocusOn(form->FrequencyEntry);
            PressEnter();
            break;
        }
        const std::string operated = OperatorSession.Wire(form->Window);
        QVERIFY(!operated.empty());
        QCOMPARE(CalledSession.Wire(Called.get()), operated);
        QCOMPARE(ViewOf(Called.Controls()), ViewOf(form));
    }

    // The program serves its panel from the start (refusing requests until it is ready, here
    // while its start-up file list waits); with --no-dbus it leaves the bus alone, so a panel
    // started after it takes the first name.
    void ProgramOnTheBus() {
        QDBusConnectionInterface *bus = Client.interface();
        const auto ownerPid = [bus](const QString &name) -> qint64 {
            const QDBusReply<uint> pid = bus->servicePid(name);
            return pid.isValid() ? qint64(pid.value()) : -1;
        };
        // The window test's own panel has the first name: it goes for this test (cleanup stops its
        // session all the same).
        Called.reset();
        QVERIFY(WaitUntil([&] { return ownerPid(BusServiceName) < 0; }));
        QTemporaryDir folder;
        QProcess quiet, served;
        for (QProcess *program : {&quiet, &served}) {
            program->setProcessEnvironment(QProcessEnvironment::systemEnvironment());
            program->start(KR7PANEL_PROGRAM,
                           QStringList{"--simulate", "--settings-dir", folder.path()} +
                               (program == &quiet ? QStringList{"--no-dbus"} : QStringList{}));
            QVERIFY(program->waitForStarted());
        }
        QVERIFY(WaitUntil([&] { return ownerPid(BusServiceName) == served.processId(); }, 20000));
        QCOMPARE(ownerPid(BusServiceNameOf(2)), qint64(-1));
        QCOMPARE(Call("SetFrequency", {"50", "Hz"}).errorName(), QString(BusError::NotReady));
        // Switching off needs nothing but a controller: none is connected yet.
        const QDBusMessage reply = Call("AllOutputsOff");
        QCOMPARE(reply.errorName(), QString(BusError::NotConnected));
        for (QProcess *program : {&quiet, &served}) {
            program->kill();
            program->waitForFinished();
        }
    }

    // While a box of the window awaits the operator, a call that sends is refused and sends
    // nothing; switching off acts at once and the window shows it, the box staying for the
    // operator. Once the box is answered, calls go through again.
    void BoxRefusesCallsButNeverSwitchingOff() {
        const WindowControls *form = Called.Controls();
        Click(form->OutputButtons[1]);     // laser 1 on
        Type(form->DelayEntries[2], "-1"); // a switch-on is then refused with a warning box
        FocusOn(form->DelayEntries[3]);
        CalledSession.Wire(form->Window);
        QString frequencyError;
        QDBusMessage off;
        bool shownOff = false, boxStayed = false;
        WhenModal([&](QWidget *box) {
            frequencyError = Call("SetFrequency", {"50", "Hz"}).errorName();
            off = Call("AllOutputsOff");
            shownOff = !form->OutputButtons[1]->Down();
            boxStayed = box->isVisible();
            qobject_cast<QMessageBox *>(box)->buttons().constFirst()->click();
        });
        Click(form->OutputButtons[0]);
        QVERIFY(NoModalPending());
        QCOMPARE(frequencyError, QString(BusError::ModalBox));
        QVERIFY2(off.type() == QDBusMessage::ReplyMessage, qPrintable(off.errorMessage()));
        QVERIFY(shownOff);
        QVERIFY(boxStayed);
        QCOMPARE(CalledSession.Wire(form->Window), std::string("O 00000\r"));
        QCOMPARE(Call("SetFrequency", {"50", "Hz"}).type(), QDBusMessage::ReplyMessage);
        QCOMPARE(CalledSession.Wire(form->Window), std::string("F 50.00\r"));
    }

    // What the operator typed and did not enter stays the operator's: a script's request that
    // would send it is refused, naming the entry, and the text stays; a request for another
    // channel goes on with what the panel has. The window tells whose action it was.
    void TheOperatorsTypingStaysTheirs() {
        const WindowControls *form = Called.Controls();
        Type(form->DelayEntries[2], "999"); // laser 2, not entered
        CalledSession.Wire(form->Window);
        const QDBusMessage refused = Call("SetOutputs", {QStringList{"laser2"}});
        QCOMPARE(refused.errorName(), QString(BusError::OperatorEditing));
        QVERIFY2(refused.errorMessage().contains("laser 2 delay"),
                 qPrintable(refused.errorMessage()));
        QCOMPARE(CalledSession.Wire(form->Window), std::string());
        QCOMPARE(form->DelayEntries[2]->text(), QString("999"));
        QVERIFY(form->ScriptNoteLabel->isHidden());

        QCOMPARE(Call("SetOutputs", {QStringList{"laser1"}}).type(), QDBusMessage::ReplyMessage);
        QCOMPARE(CalledSession.Wire(form->Window), std::string("S1 10000/E1 10100/O 00010\r"));
        QCOMPARE(form->DelayEntries[2]->text(), QString("999"));
        // The note names the program and what it did, until the operator's next click.
        QVERIFY(!form->ScriptNoteLabel->isHidden());
        QVERIFY2(form->ScriptNoteLabel->text().contains(U("出力 00010")),
                 qPrintable(form->ScriptNoteLabel->text()));
        QVERIFY(
            form->ScriptNoteLabel->text().contains(QCoreApplication::applicationName().left(15)));
        QTest::mouseClick(form->PivGroup, Qt::LeftButton);
        QVERIFY(form->ScriptNoteLabel->isHidden());
    }

    // The operator forbids scripts from the window's menu: every call is refused, switching
    // off included, until they are allowed again.
    void OperatorForbidsScripts() {
        const WindowControls *form = Called.Controls();
        QVERIFY(form->ScriptsAllowedAction->isChecked());
        form->ScriptsAllowedAction->trigger();
        QVERIFY(!Called->Model().ScriptsAllowed());
        CalledSession.Wire(form->Window);
        for (const char *method : {"AllOutputsOff", "Identify"})
            QCOMPARE(Call(method).errorName(), QString(BusError::Forbidden));
        QCOMPARE(Call("SetOutputMask", {"00001"}).errorName(), QString(BusError::Forbidden));
        QCOMPARE(CalledSession.Wire(form->Window), std::string());
        form->ScriptsAllowedAction->trigger();
        QCOMPARE(Call("AllOutputsOff").type(), QDBusMessage::ReplyMessage);
        QCOMPARE(CalledSession.Wire(form->Window), std::string("O 00000\r"));
    }
};

QTEST_MAIN(WindowBusTest)
#include "tst_windowbus.moc"
