// The main window's controls and menu, built from tables that mirror the form's design.
#include "app/Form1Unit.h"
#include "platform/AutoSize.h"
#include "platform/Fonts.h"
#include "platform/Image.h"
#include "platform/RadioGroup.h"
#include "platform/SpeedButton.h"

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
#include <QTimer>
#include <algorithm>
#include <functional>
#include <map>
#include <variant>
#include <vector>

namespace {

// W and None both leave a widget without a font of its own, so it goes on inheriting the font that
// SetWindowFont puts on ClientArea. The other codes are turned into a fixed font by FontOf and
// stay as they are when the operator picks another window font.
enum class FontCode { W, GB, G, P11, P, PB, PR, None };

// An unscoped enum, so that a row can write Disabled | Hidden and have it convert to the unsigned
// State without a cast.
enum Flags : unsigned {
    // Does not clash with FontCode::None, which is scoped and must be written in full.
    None = 0,
    // Qt passes the disabled state down to child widgets, so the entries of PIVGroup are unusable
    // while the group is disabled, although their own rows say None.
    Disabled = 1,
    // An explicit hide: the widget stays hidden when its parent is shown, until something calls
    // setVisible(true) on it.
    Hidden = 2,
    // Read for QLineEdit rows alone; on another kind of widget it has no effect.
    RightAligned = 4,
    ButtonFace = 8, // entry drawn on the button-face colour
    // The widget takes the focus by mouse click but the Tab key passes it by.
    NoTabStop = 16,
};

using Slot = std::variant<QGroupBox *TForm1::*, TSpeedButton *TForm1::*, QLineEdit *TForm1::*,
                          QRadioButton *TForm1::*, QComboBox *TForm1::*, QPushButton *TForm1::*,
                          QLabel *TForm1::*, TImage *TForm1::*, TRadioGroup *TForm1::*, QFrame *TForm1::*,
                          QPlainTextEdit *TForm1::*>;

// One control of the form. A row must stand after the row of its parent, because BuildLayout looks
// the parent up among the widgets already made. Among siblings, a later row lies above an earlier
// one.
struct Row {
    const char *Name;
    // The pointer type held here decides which widget class is created as well as where the
    // pointer is stored, so a row cannot put a widget of the wrong class into a member.
    Slot Member;
    const char *Parent; // nullptr: the client area
    const char *Text;   // caption or text; for lists the items separated by '|'
    // In pixels, relative to the parent's top left corner and not to the window's.
    int Left, Top, Width, Height;
    FontCode Font;
    // Compared among siblings only, so the same numbers recur from group to group.
    int Tab;            // -1: takes no focus
    // Flags values joined with |.
    unsigned State;
    // Counted from 0: the 5 of ComboBox1 picks "38.4Kbps", the sixth of its items. Read only for
    // combo boxes and radio groups.
    int Selected = -1;  // selected item of a list or radio group
};

using F = TForm1;
// Besides refusing the focus, a row with this value is left out of the keyboard chain together
// with whatever it contains, so a container that holds focusable controls needs a real index.
constexpr int NoTab = -1;

// Top level, the timing column, the PIV view and the two service panels.
const Row Rows[] = {
    {"CameraGroup", &F::CameraGroup, nullptr, "カメラ/内部周波数", 12, 12, 305, 81, FontCode::W, 0, None},
    {"GroupBox1", &F::GroupBox1, nullptr, " レーザー１ ディレー", 12, 104, 305, 45, FontCode::W, 1, None},
    {"GroupBox2", &F::GroupBox2, nullptr, " レーザー２ ディレー", 12, 160, 305, 45, FontCode::W, 2, None},
    {"GroupBox3", &F::GroupBox3, nullptr, " AUX１ ディレー", 12, 216, 305, 45, FontCode::W, 3, None},
    {"GroupBox4", &F::GroupBox4, nullptr, " ＡＵＸ２ ディレー", 12, 272, 305, 45, FontCode::W, 4, None},
    {"PIVmodeBtn", &F::PIVmodeBtn, nullptr, "PIVモード", 12, 328, 89, 22, FontCode::P, NoTab, None},
    {"Label12", &F::Label12, nullptr, "  KR7usb未接続   ", 140, 332, 109, 12, FontCode::PR, NoTab, None},
    {"PIVGroup", &F::PIVGroup, nullptr, "", 8, 356, 309, 237, FontCode::W, 5, Disabled},
    {"Label13", &F::Label13, nullptr, "          ", 8, 600, 40, 12, FontCode::W, NoTab, None},
    {"GroupBox6", &F::GroupBox6, nullptr, "通信履歴/コマンド手動送信", 568, 12, 281, 585, FontCode::W, 6, None},
    {"GroupBox7", &F::GroupBox7, nullptr, "通信ポート", 332, 12, 225, 585, FontCode::W, 7, None},

    // In CameraGroup.
    {"SpeedButton3", &F::SpeedButton3, "CameraGroup", "", 16, 19, 53, 22, FontCode::None, NoTab, None},
    {"Edit1", &F::Edit1, "CameraGroup", "0.0", 84, 20, 61, 20, FontCode::GB, 0, RightAligned},
    {"RadioButton1", &F::RadioButton1, "CameraGroup", "Hz", 160, 20, 37, 17, FontCode::W, 1, None},
    {"RadioButton2", &F::RadioButton2, "CameraGroup", "kHz", 200, 20, 45, 17, FontCode::W, 2, None},
    {"RadioButton3", &F::RadioButton3, "CameraGroup", "Ext", 248, 20, 49, 17, FontCode::W, 3, None},
    {"ComboBox2", &F::ComboBox2, "CameraGroup", "1/1 ↑+1|1/2 ↑+2|1/4 ↑+4|1/1 ↓-1|1/2 ↓-2|1/4 ↓-4",
     76, 20, 77, 20, FontCode::P, 4, Hidden, 5},
    {"Edit10", &F::Edit10, "CameraGroup", "0", 92, 52, 65, 20, FontCode::GB, 5, RightAligned},
    {"CameraUnitFrame", &F::CameraUnitFrame, "CameraGroup", "", 160, 46, 137, 28, FontCode::W, 6, None},
    {"RadioButton12", &F::RadioButton12, "CameraUnitFrame", "msec", 12, 8, 45, 17, FontCode::W, 0, None},
    {"RadioButton13", &F::RadioButton13, "CameraUnitFrame", "μsec", 80, 8, 49, 17, FontCode::W, 1, None},

    // The four delay groups.
    {"SpeedButton1", &F::SpeedButton1, "GroupBox1", "", 16, 15, 53, 22, FontCode::None, NoTab, None},
    {"Edit2", &F::Edit2, "GroupBox1", "1", 92, 16, 65, 20, FontCode::GB, 0, RightAligned},
    {"RadioButton4", &F::RadioButton4, "GroupBox1", "msec", 172, 20, 45, 17, FontCode::W, 1, None},
    {"RadioButton5", &F::RadioButton5, "GroupBox1", "μsec", 236, 20, 49, 17, FontCode::W, 2, None},
    {"SpeedButton2", &F::SpeedButton2, "GroupBox2", "", 16, 15, 53, 22, FontCode::None, NoTab, None},
    {"Edit3", &F::Edit3, "GroupBox2", "0", 92, 16, 65, 20, FontCode::GB, 0, RightAligned},
    {"RadioButton6", &F::RadioButton6, "GroupBox2", "msec", 172, 20, 45, 17, FontCode::W, 1, None},
    {"RadioButton7", &F::RadioButton7, "GroupBox2", "μsec", 236, 20, 49, 17, FontCode::W, 2, None},
    {"SpeedButton4", &F::SpeedButton4, "GroupBox3", "", 16, 15, 53, 22, FontCode::None, NoTab, None},
    {"Edit4", &F::Edit4, "GroupBox3", "0", 92, 16, 65, 20, FontCode::GB, 0, RightAligned},
    {"RadioButton8", &F::RadioButton8, "GroupBox3", "msec", 172, 20, 45, 17, FontCode::W, 1, None},
    {"RadioButton9", &F::RadioButton9, "GroupBox3", "μsec", 236, 20, 49, 17, FontCode::W, 2, None},
    {"SpeedButton5", &F::SpeedButton5, "GroupBox4", "", 16, 15, 53, 22, FontCode::None, NoTab, None},
    {"Edit5", &F::Edit5, "GroupBox4", "0", 92, 16, 65, 20, FontCode::GB, 0, RightAligned},
    {"RadioButton10", &F::RadioButton10, "GroupBox4", "msec", 172, 20, 45, 17, FontCode::W, 1, None},
    {"RadioButton11", &F::RadioButton11, "GroupBox4", "μsec", 236, 20, 49, 17, FontCode::W, 2, None},

    // In PIVGroup. Image1 comes first so that it lies beneath the other controls.
    {"Image1", &F::Image1, "PIVGroup", "", 8, 52, 294, 154, FontCode::None, NoTab, None},
    {"Label5", &F::Label5, "PIVGroup", "単位", 16, 24, 24, 12, FontCode::W, NoTab, None},
    {"PIVunit", &F::PIVunit, "PIVGroup", "msec|μsec", 52, 12, 117, 37, FontCode::W, 4, None, 0},
    {"Edit6", &F::Edit6, "PIVGroup", "0.000", 48, 100, 61, 20, FontCode::GB, 0, RightAligned | ButtonFace},
    {"Edit8", &F::Edit8, "PIVGroup", "0.000", 144, 76, 61, 20, FontCode::GB, 1, RightAligned | ButtonFace},
    {"Edit7", &F::Edit7, "PIVGroup", "0.000", 188, 172, 61, 20, FontCode::GB, 2, RightAligned | ButtonFace},
    {"Edit9", &F::Edit9, "PIVGroup", "0.000", 220, 24, 57, 20, FontCode::GB, 3, RightAligned | ButtonFace},
    {"SpeedButton6", &F::SpeedButton6, "PIVGroup", "レーザー1", 44, 131, 109, 22, FontCode::W, NoTab, Disabled},
    {"SpeedButton7", &F::SpeedButton7, "PIVGroup", "AUX1", 188, 131, 89, 22, FontCode::W, NoTab, Disabled},
    {"SpeedButton8", &F::SpeedButton8, "PIVGroup", "レーザー2", 60, 207, 113, 22, FontCode::W, NoTab, Disabled},
    {"SpeedButton9", &F::SpeedButton9, "PIVGroup", "AUX2", 204, 207, 93, 22, FontCode::W, NoTab, Disabled},

    // In GroupBox6, the command-line panel.
    {"Label2", &F::Label2, "GroupBox6", "送信コード(履歴)", 31, 28, 86, 12, FontCode::W, NoTab, None},
    {"Button2", &F::Button2, "GroupBox6", "クリア", 192, 20, 53, 21, FontCode::W, 2, None},
    {"Memo2", &F::Memo2, "GroupBox6", "", 16, 44, 249, 149, FontCode::W, 1, NoTabStop},
    {"Label1", &F::Label1, "GroupBox6", "コマンドセパレータ", 28, 212, 86, 11, FontCode::P11, NoTab, None},
    {"SeparaterText", &F::SeparaterText, "GroupBox6", "/", 124, 204, 49, 20, FontCode::GB, 8, None},
    {"Label11", &F::Label11, "GroupBox6", "コマンドデリミタ", 32, 236, 71, 11, FontCode::P11, NoTab, None},
    {"DelimiterText", &F::DelimiterText, "GroupBox6", "", 124, 232, 49, 20, FontCode::GB, 3, None},
    {"Label7", &F::Label7, "GroupBox6", "＋", 176, 236, 12, 12, FontCode::G, NoTab, None},
    {"DelimiterCode", &F::DelimiterCode, "GroupBox6", "(NULL)|CR|CR+LF|LF|ETX", 192, 232, 69, 20, FontCode::W, 4, None, 1},
    {"ManuSendStr", &F::ManuSendStr, "GroupBox6", "", 28, 280, 169, 20, FontCode::G, 5, None},
    {"ManuSendBtn", &F::ManuSendBtn, "GroupBox6", "送信", 208, 280, 49, 17, FontCode::W, 6, None},
    {"Label6", &F::Label6, "GroupBox6", "[送信]では上記デリミタが末尾に追加されます。", 32, 308, 219, 11, FontCode::P11, NoTab, None},
    {"Label3", &F::Label3, "GroupBox6", "受信履歴", 25, 356, 48, 12, FontCode::W, NoTab, None},
    {"Button3", &F::Button3, "GroupBox6", "クリア", 200, 348, 53, 21, FontCode::W, 7, None},
    {"Memo1", &F::Memo1, "GroupBox6", "", 16, 376, 253, 165, FontCode::W, 0, NoTabStop},

    // In GroupBox7, the communication port panel: a fixed display.
    {"DTRout", &F::DTRout, "GroupBox7", "ON|OFF", 12, 35, 73, 49, FontCode::W, 1, Disabled},
    {"RTSout", &F::RTSout, "GroupBox7", "ON|OFF", 12, 100, 73, 49, FontCode::W, 2, Disabled},
    {"Panel2", &F::Panel2, "GroupBox7", "", 15, 163, 69, 77, FontCode::W, 3, Disabled},
    {"DSRstus", &F::DSRstus, "Panel2", "DSR", 2, 5, 23, 12, FontCode::W, NoTab, None},
    {"CTSstus", &F::CTSstus, "Panel2", "CTS", 3, 21, 22, 12, FontCode::W, NoTab, None},
    {"DCDstus", &F::DCDstus, "Panel2", "DCD", 1, 37, 24, 12, FontCode::W, NoTab, None},
    {"RIstus", &F::RIstus, "Panel2", "RI", 6, 57, 11, 12, FontCode::W, NoTab, None},
    {"GroupBox5", &F::GroupBox5, "GroupBox7", "", 96, 40, 113, 181, FontCode::W, 5, None},
    {"ComboBox1", &F::ComboBox1, "GroupBox5",
     "256Kbps|128Kbps|115.2Kbps|57.6Kbps|56Kbps|38.4Kbps|19200bps|14400bps|9600bps|4800bps|2400bps|1200bps|600bps|300bps",
     12, 20, 89, 20, FontCode::W, 0, Disabled, 5},
    {"ComPortSelect", &F::ComPortSelect, "GroupBox5",
     "COM1|COM2|COM3|COM4|COM5|COM6|COM7|COM8|COM9|COM10|COM11|COM12", 12, 56, 89, 20, FontCode::W, 1, Disabled, 1},
    {"ComboBox4", &F::ComboBox4, "GroupBox5", "8bits|7bits", 12, 84, 89, 20, FontCode::W, 2, Disabled, 0},
    {"ComboBox5", &F::ComboBox5, "GroupBox5", "NONparity|EVENparity|ODDparity", 12, 116, 89, 20, FontCode::W, 3, Disabled, 0},
    {"ComboBox6", &F::ComboBox6, "GroupBox5", "1StopBit|2StopBit|1.5StopBit", 12, 148, 89, 20, FontCode::W, 4, Disabled | Hidden, 0},
    {"Button1", &F::Button1, "GroupBox7", "開く", 148, 244, 59, 27, FontCode::W, 0, Disabled},
    {"Label4", &F::Label4, "GroupBox7", "ポートを", 100, 252, 41, 12, FontCode::W, NoTab, None},
    {"Button4", &F::Button4, "GroupBox7", "チェック", 16, 248, 69, 19, FontCode::W, 4, Disabled},
    {"Button5", &F::Button5, "GroupBox7", "ポートリスト更新", 16, 280, 117, 25, FontCode::W, 6, Disabled},
    {"Button6", &F::Button6, "GroupBox7", "KR7usbを自動検索", 16, 320, 119, 25, FontCode::W, 7, Disabled},
    {"Label10", &F::Label10, "GroupBox7", "------------------------------", 12, 376, 210, 12, FontCode::PB, NoTab, None},
};

// Meant for the codes with a font of their own; BuildLayout filters out W and None before calling.
QFont FontOf(FontCode code) {
    switch (code) {
    case FontCode::GB: return OwnFont(GothicName, 12, true);
    case FontCode::G: return OwnFont(GothicName, 12);
    case FontCode::P11: return OwnFont(PGothicName, 11);
    case FontCode::P: return OwnFont(PGothicName, 12);
    // PB and PR share one font and differ in colour, which BuildLayout sets through the palette:
    // red for PR, black for PB.
    case FontCode::PB:
    case FontCode::PR: return OwnFont(PGothicName, 12, true);
    case FontCode::W:
    case FontCode::None: break;
    }
    // A default QFont is the application's font, not the window font, so setting it on a W widget
    // would not be the same as leaving that widget alone.
    return {};
}

// An item cannot itself contain '|'. An empty text yields one empty item, not an empty list.
QStringList ItemsOf(const char *text) { return QString::fromUtf8(text).split('|'); }

// Widgets are created by the type of the member that will hold them.
template <class T> T *Create(const Row &row, QWidget *parent) {
    // The literals hold Japanese text, so they are decoded explicitly as UTF-8.
    QString text = QString::fromUtf8(row.Text);
    // The choice is made at compile time, since the branches return different pointer types and
    // use constructors that the other classes lack. The comparison is for the exact class: QLabel
    // derives from QFrame, yet does not land in the QFrame branch.
    if constexpr (std::is_same_v<T, QComboBox>) {
        auto *w = new QComboBox(parent);
        w->addItems(ItemsOf(row.Text));
        // Must follow addItems: an empty box has nothing to select, and filling it makes the first
        // item current.
        w->setCurrentIndex(row.Selected);
        // The longest list, the rates of ComboBox1, has 14 items and so opens without scrolling.
        w->setMaxVisibleItems(14);
        return w;
    } else if constexpr (std::is_same_v<T, TRadioGroup>) {
        // The two units of PIVunit stand side by side, while ON and OFF of DTRout and RTSout stand
        // one below the other. The string_view makes this a comparison of characters; two plain
        // char pointers would be compared by address.
        int columns = row.Name == std::string_view("PIVunit") ? 2 : 1;
        // The title is left empty here; BuildLayout gives DTRout and RTSout theirs afterwards.
        auto *w = new TRadioGroup(QString(), ItemsOf(row.Text), columns, parent);
        w->SetItemIndex(row.Selected);
        return w;
    } else if constexpr (std::is_same_v<T, QPlainTextEdit>) {
        auto *w = new QPlainTextEdit(parent);
        // Long lines keep to one row and are reached with the horizontal scroll bar.
        w->setLineWrapMode(QPlainTextEdit::NoWrap);
        w->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        w->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        return w;
    } else if constexpr (std::is_same_v<T, QFrame>) {
        auto *w = new QFrame(parent);
        w->setFrameStyle(QFrame::Panel | QFrame::Raised);
        return w;
    } else if constexpr (std::is_same_v<T, QGroupBox>) {
        return new QGroupBox(text, parent);
    } else if constexpr (std::is_same_v<T, TImage>) {
        return new TImage(parent);
    } else if constexpr (std::is_same_v<T, QLabel>) {
        auto *w = new QLabel(text, parent);
        // By default a QLabel guesses whether its text is markup; this shows the caption
        // literally.
        w->setTextFormat(Qt::PlainText);
        return w;
    } else if constexpr (std::is_same_v<T, TSpeedButton>) {
        auto *w = new TSpeedButton(parent);
        w->setText(text);
        return w;
    } else {
        // Line edits, radio buttons and push buttons end here, as their constructors share the
        // form (text, parent). A new class in Slot without a branch of its own needs that
        // constructor too.
        return new T(text, parent);
    }
}

// The PIV timing diagram: two traces with the AUX 1 edge as reference and the dimension arrows
// at which the four entries stand.
QPixmap DrawPivPicture() {
    // The same size as the row of Image1. Picture coordinates are PIVGroup coordinates less
    // Image1's position (8, 52): Edit8 at (144, 76) in the group stands at (136, 24) in the
    // picture.
    QPixmap pm(294, 154);
    // A new pixmap has undefined contents, so it must be filled before painting. Transparent lets
    // the group's background show between the lines.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    const QColor black(0, 0, 0), arrow(96, 96, 128);
    // Both ends are included, hence the + 1: from 9 to 277 is 269 pixels. The line is two pixels
    // thick and covers rows y and y + 1.
    auto hline = [&](int y, int x1, int x2) { p.fillRect(QRect(x1, y, x2 - x1 + 1, 2), black); };
    auto vline = [&](int x, int y1, int y2) { p.fillRect(QRect(x, y1, 2, y2 - y1 + 1), black); };
    // Three pixels drawn, three left out. The last dash is cut at y2: from 74 to 104 the dashes
    // start at 74, 80 and so on to 104, where a single row remains.
    auto dashed = [&](int x, int y1, int y2) {
        for (int y = y1; y <= y2; y += 6) p.fillRect(QRect(x, y, 2, std::min(3, y2 - y + 1)), black);
    };
    // The base lies 10 pixels behind the tip and spans y - 5 to y + 6, which centres it on the one
    // pixel high arrow line that fills row y.
    auto head = [&](int tipX, int y, int dir) { // dir +1 points right, -1 left
        QPainterPath path;
        path.moveTo(tipX, y);
        path.lineTo(tipX - dir * 10, y - 5);
        path.lineTo(tipX - dir * 10, y + 6);
        path.closeSubpath();
        p.fillPath(path, arrow);
    };
    // The heads point outwards, with their tips at x1 and x2. Unlike hline, x2 is excluded from
    // the line.
    auto doubleArrow = [&](int x1, int x2, int y) {
        p.fillRect(QRect(x1, y, x2 - x1, 1), arrow);
        head(x1, y, -1);
        head(x2, y, +1);
    };
    hline(70, 9, 277);
    hline(146, 9, 277);
    // The left mark runs through both traces at x = 9: solid on the upper one, dashed across the
    // gap, solid again on the lower one.
    vline(9, 22, 70);
    dashed(9, 74, 104);
    vline(9, 106, 146);
    vline(113, 22, 70);
    // The reference edge rises to y = 6, higher than its neighbours at 22, so that the arrow at y
    // = 13 can meet it.
    vline(217, 6, 70);
    vline(145, 106, 146);
    // Carries the right mark of the lower trace up to the height of the reference edge, so that
    // the distance between them can be shown at the top.
    dashed(265, 6, 98);
    vline(265, 102, 146);
    // Reference mark caption, one character above the other.
    QFont f(QString::fromUtf8(PGothicName));
    // Set in pixels, so the characters fit their 14 by 13 boxes whatever the screen resolution.
    f.setPixelSize(11);
    p.setFont(f);
    p.setPen(black);
    p.drawText(QRect(221, 22, 14, 13), Qt::AlignCenter, QString::fromUtf8("基"));
    p.drawText(QRect(221, 35, 14, 13), Qt::AlignCenter, QString::fromUtf8("準"));
    // Outside arrows pointing at the gap between the reference mark and the right mark.
    p.fillRect(QRect(188, 13, 217 - 188, 1), arrow);
    head(217, 13, +1);
    p.fillRect(QRect(267, 13, 291 - 267, 1), arrow);
    // Marks are two pixels wide, so the one at 265 fills 265 and 266, and a head pointing left has
    // its tip at 267, just past it. A head pointing right ends on the mark's left edge, as at 217.
    // The 115, 11 and 147 below follow the same rule for the marks at 113, 9 and 145.
    head(267, 13, -1);
    doubleArrow(115, 217, 37);
    // Interrupted where Edit6 (picture x 40..101) stands.
    p.fillRect(QRect(11, 61, 40 - 11, 1), arrow);
    head(11, 61, -1);
    // The gap follows from the row of Edit6: 48 - 8 = 40 on the left, and 40 + 61 = 101 on the
    // right. If that row moves or changes width, these numbers must change with it.
    p.fillRect(QRect(101, 61, 217 - 101, 1), arrow);
    head(217, 61, +1);
    doubleArrow(147, 265, 133);
    return pm;
}

} // namespace

