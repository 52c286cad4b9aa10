/*
 * Lists the settings files in a grid and turns the operator's choice into SelectedFileName.
 * FillList rebuilds the grid from the folder, AddFileRow adds one file with its summary, and
 * selecting or deleting then works on the grid's current row. Each name cell carries the file's
 * raw name bytes beside the shown text, and it is those bytes that lead back to the file. Row 0 is
 * kept for the header texts, so file rows start at 1 and a current row below 1 means that no file
 * is chosen.
 */
#include "window/SettingsFileList.h"

#include "panel/FileErrorTexts.h"
#include "platform/Paths.h"
#include "platform/Sjis.h"
#include "settings/SettingsFolder.h"
#include "window/AutoSize.h"
#include "window/Dialogs.h"
#include "window/Fonts.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The outer size the dialog opens with; anchored controls keep their distances to its edges.
constexpr int DesignWidth = 710;
constexpr int DesignHeight = 257;
// The file name, the frequency, five delays and the title; AddFileRow relies on this order.
constexpr int ColumnCount = 8;

constexpr std::array<const char *, ColumnCount> HeaderTexts = {
    QT_TRANSLATE_NOOP("SettingsFileList", "ファイル名"),
    QT_TRANSLATE_NOOP("SettingsFileList", "カメラFrq"),
    QT_TRANSLATE_NOOP("SettingsFileList", "カメラ"),
    "Laser1",
    "Laser2",
    "Aux1",
    "Aux2",
    QT_TRANSLATE_NOOP("SettingsFileList", "タイトル")};

// Indexed by the summary's ExtClkDiv: 0 to 2 are the ↑ texts and 3 to 5 the ↓ texts, so 4 shows
// "EXT 1/2 ↓-2".
constexpr std::array<const char *, 6> ExtClockTexts = {"EXT 1/1 ↑+1", "EXT 1/2 ↑+2", "EXT 1/4 ↑+4",
                                                       "EXT 1/1 ↓-1", "EXT 1/2 ↓-2", "EXT 1/4 ↓-4"};

// The row's file name as the folder holds it, byte for byte.
constexpr int NameBytesRole = Qt::UserRole;

// The flags leave out Qt::ItemIsEditable, so a cell can be selected but not typed into. The grid
// takes ownership of the item once it is set.
QTableWidgetItem *Cell(const QString &text) {
    auto *item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

} // namespace

SettingsFileList::SettingsFileList(QWidget *parent) : QDialog(parent) {
    setObjectName("FileListForm");
    // The layout comes first because FillList writes into the grid that BuildLayout creates.
    BuildLayout();
    FillList();
}

