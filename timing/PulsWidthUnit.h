#pragma once
// The pulse widths dialog: the five channels' pulse widths in µs, edited modally from the main
// window's menu and taken back when the dialog closes.
#include <QDialog>
#include <cstdint>
#include <memory>
#include <string_view>

class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;

class TPulsWidthForm : public QDialog {
    Q_OBJECT
  public:
    explicit TPulsWidthForm(QWidget *parent = nullptr);
    ~TPulsWidthForm() override;

    QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr,
           *Label5 = nullptr, *Label6 = nullptr, *Label7 = nullptr, *Label8 = nullptr,
           *Label9 = nullptr, *Label10 = nullptr;
    // Edit1..Edit5: the widths of channels 0..4 (camera, laser 1, laser 2, AUX 1, AUX 2).
    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr, *Edit3 = nullptr, *Edit4 = nullptr,
              *Edit5 = nullptr;
    QPushButton *Button1 = nullptr;

    void FormCreate();
    bool FormKeyPress(int Key); // true: the key was consumed

  protected:
    void keyPressEvent(QKeyEvent *event) override;
};

// The one dialog of the application, created after the main window; null until then and
// again once it is destroyed.
extern TPulsWidthForm *PulsWidthForm;
// Creates the dialog and makes it the one that PulsWidthForm names.
std::unique_ptr<TPulsWidthForm> CreatePulsWidthForm(QWidget *parent = nullptr);

// A width entry read back as a count of 0.1 µs (WidthCountOfEntry in usec: the text as a decimal
// number, 500 when it is not a number, times 10, truncated toward zero); negative widths are
// kept. A width whose count does not fit in 32 bits is refused and `previous` stays.
int32_t ReadPulsWidth(std::string_view text, int32_t previous);
