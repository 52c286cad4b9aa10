#pragma once
#include <QLabel>
#include <QPainter>

// The toolkit's picture: draws its pixmap as it is, also inside a disabled group.
class Picture : public QLabel {
  public:
    using QLabel::QLabel;

  protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.drawPixmap(0, 0, pixmap());
    }
};
