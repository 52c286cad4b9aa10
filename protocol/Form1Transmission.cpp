// Handing command lines to the controller session, and showing what it received: the histories,
// the echo mismatch label and the receive history's trimming. Timer1 drives its countdowns.
#include "app/Form1Unit.h"
#include "platform/AutoSize.h"
#include "platform/Memo.h"
#include "platform/Sjis.h"
#include "protocol/EchoCheck.h"

#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <cstdio>

namespace {

const std::string &PortNotOpenText() {
    static const std::string text = ToSjis(QString::fromUtf8("ポートが開いていない"));
    return text;
}

std::string SendErrorText(int32_t result) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%X", static_cast<unsigned>(result));
    return ToSjis(QString::fromUtf8("送信エラーコード=")) + digits;
}

} // namespace

void TForm1::SendCommand(const std::string &Line) {
    Session->SendCommand(Line);
}

void TForm1::SendRaw(const std::string &Line) {
    Session->SendRaw(Line);
}

void TForm1::Timer1Timer() {
    Session->Tick();
}

void TForm1::SessionSendFailed(ControllerSession::SendFailure Reason, int32_t Code) {
    AddSendHistory(Reason == ControllerSession::SendFailure::PortClosed ? PortNotOpenText()
                                                                        : SendErrorText(Code));
}

void TForm1::SessionLineReceived(const std::string &Line) {
    if (PanelShown(GroupBox6)) MemoAppendLine(Memo1, FromSjis(Line));
}

void TForm1::SessionEchoChecked(const EchoReport &Report) {
    const EchoResult &result = Report.Result;
    // A matching echo clears a connection warning, not the note of a reconnect, which waits for
    // the operator.
    if (result.MatchedParts > 0 && !ReconnectNoteShown) Label12->hide();
    if (result.Match) {
        Label13->hide();
        return;
    }
    if (PanelShown(GroupBox6))
        MemoAppendLine(Memo1, FromSjis(ToSjis(QString::fromUtf8("不一致 s:")) + result.SentPart +
                                       " r:" + result.ReplyPart));
    Label13->setText(FromSjis(ToSjis(QString::fromUtf8("応答不一致:")) + TrimControl(Report.Sent) +
                              "<>" + TrimControl(Report.Reply)));
    AutoSizeLabel(Label13);
    Label13->show();
}

void TForm1::SessionDeliveryDone() {
    if (PanelShown(GroupBox6) && MemoLineCount(Memo1) >= 100) MemoDeleteFirstLines(Memo1, 50);
}