// Creates the widgets in one pass over Rows, then does what needs them to exist: titles, exclusive
// choices and the keyboard order. The constructor calls it before FormCreate and ConnectHandlers,
// which copy and connect the member pointers filled here.
void TForm1::BuildLayout() {
    // The common ancestor of the controls. SetWindowFont sets the font on this widget, and the
    // rows without a font of their own inherit it.
    ClientArea = new QWidget(this);
    ClientArea->setObjectName("ClientArea");
    setCentralWidget(ClientArea);

    // The keys are views of the literals in Rows, which outlive the map.
    std::map<std::string_view, QWidget *> byName;
    // Keeps each widget with its row, because the tab index needed below is not stored in the
    // widget.
    std::vector<std::pair<const Row *, QWidget *>> created;
    for (const Row &row : Rows) {
        // at() throws std::out_of_range if the parent's name is misspelt or its row comes later,
        // so a wrong table fails at start instead of misplacing a control.
        QWidget *parent = row.Parent ? byName.at(row.Parent) : ClientArea;
        // The lambda is instantiated once for each pointer type in Slot. Its return type is spelt
        // out because std::visit needs the same one from all of them.
        QWidget *w = std::visit(
            [&](auto member) -> QWidget * {
                using T = std::remove_pointer_t<std::remove_reference_t<decltype(this->*member)>>;
                T *widget = Create<T>(row, parent);
                this->*member = widget;
                return widget;
            },
            row.Member);
        w->setObjectName(QString::fromUtf8(row.Name));
        w->setGeometry(row.Left, row.Top, row.Width, row.Height);
        if (row.Font != FontCode::W && row.Font != FontCode::None) {
            // A font of its own keeps its colour too when the window font changes.
            w->setFont(FontOf(row.Font));
            QPalette pal = w->palette();
            // WindowText colours labels and Text colours entries. Setting them explicitly stops
            // these widgets from inheriting the two colours from the parent.
            pal.setColor(QPalette::WindowText, row.Font == FontCode::PR ? Qt::red : Qt::black);
            pal.setColor(QPalette::Text, Qt::black);
            w->setPalette(pal);
        }
        if (row.State & Disabled) w->setEnabled(false);
        if (row.State & Hidden) w->setVisible(false);
        if (row.Tab == NoTab) w->setFocusPolicy(Qt::NoFocus);
        // Comes after the NoTab test, so it would win if a row had both.
        if (row.State & NoTabStop) w->setFocusPolicy(Qt::ClickFocus);
        if (auto *edit = qobject_cast<QLineEdit *>(w)) {
            if (row.State & RightAligned) edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (row.State & ButtonFace) {
                QPalette pal = edit->palette();
                // Base is the background of an entry. Starting from the entry's current palette
                // keeps the text colours set above.
                pal.setColor(QPalette::Base, pal.color(QPalette::Button));
                edit->setPalette(pal);
            }
        }
        // Image1 is left out so that it keeps the size of its row, which is that of the picture.
        // SetWindowFont makes the same exception when it sizes the labels again after a font
        // change.
        if (auto *label = qobject_cast<QLabel *>(w); label && w != Image1)
            AutoSizeLabel(label);
        // From here on, later rows can name this widget as their parent.
        byName[row.Name] = w;
        created.emplace_back(&row, w);
    }

    // Colours and pictures that the table does not carry.
    Image1->setPixmap(DrawPivPicture());
    // Puts the picture below its siblings even if its row is moved, since it would otherwise cover
    // the entries and buttons that stand on it.
    Image1->lower();
    for (QLabel *l : {DSRstus, CTSstus, DCDstus, RIstus}) l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    DTRout->setTitle("DTR");
    RTSout->setTitle("RTS");
    // A child widget normally lets its parent's background show through; with this the group
    // paints its own, in the colour of its palette.
    PIVGroup->setAutoFillBackground(true);
    // Each choice is its own exclusive group: Qt's automatic exclusivity looks at every radio
    // button below the parent, nested frames included, and would then let the chosen frequency
    // mode be clicked off.
    const std::vector<std::vector<QRadioButton *>> choices = {
        {RadioButton1, RadioButton2, RadioButton3}, {RadioButton12, RadioButton13},
        {RadioButton4, RadioButton5}, {RadioButton6, RadioButton7},
        {RadioButton8, RadioButton9}, {RadioButton10, RadioButton11}};
    for (const auto &choice : choices) {
        // A QButtonGroup is exclusive by default. The form owns the group object, while the
        // buttons still belong to their parent widgets.
        auto *group = new QButtonGroup(this);
        for (QRadioButton *r : choice) group->addButton(r);
    }
    // Replaces the general limit of 14 with the number of this box's items.
    ComboBox2->setMaxVisibleItems(6);

    // Keyboard order: by tab index within each group, groups in their own tab order.
    std::function<void(QWidget *, QWidget *&)> chain = [&](QWidget *parent, QWidget *&last) {
        std::vector<std::pair<const Row *, QWidget *>> children;
        for (auto &c : created)
            if (c.second->parentWidget() == parent && c.first->Tab != NoTab) children.push_back(c);
        // Stable, so rows with equal indices would keep their table order. In CameraGroup the
        // order is Edit1, RadioButton1 to 3, ComboBox2, Edit10 and then CameraUnitFrame with its
        // two buttons.
        std::stable_sort(children.begin(), children.end(),
                         [](auto &a, auto &b) { return a.first->Tab < b.first->Tab; });
        for (auto &c : children) {
            // Containers are no stops themselves, but their children are still visited below. The
            // two memos drop out here as well, because QPlainTextEdit derives from QFrame.
            if (c.second->focusPolicy() != Qt::NoFocus && !qobject_cast<QGroupBox *>(c.second) &&
                !qobject_cast<QFrame *>(c.second)) {
                // Qt links two widgets at a time, so the chain is built pair by pair; the first
                // stop has no predecessor.
                if (last) setTabOrder(last, c.second);
                last = c.second;
            }
            // The recursion shares last by reference, so the first stop of the next group is
            // linked to the final stop of this one.
            chain(c.second, last);
        }
    };
    QWidget *last = nullptr;
    chain(ClientArea, last);

    SaveDialog1 = new QFileDialog(this);
    SaveDialog1->setObjectName("SaveDialog1");
    // Only created here. The constructor starts it at its very end, once the handlers are
    // connected.
    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(100);
}

