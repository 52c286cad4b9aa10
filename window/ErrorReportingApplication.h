#pragma once
#include <QApplication>
#include <functional>

// The toolkit's standard error report: an exception that leaves an event handler is shown in a
// message box with its text, and the program goes on.
class ErrorReportingApplication : public QApplication {
    Q_OBJECT
  public:
    ErrorReportingApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

// The application title: the caption of the error report and of ShowMessage. Unlike Qt's
// application display name it is never appended to the captions of the windows.
void SetApplicationTitle(const QString &title);
QString ApplicationTitle();

// Installs Qt's own Japanese texts (standard buttons, the file dialog and its questions) from
// Qt's translations folder; false when they are not installed (Qt then speaks English).
bool LoadQtJapanese();

// Shows the error report box (title: the application title) and waits until it is closed.
void ShowException(const QString &message);

// Tests replace the box to read the report without a modal window.
void SetExceptionReporter(std::function<void(const QString &)> reporter);

// Runs `action` and reports what it throws, as the event loop would.
void RunReportingErrors(const std::function<void()> &action);
