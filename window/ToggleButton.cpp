/*
 * Paints a two-state button from the state QAbstractButton keeps: enabled, held down and checked.
 * Each paint picks one Picture from that state, has GlyphOf draw it into a new pixmap and places
 * it alone or after the caption. Nothing is cached, and GlyphOf is static, so the pictures can be
 * had without a button.
 */
#include "window/ToggleButton.h"

#include <QPainter>
#include <QPainterPath>

ToggleButton::ToggleButton(QWidget *parent) : QAbstractButton(parent) {
    // Without this, clicks would not flip the state and setChecked() would have no effect.
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
}

QPixmap ToggleButton::GlyphOf(Picture which) {
    QPixmap pm(48, 22);
    // A new QPixmap holds undefined pixels until filled.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel offset puts a 1-pixel pen on whole pixels, from 2 to 3 at the left edge. The
    // margin is 2.5 on all four sides.
    QRectF box(2.5, 2.5, 43, 17);
    QPainterPath rounded;
    rounded.addRoundedRect(box, 5, 5);
    QFont f("Arial");
    f.setPixelSize(11);
    f.setBold(true);
    p.setFont(f);
    switch (which) {
    case Picture::Up:
        p.fillPath(rounded, QColor(160, 160, 160));
        p.setPen(QPen(QColor(90, 90, 90), 1));
        p.drawPath(rounded);
        p.setPen(Qt::white);
        p.drawText(box, Qt::AlignCenter, "OFF");
        break;
    case Picture::Disabled:
        p.setPen(QPen(QColor(160, 160, 160), 1));
        p.drawRect(box);
        p.setPen(QPen(QColor(150, 150, 150), 2));
        // The cross is inset by 8 and 3: this stroke runs from (10.5, 5.5) to (37.5, 16.5), the
        // next one mirrors it.
        p.drawLine(box.topLeft() + QPointF(8, 3), box.bottomRight() - QPointF(8, 3));
        p.drawLine(box.bottomLeft() + QPointF(8, -3), box.topRight() + QPointF(-8, 3));
        break;
    case Picture::Pressed:
        p.setPen(QPen(QColor(90, 90, 90), 1));
        p.drawPath(rounded);
        break;
    case Picture::Down:
        p.fillPath(rounded, QColor(255, 230, 0));
        p.setPen(QPen(QColor(120, 100, 0), 1));
        p.drawPath(rounded);
        p.setPen(Qt::black);
        p.drawText(box, Qt::AlignCenter, "ON");
        break;
    }
    return pm;
}

void ToggleButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // The order matters: a disabled button shows the cross even when checked, and a held one shows
    // the empty outline whether it was on or off.
    Picture which = !isEnabled()  ? Picture::Disabled
                    : isDown()    ? Picture::Pressed
                    : isChecked() ? Picture::Down
                                  : Picture::Up;
    QPixmap glyph = GlyphOf(which);
    if (text().isEmpty()) {
        p.drawPixmap((width() - glyph.width()) / 2, (height() - glyph.height()) / 2, glyph);
        return;
    }
    // Caption, then the picture right of it, the pair centred without margin.
    QFontMetrics fm(font());
    int textWidth = fm.horizontalAdvance(text());
    int total = textWidth + glyph.width();
    // In a button too narrow for both, the caption starts at 0 and the picture is cut off at the
    // right.
    int x = std::max(0, (width() - total) / 2);
    p.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    p.drawText(QRect(x, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    p.drawPixmap(x + textWidth, (height() - glyph.height()) / 2, glyph);
}
