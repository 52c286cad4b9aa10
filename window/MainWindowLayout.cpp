// The main window's controls and menu, built from tables that mirror the window's design: each
// control by its design name, kind, text, place, font, tab order and state. The members that
// hold them are bound by name afterwards.
#include "window/AutoSize.h"
#include "window/Fonts.h"
#include "window/MainWindow.h"
#include "window/Picture.h"
#include "window/RadioGroup.h"
#include "window/ToggleButton.h"

#include <QAction>
#include <QActionGroup>
#include <QButtonGroup>
#include <QComboBox>
#include <QFileDialog>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <functional>
#include <map>
#include <vector>

namespace {

// W and None both leave a control without a font of its own, so it follows the window font. PB and
// PR give the same bold font; they differ in that BuildLayout colours PR text red.
enum class FontCode { W, GB, G, P11, P, PB, PR, None };

// An unscoped enum, so a row can combine bits with | straight into its unsigned State:
// RightAligned | ButtonFace is 4 + 8 = 12.
enum Flags : unsigned {
    None = 0,
    Disabled = 1,
    Hidden = 2,
    RightAligned = 4,
    ButtonFace = 8, // entry drawn on the button-face colour
    // The control still takes focus by a click. BuildLayout tests this after Tab, so it would also
    // win over NoTab in the same row.
    NoTabStop = 16,
};

// A row per control reads as a table. The marker below stands alone: clang-format 14 takes a
// marker with text after it for an ordinary comment and formats the table.
// clang-format off
enum class Kind { Group, Toggle, Entry, Radio, List, Push, Label, Picture, RadioGroup, Frame, Memo };

// An aggregate filled by position, so the order of the fields is the order of the values in each
// braced row. A new field belongs at the end with a default, as Selected has, or the existing rows
// would shift.
struct Row {
    const char *Name; // the design name, kept as the objectName()
    Kind Type;
    // The named parent must have its own row earlier in the table, because BuildLayout looks it up
    // among the controls already created.
    const char *Parent; // nullptr: the client area
    // List and radio group items are used as written, without translation, and cannot contain '|'
    // themselves. Other kinds pass their text through tr(). A null pointer means no text or no
    // items.
    const char *Text;   // caption or text; for lists the items separated by '|'
    // Pixels relative to the parent. RadioButton12 at (12, 8) in CameraUnitFrame at (160, 46) in
    // CameraGroup at (12, 12) lands at (184, 66) in the client area.
    int Left, Top, Width, Height;
    FontCode Font;
    // Compared only among controls with the same parent, so the numbers start again in every group
    // and may have gaps.
    int Tab; // -1: takes no focus
    unsigned State;
    // Counted from 0: the 5 of ComboBox2 selects its sixth item, "1/4 ↓-4". -1 selects nothing.
    int Selected = -1; // selected item of a list or radio group
};

constexpr int NoTab = -1;

// Top level, the timing column, the PIV view and the two service panels.
const Row Rows[] = {
    {"CameraGroup", Kind::Group, nullptr, QT_TRANSLATE_NOOP("MainWindow", "カメラ/内部周波数"), 12, 12, 305, 81, FontCode::W, 0, None},
    {"GroupBox1", Kind::Group, nullptr, QT_TRANSLATE_NOOP("MainWindow", " レーザー１ ディレー"), 12, 104, 305, 45, FontCode::W, 1, None},
    {"GroupBox2", Kind::Group, nullptr, QT_TRANSLATE_NOOP("MainWindow", " レーザー２ ディレー"), 12, 160, 305, 45, FontCode::W, 2, None},
    {"GroupBox3", Kind::Group, nullptr, QT_TRANSLATE_NOOP("MainWindow", " AUX１ ディレー"), 12, 216, 305, 45, FontCode::W, 3, None},
    {"GroupBox4", Kind::Group, nullptr, QT_TRANSLATE_NOOP("MainWindow", " ＡＵＸ２ ディレー"), 12, 272, 305, 45, FontCode::W, 4, None},
    {"PIVmodeBtn", Kind::Push, nullptr, QT_TRANSLATE_NOOP("MainWindow", "PIVモード"), 12, 328, 89, 22, FontCode::P, NoTab, None},
    {"Label12", Kind::Label, nullptr, QT_TRANSLATE_NOOP("MainWindow", "  KR7usb未接続   "), 140, 332, 109, 12, FontCode::PR, NoTab, None},
    {"PIVGroup", Kind::Group, nullptr, "", 8, 356, 309, 237, FontCode::W, 5, Disabled},
    {"Label13", Kind::Label, nullptr, "          ", 8, 600, 40, 12, FontCode::W, NoTab, None},
    {"GroupBox6", Kind::Group, nullptr, QT_TRANSLATE_NOOP("MainWindow", "通信履歴/コマンド手動送信"), 568, 12, 281, 585, FontCode::W, 6, None},
    {"GroupBox7", Kind::Group, nullptr, QT_TRANSLATE_NOOP("MainWindow", "通信ポート"), 332, 12, 225, 585, FontCode::W, 7, None},

    // In CameraGroup.
    {"SpeedButton3", Kind::Toggle, "CameraGroup", "", 16, 19, 53, 22, FontCode::None, NoTab, None},
    {"Edit1", Kind::Entry, "CameraGroup", "0.0", 84, 20, 61, 20, FontCode::GB, 0, RightAligned},
    {"RadioButton1", Kind::Radio, "CameraGroup", "Hz", 160, 20, 37, 17, FontCode::W, 1, None},
    {"RadioButton2", Kind::Radio, "CameraGroup", "kHz", 200, 20, 45, 17, FontCode::W, 2, None},
    {"RadioButton3", Kind::Radio, "CameraGroup", "Ext", 248, 20, 49, 17, FontCode::W, 3, None},
    {"ComboBox2", Kind::List, "CameraGroup", "1/1 ↑+1|1/2 ↑+2|1/4 ↑+4|1/1 ↓-1|1/2 ↓-2|1/4 ↓-4", 76, 20, 77, 20, FontCode::P, 4, Hidden, 5},
    {"Edit10", Kind::Entry, "CameraGroup", "0", 92, 52, 65, 20, FontCode::GB, 5, RightAligned},
    {"CameraUnitFrame", Kind::Group, "CameraGroup", "", 160, 46, 137, 28, FontCode::W, 6, None},
    {"RadioButton12", Kind::Radio, "CameraUnitFrame", "msec", 12, 8, 45, 17, FontCode::W, 0, None},
    {"RadioButton13", Kind::Radio, "CameraUnitFrame", "μsec", 80, 8, 49, 17, FontCode::W, 1, None},

    // The four delay groups.
    {"SpeedButton1", Kind::Toggle, "GroupBox1", "", 16, 15, 53, 22, FontCode::None, NoTab, None},
    {"Edit2", Kind::Entry, "GroupBox1", "1", 92, 16, 65, 20, FontCode::GB, 0, RightAligned},
    {"RadioButton4", Kind::Radio, "GroupBox1", "msec", 172, 20, 45, 17, FontCode::W, 1, None},
    {"RadioButton5", Kind::Radio, "GroupBox1", "μsec", 236, 20, 49, 17, FontCode::W, 2, None},
    {"SpeedButton2", Kind::Toggle, "GroupBox2", "", 16, 15, 53, 22, FontCode::None, NoTab, None},
    {"Edit3", Kind::Entry, "GroupBox2", "0", 92, 16, 65, 20, FontCode::GB, 0, RightAligned},
    {"RadioButton6", Kind::Radio, "GroupBox2", "msec", 172, 20, 45, 17, FontCode::W, 1, None},
    {"RadioButton7", Kind::Radio, "GroupBox2", "μsec", 236, 20, 49, 17, FontCode::W, 2, None},
    {"SpeedButton4", Kind::Toggle, "GroupBox3", "", 16, 15, 53, 22, FontCode::None, NoTab, None},
    {"Edit4", Kind::Entry, "GroupBox3", "0", 92, 16, 65, 20, FontCode::GB, 0, RightAligned},
    {"RadioButton8", Kind::Radio, "GroupBox3", "msec", 172, 20, 45, 17, FontCode::W, 1, None},
    {"RadioButton9", Kind::Radio, "GroupBox3", "μsec", 236, 20, 49, 17, FontCode::W, 2, None},
    {"SpeedButton5", Kind::Toggle, "GroupBox4", "", 16, 15, 53, 22, FontCode::None, NoTab, None},
    {"Edit5", Kind::Entry, "GroupBox4", "0", 92, 16, 65, 20, FontCode::GB, 0, RightAligned},
    {"RadioButton10", Kind::Radio, "GroupBox4", "msec", 172, 20, 45, 17, FontCode::W, 1, None},
    {"RadioButton11", Kind::Radio, "GroupBox4", "μsec", 236, 20, 49, 17, FontCode::W, 2, None},

    // In PIVGroup. Image1 comes first so that it lies beneath the other controls.
    {"Image1", Kind::Picture, "PIVGroup", "", 8, 52, 294, 154, FontCode::None, NoTab, None},
    {"Label5", Kind::Label, "PIVGroup", QT_TRANSLATE_NOOP("MainWindow", "単位"), 16, 24, 24, 12, FontCode::W, NoTab, None},
    {"PIVunit", Kind::RadioGroup, "PIVGroup", "msec|μsec", 52, 12, 117, 37, FontCode::W, 4, None, 0},
    {"Edit6", Kind::Entry, "PIVGroup", "0.000", 48, 100, 61, 20, FontCode::GB, 0, RightAligned | ButtonFace},
    {"Edit8", Kind::Entry, "PIVGroup", "0.000", 144, 76, 61, 20, FontCode::GB, 1, RightAligned | ButtonFace},
    {"Edit7", Kind::Entry, "PIVGroup", "0.000", 188, 172, 61, 20, FontCode::GB, 2, RightAligned | ButtonFace},
    {"Edit9", Kind::Entry, "PIVGroup", "0.000", 220, 24, 57, 20, FontCode::GB, 3, RightAligned | ButtonFace},
    {"SpeedButton6", Kind::Toggle, "PIVGroup", QT_TRANSLATE_NOOP("MainWindow", "レーザー1"), 44, 131, 109, 22, FontCode::W, NoTab, Disabled},
    {"SpeedButton7", Kind::Toggle, "PIVGroup", "AUX1", 188, 131, 89, 22, FontCode::W, NoTab, Disabled},
    {"SpeedButton8", Kind::Toggle, "PIVGroup", QT_TRANSLATE_NOOP("MainWindow", "レーザー2"), 60, 207, 113, 22, FontCode::W, NoTab, Disabled},
    {"SpeedButton9", Kind::Toggle, "PIVGroup", "AUX2", 204, 207, 93, 22, FontCode::W, NoTab, Disabled},

    // In GroupBox6, the command-line panel.
    {"Label2", Kind::Label, "GroupBox6", QT_TRANSLATE_NOOP("MainWindow", "送信コード(履歴)"), 31, 28, 86, 12, FontCode::W, NoTab, None},
    {"Button2", Kind::Push, "GroupBox6", QT_TRANSLATE_NOOP("MainWindow", "クリア"), 192, 20, 53, 21, FontCode::W, 2, None},
    {"Memo2", Kind::Memo, "GroupBox6", "", 16, 44, 249, 149, FontCode::W, 1, NoTabStop},
    {"Label1", Kind::Label, "GroupBox6", QT_TRANSLATE_NOOP("MainWindow", "コマンドセパレータ"), 28, 212, 86, 11, FontCode::P11, NoTab, None},
    {"SeparaterText", Kind::Entry, "GroupBox6", "/", 124, 204, 49, 20, FontCode::GB, 8, None},
    {"Label11", Kind::Label, "GroupBox6", QT_TRANSLATE_NOOP("MainWindow", "コマンドデリミタ"), 32, 236, 71, 11, FontCode::P11, NoTab, None},
    {"DelimiterText", Kind::Entry, "GroupBox6", "", 124, 232, 49, 20, FontCode::GB, 3, None},
    {"Label7", Kind::Label, "GroupBox6", QT_TRANSLATE_NOOP("MainWindow", "＋"), 176, 236, 12, 12, FontCode::G, NoTab, None},
    {"DelimiterCode", Kind::List, "GroupBox6", "(NULL)|CR|CR+LF|LF|ETX", 192, 232, 69, 20, FontCode::W, 4, None, 1},
    {"ManuSendStr", Kind::Entry, "GroupBox6", "", 28, 280, 169, 20, FontCode::G, 5, None},
    {"ManuSendBtn", Kind::Push, "GroupBox6", QT_TRANSLATE_NOOP("MainWindow", "送信"), 208, 280, 49, 17, FontCode::W, 6, None},
    {"Label6", Kind::Label, "GroupBox6", QT_TRANSLATE_NOOP("MainWindow", "[送信]では上記デリミタが末尾に追加されます。"), 32, 308, 219, 11, FontCode::P11, NoTab, None},
    {"Label3", Kind::Label, "GroupBox6", QT_TRANSLATE_NOOP("MainWindow", "受信履歴"), 25, 356, 48, 12, FontCode::W, NoTab, None},
    {"Button3", Kind::Push, "GroupBox6", QT_TRANSLATE_NOOP("MainWindow", "クリア"), 200, 348, 53, 21, FontCode::W, 7, None},
    {"Memo1", Kind::Memo, "GroupBox6", "", 16, 376, 253, 165, FontCode::W, 0, NoTabStop},

    // In GroupBox7, the communication port panel: a fixed display.
    {"DTRout", Kind::RadioGroup, "GroupBox7", "ON|OFF", 12, 35, 73, 49, FontCode::W, 1, Disabled},
    {"RTSout", Kind::RadioGroup, "GroupBox7", "ON|OFF", 12, 100, 73, 49, FontCode::W, 2, Disabled},
    {"Panel2", Kind::Frame, "GroupBox7", "", 15, 163, 69, 77, FontCode::W, 3, Disabled},
    {"DSRstus", Kind::Label, "Panel2", "DSR", 2, 5, 23, 12, FontCode::W, NoTab, None},
    {"CTSstus", Kind::Label, "Panel2", "CTS", 3, 21, 22, 12, FontCode::W, NoTab, None},
    {"DCDstus", Kind::Label, "Panel2", "DCD", 1, 37, 24, 12, FontCode::W, NoTab, None},
    {"RIstus", Kind::Label, "Panel2", "RI", 6, 57, 11, 12, FontCode::W, NoTab, None},
    {"GroupBox5", Kind::Group, "GroupBox7", "", 96, 40, 113, 181, FontCode::W, 5, None},
    // The serial settings lists take their items from the panel's list of them.
    {"ComboBox1", Kind::List, "GroupBox5", nullptr, 12, 20, 89, 20, FontCode::W, 0, Disabled},
    {"ComPortSelect", Kind::List, "GroupBox5", nullptr, 12, 56, 89, 20, FontCode::W, 1, Disabled},
    {"ComboBox4", Kind::List, "GroupBox5", nullptr, 12, 84, 89, 20, FontCode::W, 2, Disabled},
    {"ComboBox5", Kind::List, "GroupBox5", nullptr, 12, 116, 89, 20, FontCode::W, 3, Disabled},
    {"ComboBox6", Kind::List, "GroupBox5", nullptr, 12, 148, 89, 20, FontCode::W, 4, Disabled | Hidden},
    {"Button1", Kind::Push, "GroupBox7", QT_TRANSLATE_NOOP("MainWindow", "開く"), 148, 244, 59, 27, FontCode::W, 0, Disabled},
    {"Label4", Kind::Label, "GroupBox7", QT_TRANSLATE_NOOP("MainWindow", "ポートを"), 100, 252, 41, 12, FontCode::W, NoTab, None},
    {"Button4", Kind::Push, "GroupBox7", QT_TRANSLATE_NOOP("MainWindow", "チェック"), 16, 248, 69, 19, FontCode::W, 4, Disabled},
    {"Button5", Kind::Push, "GroupBox7", QT_TRANSLATE_NOOP("MainWindow", "ポートリスト更新"), 16, 280, 117, 25, FontCode::W, 6, Disabled},
    {"Button6", Kind::Push, "GroupBox7", QT_TRANSLATE_NOOP("MainWindow", "KR7usbを自動検索"), 16, 320, 119, 25, FontCode::W, 7, Disabled},
    {"Label10", Kind::Label, "GroupBox7", "------------------------------", 12, 376, 210, 12, FontCode::PB, NoTab, None},
};
// clang-format on

QFont FontOf(FontCode code) {
    // No default branch, so a compiler that warns about unhandled enumerators points here when a
    // FontCode is added.
    switch (code) {
    case FontCode::GB:
        return OwnFont(GothicName, 12, true);
    case FontCode::G:
        return OwnFont(GothicName, 12);
    case FontCode::P11:
        return OwnFont(PGothicName, 11);
    case FontCode::P:
        return OwnFont(PGothicName, 12);
    case FontCode::PB:
    case FontCode::PR:
        return OwnFont(PGothicName, 12, true);
    case FontCode::W:
    case FontCode::None:
        break;
    }
    // A default QFont. BuildLayout does not ask for the font of W or None, so these controls keep
    // inheriting.
    return {};
}

// Null and "" differ here: null gives an empty list, while splitting "" gives one empty item. The
// serial settings rows therefore use nullptr and stay empty until BuildLayout fills them.
QStringList ItemsOf(const char *text) {
    return text ? QString::fromUtf8(text).split('|') : QStringList();
}

// Makes the bare control with its text and the settings fixed by its kind; place, font, colours,
// focus and state are applied by BuildLayout. The Qt parent owns the result, so the caller must
// not delete it.
QWidget *Create(const Row &row, QWidget *parent) {
    // The translation is looked up once, at creation. A translator installed later does not change
    // these texts by itself, so it has to be in place before BuildLayout runs.
    const QString text = row.Text ? MainWindow::tr(row.Text) : QString();
    switch (row.Type) {
    case Kind::List: {
        auto *w = new QComboBox(parent);
        w->addItems(ItemsOf(row.Text));
        // Must follow addItems: an index can only select an item that is already there. Adding to
        // an empty combo box selects its first item, which this call replaces with the row's
        // choice.
        w->setCurrentIndex(row.Selected);
        w->setMaxVisibleItems(14);
        return w;
    }
    case Kind::RadioGroup: {
        // string_view compares the characters; comparing the two const char pointers would test
        // addresses instead. PIVunit shows its two units side by side, the other radio groups
        // stack theirs.
        const int columns = row.Name == std::string_view("PIVunit") ? 2 : 1;
        auto *w = new RadioGroup(QString(), ItemsOf(row.Text), columns, parent);
        w->SetItemIndex(row.Selected);
        return w;
    }
    case Kind::Memo: {
        auto *w = new QPlainTextEdit(parent);
        // Without wrapping, one history entry stays one visible line however long it is. The
        // permanent scroll bars keep the text area from changing size as lines arrive.
        w->setLineWrapMode(QPlainTextEdit::NoWrap);
        w->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        w->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        return w;
    }
    case Kind::Frame: {
        auto *w = new QFrame(parent);
        w->setFrameStyle(QFrame::Panel | QFrame::Raised);
        return w;
    }
    case Kind::Group:
        return new QGroupBox(text, parent);
    case Kind::Picture:
        return new Picture(parent);
    case Kind::Label: {
        auto *w = new QLabel(text, parent);
        // Keeps Qt from guessing the format: a caption or translation that happens to look like
        // HTML is shown literally.
        w->setTextFormat(Qt::PlainText);
        return w;
    }
    case Kind::Toggle: {
        auto *w = new ToggleButton(parent);
        w->setText(text);
        return w;
    }
    case Kind::Entry:
        return new QLineEdit(text, parent);
    case Kind::Radio:
        return new QRadioButton(text, parent);
    case Kind::Push:
        return new QPushButton(text, parent);
    }
    // Reached only by a value outside the enumerators, since each Kind returns above. BuildLayout
    // uses the result without a null test, so a new Kind needs its case here.
    return nullptr;
}

// The PIV timing diagram: two traces with the AUX 1 edge as reference and the dimension arrows
// at which the four entries stand.
QPixmap DrawPivPicture() {
    // The size must match the Image1 row, 294 x 154. All coordinates below are picture pixels;
    // Image1 stands at (8, 52) in PIVGroup, so an entry at group (48, 100) covers the picture from
    // (40, 48).
    QPixmap pm(294, 154);
    // Pixels that are not drawn stay transparent and let the group's background show through.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    const QColor black(0, 0, 0), arrow(96, 96, 128);
    // Both ends are included and the line is 2 pixels thick: hline(70, 9, 277) fills x 9 to 277 on
    // rows 70 and 71.
    auto hline = [&](int y, int x1, int x2) { p.fillRect(QRect(x1, y, x2 - x1 + 1, 2), black); };
    auto vline = [&](int x, int y1, int y2) { p.fillRect(QRect(x, y1, 2, y2 - y1 + 1), black); };
    // Dashes of 3 pixels with gaps of 3, the last one cut at y2. From 74 to 104 the dashes start
    // at 74, 80, 86, 92, 98 and 104, and the one at 104 is a single pixel high.
    auto dashed = [&](int x, int y1, int y2) {
        for (int y = y1; y <= y2; y += 6)
            p.fillRect(QRect(x, y, 2, std::min(3, y2 - y + 1)), black);
    };
    // A filled triangle with its tip at tipX and its base 10 pixels behind. The base runs from y -
    // 5 to y + 6 so that it is balanced about the one-pixel shaft on row y. head(217, 13, +1) has
    // the corners (217, 13), (207, 8) and (207, 19).
    auto head = [&](int tipX, int y, int dir) { // dir +1 points right, -1 left
        QPainterPath path;
        path.moveTo(tipX, y);
        path.lineTo(tipX - dir * 10, y - 5);
        path.lineTo(tipX - dir * 10, y + 6);
        path.closeSubpath();
        p.fillPath(path, arrow);
    };
    // The shaft covers x1 up to but not including x2, and the heads point outwards. Callers pass
    // the first pixel after the left mark and the first pixel of the right mark: the mark at 113
    // is 2 wide, so its arrow starts at 115.
    auto doubleArrow = [&](int x1, int x2, int y) {
        p.fillRect(QRect(x1, y, x2 - x1, 1), arrow);
        head(x1, y, -1);
        head(x2, y, +1);
    };
    // The two baselines. The verticals below end on them, at 70 for the upper trace and 146 for
    // the lower.
    hline(70, 9, 277);
    hline(146, 9, 277);
    vline(9, 22, 70);
    // The dashes join the left mark of the upper trace to that of the lower, showing that both
    // stand at the same moment.
    dashed(9, 74, 104);
    vline(9, 106, 146);
    vline(113, 22, 70);
    // This mark and the one at x 265 start at y 6, higher than the others, so that the outside
    // arrows on row 13 meet them.
    vline(217, 6, 70);
    vline(145, 106, 146);
    dashed(265, 6, 98);
    vline(265, 102, 146);
    // Reference mark caption in the 14 x 26 pixels beside the mark: one character above the
    // other where each fits a cell of its own (Japanese), else turned to read upwards.
    QFont f(QString::fromUtf8(PGothicName));
    // A pixel size, not points, so the characters fit their 13-pixel cells at any screen
    // resolution.
    f.setPixelSize(11);
    p.setFont(f);
    p.setPen(black);
    const QString reference = MainWindow::tr("基準");
    // The length decides the layout, not the language. The two characters of "基準" get cells at y
    // 22 and 35, each 14 x 13, which together fill the 14 x 26 area.
    if (reference.size() <= 2) {
        for (int i = 0; i < reference.size(); ++i)
            p.drawText(QRect(221, 22 + i * 13, 14, 13), Qt::AlignCenter, reference.mid(i, 1));
    } else {
        p.save();
        // Moves the origin to (228, 35), the centre of the 14 x 26 area. After the quarter turn,
        // the 26 x 14 rectangle centred on the origin covers exactly that area.
        p.translate(221 + 7, 22 + 13);
        p.rotate(-90);
        p.drawText(QRect(-13, -7, 26, 14), Qt::AlignCenter, reference);
        // Undoes the shift and the turn; without it the arrows drawn below would be rotated as
        // well.
        p.restore();
    }
    // Outside arrows pointing at the gap between the reference mark and the right mark.
    p.fillRect(QRect(188, 13, 217 - 188, 1), arrow);
    head(217, 13, +1);
    p.fillRect(QRect(267, 13, 291 - 267, 1), arrow);
    head(267, 13, -1);
    // Drawn unbroken, although the entry Edit8 stands over its middle: the picture lies beneath
    // and the entry hides that part.
    doubleArrow(115, 217, 37);
    // Interrupted where the AUX 1 delay entry (picture x 40..101) stands.
    p.fillRect(QRect(11, 61, 40 - 11, 1), arrow);
    head(11, 61, -1);
    p.fillRect(QRect(101, 61, 217 - 101, 1), arrow);
    head(217, 61, +1);
    doubleArrow(147, 265, 133);
    return pm;
}

} // namespace

