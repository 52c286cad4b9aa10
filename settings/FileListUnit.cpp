/*
 * Lists the files of the settings folder in a table, one row each with a summary of its values,
 * and hands the choice back in SelectedFileName, where an empty text stands for a new file. The
 * constructor builds the controls, then fills the table through FormCreate and AddFileRow. Row 0
 * is no file: it repeats the header texts and shows only while the list is empty, so file rows
 * start at 1. Selecting and deleting use the name bytes kept in a row's first cell, not the text
 * shown there.
 */
#include "settings/FileListUnit.h"

#include "platform/AutoSize.h"
#include "platform/Dialogs.h"
#include "platform/Fonts.h"
#include "platform/Paths.h"
#include "platform/Sjis.h"
#include "settings/SettingsFolder.h"
#include "settings/WindowFileErrors.h"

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
// One file name, one frequency, five channels and one title; AddFileRow fills the cells in the
// order of HeaderTexts.
constexpr int ColumnCount = 8;

constexpr std::array<const char *, ColumnCount> HeaderTexts = {
    "ファイル名", "カメラFrq", "カメラ", "Laser1", "Laser2", "Aux1", "Aux2", "タイトル"};

// Indexed by the summary's ExtClkDiv without a range test, so that must be 0 to 5; 4 shows "EXT
// 1/2 ↓-2".
constexpr std::array<const char *, 6> ExtClockTexts = {"EXT 1/1 ↑+1", "EXT 1/2 ↑+2", "EXT 1/4 ↑+4",
                                                       "EXT 1/1 ↓-1", "EXT 1/2 ↓-2", "EXT 1/4 ↓-4"};

// The row's file name as the folder holds it, byte for byte.
constexpr int NameBytesRole = Qt::UserRole;

QTableWidgetItem *Cell(const QString &text) {
    auto *item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

} // namespace

TFileListForm::TFileListForm(QWidget *parent) : QDialog(parent) {
    setObjectName("FileListForm");
    // Must come first, because FormCreate fills the grid made here.
    BuildLayout();
    FormCreate();
}

void TFileListForm::BuildLayout() {
    setWindowTitle(QString::fromUtf8("KR7usb 設定ファイルリスト"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFont(OwnFont(PGothicName, 12));
    const QFont bold = OwnFont(PGothicName, 12, true);

    Label1 = new QLabel(QString::fromUtf8("KR7usb　設定ファイルリスト"), this);
    Label1->setObjectName("Label1");
    Label1->setGeometry(12, 12, 140, 12);
    AutoSizeLabel(Label1);

    Label2 = new QLabel(QString::fromUtf8("保存ファイルの選択または新規ファイル"), this);
    Label2->setObjectName("Label2");
    Label2->setGeometry(228, 12, 218, 12);
    Label2->setFont(bold);
    QPalette red = Label2->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    Label2->setPalette(red);

    StringGrid1 = new QTableWidget(1, ColumnCount, this);
    StringGrid1->setObjectName("StringGrid1");
    StringGrid1->verticalHeader()->hide(); // no fixed column
    StringGrid1->verticalHeader()->setDefaultSectionSize(24);
    StringGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    QHeaderView *header = StringGrid1->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    header->setDefaultSectionSize(80);
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGrid1->setSelectionMode(QAbstractItemView::ContiguousSelection);
    // Tab leaves the table for the next control instead of walking through its cells, which the
    // tab order below counts on.
    StringGrid1->setTabKeyNavigation(false);
    StringGrid1->setWordWrap(false);
    StringGrid1->setShowGrid(true);
    // Both double clicks act on the current row, not on the position clicked.
    connect(StringGrid1, &QTableWidget::cellDoubleClicked, this,
            [this] { Button2Click(StringGrid1); });
    connect(header, &QHeaderView::sectionDoubleClicked, this,
            [this] { Button2Click(StringGrid1); });

    Button1 = new QPushButton(QString::fromUtf8("削除"), this);
    Button1->setObjectName("Button1");
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(Button1); });

    Button2 = new QPushButton(QString::fromUtf8("選択"), this);
    Button2->setObjectName("Button2");
    Button2->setFont(bold);
    Button2->setDefault(true);
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(Button2); });

    Button3 = new QPushButton(QString::fromUtf8("新規"), this);
    Button3->setObjectName("Button3");
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(Button3); });

    setTabOrder(Button2, StringGrid1);
    setTabOrder(StringGrid1, Button1);
    setTabOrder(Button1, Button3);

    resize(DesignWidth, DesignHeight);
    // A hidden widget gets its resize event only when shown, so the controls are placed directly
    // here.
    PlaceAnchored();
}

