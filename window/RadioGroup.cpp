/*
 * Keeps a set of exclusive radio buttons and the selected index in step. A click and a valid
 * SetItemIndex both end in a button's toggled signal, whose handler stores the index before it
 * emits ItemIndexChanged; clearing the selection sets the index and emits directly.
 */
#include "window/RadioGroup.h"

#include <QRadioButton>

RadioGroup::RadioGroup(const QString &caption, const QStringList &items, int columns,
                       QWidget *parent)
    : QGroupBox(caption, parent), Columns(std::max(1, columns)) {
    for (int i = 0; i < items.size(); ++i) {
        auto *b = new QRadioButton(items[i], this);
        Buttons.push_back(b);
        connect(b, &QRadioButton::toggled, this, [this, i](bool on) {
            if (on && Index != i) {
                Index = i;
                emit ItemIndexChanged();
            }
        });
    }
    PlaceItems();
}

void RadioGroup::SetItemIndex(int index) {
    if (index < 0 || index >= ItemCount()) {
        if (Index == -1) return;
        for (auto *b : Buttons) {
            // Qt does not let the checked button of an exclusive group be unchecked, so
            // exclusivity is lifted while clearing.
            b->setAutoExclusive(false);
            b->setChecked(false);
            b->setAutoExclusive(true);
        }
        Index = -1;
        emit ItemIndexChanged();
        return;
    }
    Buttons[static_cast<size_t>(index)]->setChecked(true); // emits through toggled
}

void RadioGroup::resizeEvent(QResizeEvent *event) {
    QGroupBox::resizeEvent(event);
    PlaceItems();
}

void RadioGroup::PlaceItems() {
    // The items share the frame's inner area in equal cells, row by row.
    const int top = 14, margin = 8;
    // Rounded up: 5 items in 2 columns need (5 + 2 - 1) / 2 = 3 rows.
    int rows = (ItemCount() + Columns - 1) / Columns;
    if (rows == 0) return;
    int cellW = std::max(1, (width() - 2 * margin) / Columns);
    int cellH = std::max(1, (height() - top - 4) / rows);
    for (int i = 0; i < ItemCount(); ++i) {
        // A column is filled downwards before the next begins: with 3 rows, item 3 lands in column
        // 1, row 0.
        int col = i / rows, row = i % rows;
        Buttons[static_cast<size_t>(i)]->setGeometry(margin + col * cellW, top + row * cellH, cellW,
                                                     std::min(cellH, 17));
    }
}
