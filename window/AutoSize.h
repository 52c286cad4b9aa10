#pragma once
#include <QLabel>
#include <algorithm>

// The toolkit's labels size themselves to their text; here they grow to it, so a substitute
// font that runs wider than the original never cuts a caption.
inline void AutoSizeLabel(QLabel *label) {
    label->resize(std::max(label->width(), label->sizeHint().width()),
                  std::max(label->height(), label->sizeHint().height()));
}
