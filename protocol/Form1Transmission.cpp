// Handing command lines to the link, receiving the controller's lines on the window thread,
// checking every echo against the command it answers, and the time-outs of Timer1.
#include "app/Form1Unit.h"
#include "link/RsComm_FT.h"
#include "platform/AutoSize.h"
#include "platform/Memo.h"
#include "platform/Sjis.h"
#include "protocol/EchoCheck.h"

#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <chrono>
#include <cstdio>
#include <thread>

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

// Where a line without its CR stops growing: a device that never ends its line must not fill
// the memory. The bytes beyond are dropped up to the next CR.
constexpr size_t MaxPendingReceive = 64 * 1024;


} // namespace

void TForm1::SendCommand(const std::string &Line) {
    if (!PortOpen || !CommLink) {
        AddSendHistory(PortNotOpenText());
        return;
    }
    const auto length = static_cast<int32_t>(std::min<size_t>(Line.size(), INT32_MAX));
    int32_t result = CommLink->Send(length, Line.data());
    if (result != 0) {
        // The previous block has not been taken yet: give the send thread time, once.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        result = CommLink->Send(length, Line.data());
    }
    if (result != 0) {
        AddSendHistory(SendErrorText(result));
        return;
    }
    EchoCountdown = 6;
    PendingCommands.push_back(Line);
}

void TForm1::SendRaw(const std::string &Line) {
    if (!PortOpen || !CommLink) {
        AddSendHistory(PortNotOpenText());
        return;
    }
    const auto length = static_cast<int32_t>(std::min<size_t>(Line.size(), INT32_MAX));
    const int32_t result = CommLink->Send(length, Line.data());
    if (result != 0) AddSendHistory(SendErrorText(result));
}

namespace {

// The controller's identification reply: any line holding this text.
constexpr std::string_view IdentificationMark = "KR7usb";

} // namespace

void TForm1::OnReceiveLine(RsRcv *, int32_t Length, const char *Bytes) {
    if (!PortOpen) return;
    if (Length > 0 && Bytes) {
        // Bytes after MaxPendingReceive without a CR are dropped; a CR among them still ends
        // the line, so the next one starts clean.
        std::string_view piece(Bytes, static_cast<size_t>(Length));
        const bool hasCr = ReceiveBuffer.find('\r') != std::string::npos;
        if (!hasCr && ReceiveBuffer.size() >= MaxPendingReceive) {
            const size_t cr = piece.find('\r');
            piece = cr == std::string_view::npos ? std::string_view() : piece.substr(cr);
        }
        ReceiveBuffer.append(piece);
    }
    const bool panel = PanelShown(GroupBox6);
    for (;;) {
        const size_t cr = ReceiveBuffer.find('\r');
        if (cr == std::string::npos) break;
        const std::string line = ReceiveBuffer.substr(0, cr + 1);
        ReceiveBuffer.erase(0, cr + 1);
        if (line.size() <= 1) continue; // a bare CR
        if (panel) MemoAppendLine(Memo1, FromSjis(line));
        if (line.find(IdentificationMark) != std::string::npos) {
            Label12->hide();
            Label13->hide();
            ConnectState = 1;
            Label10->setText(QString::fromUtf8("KR7usbを確認しました。[接続中]"));
            if (panel) {
                Memo2->clear();
                MemoDeleteFirstLines(Memo1, MemoLineCount(Memo1) - 1);
            }
            continue;
        }
        if (PendingCommands.empty()) continue; // only recorded
        const std::string sent = TakePendingCommand(PendingCommands);
        const EchoResult result = CompareEcho(sent, line);
        if (result.MatchedParts > 0) Label12->hide();
        if (result.Match) {
            Label13->hide();
            continue;
        }
        if (panel)
            MemoAppendLine(Memo1, FromSjis(ToSjis(QString::fromUtf8("不一致 s:")) +
                                           result.SentPart + " r:" + result.ReplyPart));
        Label13->setText(FromSjis(ToSjis(QString::fromUtf8("応答不一致:")) + TrimControl(sent) +
                                  "<>" + TrimControl(line)));
        AutoSizeLabel(Label13);
        Label13->show();
    }
    if (panel && MemoLineCount(Memo1) >= 100) MemoDeleteFirstLines(Memo1, 50);
}

void TForm1::Timer1Timer() {
    if (IdentifyCountdown > 0 && --IdentifyCountdown == 0) {
        if (ConnectState == 0) ConnectState = -1; // no identification reply came
        if (ConnectState < 0) {
            Label12->setText(QString::fromUtf8("  KR7usb未接続   "));
            Label12->show();
            DropConnection();
        }
    }
    if (EchoCountdown > 0 && --EchoCountdown == 0 && !PendingCommands.empty()) {
        PendingCommands.clear();
        DropConnection();
        // The operator is told why the connection went: the controller stopped answering,
        // which is not the same as a controller that was never found.
        Label12->setText(QString::fromUtf8("  KR7usbの応答が無い(Closed) "));
        AutoSizeLabel(Label12);
        Label12->show();
    }
}
