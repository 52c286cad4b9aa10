#include "window/Dialogs.h"
#include "window/ErrorReportingApplication.h"

#include <QCoreApplication>

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QString Text(const char *source) {
    return QCoreApplication::translate("Dialogs", source);
}

QString Caption() {
    return Text(WarningCaption);
}
} // namespace

void ShowWarningOk(QWidget *parent, const QString &text, QPoint topLeft) {
    QMessageBox box(QMessageBox::Warning, Caption(), text, QMessageBox::NoButton, parent);
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    if (topLeft != QPoint(-1, -1)) {
        box.adjustSize();
        box.move(topLeft);
    }
    box.exec();
}

bool AskOkOrIgnore(QWidget *parent, const QString &text) {
    QMessageBox box(QMessageBox::Warning, Caption(), text, QMessageBox::NoButton, parent);
    QPushButton *ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    QPushButton *ignore =
        box.addButton(Text(QT_TRANSLATE_NOOP("Dialogs", "無視(&I)")), QMessageBox::RejectRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
    return box.clickedButton() == ignore;
}

void ShowMessage(QWidget *parent, const QString &text) {
    QMessageBox box(QMessageBox::NoIcon, ApplicationTitle(), text, QMessageBox::NoButton, parent);
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.exec();
}

bool AskYesNo(QWidget *parent, const QString &text, DefaultAnswer defaultAnswer) {
    QMessageBox box(QMessageBox::Warning, Caption(), text, QMessageBox::NoButton, parent);
    QPushButton *yes =
        box.addButton(Text(QT_TRANSLATE_NOOP("Dialogs", "はい(&Y)")), QMessageBox::YesRole);
    QPushButton *no =
        box.addButton(Text(QT_TRANSLATE_NOOP("Dialogs", "いいえ(&N)")), QMessageBox::NoRole);
    box.setDefaultButton(defaultAnswer == DefaultAnswer::Yes ? yes : no);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

bool InputQuery(QWidget *parent, const QString &caption, const QString &prompt, QString &value) {
    QDialog dialog(parent);
    dialog.setObjectName("InputQuery");
    dialog.setWindowTitle(caption);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(prompt, &dialog));
    auto *edit = new QLineEdit(value, &dialog);
    edit->setObjectName("InputQueryEdit");
    edit->selectAll();
    layout->addWidget(edit);
    auto *buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(Text(QT_TRANSLATE_NOOP("Dialogs", "キャンセル")),
                       QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog.resize(400, dialog.sizeHint().height());
    if (dialog.exec() != QDialog::Accepted) return false;
    value = edit->text();
    return true;
}
