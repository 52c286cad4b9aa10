#pragma once
// Reading and writing the numeric entries of the windows: their text is ASCII, their colour tells
// a negative (red) from a usable value (window text colour).
#include <string>

class QLineEdit;

void SetEntryRed(QLineEdit *entry, bool red);
bool EntryIsRed(const QLineEdit *entry);
