// Connecting to the controller, its identification, dropping the connection and reconnecting.
#include "app/Form1Unit.h"
#include "link/RsComm_FT.h"
#include "platform/Dialogs.h"
#include "platform/SpeedButton.h"

#include <QLabel>
#include <QMetaObject>
#include <QTimer>
#include <string>

bool TForm1::ConnectController() {
    if (PortOpen) return false;
    // A new link starts with no partial line: the rest of a line from an earlier link must not
    // join the first line of this one.
    ReceiveBuffer.clear();
    const uint64_t generation = ++LinkGeneration;
    CommLink = std::make_unique<TRsComm>();
    // A link whose threads could not be created says why; it then fails to open like a missing
    // device, and the window runs unconnected.
    if (!CommLink->CreateError().empty())
        ShowMessage(this, QString::fromLocal8Bit(CommLink->CreateError()));
    // Runs on the link's receive thread: copy the line, post it to the window thread and return
    // at once. A destroyed window drops the posted call; a line of a link that has been dropped
    // since is ignored there, even when a new link is open by then.
    CommLink->OnRcvLine = [this, generation](RsRcv *, int32_t Length, const char *Bytes) {
        std::string line(Bytes, Length > 0 ? static_cast<size_t>(Length) : 0);
        QMetaObject::invokeMethod(
            this,
            [this, generation, line = std::move(line)] {
                if (generation != LinkGeneration) return;
                OnReceiveLine(nullptr, static_cast<int32_t>(line.size()), line.data());
            },
            Qt::QueuedConnection);
    };
    if (CommLink->Open(1) == 1) {
        PortOpen = true;
        Label10->setText(QString::fromUtf8("!!上記のポートで確認中!!"));
        ConnectState = 0;
        IdentifyCountdown = 3;
        Timer1->start();
        SendRaw("V\r");
        return true;
    }
    CommLink.reset();
    ++LinkGeneration;
    ConnectState = -1;
    // No output may be shown as on while nothing is connected; their click actions do not run.
    ReleaseOutputButtons();
    Label12->setText(QString::fromUtf8("  KR7usb未接続   "));
    Label12->show();
    PortOpen = false;
    return false;
}

void TForm1::DropConnection() {
    if (!PortOpen) return;
    PortOpen = false;
    ConnectState = -1;
    Label10->setText(QString::fromUtf8("KR7と接続されていません。"));
    Label12->setText(QString::fromUtf8("  KR7usb未接続   "));
    Label12->show();
    ++LinkGeneration;
    CommLink.reset(); // waits for the link's threads
}

void TForm1::Button6Click(QObject *) {
    if (!PortOpen) ConnectController();
}

void TForm1::ReleaseOutputButtons() {
    const TimingChangeScope scope(this);
    for (TSpeedButton *b : OutputButtons)
        b->SetDown(false);
    for (size_t ch = 1; ch < PivButtons.size(); ++ch)
        PivButtons[ch]->SetDown(false);
}
