#pragma once
// The settings file list dialog: the settings files of the settings folder with a summary of
// each, the last saved one preselected; the operator selects one, asks for a new file or deletes
// files. Each caller creates one dialog per choice, sets PromptLabel's prompt, runs it modally and
// reads SelectedFileName.
#include "settings/SettingsFile.h"

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;
class QTableWidget;

class SettingsFileList : public QDialog {
    Q_OBJECT
  public:
    explicit SettingsFileList(QWidget *parent = nullptr);

    QLabel *HeadingLabel = nullptr;
    QLabel *PromptLabel = nullptr;
    QTableWidget *FileGrid = nullptr;
    QPushButton *DeleteButton = nullptr; // 削除
    QPushButton *SelectButton = nullptr; // 選択, the default button
    QPushButton *NewButton = nullptr;    // 新規

    // The result: the bare name of the chosen file; empty for "new" or when nothing was chosen.
    QString SelectedFileName;
    // The summary of the file whose row is being filled.
    ::FileSummary FileSummary{};

    // Builds the list afresh from the settings folder.
    void FillList();
    // Fills FileSummary from the file at `Path`; throws SettingsFileError, worded in the window's
    // language, when the file exists but cannot be read (a missing file gives the defaults).
    void ReadFileSummary(const QString &Path);
    void DeleteSelected(); // 削除: the current row's file, after a question
    void SelectCurrent();  // 選択: the current row's file is the result
    void ChooseNew();      // 新規: no file is the result

  protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

  private:
    void BuildLayout();
    void AddFileRow(const std::string &nameBytes);
    // The grid follows all four edges of the dialog, the buttons its bottom (and right) edge.
    void PlaceAnchored();
    // Row 0 holds the header texts. While file rows exist it is fixed: it stands above them in
    // the grid's header and does not scroll; alone, it is an ordinary row.
    void FixHeaderRow(bool fixed);
    bool SizedToFrame = false;
};