void SettingsFileList::BuildLayout() {
    setWindowTitle(tr("KR7usb 設定ファイルリスト"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFont(OwnFont(PGothicName, 12));
    const QFont bold = OwnFont(PGothicName, 12, true);

    HeadingLabel = new QLabel(tr("KR7usb　設定ファイルリスト"), this);
    HeadingLabel->setObjectName("Label1");
    HeadingLabel->setGeometry(12, 12, 140, 12);
    AutoSizeLabel(HeadingLabel);

    PromptLabel = new QLabel(tr("保存ファイルの選択または新規ファイル"), this);
    PromptLabel->setObjectName("Label2");
    PromptLabel->setGeometry(228, 12, 218, 12);
    PromptLabel->setFont(bold);
    QPalette red = PromptLabel->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    PromptLabel->setPalette(red);

    FileGrid = new QTableWidget(1, ColumnCount, this);
    FileGrid->setObjectName("StringGrid1");
    FileGrid->verticalHeader()->hide(); // no fixed column
    FileGrid->verticalHeader()->setDefaultSectionSize(24);
    FileGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    QHeaderView *header = FileGrid->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    header->setDefaultSectionSize(80);
    FileGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FileGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Several rows can be marked, but selecting and deleting both act on the current row alone.
    FileGrid->setSelectionMode(QAbstractItemView::ContiguousSelection);
    // Tab leaves the grid for the next control instead of stepping through its cells.
    FileGrid->setTabKeyNavigation(false);
    FileGrid->setWordWrap(false);
    FileGrid->setShowGrid(true);
    connect(FileGrid, &QTableWidget::cellDoubleClicked, this, [this] { SelectCurrent(); });
    // A double click on the header takes the current row too, just as the select button does.
    connect(header, &QHeaderView::sectionDoubleClicked, this, [this] { SelectCurrent(); });

    DeleteButton = new QPushButton(tr("削除"), this);
    DeleteButton->setObjectName("Button1");
    connect(DeleteButton, &QPushButton::clicked, this, [this] { DeleteSelected(); });

    SelectButton = new QPushButton(tr("選択"), this);
    SelectButton->setObjectName("Button2");
    SelectButton->setFont(bold);
    SelectButton->setDefault(true);
    connect(SelectButton, &QPushButton::clicked, this, [this] { SelectCurrent(); });

    NewButton = new QPushButton(tr("新規"), this);
    NewButton->setObjectName("Button3");
    connect(NewButton, &QPushButton::clicked, this, [this] { ChooseNew(); });

    setTabOrder(SelectButton, FileGrid);
    setTabOrder(FileGrid, DeleteButton);
    setTabOrder(DeleteButton, NewButton);

    resize(DesignWidth, DesignHeight);
    // Qt holds back the resize event of a hidden widget until it is shown, so the controls get
    // their places here directly.
    PlaceAnchored();
}

void SettingsFileList::FillList() {
    // Cleared with the list, so that SelectCurrent leaves an empty result when no file row is
    // current.
    SelectedFileName.clear();
    FileGrid->clearContents();
    FileGrid->setRowCount(1);
    QStringList headers;
    for (int column = 0; column < ColumnCount; ++column) {
        headers << tr(HeaderTexts[static_cast<size_t>(column)]);
        FileGrid->setItem(0, column, Cell(headers.back()));
        FileGrid->setColumnWidth(column, 80);
    }
    FileGrid->setHorizontalHeaderLabels(headers);
    FileGrid->setColumnWidth(7, 150);
    FixHeaderRow(false);

    const fs::path folder = FsPath(SettingsFolder());
    // Runs before the folder is listed, so that what it removes gets no row.
    RemoveStaleTemporaries(folder);
    const std::string lastSaved = ReadLastFileName(folder);
    for (const std::string &name : ListSettingsFiles(folder))
        AddFileRow(name);

    // Falls back to the first file, or to the header row when there are no files; the loop
    // replaces it when the last saved name is found.
    int current = FileGrid->rowCount() > 1 ? 1 : 0;
    for (int row = 1; row < FileGrid->rowCount(); ++row) {
        // Compared as bytes, because a name that is not valid text could look the same as another
        // once decoded.
        if (FileGrid->item(row, 0)->data(NameBytesRole).toByteArray() ==
            QByteArray::fromStdString(lastSaved)) {
            current = row;
            break;
        }
    }
    FileGrid->setCurrentCell(current, 0);
    FileGrid->scrollToItem(FileGrid->item(current, 0), QAbstractItemView::PositionAtTop);
}

// The header texts exist twice, in row 0 and in the grid's own header, and one of the two is shown
// at a time. Row 0 is hidden rather than removed, so the row numbers of the files do not shift.
void SettingsFileList::FixHeaderRow(bool fixed) {
    FileGrid->setRowHidden(0, fixed);
    FileGrid->horizontalHeader()->setVisible(fixed);
}

void SettingsFileList::ReadFileSummary(const QString &Path) {
    const std::optional<std::string> content =
        WithOperatorFileErrors([&] { return ReadFileBytes(FsPath(Path)); });
    // A missing file comes back as no content and is summarised from empty lines, which gives the
    // defaults. The leading :: picks the free function; without it the name would mean this
    // method.
    FileSummary = ::ReadFileSummary(content ? SettingsLines::Parse(*content) : SettingsLines());
}

void SettingsFileList::AddFileRow(const std::string &nameBytes) {
    const int row = FileGrid->rowCount();
    FileGrid->insertRow(row);
    // Repeated for each file without harm; the first call is the one that swaps the header over.
    FixHeaderRow(true);

    const QByteArray name = QByteArray::fromStdString(nameBytes);
    QTableWidgetItem *nameCell = Cell(ShownFileName(FileNameFromBytes(nameBytes)));
    nameCell->setData(NameBytesRole, name);
    FileGrid->setItem(row, 0, nameCell);

    QStringList cells;
    // The list built here holds the texts for columns 1 to 7: one frequency, five delays and the
    // title make seven.
    try {
        ReadFileSummary(SettingsFolder() + FileNameFromBytes(nameBytes));
        const ::FileSummary &s = FileSummary;
        if (s.FreqUnit == 1)
            cells << FromSjis(s.Freq) + "kHz";
        else if (s.FreqUnit == 2)
            cells << QString::fromUtf8(ExtClockTexts[static_cast<size_t>(s.ExtClkDiv)]);
        else
            cells << FromSjis(s.Freq) + "Hz";
        for (size_t ch = 0; ch < 5; ++ch)
            cells << FromSjis(s.Delay[ch]) +
                         QString::fromUtf8(s.DelayUnit[ch] != 0 ? "μsec" : "msec");
        cells << FromSjis(s.Title);
    } catch (const std::exception &e) {
        // Still listed, so that it can be deleted; the row says why it shows no values.
        cells = QStringList(ColumnCount - 2, QString());
        // Six empty texts and this message again make seven. The last cell is set at once because
        // it also needs a tooltip, and the loop below skips a cell that is already there.
        cells << tr("(読み出しできません)");
        FileGrid->setItem(row, ColumnCount - 1, Cell(cells.back()));
        FileGrid->item(row, ColumnCount - 1)->setToolTip(QString::fromUtf8(e.what()));
    }
    for (int column = 1; column < ColumnCount; ++column)
        if (!FileGrid->item(row, column)) FileGrid->setItem(row, column, Cell(cells[column - 1]));
}

// The dialog is accepted even when no file row is current; the result is then still the empty name
// that FillList left.
void SettingsFileList::SelectCurrent() {
    const int row = FileGrid->currentRow();
    if (row >= 1) {
        // The name as the folder holds it, not as shown: a code page 932 name stays those bytes.
        const QByteArray name = FileGrid->item(row, 0)->data(NameBytesRole).toByteArray();
        SelectedFileName =
            FileNameFromBytes(std::string_view(name.constData(), size_t(name.size())));
    }
    accept();
}

void SettingsFileList::ChooseNew() {
    SelectedFileName.clear();
    accept();
}

void SettingsFileList::DeleteSelected() {
    const int row = FileGrid->currentRow();
    if (row >= 1) {
        const QTableWidgetItem *nameCell = FileGrid->item(row, 0);
        if (AskYesNo(this, tr("%1 を削除しますか?").arg(nameCell->text()))) {
            // Only a file is deleted, and its outcome is not checked: a file that stays is
            // simply listed again next time.
            const QByteArray name = nameCell->data(NameBytesRole).toByteArray();
            // Taken before the row goes, since removeRow destroys the cell that holds the name.
            // The path is built from the raw bytes, not from the shown text.
            const fs::path path = FsPath(SettingsFolder()) / name.toStdString();
            ::unlink(path.c_str());
            FileGrid->removeRow(row);
            if (FileGrid->rowCount() == 1) FixHeaderRow(false);
            // The file that moves up becomes current, or the one before when the last was deleted:
            // with files in rows 1 to 3, deleting row 3 leaves 3 rows and gives min(3, 2) = 2.
            // With no file left it is row 0.
            FileGrid->setCurrentCell(std::min(row, FileGrid->rowCount() - 1), 0);
        }
    }
    FileGrid->viewport()->update();
}

void SettingsFileList::keyPressEvent(QKeyEvent *event) {
    // The dialog has no cancel button: Escape does nothing.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void SettingsFileList::resizeEvent(QResizeEvent *event) {
    QDialog::resizeEvent(event);
    PlaceAnchored();
}

// Positions are the design positions plus the growth since then. At 810 x 300, dw is 100 and dh is
// 43, so the grid becomes 769 x 190 and the select button moves to 680, 233.
void SettingsFileList::PlaceAnchored() {
    const int dw = width() - DesignWidth;
    const int dh = height() - DesignHeight;
    FileGrid->setGeometry(12, 32, std::max(0, 669 + dw), std::max(0, 147 + dh));
    DeleteButton->setGeometry(76, 194 + dh, 61, 21);
    SelectButton->setGeometry(580 + dw, 190 + dh, 75, 25);
    NewButton->setGeometry(476 + dw, 194 + dh, 61, 21);
}

void SettingsFileList::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // Done at the first showing alone, so that a size the operator gives the dialog later is kept.
    // The frame is known only once there is a native window: with 4 at the left, right and bottom
    // and 30 at the top, the inner size becomes 702 x 223.
    if (!SizedToFrame && windowHandle()) {
        // The outer size includes the frame where the platform draws one.
        SizedToFrame = true;
        const QMargins frame = windowHandle()->frameMargins();
        if (!frame.isNull())
            resize(DesignWidth - frame.left() - frame.right(),
                   DesignHeight - frame.top() - frame.bottom());
    }
    SelectButton->setFocus(Qt::OtherFocusReason);
    // The view lays its rows out only once shown; scroll the current row to the top then.
    QTimer::singleShot(0, this, [this] {
        if (QTableWidgetItem *item = FileGrid->currentItem())
            FileGrid->scrollToItem(item, QAbstractItemView::PositionAtTop);
    });
}
