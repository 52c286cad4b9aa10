#include "window/Startup.h"

#include "window/ErrorReportingApplication.h"
#include "window/Fonts.h"

#include <QApplication>
#include <QStyleFactory>
#include <clocale>
#include <cstdio>

void InitializeApplication() {
    // Number texts on the wire and in the files always use '.' as the decimal point, whatever
    // locale the application object took from the environment.
    std::setlocale(LC_NUMERIC, "C");
    // The title only captions the error report: Qt's display name would be appended to every
    // window's caption.
    SetApplicationTitle(QString::fromUtf8("タイミングコントローラ"));
    QApplication::setStyle(QStyleFactory::create("Windows"));
    RegisterFontSubstitutions();
    if (!LoadQtJapanese())
        std::fputs("kr7panel: Qt's Japanese translation (qtbase_ja, Debian package "
                   "qt6-translations-l10n) is not installed; Qt's own dialogs speak English\n",
                   stderr);
}
