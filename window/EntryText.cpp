#include "window/EntryText.h"

#include <QLineEdit>

std::string EntryText(const QLineEdit *entry) {
    return entry->text().toStdString();
}

void SetEntryText(QLineEdit *entry, const std::string &text) {
    entry->setText(QString::fromStdString(text)); // also clears the entry's modified flag
}

void SetEntryRed(QLineEdit *entry, bool red) {
    QPalette pal = entry->palette();
    pal.setColor(QPalette::Text, red ? Qt::red : Qt::black);
    entry->setPalette(pal);
}

bool EntryIsRed(const QLineEdit *entry) {
    return entry->palette().color(QPalette::Text) == Qt::red;
}