void TFileListForm::FormCreate() {
    SelectedFileName.clear();
    StringGrid1->clearContents();
    StringGrid1->setRowCount(1);
    QStringList headers;
    for (int column = 0; column < ColumnCount; ++column) {
        headers << QString::fromUtf8(HeaderTexts[static_cast<size_t>(column)]);
        StringGrid1->setItem(0, column, Cell(headers.back()));
        StringGrid1->setColumnWidth(column, 80);
    }
    StringGrid1->setHorizontalHeaderLabels(headers);
    // Set after the loop, which would put it back to 80. Seven columns of 80 and this one make
    // 710, wider than the grid's 669, so the table scrolls sideways at its opening size.
    StringGrid1->setColumnWidth(7, 150);
    FixHeaderRow(false);

    const fs::path folder = FsPath(SettingsFolder());
    // Done before the listing, so that nothing it removes can get a row.
    RemoveStaleTemporaries(folder);
    const std::string lastSaved = ReadLastFileName(folder);
    for (const std::string &name : ListSettingsFiles(folder))
        AddFileRow(name);

    // The first file is the default, or row 0 when there is none. It stays so when the last saved
    // name is no longer in the folder.
    int current = StringGrid1->rowCount() > 1 ? 1 : 0;
    for (int row = 1; row < StringGrid1->rowCount(); ++row) {
        if (StringGrid1->item(row, 0)->data(NameBytesRole).toByteArray() ==
            QByteArray::fromStdString(lastSaved)) {
            current = row;
            break;
        }
    }
    StringGrid1->setCurrentCell(current, 0);
    StringGrid1->scrollToItem(StringGrid1->item(current, 0), QAbstractItemView::PositionAtTop);
}

// Exactly one of the two headings shows: the real header when `fixed` is true, row 0 when it is
// false.
void TFileListForm::FixHeaderRow(bool fixed) {
    StringGrid1->setRowHidden(0, fixed);
    StringGrid1->horizontalHeader()->setVisible(fixed);
}

void TFileListForm::ReadFileSummary(const QString &Path) {
    const std::optional<std::string> content =
        WithWindowFileErrors([&] { return ReadFileBytes(FsPath(Path)); });
    // The leading :: picks the free function; the bare name would find this method. If reading
    // throws, FileSummary keeps its earlier values, so AddFileRow must not use it then.
    FileSummary = ::ReadFileSummary(content ? SettingsLines::Parse(*content) : SettingsLines());
}

void TFileListForm::AddFileRow(const std::string &nameBytes) {
    const int row = StringGrid1->rowCount();
    StringGrid1->insertRow(row);
    FixHeaderRow(true);

    const QByteArray name = QByteArray::fromStdString(nameBytes);
    QTableWidgetItem *nameCell = Cell(ShownFileName(FileNameFromBytes(nameBytes)));
    nameCell->setData(NameBytesRole, name);
    StringGrid1->setItem(row, 0, nameCell);

    QStringList cells;
    try {
        ReadFileSummary(SettingsFolder() + FileNameFromBytes(nameBytes));
        const ::FileSummary &s = FileSummary;
        // Every unit other than 1 and 2 is shown as Hz.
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
        // The reassignment drops cells added before the exception. Six empty texts for columns 1
        // to 6 and this one for column 7 make the seven that the loop below expects.
        cells << QString::fromUtf8("(読み出しできません)");
        // Placed here because the tooltip needs an existing item; the loop below skips columns
        // already filled.
        StringGrid1->setItem(row, ColumnCount - 1, Cell(cells.back()));
        StringGrid1->item(row, ColumnCount - 1)->setToolTip(QString::fromUtf8(e.what()));
    }
    // The name is not in `cells`, so column 1 takes cells[0] and column 7 takes cells[6].
    for (int column = 1; column < ColumnCount; ++column)
        if (!StringGrid1->item(row, column))
            StringGrid1->setItem(row, column, Cell(cells[column - 1]));
}

