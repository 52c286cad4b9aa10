#include "window/Fonts.h"

#include <QFontDatabase>
#include <QStringList>

void RegisterFontSubstitutions() {
    const QStringList proportional = {"IPAPGothic",       "IPA Pゴシック", "IPAexGothic",
                                      "Noto Sans CJK JP", "VL PGothic",    "Takao PGothic"};
    const QStringList fixed = {"IPAGothic", "IPAゴシック", "Noto Sans Mono CJK JP", "VL Gothic",
                               "Takao Gothic"};
    QFont::insertSubstitutions(QString::fromUtf8(PGothicName), proportional);
    QFont::insertSubstitutions(QString::fromUtf8(GothicName), fixed);
}

QFont OwnFont(const char *family, int pixelSize, bool bold) {
    QFont f(QString::fromUtf8(family));
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    f.setItalic(false);
    f.setUnderline(false);
    f.setStrikeOut(false);
    f.setResolveMask(QFont::AllPropertiesResolved); // inherit nothing from the window font
    return f;
}
