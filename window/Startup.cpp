#include "window/Startup.h"

#include "platform/UiLanguage.h"
#include "window/ErrorReportingApplication.h"
#include "window/Fonts.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QMetaObject>
#include <QStyleFactory>
#include <QTranslator>
#include <QWidget>
#include <clocale>
#include <cstdio>
#include <cstdlib>

bool LoadWindowTranslation(UiLanguage language) {
    if (language == UiLanguage::Japanese) return true; // the source texts
    auto *translator = new QTranslator(qApp);
    if (!translator->load(QStringLiteral(":/i18n/kr7panel_en.qm")) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    return true;
}

void InitializeApplication() {
    // Number texts on the wire and in the files always use '.' as the decimal point, whatever
    // locale the application object took from the environment.
    std::setlocale(LC_NUMERIC, "C");
    // The window's texts and Qt's own (standard buttons, the file and font dialogs) speak the
    // one language chosen, before any text is made.
    const UiLanguage language = ChosenUiLanguage();
    if (!LoadWindowTranslation(language))
        std::fputs("kr7panel: the window's English texts cannot be loaded; it speaks Japanese\n",
                   stderr);
    if (language == UiLanguage::Japanese && !LoadQtJapanese())
        std::fputs("kr7panel: Qt's Japanese translation (qtbase_ja, Debian package "
                   "qt6-translations-l10n) is not installed; Qt's own dialogs speak English\n",
                   stderr);
    // The title only captions the error report: Qt's display name would be appended to every
    // window's caption.
    SetApplicationTitle(QCoreApplication::translate("Application", "タイミングコントローラ"));
    QApplication::setStyle(QStyleFactory::create("Windows"));
    RegisterFontSubstitutions();
}

namespace {

// The resident memory of this process in kB, from /proc; 0 where it cannot be read.
long ResidentKb() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

class FirstPaintProbe : public QObject {
  public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint && !Reported) {
            Reported = true;
            // Once this paint is done: the widget is on screen.
            QMetaObject::invokeMethod(
                this,
                [] {
                    std::printf("shown rss-kb=%ld\n", ResidentKb());
                    std::fflush(stdout);
                    std::_Exit(0);
                },
                Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    bool Reported = false;
};

} // namespace

void EndAtFirstShowingWhenProbed(QWidget *shown) {
    if (qEnvironmentVariableIsEmpty("KR7_STARTUP_PROBE")) return;
    shown->installEventFilter(new FirstPaintProbe(shown));
}