void TFileListForm::Button2Click(QObject *) {
    const int row = StringGrid1->currentRow();
    // With row 0 or no row current, SelectedFileName stays as FormCreate cleared it, and the
    // dialog closes with the same result as Button3.
    if (row >= 1) {
        // The name as the folder holds it, not as shown: a code page 932 name stays those bytes.
        const QByteArray name = StringGrid1->item(row, 0)->data(NameBytesRole).toByteArray();
        SelectedFileName =
            FileNameFromBytes(std::string_view(name.constData(), size_t(name.size())));
    }
    accept();
}

void TFileListForm::Button3Click(QObject *) {
    SelectedFileName.clear();
    accept();
}

void TFileListForm::Button1Click(QObject *) {
    const int row = StringGrid1->currentRow();
    if (row >= 1) {
        const QTableWidgetItem *nameCell = StringGrid1->item(row, 0);
        if (AskYesNo(this, nameCell->text() + QString::fromUtf8(" を削除しますか?"))) {
            // Only a file is deleted, and its outcome is not checked: a file that stays is
            // simply listed again next time.
            const QByteArray name = nameCell->data(NameBytesRole).toByteArray();
            // Built before removeRow, which deletes the item behind nameCell.
            const fs::path path = FsPath(SettingsFolder()) / name.toStdString();
            ::unlink(path.c_str());
            StringGrid1->removeRow(row);
            if (StringGrid1->rowCount() == 1) FixHeaderRow(false);
            // The same index now holds the next file. With rows 0 to 3, deleting row 3 leaves
            // three rows and min(3, 2) picks row 2; deleting the only file gives row 0, made
            // visible just above.
            StringGrid1->setCurrentCell(std::min(row, StringGrid1->rowCount() - 1), 0);
        }
    }
    StringGrid1->viewport()->update();
}

void TFileListForm::keyPressEvent(QKeyEvent *event) {
    // The dialog has no cancel button: Escape does nothing.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        // Returning here keeps the key from QDialog, whose handler would reject the dialog.
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFileListForm::resizeEvent(QResizeEvent *event) {
    QDialog::resizeEvent(event);
    PlaceAnchored();
}

void TFileListForm::PlaceAnchored() {
    // Both differences are negative when the dialog is smaller than its design size, hence the
    // lower bound of 0 on the grid. At a width of 760, dw is 50: the grid is 719 wide, Button2
    // moves to x 630 and Button1 stays at 76.
    const int dw = width() - DesignWidth;
    const int dh = height() - DesignHeight;
    StringGrid1->setGeometry(12, 32, std::max(0, 669 + dw), std::max(0, 147 + dh));
    Button1->setGeometry(76, 194 + dh, 61, 21);
    Button2->setGeometry(580 + dw, 190 + dh, 75, 25);
    Button3->setGeometry(476 + dw, 194 + dh, 61, 21);
}

void TFileListForm::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // Done once, so showing the dialog again keeps the size the operator gave it. With margins of
    // 4 left, right and below and 30 above, the inside becomes 702 by 223.
    if (!SizedToFrame && windowHandle()) {
        // The outer size includes the frame where the platform draws one.
        SizedToFrame = true;
        const QMargins frame = windowHandle()->frameMargins();
        if (!frame.isNull())
            resize(DesignWidth - frame.left() - frame.right(),
                   DesignHeight - frame.top() - frame.bottom());
    }
    Button2->setFocus(Qt::OtherFocusReason);
    // The view lays its rows out only once shown; scroll the current row to the top then.
    QTimer::singleShot(0, this, [this] {
        // Asked for when the timer fires rather than captured, as the current item may have
        // changed or gone by then.
        if (QTableWidgetItem *item = StringGrid1->currentItem())
            StringGrid1->scrollToItem(item, QAbstractItemView::PositionAtTop);
    });
}