// Must run before FormCreate, which collects the clock items in ExtClkMenuItems, and before the
// constructor hands the state of AutoReconnect1 to the session.
void TForm1::BuildMenu() {
    // The slot is a reference to the form's own member, so the call fills that member; the
    // returned pointer lets the caller set further properties.
    auto action = [this](QMenu *menu, QAction *&slot, const char *name, const char *caption) {
        slot = menu->addAction(QString::fromUtf8(caption));
        slot->setObjectName(name);
        return slot;
    };
    auto separator = [](QMenu *menu, QAction *&slot, const char *name) {
        slot = menu->addSeparator();
        slot->setObjectName(name);
    };
    QMenuBar *bar = menuBar();
    bar->setObjectName("MainMenu1");

    File1 = bar->addMenu(QString::fromUtf8("ファイル(&F)"));
    File1->setObjectName("File1");
    action(File1, Open1, "Open1", "登録読み出しまたは新規");
    separator(File1, N11, "N11");
    action(File1, SaveAs1, "SaveAs1", "保存 (新規・上書き)");
    separator(File1, N2, "N2");
    action(File1, Exit1, "Exit1", "終了(&X)");

    N3 = bar->addMenu(QString::fromUtf8("オプション"));
    N3->setObjectName("N3");
    action(N3, N1, "N1", "パルス幅...");
    N4 = N3->addMenu(QString::fromUtf8("外部クロックの分周とエッジ"));
    N4->setObjectName("N4");
    // The submenu and the action that opens it are two objects; both carry the name.
    N4->menuAction()->setObjectName("N4");
    auto *group = new QActionGroup(this);
    // Membership counts, not position, so the choice stays single across the separator between
    // rising and falling edges.
    group->setExclusive(true);
    auto radio = [&](QAction *&slot, const char *name, const char *caption) {
        action(N4, slot, name, caption)->setCheckable(true);
        group->addAction(slot);
    };
    radio(N111, "N111", " 1/1 ↑(立ち上がり）");
    radio(N121, "N121", " 1/2 ↑(立ち上がり)");
    radio(N141, "N141", " 1/4 ↑(立ち上がり)");
    separator(N4, N10, "N10");
    radio(N112, "N112", " 1/1 ↓(立ち下り）");
    radio(N122, "N122", " 1/2 ↓(立ち下り）");
    radio(N142, "N142", " 1/4 ↓(立ち下り）");
    // Agrees with the ExtClkDivIndex of 0 that FormCreate sets. Checking an action from code does
    // not emit triggered, so this could not run N111Click.
    N111->setChecked(true);

    N5 = bar->addMenu(QString::fromUtf8("その他"));
    N5->setObjectName("N5");
    action(N5, N6, "N6", "表示の文字フォント変更");
    separator(N5, N8, "N8");
    action(N5, KR7usb1, "KR7usb1", "コントローラの再接続");
    action(N5, AutoReconnect1, "AutoReconnect1", "自動再接続");
    AutoReconnect1->setCheckable(true);
    // The constructor passes this state to the session, so automatic reconnection is on from the
    // start.
    AutoReconnect1->setChecked(true);
    action(N5, EnableCommBoxt, "EnableCommBoxt", "通信ポート設定表示");
    action(N5, EnableMemoBox, "EnableMemoBox", "コマンドライン通信表示");
    for (QAction *a : {EnableCommBoxt, EnableMemoBox}) {
        a->setCheckable(true);
        // FormShow reveals both items when the program was started with the argument "ext". It
        // also tests the visibility of EnableCommBoxt to decide whether GroupBox6 and GroupBox7
        // are hidden.
        a->setVisible(false);
    }
    // The chart's item comes after every specified one, so none of them moves.
    action(N5, TimingChart1, "TimingChart1", "タイミングチャート");
}