// Works in an order that matters: create the controls from the table, bind the members, then use
// those members for contents, colours, exclusive choices and tab order. Code that touches a bound
// member has to come after its bind call.
void MainWindow::BuildLayout() {
    ClientArea = new QWidget(this);
    ClientArea->setObjectName("ClientArea");
    setCentralWidget(ClientArea);

    // The keys are views into the string literals of Rows, which outlive the map. They compare by
    // content, so the separate literals given to bind find the same controls.
    std::map<std::string_view, QWidget *> byName;
    std::vector<std::pair<const Row *, QWidget *>> created;
    for (const Row &row : Rows) {
        // at() throws std::out_of_range if the parent's row has not been handled yet, for instance
        // if RadioButton12 were moved above CameraUnitFrame.
        QWidget *parent = row.Parent ? byName.at(row.Parent) : ClientArea;
        QWidget *w = Create(row, parent);
        w->setObjectName(QString::fromUtf8(row.Name));
        w->setGeometry(row.Left, row.Top, row.Width, row.Height);
        // Calling setFont would fix the font on the control and cut it off from later changes of
        // the window font, so W and None are left out.
        if (row.Font != FontCode::W && row.Font != FontCode::None) {
            // A font of its own keeps its colour too when the window font changes.
            w->setFont(FontOf(row.Font));
            // Starts from the present palette to keep the other roles. Labels draw with
            // WindowText, entries with Text. setColor without a group covers the disabled colours
            // too, so the entries in the disabled PIVGroup keep black text.
            QPalette pal = w->palette();
            pal.setColor(QPalette::WindowText, row.Font == FontCode::PR ? Qt::red : Qt::black);
            pal.setColor(QPalette::Text, Qt::black);
            w->setPalette(pal);
        }
        // An explicit disable outlasts the parent's: enabling PIVGroup later leaves SpeedButton6
        // to SpeedButton9 disabled until each is enabled itself.
        if (row.State & Disabled) w->setEnabled(false);
        // Hidden explicitly, so showing the window or the parent does not bring the control up.
        if (row.State & Hidden) w->setVisible(false);
        if (row.Tab == NoTab) w->setFocusPolicy(Qt::NoFocus);
        // Must follow the NoTab test, because each setFocusPolicy replaces the previous policy.
        if (row.State & NoTabStop) w->setFocusPolicy(Qt::ClickFocus);
        // RightAligned and ButtonFace act on line edits alone; on another kind of control they
        // have no effect.
        if (auto *edit = qobject_cast<QLineEdit *>(w)) {
            if (row.State & RightAligned) edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (row.State & ButtonFace) {
                // Read after the font step, so the black text set there is carried over and only
                // the entry's background changes.
                QPalette pal = edit->palette();
                pal.setColor(QPalette::Base, pal.color(QPalette::Button));
                edit->setPalette(pal);
            }
        }
        // The Kind test leaves out any other control that is also a QLabel. This runs after text,
        // font and geometry are set.
        if (auto *label = qobject_cast<QLabel *>(w); label && row.Type == Kind::Label)
            AutoSizeLabel(label);
        byName[row.Name] = w;
        // Keeps the table order, which byName, sorted by name, loses; the tab order below relies
        // on it for equal Tab values. The pointers stay valid because Rows is static.
        created.emplace_back(&row, w);
    }

    // The members, bound to the controls by their design names.
    const auto bind = [&byName](auto *&member, const char *name) {
        // Casts to the member's own pointer type, so the declaration in the class decides which
        // kind of control is accepted. An unknown name throws from at(); a control of the wrong
        // type gives null, which the assertion catches only in builds with assertions on.
        member = dynamic_cast<std::remove_reference_t<decltype(member)>>(byName.at(name));
        Q_ASSERT(member);
    };
    bind(CameraGroup, "CameraGroup");
    // Channel 0 is the camera, whose group has a name of its own; groups therefore starts at
    // channel 1 and is read with ch - 1.
    ChannelGroups[0] = CameraGroup;
    const char *const groups[] = {"GroupBox1", "GroupBox2", "GroupBox3", "GroupBox4"};
    // The position in these arrays is the channel number: camera, laser 1, laser 2, AUX 1, AUX 2.
    // The numbers in the design names do not follow it, as SpeedButton3 belongs to channel 0.
    const char *const outputs[] = {"SpeedButton3", "SpeedButton1", "SpeedButton2", "SpeedButton4",
                                   "SpeedButton5"};
    const char *const delays[] = {"Edit10", "Edit2", "Edit3", "Edit4", "Edit5"};
    const char *const msec[] = {"RadioButton12", "RadioButton4", "RadioButton6", "RadioButton8",
                                "RadioButton10"};
    const char *const usec[] = {"RadioButton13", "RadioButton5", "RadioButton7", "RadioButton9",
                                "RadioButton11"};
    // Starts at channel 1. SpeedButton8 comes before SpeedButton7 because it carries laser 2,
    // channel 2, while SpeedButton7 carries AUX 1, channel 3.
    const char *const pivOutputs[] = {"SpeedButton6", "SpeedButton8", "SpeedButton7",
                                      "SpeedButton9"};
    for (size_t ch = 0; ch < ChannelCount; ++ch) {
        // The camera has no toggle in the PIV view, so PivOutputButtons[0] is not bound here and
        // must not be assumed to hold a button.
        if (ch > 0) bind(ChannelGroups[ch], groups[ch - 1]);
        if (ch > 0) bind(PivOutputButtons[ch], pivOutputs[ch - 1]);
        bind(OutputButtons[ch], outputs[ch]);
        bind(DelayEntries[ch], delays[ch]);
        bind(MsecChoices[ch], msec[ch]);
        bind(UsecChoices[ch], usec[ch]);
    }
    bind(CameraUnitFrame, "CameraUnitFrame");
    bind(FrequencyEntry, "Edit1");
    bind(HzChoice, "RadioButton1");
    bind(KHzChoice, "RadioButton2");
    bind(ExtChoice, "RadioButton3");
    bind(ExtClockList, "ComboBox2");
    bind(PivModeButton, "PIVmodeBtn");
    bind(ConnectionStatusLabel, "Label12");
    bind(EchoMismatchLabel, "Label13");

    bind(PivGroup, "PIVGroup");
    bind(PivPicture, "Image1");
    bind(PivUnitLabel, "Label5");
    bind(PivUnitChoice, "PIVunit");
    // Ordered as the entries' tab order in the table, 0 to 3, and not by their design numbers.
    const char *const pivEntries[] = {"Edit6", "Edit8", "Edit7", "Edit9"};
    for (size_t i = 0; i < PivEntryCount; ++i)
        bind(PivEntries[i], pivEntries[i]);

    bind(CommandPanel, "GroupBox6");
    bind(SendHistoryHeading, "Label2");
    bind(ClearSendHistoryButton, "Button2");
    bind(SendHistory, "Memo2");
    bind(SeparatorLabel, "Label1");
    bind(SeparatorEntry, "SeparaterText");
    bind(DelimiterLabel, "Label11");
    bind(DelimiterTextEntry, "DelimiterText");
    bind(DelimiterPlusLabel, "Label7");
    bind(DelimiterCodeList, "DelimiterCode");
    bind(ManualCommandEntry, "ManuSendStr");
    bind(ManualSendButton, "ManuSendBtn");
    bind(ManualSendNote, "Label6");
    bind(ReceiveHistoryHeading, "Label3");
    bind(ClearReceiveHistoryButton, "Button3");
    bind(ReceiveHistory, "Memo1");

    bind(PortPanel, "GroupBox7");
    bind(DtrChoice, "DTRout");
    bind(RtsChoice, "RTSout");
    bind(LineStatePanel, "Panel2");
    bind(DsrLabel, "DSRstus");
    bind(CtsLabel, "CTSstus");
    bind(DcdLabel, "DCDstus");
    bind(RiLabel, "RIstus");
    bind(SerialSettingsGroup, "GroupBox5");
    // The position is the SerialList value used to fetch the items below, so a change in that
    // enumeration's order has to be repeated here.
    const char *const serialLists[] = {"ComboBox1", "ComPortSelect", "ComboBox4", "ComboBox5",
                                       "ComboBox6"};
    for (size_t i = 0; i < SerialListCount; ++i) {
        // Bound first, because the items are added through the member. The first item added to the
        // empty list also becomes its selected one.
        bind(SerialLists[i], serialLists[i]);
        for (const std::string &item : SerialListItems(static_cast<SerialList>(i)))
            SerialLists[i]->addItem(QString::fromStdString(item));
    }
    bind(OpenPortButton, "Button1");
    bind(OpenPortLabel, "Label4");
    bind(CheckPortButton, "Button4");
    bind(RefreshPortListButton, "Button5");
    bind(FindControllerButton, "Button6");
    bind(LinkStateLabel, "Label10");

    // The histories only show what went and came: an undo record of every line would grow
    // without end in a panel scripted for days.
    for (QPlainTextEdit *history : {SendHistory, ReceiveHistory})
        history->setUndoRedoEnabled(false);

    // The note of a script's action: in the free band beside the PIV button, where the
    // connection's status shows while nothing is connected.
    ScriptNoteLabel = new QLabel(ClientArea);
    // Made outside the table, so it is in neither byName nor created and takes no part in binding
    // or tab order.
    ScriptNoteLabel->setObjectName("ScriptNote");
    ScriptNoteLabel->hide();

    // Colours and pictures that the table does not carry.
    PivPicture->setPixmap(DrawPivPicture());
    // Keeps the picture beneath its siblings whatever the creation order, so the entries and
    // toggles stay visible and clickable.
    PivPicture->lower();
    for (QLabel *l : {DsrLabel, CtsLabel, DcdLabel, RiLabel})
        l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The table has no field for a radio group's title and Create passes an empty one, so these
    // two are set here. PIVunit stays untitled, with Label5 beside it.
    DtrChoice->setTitle("DTR");
    RtsChoice->setTitle("RTS");
    PivGroup->setAutoFillBackground(true);
    // Each choice is its own exclusive group: Qt's automatic exclusivity looks at every radio
    // button below the parent, nested frames included, and would then let the chosen frequency
    // mode be clicked off.
    const auto exclusive = [this](std::initializer_list<QRadioButton *> choice) {
        // Exclusive by default and owned by the window. No button is checked here, so each choice
        // starts empty until one is set.
        auto *group = new QButtonGroup(this);
        for (QRadioButton *r : choice)
            group->addButton(r);
    };
    exclusive({HzChoice, KHzChoice, ExtChoice});
    for (size_t ch = 0; ch < ChannelCount; ++ch)
        exclusive({MsecChoices[ch], UsecChoices[ch]});
    // Replaces the general limit of 14 from Create; the list has exactly six items, so it opens
    // without scrolling.
    ExtClockList->setMaxVisibleItems(6);

    // Keyboard order: by tab index within each group, groups in their own tab order.
    std::function<void(QWidget *, QWidget *&)> chain = [&](QWidget *parent, QWidget *&last) {
        std::vector<std::pair<const Row *, QWidget *>> children;
        for (auto &c : created)
            if (c.second->parentWidget() == parent && c.first->Tab != NoTab) children.push_back(c);
        // Stable, so children with equal Tab values keep their table order.
        std::stable_sort(children.begin(), children.end(),
                         [](auto &a, auto &b) { return a.first->Tab < b.first->Tab; });
        for (auto &c : children) {
            // Containers are not stops themselves, but their children are still visited below.
            // QPlainTextEdit derives from QFrame, so the two history memos are passed over as
            // well.
            if (c.second->focusPolicy() != Qt::NoFocus && !qobject_cast<QGroupBox *>(c.second) &&
                !qobject_cast<QFrame *>(c.second)) {
                // Each call places a control directly after the previous one, so the calls must
                // run from front to back. The very first stop has no predecessor and is only
                // remembered.
                if (last) setTabOrder(last, c.second);
                last = c.second;
            }
            // Finds nothing for a plain control. The buttons inside a RadioGroup are not in
            // created either, so the order within it is left alone.
            chain(c.second, last);
        }
    };
    QWidget *last = nullptr;
    chain(ClientArea, last);

    // Only created here, not opened; the window owns it and it can be reused for each save.
    SaveDialog = new QFileDialog(this);
    SaveDialog->setObjectName("SaveDialog1");
}

