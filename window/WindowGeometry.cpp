/*
 * Converts between a window's outer rectangle, frame included, and the position and client size Qt
 * works with, and brings a rectangle that lies off the screens back onto one. Reading and setting
 * both use FrameMarginsOf, whose margins are zero until the native window exists, so outer and
 * client size are then equal.
 */
#include "window/WindowGeometry.h"

#include <QGuiApplication>
#include <QScreen>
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

// Returns the rectangle unchanged if a screen shows at least 48 pixels of the strip's width (or
// all of a narrower strip); otherwise moves it, size kept, into the nearest screen.
QRect OnSomeScreen(const QRect &outer) {
    // The strip the window is dragged by: enough of it on a screen lets the operator fetch it.
    const QRect titleBar(outer.left(), outer.top(), outer.width(), std::min(outer.height(), 24));
    const QScreen *nearest = nullptr;
    qint64 nearestDistance = 0;
    for (const QScreen *screen : QGuiApplication::screens()) {
        const QRect free = screen->availableGeometry();
        const QRect shared = free.intersected(titleBar);
        if (shared.width() >= std::min(48, titleBar.width()) && shared.height() > 0) return outer;
        // The distance between the two rectangles (0 where they meet).
        const qint64 dx = std::max(
            {qint64(free.left()) - outer.right(), qint64(outer.left()) - free.right(), qint64(0)});
        const qint64 dy = std::max(
            {qint64(free.top()) - outer.bottom(), qint64(outer.top()) - free.bottom(), qint64(0)});
        const qint64 distance = dx * dx + dy * dy;
        if (!nearest || distance < nearestDistance) nearest = screen, nearestDistance = distance;
    }
    if (!nearest) return outer;
    const QRect free = nearest->availableGeometry();
    QRect moved = outer;
    // With a screen from 0 to 1919 and a width of 800, left 2500 becomes 1120. If the window is
    // wider than the screen, the outer max wins and its left edge stays visible.
    moved.moveLeft(std::max(free.left(), std::min(outer.left(), free.right() + 1 - outer.width())));
    moved.moveTop(std::max(free.top(), std::min(outer.top(), free.bottom() + 1 - outer.height())));
    return moved;
}

void SetOuterGeometryOf(QWidget *window, const QRect &outer) {
    const QMargins m = FrameMarginsOf(window);
    window->move(outer.left(), outer.top());
    // move() takes the frame's corner but resize() the client size, so only the size loses the
    // margins.
    window->resize(std::max(1, outer.width() - m.left() - m.right()),
                   std::max(1, outer.height() - m.top() - m.bottom()));
}

QRect RectOf(const PanelPlace &place) {
    return QRect(place.Left, place.Top, place.Width, place.Height);
}

PanelPlace PlaceOf(const QRect &rect) {
    return {rect.x(), rect.y(), rect.width(), rect.height()};
}
