/*
 * Shows code page 932 bytes in an entry and keeps the raw bytes beside the text as a dynamic
 * property, for reading back.
 */
#include "window/SjisText.h"
#include "platform/Sjis.h"

#include <QLineEdit>
#include <QVariant>

namespace {
const char *const KeptBytesProperty = "kr7SjisBytes";
} // namespace

void SetSjisText(QLineEdit *entry, std::string_view bytes) {
    entry->setProperty(KeptBytesProperty,
                       QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    entry->setText(FromSjis(bytes));
}

std::string SjisTextOf(const QLineEdit *entry) {
    // An entry not filled through SetSjisText has no such property and passes nullopt.
    const QVariant kept = entry->property(KeptBytesProperty);
    return BytesOfShownText(
        entry->text(), kept.isValid() ? std::optional<std::string>(kept.toByteArray().toStdString())
                                      : std::nullopt);
}
