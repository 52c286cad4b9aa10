#pragma once
#include <QFont>

// The original's Japanese fonts by name; they do not exist on Linux, so start-up registers
// substitutes (IPA fonts first) under these names.
inline const char *const PGothicName = "ＭＳ Ｐゴシック";
inline const char *const GothicName = "ＭＳ ゴシック";

void RegisterFontSubstitutions();

// A complete font of its own: every attribute is set, so a control holding it ignores the
// window font when that changes.
QFont OwnFont(const char *family, int pixelSize, bool bold = false);
