#include "window/ErrorReportingApplication.h"

#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>
#include <exception>

namespace {
std::function<void(const QString &)> &Reporter() {
    static std::function<void(const QString &)> reporter;
    return reporter;
}

QString &Title() {
    static QString title;
    return title;
}
} // namespace

void SetApplicationTitle(const QString &title) {
    Title() = title;
}

QString ApplicationTitle() {
    return Title();
}

bool LoadQtJapanese() {
    auto *translator = new QTranslator(qApp);
    if (!translator->load(QStringLiteral("qtbase_ja"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    return true;
}

ErrorReportingApplication::ErrorReportingApplication(int &argc, char **argv)
    : QApplication(argc, argv) {}

bool ErrorReportingApplication::notify(QObject *receiver, QEvent *event) {
    bool result = false;
    RunReportingErrors([&] { result = QApplication::notify(receiver, event); });
    return result;
}

void ShowException(const QString &message) {
    if (Reporter()) {
        Reporter()(message);
        return;
    }
    QMessageBox box(QMessageBox::Critical, ApplicationTitle(), message, QMessageBox::Ok);
    box.exec();
}

void SetExceptionReporter(std::function<void(const QString &)> reporter) {
    Reporter() = std::move(reporter);
}

void RunReportingErrors(const std::function<void()> &action) {
    try {
        action();
    } catch (const std::exception &e) {
        ShowException(QString::fromUtf8(e.what()));
    } catch (...) {
        ShowException(QString());
    }
}
