/*
 * Stops exceptions thrown while Qt delivers an event from escaping into the event loop. Each event
 * passes through RunReportingErrors, which turns an exception into a message for ShowException;
 * that goes to the installed reporter, or to a modal box if there is none.
 */
#include "platform/Application.h"

#include <QMessageBox>
#include <exception>

namespace {
std::function<void(const QString &)> &Reporter() {
    static std::function<void(const QString &)> reporter;
    return reporter;
}
} // namespace

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject *receiver, QEvent *event) {
    // Stays false when the handler throws, so the event counts as not handled.
    bool result = false;
    RunReportingErrors([&] { result = QApplication::notify(receiver, event); });
    return result;
}

void ShowException(const QString &message) {
    if (Reporter()) {
        Reporter()(message);
        return;
    }
    QMessageBox box(QMessageBox::Critical, QApplication::applicationDisplayName(), message,
                    QMessageBox::Ok);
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
        // Something other than a std::exception carries no text to show, so the message is empty.
        ShowException(QString());
    }
}
