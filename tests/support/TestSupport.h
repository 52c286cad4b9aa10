#pragma once
// Helpers for the window tests: modal dialogs answered by code and a started main window.
#include "app/PanelProgram.h"
#include "tests/support/SimFixture.h"
#include "tests/support/WindowControls.h"
#include "window/ErrorReportingApplication.h"

#include <QApplication>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QWidget;
class MainWindow;

// A started panel as the program runs it: the model with its main window beside it. get()
// gives the window; `->` and Controls() its controls found by their design names, with what the
// tests ask of the window itself (WindowControls.h). reset() closes nothing and destroys the
// window, then the model.
class Form {
  public:
    Form() = default;
    // A program whose window has been made (PanelProgram::Show).
    explicit Form(std::unique_ptr<PanelProgram> program);
    Form(Form &&) noexcept;
    Form &operator=(Form &&) noexcept;
    ~Form();
    MainWindow *get() const;
    WindowControls *Controls() const { return View.get(); }
    WindowControls *operator->() const { return Controls(); }
    explicit operator bool() const { return Program != nullptr; }
    void reset();
    PanelProgram &Running() const { return *Program; }

  private:
    std::unique_ptr<PanelProgram> Program;
    std::unique_ptr<WindowControls> View;
};

// Runs `action` on the next modal widget that becomes active (a dialog or message box), from
// inside its event loop. Several calls queue up: each answers one modal widget, in order.
void WhenModal(std::function<void(QWidget *)> action);
// True when every queued answer has been used.
bool NoModalPending();
// Drops answers that were never used (between tests).
void ClearModalAnswers();

// Answers: the file list's "新規", its "選択" of a row by file name, a message box button by
// its text (a part of it, e.g. "OK" or "無視").
void AnswerFileListNew();
void AnswerFileListSelect(const QString &fileName);
void AnswerMessageBox(const QString &buttonText, QString *seenText = nullptr);

// Creates the panel as the program does, with the given start arguments read by the program's
// own rule (ReadStartOptions): "ext" for the service mode; the other options are read for the
// program's refusals only (no simulator is started, the panel is not served on the session
// bus). Answers the start-up file list with "新規" unless `answerList` is false (the caller
// queued its own answer), shows it, and waits until it is active. Arguments the program refuses
// make no panel: the Form is empty (false) and nothing is queued.
Form StartForm(const QStringList &arguments = {}, bool answerList = true);

// Sets the application up as the program does (title, style, fonts, Qt's Japanese texts).
void SetUpApplication();

// Gives `w` the focus inside its active window, so that leaving it runs its exit handler.
void FocusOn(QWidget *w);
// Types Enter into the focused control through the window's key preview.
void PressEnter();

// Collects what reaches the standard error report while it lives.
class ErrorReports {
  public:
    ErrorReports() {
        SetExceptionReporter([this](const QString &message) { Messages << message; });
    }
    ~ErrorReports() { SetExceptionReporter(nullptr); }
    ErrorReports(const ErrorReports &) = delete;
    ErrorReports &operator=(const ErrorReports &) = delete;
    QStringList Messages;
};
