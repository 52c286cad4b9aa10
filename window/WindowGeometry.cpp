#include "window/WindowGeometry.h"

#include <QWidget>
#include <QWindow>
#include <algorithm>

QMargins FrameMarginsOf(const QWidget *window) {
    return window->windowHandle() ? window->windowHandle()->frameMargins() : QMargins();
}

QRect OuterGeometryOf(const QWidget *window) {
    const QMargins m = FrameMarginsOf(window);
    return QRect(window->x(), window->y(), window->width() + m.left() + m.right(),
                 window->height() + m.top() + m.bottom());
}

void SetOuterGeometryOf(QWidget *window, const QRect &outer) {
    const QMargins m = FrameMarginsOf(window);
    window->move(outer.left(), outer.top());
    window->resize(std::max(1, outer.width() - m.left() - m.right()),
                   std::max(1, outer.height() - m.top() - m.bottom()));
}
