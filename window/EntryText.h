#pragma once
// Reading and writing the numeric entries of the windows: their text is ASCII, their colour tells
// a negative (red) from a usable value (window text colour).
#include <string>

class QLineEdit;

std::string EntryText(const QLineEdit *entry);
void SetEntryText(QLineEdit *entry, const std::string &text);
void SetEntryRed(QLineEdit *entry, bool red);
bool EntryIsRed(const QLineEdit *entry);
