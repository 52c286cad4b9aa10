// The panel's side of the connection: connecting, the reconnect command and the automatic
// reconnect, and what the session tells turned into the status texts, the histories and the
// outputs.
#include "panel/PanelModel.h"
#include "platform/Sjis.h"
#include "protocol/EchoCheck.h"

#include <QTimer>
#include <cstdio>

namespace {

const char *const NotConnectedText = "  KR7usb未接続   ";
const char *const NoAnswerText = "  KR7usbの応答が無い(Closed) ";
const char *const RemovedText = "  KR7usbが取り外されました  ";
const char *const ReconnectedText = "KR7usbを再接続しました。出力はOFFです。";

QString Text(const char *utf8) {
    return QString::fromUtf8(utf8);
}

std::string SendErrorText(int32_t result) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%X", static_cast<unsigned>(result));
    return ToSjis(Text("送信エラーコード=")) + digits;
}

} // namespace

bool PanelModel::Connect() {
    return ControllerLink->Connect() == ControllerSession::ConnectResult::Opened;
}

void PanelModel::Reconnect() {
    if (!ControllerLink->PortOpen()) Connect();
}

void PanelModel::Disconnect() {
    ControllerLink->Drop();
}

bool PanelModel::AutoReconnect() const {
    return ControllerLink->AutoReconnect();
}

void PanelModel::SetAutoReconnect(bool on) {
    ControllerLink->SetAutoReconnect(on);
    emit AutoReconnectChanged(on);
}

void PanelModel::PauseCountdowns() {
    Ticker->stop();
}

void PanelModel::ResumeCountdowns() {
    Ticker->start();
}

bool PanelModel::CountdownsRunning() const {
    return Ticker->isActive();
}

void PanelModel::SetStatus(const PanelStatus &status) {
    StatusNow = status;
    emit StatusChanged();
}

void PanelModel::EndReconnectNote() {
    if (!StatusNow.ReconnectNote) return;
    PanelStatus status = StatusNow;
    status.ReconnectNote = false;
    if (status.ConnectionWarning == Text(ReconnectedText)) status.ConnectionWarningShown = false;
    SetStatus(status);
}

void PanelModel::SessionOpened() {
    PanelStatus status = StatusNow;
    status.LinkState = Text("!!上記のポートで確認中!!");
    SetStatus(status);
    Ticker->start();
}

void PanelModel::SessionLineReceived(const std::string &line) {
    emit ReceiveHistoryLine(line);
}

void PanelModel::SessionIdentified() {
    PanelStatus status = StatusNow;
    status.ConnectionWarningShown = false;
    status.EchoMismatchShown = false;
    status.LinkState = Text("KR7usbを確認しました。[接続中]");
    SetStatus(status);
    emit HistoriesReset();
}

void PanelModel::SessionEchoChecked(const EchoReport &report) {
    const EchoResult &result = report.Result;
    PanelStatus status = StatusNow;
    // A matching echo clears a connection warning, not the note of a reconnect, which waits for
    // the operator.
    if (result.MatchedParts > 0 && !status.ReconnectNote) status.ConnectionWarningShown = false;
    if (result.Match) {
        status.EchoMismatchShown = false;
        SetStatus(status);
        return;
    }
    emit ReceiveHistoryLine(ToSjis(Text("不一致 s:")) + result.SentPart + " r:" + result.ReplyPart);
    status.EchoMismatch = FromSjis(ToSjis(Text("応答不一致:")) + TrimControl(report.Sent) + "<>" +
                                   TrimControl(report.Reply));
    status.EchoMismatchShown = true;
    SetStatus(status);
}

void PanelModel::SessionSendFailed(ControllerSession::SendFailure reason, int32_t code) {
    emit SendHistoryLine(reason == ControllerSession::SendFailure::PortClosed
                             ? ToSjis(Text("ポートが開いていない"))
                             : SendErrorText(code));
}

void PanelModel::SessionDropped(ControllerSession::DropCause cause) {
    using C = ControllerSession::DropCause;
    if (cause == C::Closed) return; // the panel is closing
    EndReconnectNote();
    PanelStatus status = StatusNow;
    if (ControllerSession::IsOpenFailure(cause)) {
        // A link whose threads could not be created says why; it then fails to open like a
        // missing device, and the panel runs unconnected.
        if (!ControllerLink->LinkCreateError().empty())
            emit LinkCreateFailed(QString::fromLocal8Bit(ControllerLink->LinkCreateError()));
        // No output may be shown as on while nothing is connected; nothing is sent for them.
        ReleaseOutputs();
        status.ConnectionWarning = Text(NotConnectedText);
        status.ConnectionWarningShown = true;
        SetStatus(status);
        return;
    }
    // The operator is told why the connection went: the controller stopped answering, or its
    // converter was unplugged, which is not the same as a controller that was never found.
    status.LinkState = Text("KR7と接続されていません。");
    status.ConnectionWarning = Text(NotConnectedText);
    if (cause == C::EchoTimeout) {
        status.ConnectionWarning = Text(NoAnswerText);
    } else if (cause == C::DeviceGone) {
        status.LinkState = Text(RemovedText);
        status.ConnectionWarning = Text(RemovedText);
    }
    status.ConnectionWarningShown = true;
    SetStatus(status);
}

void PanelModel::SessionReconnected() {
    // The controller may have been switched off meanwhile, or kept outputs on that the panel
    // no longer shows: both sides start again from every output off. The timing goes out again
    // only as the operator switches an output on or commits an entry.
    SwitchAllOutputsOff();
    if (!ControllerLink->PortOpen()) return;
    PanelStatus status = StatusNow;
    status.ConnectionWarning = Text(ReconnectedText);
    status.ConnectionWarningShown = true;
    status.ReconnectNote = true;
    SetStatus(status);
}
