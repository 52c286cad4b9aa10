// The connection as the real main window shows it, headless: the link state (Label10), the red
// status beside the PIV button (Label12) and the echo mismatch (Label13) showing the panel
// model's status texts, whole and over no other control (a long or two-line status wraps within
// the free band beside the PIV button); a script's note in that band only while the status is
// hidden; the note of an automatic reconnect ended by the operator's next click or key; the box
// of a link that could not start its threads; the output buttons released by a failed connect;
// the connection's menu items reaching the model; and the histories of a command-line panel that
// was never shown. The rules behind the texts are tested on the model (tst_panelconnection,
// tst_panelhotplug).
#include "link/SerialLink.h"
#include "link/TtyDriver.h"
#include "protocol/ConnectionStatus.h"
#include "tests/support/ModelSupport.h"
#include "tests/support/SimSupport.h"
#include "tests/support/StatusTexts.h"
#include "tests/support/TestSupport.h"
#include "window/MainWindow.h"
#include "window/Memo.h"
#include "window/ToggleButton.h"

#include <QAction>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <system_error>

namespace {

QStringList MemoLines(const QPlainTextEdit *memo) {
    QStringList lines;
    for (int i = 0; i < MemoLineCount(memo); ++i)
        lines << MemoLine(memo, i);
    return lines;
}

// The operator types `text` over the entry's contents and presses Enter.
void EnterIn(QLineEdit *entry, const QString &text) {
    FocusOn(entry);
    entry->selectAll();
    QTest::keyClicks(entry, text);
    PressEnter();
}

void WriteInitSet(const TempSettingsFolder &folder, const QByteArray &content) {
    QFile file(folder.File("INITSET.DAT"));
    if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write INITSET.DAT");
    file.write(content);
}

} // namespace

class ConnectionLabelsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TempSettingsFolder> Folder;
    std::unique_ptr<SimFixture> Link; // a controller on its own pseudo-terminal
    std::unique_ptr<LinkedSims> Sims; // or controllers plugged in and out
    Form F;

    PanelModel &Model() { return F->Model(); }
    ControllerSession &Session() { return SessionOf(F->Model()); }
    bool Identified() {
        return WaitUntil([this] { return Session().IsIdentified(); }, 10000);
    }
    bool EchoesHandled() {
        return WaitUntil([this] { return Session().PendingCommands().empty(); }, 10000);
    }

    // A control's place in the client area.
    QRect PlaceOf(const QWidget *w) const {
        return QRect(w->mapTo(F->ClientArea, QPoint(0, 0)), w->size());
    }
    // The label shows all of its text (on one line, or wrapped to its width).
    static void ShowsWholeText(const QLabel *label) {
        if (label->wordWrap())
            QVERIFY2(label->height() >= label->heightForWidth(label->width()),
                     qPrintable(label->text()));
        else
            QVERIFY2(label->width() >= label->sizeHint().width() &&
                         label->height() >= label->sizeHint().height(),
                     qPrintable(label->text()));
    }
    // Label12 shows all of its text, within the timing column, over no other control: not the
    // PIV button, the AUX 2 group or the PIV group around it, nor anything else.
    void WarningStandsClear() {
        QLabel *label = F->ConnectionStatusLabel;
        QVERIFY(label->isVisible());
        ShowsWholeText(label);
        const QRect place = PlaceOf(label);
        QVERIFY(place.right() <= PlaceOf(F->CameraGroup).right());
        for (const QWidget *neighbour :
             {static_cast<QWidget *>(F->PivModeButton), static_cast<QWidget *>(F->ChannelGroups[4]),
              static_cast<QWidget *>(F->PivGroup)})
            QVERIFY2(!place.intersects(PlaceOf(neighbour)),
                     qPrintable(label->text() + " over " + neighbour->objectName()));
        for (QWidget *other : F->ClientArea->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (other != label && !other->isHidden())
                QVERIFY2(!place.intersects(other->geometry()),
                         qPrintable(label->text() + " over " + other->objectName()));
    }

  private slots:
    void initTestCase() { SetUpApplication(); }
    void init() { Folder = std::make_unique<TempSettingsFolder>(); }
    void cleanup() {
        F.reset(); // destroying the window closes the link without asking about outputs
        Link.reset();
        Sims.reset();
        Folder.reset();
        FailLinkThreadStart(-1);
        ClearModalAnswers();
    }

    void StartUpShowsTheController() {
        Link = std::make_unique<SimFixture>();
        F = StartConnectedForm({"ext"});
        QVERIFY(Session().IsIdentified());
        QCOMPARE(F->LinkStateLabel->text(), U(ControllerIdentified));
        ShowsWholeText(F->LinkStateLabel);
        QVERIFY(F->LinkStateLabel->isVisible());
        QVERIFY(F->ConnectionStatusLabel->isHidden());
        QVERIFY(F->EchoMismatchLabel->isHidden());
        // The receive history keeps only the identification reply; nothing was sent.
        QCOMPARE(MemoLines(F->ReceiveHistory), QStringList{"KR7usb Ver1.00"});
        QCOMPARE(MemoLineCount(F->SendHistory), 0);
    }

    // Every status the model may report, as the session tells it: the labels show its texts,
    // whole, and the red status stands beside the PIV button without covering another control
    // (the long ones wrapped within the free band).
    void LabelsShowEveryStatus_data() {
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("linkState");
        QTest::addColumn<QString>("warning"); // "" hidden
        QTest::newRow("identifying") << "Opened" << U(Identifying) << QString();
        QTest::newRow("not found") << "NotFound" << U(ControllerIdentified) << U(NotConnected);
        QTest::newRow("failing to open")
            << "OpenFailed" << U(ControllerIdentified) << U(NotConnected);
        QTest::newRow("busy") << "Busy" << U("ポートは他のプログラムが使用中")
                              << U("KR7usbは他のプログラムが使用中");
        QTest::newRow("no permission")
            << "AccessDenied" << U("ポートを開く権限がありません。")
            << U("KR7usbを開く権限がありません。\ndialoutグループに追加し再ログイン");
        QTest::newRow("removed") << "DeviceGone" << U(Removed) << U(Removed);
        QTest::newRow("no answer")
            << "EchoTimeout" << U(NotConnectedPort) << U("  KR7usbの応答が無い(Closed) ");
        QTest::newRow("no identification")
            << "NoIdentification" << U(NotConnectedPort) << U(NotConnected);
        QTest::newRow("dropped by the operator")
            << "Requested" << U(NotConnectedPort) << U(NotConnected);
        QTest::newRow("the reconnect note")
            << "Reconnected" << U(ControllerIdentified) << U(ReconnectNoteText);
    }
    void LabelsShowEveryStatus() {
        QFETCH(QString, event);
        QFETCH(QString, linkState);
        QFETCH(QString, warning);
        Link = std::make_unique<SimFixture>();
        F = StartConnectedForm({"ext"});
        QVERIFY(Session().IsIdentified());
        using S = ControllerSession;
        ControllerSession &s = Session();
        if (event == "Opened") emit s.Opened();
        if (event == "NotFound") emit s.ConnectFailed(S::ConnectFailure::NotFound);
        if (event == "OpenFailed") emit s.ConnectFailed(S::ConnectFailure::OpenFailed);
        if (event == "Busy") emit s.ConnectFailed(S::ConnectFailure::Busy);
        if (event == "AccessDenied") emit s.ConnectFailed(S::ConnectFailure::AccessDenied);
        if (event == "DeviceGone") emit s.Dropped(S::DropCause::DeviceGone);
        if (event == "EchoTimeout") emit s.Dropped(S::DropCause::EchoTimeout);
        if (event == "NoIdentification") emit s.Dropped(S::DropCause::NoIdentification);
        if (event == "Requested") emit s.Dropped(S::DropCause::Requested);
        if (event == "Reconnected") emit s.Reconnected();
        QCOMPARE(F->LinkStateLabel->text(), linkState);
        ShowsWholeText(F->LinkStateLabel);
        QCOMPARE(F->LinkStateLabel->text(), Model().Status().LinkState);
        if (warning.isEmpty()) {
            QVERIFY(F->ConnectionStatusLabel->isHidden());
            return;
        }
        QCOMPARE(F->ConnectionStatusLabel->text(), warning);
        // A status of two lines is wrapped in any font.
        if (warning.contains('\n')) QVERIFY(F->ConnectionStatusLabel->wordWrap());
        WarningStandsClear();
    }

    // A warning shown after a wrapped one stands on one line at the label's own place again.
    void OneLineStatusAfterAWrappedOne() {
        Link = std::make_unique<SimFixture>();
        F = StartConnectedForm({"ext"});
        QVERIFY(Session().IsIdentified());
        using S = ControllerSession;
        emit Session().ConnectFailed(S::ConnectFailure::NotFound);
        const QRect home = F->ConnectionStatusLabel->geometry();
        emit Session().ConnectFailed(S::ConnectFailure::AccessDenied);
        QVERIFY(F->ConnectionStatusLabel->wordWrap());
        const QRect wrapped = F->ConnectionStatusLabel->geometry();
        emit Session().ConnectFailed(S::ConnectFailure::NotFound);
        QVERIFY(!F->ConnectionStatusLabel->wordWrap());
        QCOMPARE(F->ConnectionStatusLabel->geometry(), home);
        QVERIFY(home.height() < wrapped.height());
        WarningStandsClear();
    }

    // A script's note stands in the band beside the PIV button only while the red status is
    // hidden: a script that acts while the status shows leaves the status whole where it stands
    // and its note hidden; once the status is cleared, the next script action shows its note; a
    // status that comes while the note shows takes the band back.
    void ScriptNoteGivesWayToTheStatus() {
        Link = std::make_unique<SimFixture>();
        F = StartConnectedForm({"ext"});
        QVERIFY(Session().IsIdentified());
        using S = ControllerSession;
        emit Session().ConnectFailed(S::ConnectFailure::NotFound);
        QVERIFY(F->ConnectionStatusLabel->isVisible());
        const QRect home = F->ConnectionStatusLabel->geometry();
        QVERIFY(Model().SwitchAllOutputsOff(Script).Done());
        QVERIFY(F->ScriptNoteLabel->isHidden());
        QCOMPARE(F->ConnectionStatusLabel->text(), U(NotConnected));
        QCOMPARE(F->ConnectionStatusLabel->geometry(), home);
        WarningStandsClear();

        emit Session().Identified("KR7usb Ver1.00"); // the status cleared
        QVERIFY(F->ConnectionStatusLabel->isHidden());
        QVERIFY(Model().SwitchAllOutputsOff(Script).Done());
        QVERIFY(F->ScriptNoteLabel->isVisible());

        emit Session().ConnectFailed(S::ConnectFailure::NotFound);
        QVERIFY(F->ScriptNoteLabel->isHidden());
        WarningStandsClear();
    }

    // Plugged in again, the controller is reconnected by itself and the note says that every
    // output is off. It stays while the operator does nothing and goes with the operator's next
    // click or key in the window, which also does what it always does; the connection stays.
    void ReconnectNoteEndsAtTheOperatorsNextAction_data() {
        QTest::addColumn<QString>("action");
        QTest::newRow("a click into an entry") << "click";
        QTest::newRow("a key") << "key";
    }
    void ReconnectNoteEndsAtTheOperatorsNextAction() {
        QFETCH(QString, action);
        Sims = std::make_unique<LinkedSims>();
        QVERIFY(Sims->StartNext());
        F = StartConnectedForm({"ext"});
        QVERIFY(Session().IsIdentified());
        QTest::mouseClick(F->OutputButtons[1], Qt::LeftButton);
        QVERIFY(F->OutputButtons[1]->Down());
        QVERIFY(EchoesHandled());
        Sims->Unplug();
        QVERIFY(WaitUntil([this] { return !Session().PortOpen(); }, 10000));
        QCOMPARE(F->ConnectionStatusLabel->text(), U(Removed));
        QVERIFY(Sims->StartNext());
        QVERIFY(WaitUntil([this] { return Model().Status().ReconnectNote; }, 10000));
        QCOMPARE(F->ConnectionStatusLabel->text(), U(ReconnectNoteText));
        WarningStandsClear();
        QVERIFY(!F->OutputButtons[1]->Down());
        QVERIFY(!F->PivOutputButtons[1]->Down());
        const QSize noteSize = F->ConnectionStatusLabel->size();
        Settle(500);
        QVERIFY(F->ConnectionStatusLabel->isVisible());

        QLineEdit *entry = F->DelayEntries[2];
        if (action == "click") {
            QTest::mouseClick(entry, Qt::LeftButton);
            QVERIFY(entry->hasFocus());
        } else {
            FocusOn(entry);
            QVERIFY(F->ConnectionStatusLabel->isVisible()); // a focus move is no action
            QTest::keyClick(entry, Qt::Key_End);
        }
        QVERIFY(F->ConnectionStatusLabel->isHidden());
        QVERIFY(!Model().Status().ReconnectNote);
        QVERIFY(Session().PortOpen());
        // The next status stands on one line at the label's own place.
        Sims->Unplug();
        QVERIFY(WaitUntil([this] { return !Session().PortOpen(); }, 10000));
        QCOMPARE(F->ConnectionStatusLabel->text(), U(Removed));
        QVERIFY(!F->ConnectionStatusLabel->wordWrap());
        QVERIFY(F->ConnectionStatusLabel->height() < noteSize.height());
        WarningStandsClear();
    }

    // A link whose threads cannot be created: the operator is told why in a box, the window runs
    // unconnected, and the reconnect command tries again.
    void LinkWithoutThreadsShowsABox() {
        Link = std::make_unique<SimFixture>();
        WriteInitSet(*Folder, "AutoReconnect=0\r\n");
        FailLinkThreadStart(0);
        QString title, text;
        AnswerFileListNew();
        WhenModal([&title, &text](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            QVERIFY2(box, "expected a message box");
            title = box->windowTitle();
            text = box->text();
            box->buttons().constFirst()->click();
        });
        F = StartForm({"ext"}, false);
        FailLinkThreadStart(-1);
        QVERIFY(WaitUntil([] { return NoModalPending(); }));
        QCOMPARE(title, U("タイミングコントローラ"));
        QCOMPARE(
            text,
            "std::system_error" +
                QString::fromStdString(
                    std::make_error_code(std::errc::resource_unavailable_try_again).message()));
        QVERIFY(!Session().PortOpen());
        QCOMPARE(F->ConnectionStatusLabel->text(), U(NotConnected));
        QVERIFY(F->ConnectionStatusLabel->isVisible());
        F->ReconnectAction->trigger();
        QVERIFY(Identified());
        QVERIFY(F->ConnectionStatusLabel->isHidden());
        QCOMPARE(F->LinkStateLabel->text(), U(ControllerIdentified));
    }

    // No device: the window runs unconnected; a failed connect releases both sets of output
    // buttons, and the manual send tells that the port is closed.
    void NoDeviceReleasesTheOutputButtons() {
        Link = std::make_unique<SimFixture>();
        WriteInitSet(*Folder, "AutoReconnect=0\r\n");
        SetPreferredDevice(Folder->File("no-such-tty").toStdString());
        F = StartForm({"ext"});
        QVERIFY(!Session().PortOpen());
        QCOMPARE(F->ConnectionStatusLabel->text(), U(NotConnected));
        QVERIFY(F->ConnectionStatusLabel->isVisible());
        for (ToggleButton *b : F->OutputButtons)
            QTest::mouseClick(b, Qt::LeftButton);
        for (size_t ch = 0; ch < ChannelCount; ++ch)
            QVERIFY(F->OutputButtons[ch]->Down());
        for (size_t ch = 1; ch < ChannelCount; ++ch)
            QVERIFY(F->PivOutputButtons[ch]->Down());
        F->ReconnectAction->trigger();
        for (size_t ch = 0; ch < ChannelCount; ++ch)
            QVERIFY(!F->OutputButtons[ch]->Down());
        for (size_t ch = 1; ch < ChannelCount; ++ch)
            QVERIFY(!F->PivOutputButtons[ch]->Down());
        QVERIFY(!Model().AnyOutputOn());
        QTest::mouseClick(F->ManualSendButton, Qt::LeftButton);
        QCOMPARE(MemoLines(F->SendHistory), QStringList{U("ポートが開いていない")});
        QVERIFY(Link->Sim.Received().empty());
    }

    // An echo that differs from its command: Label13 shows both lines whole at the bottom of the
    // window, the receive history the differing parts; the next good echo hides it.
    void EchoMismatchIsShownWhole() {
        Link = std::make_unique<SimFixture>();
        F = StartConnectedForm({"ext"});
        QVERIFY(Session().IsIdentified());
        Link->Sim.CorruptEchoes(1);
        EnterIn(F->DelayEntries[1], "1");
        QVERIFY(Link->Sim.WaitForReceived("S1 10000/E1 15000\r", 10000));
        QVERIFY(EchoesHandled());
        QVERIFY(F->EchoMismatchLabel->isVisible());
        QVERIFY2(F->EchoMismatchLabel->text().startsWith(U("応答不一致:S1 10000/E1 15000<>S1=")),
                 qPrintable(F->EchoMismatchLabel->text()));
        QCOMPARE(F->EchoMismatchLabel->text(), Model().Status().EchoMismatch);
        ShowsWholeText(F->EchoMismatchLabel);
        const QString note = MemoLine(F->ReceiveHistory, MemoLineCount(F->ReceiveHistory) - 1);
        QVERIFY2(note.startsWith(U("不一致 s:10000 r:")), qPrintable(note));
        EnterIn(F->DelayEntries[2], "2");
        QVERIFY(Link->Sim.WaitForReceived("S2 20000/E2 25000\r", 10000));
        QVERIFY(EchoesHandled());
        QVERIFY(F->EchoMismatchLabel->isHidden());
        QVERIFY(Session().PortOpen());
    }

    // "コントローラの再接続" and "自動再接続" reach the model, and the check mark follows the
    // model's setting (a settings file's too).
    void ConnectionMenuItemsReachTheModel() {
        Link = std::make_unique<SimFixture>();
        F = StartConnectedForm({"ext"});
        QVERIFY(Session().IsIdentified());
        // The reconnect command while connected does nothing.
        Link->Sim.ClearReceived();
        const uint64_t generation = Session().LinkGeneration();
        F->ReconnectAction->trigger();
        Settle();
        QCOMPARE(Session().LinkGeneration(), generation);
        QVERIFY(Link->Sim.Received().empty());
        // Unconnected, it identifies the controller anew.
        Model().Disconnect();
        QCOMPARE(F->LinkStateLabel->text(), U(NotConnectedPort));
        F->ReconnectAction->trigger();
        QVERIFY(Identified());
        QVERIFY(Link->Sim.WaitForReceived("V\r", 5000));
        QCOMPARE(F->LinkStateLabel->text(), U(ControllerIdentified));

        QVERIFY(F->AutoReconnectAction->isChecked()); // on without a file that says otherwise
        F->AutoReconnectAction->trigger();
        QVERIFY(!F->AutoReconnectAction->isChecked());
        QVERIFY(!Model().AutoReconnect());
        QVERIFY(!Session().AutoReconnect());
        F->AutoReconnectAction->trigger();
        QVERIFY(Model().AutoReconnect());
        const QString path = Folder->File("A.CFG");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("AutoReconnect=0\r\n");
        file.close();
        Model().LoadSettings(path);
        QVERIFY(!F->AutoReconnectAction->isChecked());
        QVERIFY(!Session().AutoReconnect());
    }

    // A command-line panel that was never shown records nothing of what is sent and received.
    void HiddenCommandPanelRecordsNothing() {
        Link = std::make_unique<SimFixture>();
        F = StartConnectedForm({});
        QVERIFY(Session().IsIdentified());
        QVERIFY(!MainWindow::PanelShown(F->CommandPanel));
        EnterIn(F->DelayEntries[1], "1");
        Link->Sim.SendRaw("hello\r");
        QVERIFY(Link->Sim.WaitForReceived("S1 10000/E1 15000\r", 10000));
        QVERIFY(EchoesHandled());
        Settle(100);
        QCOMPARE(MemoLineCount(F->ReceiveHistory), 0);
        QCOMPARE(MemoLineCount(F->SendHistory), 0);
    }
};

QTEST_MAIN(ConnectionLabelsTest)
#include "tst_connectionlabels.moc"
