#pragma once
#include <QGroupBox>
#include <QStringList>
#include <vector>

class QRadioButton;

// The toolkit's radio group: a captioned frame of radio items in columns with one selected
// item index (-1 for none). ItemIndexChanged follows every change, by the operator or in code.
class RadioGroup : public QGroupBox {
    Q_OBJECT
  public:
    RadioGroup(const QString &caption, const QStringList &items, int columns,
               QWidget *parent = nullptr);
    int ItemIndex() const { return Index; }
    void SetItemIndex(int index);
    QRadioButton *Item(int index) const { return Buttons.at(static_cast<size_t>(index)); }
    int ItemCount() const { return static_cast<int>(Buttons.size()); }

  signals:
    void ItemIndexChanged();

  protected:
    void resizeEvent(QResizeEvent *event) override;

  private:
    void PlaceItems();
    std::vector<QRadioButton *> Buttons;
    int Columns;
    int Index = -1;
};
