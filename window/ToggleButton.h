#pragma once
#include <QAbstractButton>

// The flat output toggle button: checkable ("down" is checked), takes no focus, and shows one
// of four pictures (up, disabled, pressed, down), optionally to the right of a caption.
// `clicked` comes after the state has flipped; setChecked() in code emits no `clicked`.
class ToggleButton : public QAbstractButton {
    Q_OBJECT
  public:
    explicit ToggleButton(QWidget *parent = nullptr);

    bool Down() const { return isChecked(); }
    void SetDown(bool down) { setChecked(down); }

    enum class Picture { Up, Disabled, Pressed, Down };
    static QPixmap GlyphOf(Picture which);

  protected:
    void paintEvent(QPaintEvent *event) override;
    QSize sizeHint() const override { return {53, 22}; }
};
