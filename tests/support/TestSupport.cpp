/*
 * Starts the panel's window for a test and answers its modal dialogs from code. A modal dialog
 * holds up the caller until it closes, so its answer has to be queued with WhenModal before the
 * step that opens it. ModalWatcher then polls for the dialog and runs the first queued answer
 * inside the dialog's event loop. StartForm relies on this for the start-up file list and hands
 * back a Form, which owns the program and the lookup of its controls.
 */
#include "tests/support/TestSupport.h"

#include "app/PanelProgram.h"
#include "app/StartOptions.h"
#include "window/MainWindow.h"
#include "window/Startup.h"

#include <QAbstractButton>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <deque>
#include <string>
#include <vector>

namespace {

std::deque<std::function<void(QWidget *)>> &Answers() {
    static std::deque<std::function<void(QWidget *)>> answers;
    return answers;
}

// Polls for a modal widget while answers are queued; each modal widget is answered once.
class ModalWatcher : public QObject {
  public:
    static ModalWatcher &Instance() {
        // The watcher is a child of the application object and is deleted with it, so the
        // application has to exist before the first WhenModal.
        static ModalWatcher *w = new ModalWatcher(qApp);
        return *w;
    }
    void Arm() {
        if (!Timer.isActive()) Timer.start();
    }

  private:
    explicit ModalWatcher(QObject *parent) : QObject(parent) {
        Timer.setInterval(10);
        connect(&Timer, &QTimer::timeout, this, [this] { Poll(); });
    }
    void Poll() {
        // The timer runs only while answers are queued; the next WhenModal starts it again.
        if (Answers().empty()) {
            Timer.stop();
            return;
        }
        QWidget *modal = QApplication::activeModalWidget();
        // Last keeps a dialog that is still open after its answer from using up the next one.
        // Being a QPointer, it turns null when that dialog is deleted, so a new dialog at the same
        // address is still answered.
        if (!modal || modal == Last || !modal->isVisible()) return;
        Last = modal;
        auto action = std::move(Answers().front());
        // The answer leaves the queue before it runs, so NoModalPending() can be true a moment
        // before the dialog has been handled.
        Answers().pop_front();
        // Answer outside this timer's handler: Qt does not fire a timer again while its handler
        // runs, and an answer may open the next modal widget (a refusal box, say).
        QTimer::singleShot(0, modal, [action = std::move(action), modal] { action(modal); });
    }
    QTimer Timer;
    QPointer<QWidget> Last;
};

} // namespace

void WhenModal(std::function<void(QWidget *)> action) {
    Answers().push_back(std::move(action));
    ModalWatcher::Instance().Arm();
}

bool NoModalPending() {
    return Answers().empty();
}

void ClearModalAnswers() {
    Answers().clear();
}

void AnswerFileListNew() {
    WhenModal([](QWidget *w) {
        auto *list = qobject_cast<QDialog *>(w);
        QVERIFY2(list && list->objectName() == "FileListForm", "expected the file list");
        auto *button = list->findChild<QPushButton *>("Button3");
        QVERIFY(button);
        button->click();
    });
}

void AnswerFileListSelect(const QString &fileName) {
    WhenModal([fileName](QWidget *w) {
        QVERIFY2(w->objectName() == "FileListForm", "expected the file list");
        auto *grid = w->findChild<QTableWidget *>("StringGrid1");
        QVERIFY(grid);
        // The search starts at row 1. If no row has the name, Button2 is clicked with the
        // selection as it stands.
        for (int row = 1; row < grid->rowCount(); ++row) {
            if (grid->item(row, 0) && grid->item(row, 0)->text() == fileName) {
                grid->setCurrentCell(row, 0);
                break;
            }
        }
        w->findChild<QPushButton *>("Button2")->click();
    });
}

// `seenText` is written when the box is answered, after this function has returned, so the string
// must live until then.
void AnswerMessageBox(const QString &buttonText, QString *seenText) {
    WhenModal([buttonText, seenText](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        QVERIFY2(box, "expected a message box");
        if (seenText) *seenText = box->text();
        // The first button whose text contains `buttonText` is clicked, so a short text may fit
        // more than one.
        for (QAbstractButton *b : box->buttons()) {
            if (b->text().contains(buttonText)) {
                b->click();
                return;
            }
        }
        QFAIL(qPrintable("no button " + buttonText));
    });
}

// Program is declared before View, so the member already owns the program when View asks it for
// the window; the parameter is empty by then.
Form::Form(std::unique_ptr<PanelProgram> program)
    : Program(std::move(program)), View(std::make_unique<WindowControls>(&Program->Window())) {}
Form::Form(Form &&) noexcept = default;
Form &Form::operator=(Form &&) noexcept = default;
Form::~Form() = default;

MainWindow *Form::get() const {
    return Program ? &Program->Window() : nullptr;
}

// View holds pointers into the window, so it goes before the program that owns the window.
void Form::reset() {
    View.reset();
    Program.reset();
}

Form StartForm(const QStringList &arguments, bool answerList) {
    // The arguments read by kr7panel's own rule, after the program's name.
    std::vector<std::string> words{"kr7panel"};
    for (const QString &arg : arguments)
        words.push_back(arg.toStdString());
    // Pointers are taken only after `words` is complete: a growing vector moves its strings, and a
    // short string's text moves with it.
    std::vector<char *> argv;
    for (std::string &word : words)
        argv.push_back(word.data());
    // Ends the array with a null pointer, as main() gets it; the count passed on leaves it out.
    argv.push_back(nullptr);
    const StartOptions start = ReadStartOptions(static_cast<int>(words.size()), argv.data());
    if (!start.Error.empty()) {
        qWarning("kr7panel refuses the arguments: %s", start.Error.c_str());
        return Form();
    }
    PanelProgramOptions options;
    options.ServeOnBus = false;
    options.ServiceMode = start.ServiceMode;
    // The main window is made once the start-up list is answered.
    auto program = std::make_unique<PanelProgram>(options);
    // Queued before Show(), which does not return until the start-up list has been answered.
    if (answerList) AnswerFileListNew();
    program->Show();
    Form form(std::move(program));
    form->activateWindow();
    if (!QTest::qWaitForWindowActive(form.get())) qWarning("main window did not become active");
    return form;
}

void SetUpApplication() {
    // The offscreen platform warns about every window it cannot size by hints; keep logs readable.
    static QtMessageHandler previous = nullptr;
    // The handler is a plain function pointer and cannot capture, which is why `previous` is
    // static. Other messages are passed on to the handler that was installed before.
    previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext &context, const QString &message) {
            if (message.contains("propagateSizeHints")) return;
            if (previous) previous(type, context, message);
        });
    InitializeApplication();
}

void FocusOn(QWidget *w) {
    w->window()->activateWindow();
    w->setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();
}

void PressEnter() {
    QWidget *target = QApplication::focusWidget();
    // Without a focused control the key goes to the active window.
    QTest::keyClick(target ? target : QApplication::activeWindow(), Qt::Key_Return);
}
