#pragma once
// The pulse widths dialog: the five channels' pulse widths in µs, edited modally from the main
// window's menu and taken back when the dialog closes (by its button or the close box alike;
// there is no cancel).
#include "panel/PanelModel.h"

#include <QDialog>
#include <array>

class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;

class PulseWidthDialog : public QDialog {
    Q_OBJECT
  public:
    explicit PulseWidthDialog(QWidget *parent = nullptr);

    // By channel: the channel's name, its width entry (µs) and the unit beside it.
    std::array<QLabel *, ChannelCount> ChannelLabels{};
    std::array<QLineEdit *, ChannelCount> WidthEntries{};
    std::array<QLabel *, ChannelCount> UnitLabels{};
    QPushButton *CloseButton = nullptr;

  protected:
    void keyPressEvent(QKeyEvent *event) override;

  private:
    // Enter moves on in the ring of entries and never reaches a control; true: consumed.
    bool PressEnter();
};
