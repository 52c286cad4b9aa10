#pragma once
// QCOMPARE on timing counts: a failure shows the count, and whether it lies beyond the exact
// range.
#include "timing/TimingCount.h"

#include <QByteArray>

inline char *toString(const TimingCount &count) {
    QByteArray text = QByteArray::number(static_cast<qlonglong>(count.Value()));
    if (!count.Exact()) text.prepend("beyond ");
    if (count.Negative() && count.Value() == 0) text.prepend("negative ");
    return qstrdup(text.constData());
}
