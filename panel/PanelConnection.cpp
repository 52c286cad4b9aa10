// The panel's side of the connection: connecting, the reconnect command and the automatic
// reconnect, and what the session tells turned into the status texts, the histories and the
// outputs.
#include "link/SerialLink.h"
#include "panel/PanelModel.h"
#include "platform/Sjis.h"
#include "protocol/ConnectionStatus.h"
#include "protocol/EchoCheck.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

// A text of the panel's histories and status as the window shows it: its translation into the
// window's language, or the Japanese source text.
QString Text(const char *source) {
    return QCoreApplication::translate("PanelModel", source);
}

std::string SendErrorText(int32_t result) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%X", static_cast<unsigned>(result));
    return ToSjis(Text(QT_TRANSLATE_NOOP("PanelModel", "送信エラーコード="))) + digits;
}

} // namespace

const char *ConnectionStateWord(ConnectionState state) {
    switch (state) {
    case ConnectionState::Connected:
        return ConnectionWords::Connected;
    case ConnectionState::Identifying:
        return ConnectionWords::Identifying;
    case ConnectionState::NotConnected:
        break;
    }
    return ConnectionWords::NotConnected;
}

ConnectionState PanelModel::Connection() const {
    if (Session->IsIdentified()) return ConnectionState::Connected;
    if (Session->PortOpen()) return ConnectionState::Identifying;
    return ConnectionState::NotConnected;
}

std::string PanelModel::DevicePath() const {
    const SerialLink *link = Session->CommLink();
    return link ? link->DevicePath() : std::string();
}

const std::deque<std::string> &PanelModel::LinesAwaitingEcho() const {
    return Session->PendingCommands();
}

void PanelModel::SetConnectionCause(const QString &cause) {
    LastCause = cause;
    emit ConnectionChanged();
}

bool PanelModel::Connect() {
    return Session->Connect() == ControllerSession::ConnectResult::Opened;
}

void PanelModel::Reconnect() {
    if (!Session->PortOpen()) Connect();
}

void PanelModel::Disconnect() {
    Session->Drop();
}

bool PanelModel::AutoReconnect() const {
    return Session->AutoReconnect();
}

void PanelModel::SetAutoReconnect(bool on) {
    Session->SetAutoReconnect(on);
    emit AutoReconnectChanged(on);
}

void PanelModel::PauseCountdowns() {
    CountdownsHeld = true;
    Session->SetTickedByOwner(true);
}

void PanelModel::ResumeCountdowns() {
    CountdownsHeld = false;
    Session->SetTickedByOwner(false);
}

bool PanelModel::CountdownsRunning() const {
    return !CountdownsHeld;
}

void PanelModel::SetModalBoxOpen(bool open) {
    if (open == ModalBoxShown) return;
    ModalBoxShown = open;
    emit ModalBoxChanged(open);
}

void PanelModel::SetStatus(const PanelStatus &status) {
    StatusNow = status;
    emit StatusChanged();
}

void PanelModel::EndReconnectNote() {
    if (!StatusNow.ReconnectNote) return;
    PanelStatus status = StatusNow;
    status.ReconnectNote = false;
    if (status.ConnectionWarning == ShownStatusText(ReconnectNoteText))
        status.ConnectionWarningShown = false;
    SetStatus(status);
}

void PanelModel::SessionOpened() {
    PanelStatus status = StatusNow;
    status.LinkState = ShownStatusText(IdentifyingText);
    SetStatus(status);
    emit ConnectionChanged();
}

void PanelModel::SessionLineReceived(const std::string &line) {
    emit ReceiveHistoryLine(line);
    emit ControllerLineReceived(line);
}

void PanelModel::SessionIdentified(const std::string &line) {
    IdentificationLine = line;
    PanelStatus status = StatusNow;
    status.ConnectionWarningShown = false;
    status.EchoMismatchShown = false;
    status.LinkState = ShownStatusText(IdentifiedText);
    SetStatus(status);
    emit HistoriesReset();
    SetConnectionCause(QString());
}

void PanelModel::SessionEchoChecked(const EchoReport &report) {
    ShowEcho(report);
    emit EchoChecked(report);
}

void PanelModel::ShowEcho(const EchoReport &report) {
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
    emit ReceiveHistoryLine(ToSjis(Text(QT_TRANSLATE_NOOP("PanelModel", "不一致 s:"))) +
                            result.SentPart + " r:" + result.ReplyPart);
    status.EchoMismatch = FromSjis(ToSjis(Text(QT_TRANSLATE_NOOP("PanelModel", "応答不一致:"))) +
                                   TrimControl(report.Sent) + "<>" + TrimControl(report.Reply));
    status.EchoMismatchShown = true;
    SetStatus(status);
}

void PanelModel::SessionSendFailed(ControllerSession::SendFailure reason, int32_t code) {
    emit SendHistoryLine(reason == ControllerSession::SendFailure::PortClosed
                             ? ToSjis(Text(QT_TRANSLATE_NOOP("PanelModel", "ポートが開いていない")))
                             : SendErrorText(code));
}

void PanelModel::ShowConnectionText(const std::string &portStatus, const std::string &warning) {
    PanelStatus status = StatusNow;
    if (!portStatus.empty()) status.LinkState = ShownStatusText(portStatus);
    status.ConnectionWarning = ShownStatusText(warning);
    status.ConnectionWarningShown = true;
    SetStatus(status);
}

void PanelModel::SessionConnectFailed(ControllerSession::ConnectFailure cause) {
    EndReconnectNote();
    // A link whose threads could not be created says why; it then fails to open like a missing
    // device, and the panel runs unconnected.
    if (cause == ControllerSession::ConnectFailure::OpenFailed &&
        !Session->LinkCreateError().empty())
        emit LinkCreateFailed(QString::fromLocal8Bit(Session->LinkCreateError()));
    // No output may be shown as on while nothing is connected; nothing is sent for them.
    ReleaseOutputs();
    const ConnectionStatusText text = StatusTextOf(cause);
    ShowConnectionText(text.PortStatus, text.Warning);
    SetConnectionCause(QString::fromLatin1(CauseWord(cause)));
}

void PanelModel::SessionDropped(ControllerSession::DropCause cause) {
    EndReconnectNote();
    // The operator is told why the connection went: the controller stopped answering, or its
    // converter was unplugged, which is not the same as a controller that was never found.
    const ConnectionStatusText text = StatusTextOf(cause);
    ShowConnectionText(text.PortStatus, text.Warning);
    SetConnectionCause(QString::fromLatin1(CauseWord(cause)));
}

void PanelModel::SessionReconnected() {
    // The controller may have been switched off meanwhile, or kept outputs on that the panel
    // no longer shows: both sides start again from every output off. The timing goes out again
    // only as the operator switches an output on or commits an entry.
    SwitchAllOutputsOff({ActionOrigin::Kind::Reconnect, {}, 0});
    if (!Session->PortOpen()) return;
    PanelStatus status = StatusNow;
    status.ConnectionWarning = ShownStatusText(ReconnectNoteText);
    status.ConnectionWarningShown = true;
    status.ReconnectNote = true;
    SetStatus(status);
}
