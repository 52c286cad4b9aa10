#pragma once
// What the panel's window says when the journal cannot be written: a short note at the right
// of the menu bar, and its tooltip with the reason. The Japanese source texts (UTF-8, context
// "Journal"), kept here in one place and translated with the window's other texts. kr7ctl says
// it in English.
#include <QtGlobal>

// The note itself.
inline constexpr char JournalUnwritableNote[] = QT_TRANSLATE_NOOP("Journal", "記録停止中");
// Its tooltip: %1 the journal's folder, %2 why it cannot be written.
inline constexpr char JournalUnwritableDetail[] = QT_TRANSLATE_NOOP(
    "Journal",
    "送信記録（ジャーナル）を %1 に書き込めません: %2\nコントローラへの送信はそのまま続きます。");
