// Connecting to the controller, its identification, dropping the connection and reconnecting:
// the session does them and ConnectionStatus words them; the window shows the state in Label10
// and Label12 and releases the output buttons when no controller could be opened. With
// "自動再接続" the session finds the controller again by itself; the window then switches every
// output off on both sides.
#include "app/Form1Unit.h"
#include "platform/AutoSize.h"
#include "platform/Dialogs.h"
#include "platform/Memo.h"
#include "platform/SpeedButton.h"
#include "protocol/ConnectionStatus.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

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
    connect(Session, &S::ConnectFailed, this, &TForm1::SessionConnectFailed);
    connect(Session, &S::Dropped, this, &TForm1::SessionDropped);
    connect(Session, &S::Reconnected, this, &TForm1::SessionReconnected);
}

void TForm1::SessionOpened() {
    Label10->setText(QString::fromUtf8(IdentifyingText));
    Timer1->start();
}

void TForm1::SessionIdentified() {
    Label12->hide();
    Label13->hide();
    Label10->setText(QString::fromUtf8(IdentifiedText));
    if (PanelShown(GroupBox6)) {
        Memo2->clear();
        MemoDeleteFirstLines(Memo1, MemoLineCount(Memo1) - 1);
    }
}

void TForm1::SessionConnectFailed(ControllerSession::ConnectFailure Cause) {
    EndReconnectNote();
    // A link whose threads could not be created says why; it then fails to open like a
    // missing device, and the window runs unconnected.
    if (Cause == ControllerSession::ConnectFailure::OpenFailed &&
        !Session->LinkCreateError().empty())
        ShowMessage(this, QString::fromLocal8Bit(Session->LinkCreateError()));
    // No output may be shown as on while nothing is connected; their click actions do not run.
    ReleaseOutputButtons();
    ShowConnectionStatus(StatusTextOf(Cause));
}

void TForm1::SessionDropped(ControllerSession::DropCause Cause) {
    EndReconnectNote();
    // The operator is told why the connection went: the controller stopped answering, or its
    // converter was unplugged, which is not the same as a controller that was never found.
    ShowConnectionStatus(StatusTextOf(Cause));
}

void TForm1::ShowConnectionStatus(const ConnectionStatusText &Text) {
    if (!Text.PortStatus.empty()) {
        Label10->setText(QString::fromStdString(Text.PortStatus));
        AutoSizeLabel(Label10);
    }
    ShowConnectionWarning(QString::fromStdString(Text.Warning));
}

void TForm1::ShowConnectionWarning(const QString &Text) {
    if (!WarningHome) WarningHome = Label12->geometry();
    Label12->setText(Text);
    Label12->setWordWrap(false);
    // The free band beside the PIV button: right of it up to the timing column's edge, below
    // the AUX 2 group and above the PIV group. Label12 never leaves it, so it covers no control.
    const QRect band(QPoint(PIVmodeBtn->geometry().right() + 6, GroupBox4->geometry().bottom() + 2),
                     QPoint(CameraGroup->geometry().right(), PIVGroup->geometry().top() - 2));
    const QSize line = Label12->sizeHint();
    QRect place(WarningHome->topLeft(), WarningHome->size().expandedTo(line));
    if (Text.contains('\n') || place.right() > band.right()) {
        // Longer than the room beside the button: it wraps within the band, centred on the
        // button's middle.
        Label12->setWordWrap(true);
        const int height = std::min(Label12->heightForWidth(band.width()), band.height());
        const int top = std::clamp(PIVmodeBtn->geometry().center().y() - height / 2, band.top(),
                                   band.bottom() + 1 - height);
        place = QRect(band.left(), top, band.width(), height);
    }
    Label12->setGeometry(place);
    Label12->show();
}

void TForm1::SessionReconnected() {
    // The controller may have been switched off meanwhile, or kept outputs on that the window
    // no longer shows: both sides start again from every output off. The timing goes out again
    // only as the operator switches an output on or commits an entry.
    SwitchAllOutputsOff();
    if (!PortOpen()) return;
    if (!ReconnectNoteShown) {
        qApp->installEventFilter(this);
        ReconnectNoteShown = true;
    }
    ShowConnectionWarning(QString::fromUtf8(ReconnectNoteText));
}

void TForm1::EndReconnectNote() {
    if (!ReconnectNoteShown) return;
    ReconnectNoteShown = false;
    qApp->removeEventFilter(this);
    if (Label12->text() == QString::fromUtf8(ReconnectNoteText)) Label12->hide();
    // A one-line status at its own place again.
    Label12->setWordWrap(false);
    if (WarningHome) Label12->setGeometry(*WarningHome);
    AutoSizeLabel(Label12);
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
