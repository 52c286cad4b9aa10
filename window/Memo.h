#pragma once
// Line operations of the toolkit's memo on a QPlainTextEdit: an empty memo holds no lines.
class QPlainTextEdit;
class QString;

int MemoLineCount(const QPlainTextEdit *memo);
void MemoAppendLine(QPlainTextEdit *memo, const QString &line);
void MemoDeleteFirstLines(QPlainTextEdit *memo, int count);
QString MemoLine(const QPlainTextEdit *memo, int index);
