#include "window/Memo.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>

int MemoLineCount(const QPlainTextEdit *memo) {
    const QTextDocument *doc = memo->document();
    if (doc->isEmpty()) return 0;
    int count = doc->blockCount();
    // A trailing line break leaves an empty last block that is not a line of its own.
    if (doc->lastBlock().text().isEmpty()) --count;
    return count;
}

void MemoAppendLine(QPlainTextEdit *memo, const QString &line) {
    QTextDocument *doc = memo->document();
    QTextCursor cursor(doc);
    cursor.movePosition(QTextCursor::End);
    bool emptyLastLine = doc->isEmpty() || doc->lastBlock().text().isEmpty();
    if (!emptyLastLine) cursor.insertBlock();
    // A line break inside the text would make more than one line; the original memo showed
    // bare CR and LF bytes as nothing.
    QString text = line;
    text.remove('\r').remove('\n').remove(QChar::ParagraphSeparator).remove(QChar::LineSeparator);
    cursor.insertText(text);
    cursor.insertBlock();
    memo->setTextCursor(cursor);
    memo->ensureCursorVisible();
}

void MemoDeleteFirstLines(QPlainTextEdit *memo, int count) {
    QTextDocument *doc = memo->document();
    count = std::min(count, MemoLineCount(memo));
    if (count <= 0) return;
    QTextCursor cursor(doc);
    cursor.movePosition(QTextCursor::Start);
    cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, count);
    cursor.removeSelectedText();
}

QString MemoLine(const QPlainTextEdit *memo, int index) {
    return memo->document()->findBlockByNumber(index).text();
}
