// Connecting to the controller, its identification, dropping the connection and reconnecting:
// the session does them; the window shows the state in Label10 and Label12 and releases the
// output buttons when no controller could be opened. With "自動再接続" the session finds the
// controller again by itself; the window then switches every output off on both sides.
#include "app/Form1Unit.h"
#include "platform/AutoSize.h"
#include "platform/Dialogs.h"
#include "platform/Memo.h"
#include "platform/SpeedButton.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>

namespace {

const char *const NotConnectedText = "  KR7usb未接続   ";
const char *const RemovedText = "  KR7usbが取り外されました  ";
const char *const ReconnectedText = "KR7usbを再接続しました。出力はOFFです。";

} // namespace

bool TForm1::ConnectController() {
    return Session->Connect() == ControllerSession::ConnectResult::Opened;
}

void TForm1::DropConnection() {
    Session->Drop();
}

void TForm1::Button6Click(QObject *) {
    if (!PortOpen()) ConnectController();
}

void TForm1::AutoReconnect1Click(QObject *) {
    Session->SetAutoReconnect(AutoReconnect1->isChecked());
}

void TForm1::ReleaseOutputButtons() {
    const TimingChangeScope scope(this);
    for (TSpeedButton *b : OutputButtons)
        b->SetDown(false);
    for (size_t ch = 1; ch < PivButtons.size(); ++ch)
        PivButtons[ch]->SetDown(false);
}

void TForm1::ConnectSessionSignals() {
    using S = ControllerSession;
    connect(Session, &S::Opened, this, &TForm1::SessionOpened);
    connect(Session, &S::LineReceived, this, &TForm1::SessionLineReceived);
    connect(Session, &S::Identified, this, &TForm1::SessionIdentified);
    connect(Session, &S::EchoMatched, this, &TForm1::SessionEchoChecked);
    connect(Session, &S::EchoMismatch, this, &TForm1::SessionEchoChecked);
    connect(Session, &S::DeliveryDone, this, &TForm1::SessionDeliveryDone);
    connect(Session, &S::SendFailed, this, &TForm1::SessionSendFailed);
    connect(Session, &S::Dropped, this, &TForm1::SessionDropped);
    connect(Session, &S::Reconnected, this, &TForm1::SessionReconnected);
}

void TForm1::SessionOpened() {
    Label10->setText(QString::fromUtf8("!!上記のポートで確認中!!"));
    Timer1->start();
}

void TForm1::SessionIdentified() {
    Label12->hide();
    Label13->hide();
    Label10->setText(QString::fromUtf8("KR7usbを確認しました。[接続中]"));
    if (PanelShown(GroupBox6)) {
        Memo2->clear();
        MemoDeleteFirstLines(Memo1, MemoLineCount(Memo1) - 1);
    }
}

void TForm1::SessionDropped(ControllerSession::DropCause Cause) {
    using C = ControllerSession::DropCause;
    if (Cause == C::Closed) return; // the window is closing
    EndReconnectNote();
    if (ControllerSession::IsOpenFailure(Cause)) {
        // A link whose threads could not be created says why; it then fails to open like a
        // missing device, and the window runs unconnected.
        if (!Session->LinkCreateError().empty())
            ShowMessage(this, QString::fromLocal8Bit(Session->LinkCreateError()));
        // No output may be shown as on while nothing is connected; their click actions do not
        // run.
        ReleaseOutputButtons();
        Label12->setText(QString::fromUtf8(NotConnectedText));
        Label12->show();
        return;
    }
    Label10->setText(QString::fromUtf8("KR7と接続されていません。"));
    Label12->setText(QString::fromUtf8(NotConnectedText));
    Label12->show();
    // The operator is told why the connection went: the controller stopped answering, or its
    // converter was unplugged, which is not the same as a controller that was never found.
    if (Cause == C::EchoTimeout) {
        Label12->setText(QString::fromUtf8("  KR7usbの応答が無い(Closed) "));
        AutoSizeLabel(Label12);
    } else if (Cause == C::DeviceGone) {
        Label10->setText(QString::fromUtf8(RemovedText));
        AutoSizeLabel(Label10);
        Label12->setText(QString::fromUtf8(RemovedText));
        AutoSizeLabel(Label12);
    }
}

void TForm1::SessionReconnected() {
    // The controller may have been switched off meanwhile, or kept outputs on that the window
    // no longer shows: both sides start again from every output off. The timing goes out again
    // only as the operator switches an output on or commits an entry.
    SwitchAllOutputsOff();
    if (!PortOpen()) return;
    if (!ReconnectNoteShown) {
        LabelSizeBeforeNote = Label12->size();
        qApp->installEventFilter(this);
        ReconnectNoteShown = true;
    }
    Label12->setText(QString::fromUtf8(ReconnectedText));
    // The note is longer than the room beside the PIV button: it wraps onto a second line there
    // rather than run out of the timing column.
    const int room = CameraGroup->x() + CameraGroup->width() - Label12->x();
    Label12->setWordWrap(true);
    Label12->resize(room, Label12->heightForWidth(room));
    Label12->show();
}

void TForm1::EndReconnectNote() {
    if (!ReconnectNoteShown) return;
    ReconnectNoteShown = false;
    qApp->removeEventFilter(this);
    if (Label12->text() == QString::fromUtf8(ReconnectedText)) Label12->hide();
    Label12->setWordWrap(false);
    Label12->resize(LabelSizeBeforeNote);
}

bool TForm1::eventFilter(QObject *Watched, QEvent *Event) {
    // The operator's next action in this window (its menus included) ends the note; the action
    // itself goes on as usual.
    if (Event->type() == QEvent::MouseButtonPress || Event->type() == QEvent::KeyPress) {
        const auto *widget = qobject_cast<QWidget *>(Watched);
        if (widget && widget->window() == this) EndReconnectNote();
    }
    return QMainWindow::eventFilter(Watched, Event);
}
