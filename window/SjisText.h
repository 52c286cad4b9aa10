#pragma once
// Text entries that show code page 932 bytes: an entry written from bytes gives the same bytes
// back while its text is unchanged, even where they are not valid code page 932.
#include <string>
#include <string_view>

class QLineEdit;

void SetSjisText(QLineEdit *entry, std::string_view bytes);
std::string SjisTextOf(const QLineEdit *entry);