// Items appear in the order of these calls, so moving a call moves the item. The actions are kept
// in members, and each also carries its design name as objectName().
void MainWindow::BuildMenu() {
    // QT_TRANSLATE_NOOP in the calls merely marks a caption for translation; the lookup happens in
    // tr() here. As with the controls, the translator must be installed beforehand.
    const auto action = [](QMenu *menu, const char *name, const char *caption) {
        QAction *item = menu->addAction(MainWindow::tr(caption));
        item->setObjectName(name);
        return item;
    };
    const auto separator = [](QMenu *menu, const char *name) {
        menu->addSeparator()->setObjectName(name);
    };
    const auto submenu = [](QMenuBar *bar, const char *name, const char *caption) {
        QMenu *menu = bar->addMenu(MainWindow::tr(caption));
        menu->setObjectName(name);
        return menu;
    };
    QMenuBar *bar = menuBar();
    bar->setObjectName("MainMenu1");

    FileMenu = submenu(bar, "File1", QT_TRANSLATE_NOOP("MainWindow", "ファイル(&F)"));
    OpenAction =
        action(FileMenu, "Open1", QT_TRANSLATE_NOOP("MainWindow", "登録読み出しまたは新規"));
    separator(FileMenu, "N11");
    SaveAsAction =
        action(FileMenu, "SaveAs1", QT_TRANSLATE_NOOP("MainWindow", "保存 (新規・上書き)"));
    separator(FileMenu, "N2");
    ExitAction = action(FileMenu, "Exit1", QT_TRANSLATE_NOOP("MainWindow", "終了(&X)"));

    OptionsMenu = submenu(bar, "N3", QT_TRANSLATE_NOOP("MainWindow", "オプション"));
    PulseWidthsAction = action(OptionsMenu, "N1", QT_TRANSLATE_NOOP("MainWindow", "パルス幅..."));
    // Added directly because the submenu helper takes a menu bar, and this menu hangs below the
    // options menu.
    ExtClockMenu = OptionsMenu->addMenu(tr("外部クロックの分周とエッジ"));
    ExtClockMenu->setObjectName("N4");
    // The menu and the action that opens it are separate objects; both carry the name, so either
    // can be found by it.
    ExtClockMenu->menuAction()->setObjectName("N4");
    auto *group = new QActionGroup(this);
    group->setExclusive(true);
    // names, captions and ExtClockActions run in parallel: 0 to 2 are the rising edge at 1/1, 1/2
    // and 1/4, and 3 to 5 the falling edge. ComboBox2 lists its items in the same order, so one
    // index fits both.
    const char *const names[] = {"N111", "N121", "N141", "N112", "N122", "N142"};
    const char *const captions[] = {QT_TRANSLATE_NOOP("MainWindow", " 1/1 ↑(立ち上がり）"),
                                    QT_TRANSLATE_NOOP("MainWindow", " 1/2 ↑(立ち上がり)"),
                                    QT_TRANSLATE_NOOP("MainWindow", " 1/4 ↑(立ち上がり)"),
                                    QT_TRANSLATE_NOOP("MainWindow", " 1/1 ↓(立ち下り）"),
                                    QT_TRANSLATE_NOOP("MainWindow", " 1/2 ↓(立ち下り）"),
                                    QT_TRANSLATE_NOOP("MainWindow", " 1/4 ↓(立ち下り）")};
    for (size_t i = 0; i < ExtClockActions.size(); ++i) {
        // Placed before the fourth item, it parts the rising edge choices from the falling ones.
        if (i == 3) separator(ExtClockMenu, "N10");
        ExtClockActions[i] = action(ExtClockMenu, names[i], captions[i]);
        ExtClockActions[i]->setCheckable(true);
        group->addAction(ExtClockActions[i]);
    }
    // The group is exclusive, so checking another item later clears this one by itself.
    ExtClockActions[0]->setChecked(true);

    OtherMenu = submenu(bar, "N5", QT_TRANSLATE_NOOP("MainWindow", "その他"));
    FontAction = action(OtherMenu, "N6", QT_TRANSLATE_NOOP("MainWindow", "表示の文字フォント変更"));
    separator(OtherMenu, "N8");
    ReconnectAction =
        action(OtherMenu, "KR7usb1", QT_TRANSLATE_NOOP("MainWindow", "コントローラの再接続"));
    AutoReconnectAction =
        action(OtherMenu, "AutoReconnect1", QT_TRANSLATE_NOOP("MainWindow", "自動再接続"));
    AutoReconnectAction->setCheckable(true);
    // Set straight after creation, before any slot can be connected to the action, so the default
    // triggers no handler.
    AutoReconnectAction->setChecked(true);
    ShowPortPanelAction =
        action(OtherMenu, "EnableCommBoxt", QT_TRANSLATE_NOOP("MainWindow", "通信ポート設定表示"));
    ShowCommandPanelAction = action(OtherMenu, "EnableMemoBox",
                                    QT_TRANSLATE_NOOP("MainWindow", "コマンドライン通信表示"));
    // Both items exist and can hold a checked state, but the menu does not list them until they
    // are made visible. They start unchecked.
    for (QAction *a : {ShowPortPanelAction, ShowCommandPanelAction}) {
        a->setCheckable(true);
        a->setVisible(false);
    }
    // The chart's item comes after every other one, so none of them moves; so does the item
    // that allows scripts, after it.
    TimingChartAction =
        action(OtherMenu, "TimingChart1", QT_TRANSLATE_NOOP("MainWindow", "タイミングチャート"));
    ScriptsAllowedAction = action(OtherMenu, "ScriptsAllowed1",
                                  QT_TRANSLATE_NOOP("MainWindow", "スクリプトからの操作を許可"));
    ScriptsAllowedAction->setCheckable(true);
    ScriptsAllowedAction->setChecked(true);
}
