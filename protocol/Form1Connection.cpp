// Connecting to the controller, its identification, dropping the connection and reconnecting:
// the session does them; the window shows the state in Label10 and Label12 and releases the
// output buttons when no controller could be opened.
#include "app/Form1Unit.h"
#include "platform/AutoSize.h"
#include "platform/Dialogs.h"
#include "platform/Memo.h"
#include "platform/SpeedButton.h"

#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>

bool TForm1::ConnectController() {
    return Session->Connect() == ControllerSession::ConnectResult::Opened;
}

void TForm1::DropConnection() {
    Session->Drop();
}

void TForm1::Button6Click(QObject *) {
    if (!PortOpen()) ConnectController();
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
    if (ControllerSession::IsOpenFailure(Cause)) {
        // A link whose threads could not be created says why; it then fails to open like a
        // missing device, and the window runs unconnected.
        if (!Session->LinkCreateError().empty())
            ShowMessage(this, QString::fromLocal8Bit(Session->LinkCreateError()));
        // No output may be shown as on while nothing is connected; their click actions do not
        // run.
        ReleaseOutputButtons();
        Label12->setText(QString::fromUtf8("  KR7usb未接続   "));
        Label12->show();
        return;
    }
    Label10->setText(QString::fromUtf8("KR7と接続されていません。"));
    Label12->setText(QString::fromUtf8("  KR7usb未接続   "));
    Label12->show();
    if (Cause == C::EchoTimeout) {
        // The operator is told why the connection went: the controller stopped answering,
        // which is not the same as a controller that was never found.
        Label12->setText(QString::fromUtf8("  KR7usbの応答が無い(Closed) "));
        AutoSizeLabel(Label12);
        Label12->show();
    }
}
