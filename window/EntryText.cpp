#include "window/EntryText.h"

#include <QLineEdit>

void SetEntryRed(QLineEdit *entry, bool red) {
    QPalette pal = entry->palette();
    pal.setColor(QPalette::Text, red ? Qt::red : Qt::black);
    entry->setPalette(pal);
}

bool EntryIsRed(const QLineEdit *entry) {
    return entry->palette().color(QPalette::Text) == Qt::red;
}
