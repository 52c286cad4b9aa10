/*
 * Offers a dialog whose label the caller fills with its prompt and whose one button clears
 * SelectedFileName and closes, so the caller reads an empty name.
 */
#pragma once
// Placeholder of the settings file list dialog until the real list lands: it offers only "新規".
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

class TFileListForm : public QDialog {
  public:
    explicit TFileListForm(QWidget *parent = nullptr) : QDialog(parent) {
        setObjectName("FileListForm");
        setWindowTitle(QString::fromUtf8("KR7usb 設定ファイルリスト"));
        auto *layout = new QVBoxLayout(this);
        Label2 = new QLabel(this);
        Label2->setObjectName("Label2");
        layout->addWidget(Label2);
        Button3 = new QPushButton(QString::fromUtf8("新規"), this);
        Button3->setObjectName("Button3");
        layout->addWidget(Button3);
        connect(Button3, &QPushButton::clicked, this, [this] {
            // On an empty name Open1Click loads InitSetFileName, and SaveAs1Click goes on to its
            // save dialog.
            SelectedFileName.clear();
            close();
        });
    }
    QLabel *Label2 = nullptr;
    QPushButton *Button3 = nullptr;
    QString SelectedFileName;
};
