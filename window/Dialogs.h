#pragma once
// Message boxes and the input box with the captions of the original platform, in the window's
// language (the Japanese source texts or their translation, context "Dialogs").
#include <QPoint>
#include <QString>

class QWidget;

inline const char *const WarningCaption = QT_TRANSLATE_NOOP("Dialogs", "警告");

// A warning box with a single OK button; `topLeft` in screen coordinates, or the default place.
void ShowWarningOk(QWidget *parent, const QString &text, QPoint topLeft = QPoint(-1, -1));

// A warning box with the buttons OK and Ignore; true when the operator chose Ignore.
bool AskOkOrIgnore(QWidget *parent, const QString &text);

// A plain message box with an OK button, titled with the application title.
void ShowMessage(QWidget *parent, const QString &text);

// A warning box with the buttons Yes and No; true for Yes. `defaultAnswer` is the button that
// has the focus and that Enter picks; Escape always answers No.
enum class DefaultAnswer { Yes, No };
bool AskYesNo(QWidget *parent, const QString &text,
              DefaultAnswer defaultAnswer = DefaultAnswer::Yes);

// A one-line input box; false when the operator cancelled, `value` unchanged then.
bool InputQuery(QWidget *parent, const QString &caption, const QString &prompt, QString &value);
