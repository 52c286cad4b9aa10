// The command-line panel: the send and receive histories, the delimiter and the manual send.
#include "app/Form1Unit.h"
#include "platform/Memo.h"
#include "platform/Sjis.h"
#include "protocol/DisplayText.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>

void TForm1::AddSendHistory(const std::string &Text) {
    if (!PanelShown(GroupBox6)) return;
    if (MemoLineCount(Memo2) >= 100) MemoDeleteFirstLines(Memo2, 50);
    MemoAppendLine(Memo2, FromSjis(Text));
}

void TForm1::Button2Click(QObject *) {
    if (PanelShown(GroupBox6)) Memo2->clear();
}

void TForm1::Button3Click(QObject *) {
    if (PanelShown(GroupBox6)) Memo1->clear();
}

void TForm1::DelimiterTextExit(QObject *) {
    // Also run when the focus leaves the separator: the delimiter is rebuilt, the separator is
    // read when commands are joined.
    const std::string text = SjisTextOf(DelimiterText);
    const int item = DelimiterCode->currentIndex();
    const std::string_view kept = FitDelimiterText(text, item);
    // The text part was cut to keep the code bytes within the bound: show what counts.
    if (kept.size() != text.size()) SetSjisText(DelimiterText, kept);
    CommandDelimiter = BuildDelimiter(text, item);
}

void TForm1::ManuSendBtnClick(QObject *) {
    SendRaw(SjisTextOf(ManuSendStr) + CommandDelimiter);
}
