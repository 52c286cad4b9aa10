// The main window's creation, first showing, closing and destruction, and its display options.
#include "app/Form1Unit.h"
#include "platform/Application.h"
#include "platform/AutoSize.h"
#include "platform/Dialogs.h"
#include "platform/Events.h"
#include "platform/Fonts.h"
#include "platform/Image.h"
#include "platform/Paths.h"
#include "platform/RadioGroup.h"
#include "platform/SpeedButton.h"
#include "platform/WindowGeometry.h"
#include "settings/FileListUnit.h"
#include "settings/SettingsValues.h"
#include "timing/TimingChart.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QFontInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QWindow>

TForm1 *Form1 = nullptr;

TForm1::TForm1(QWidget *parent) : QMainWindow(parent) {
    setObjectName("Form1");
    setWindowTitle(QString::fromUtf8("　タイミングコントローラー"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    StartArguments = QCoreApplication::arguments();
    BuildLayout();
    BuildMenu();
    Session = new ControllerSession(this);
    // Timer1 drives the countdowns, so that they hold while the closing question is asked.
    // After an unplugged converter the session looks for the controller, as "自動再接続" (on
    // until a settings file says otherwise) asks.
    Session->SetTickedByOwner(true);
    Session->SetAutoReconnect(AutoReconnect1->isChecked());
    SetWindowFont(OwnFont(PGothicName, 12));
    move(383, 175);
    resize(867, 682);
    FormCreate();
    ConnectHandlers();
    Timer1->start();
}

TForm1::~TForm1() {
    Timer1->stop();
    FormDestroy();
}

void TForm1::FormCreate() {
    // The session starts idle: no pending command, both countdowns idle, not connected.
    for (QLineEdit *e : {Edit1, Edit2, Edit3, Edit4, Edit5, Edit6, Edit7, Edit8, Edit9, Edit10})
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    OutputButtons = {SpeedButton3, SpeedButton1, SpeedButton2, SpeedButton4, SpeedButton5};
    PivButtons = {nullptr, SpeedButton6, SpeedButton8, SpeedButton7, SpeedButton9};
    ExtClkMenuItems = {N111, N121, N141, N112, N122, N142};
    DelayEdits = {Edit10, Edit2, Edit3, Edit4, Edit5};
    PivEdits = {Edit6, Edit8, Edit7, Edit9};
    MsecRadios = {RadioButton12, RadioButton4, RadioButton6, RadioButton8, RadioButton10};
    ExtClkDivIndex = 0;
    SettingsFileName.clear();
    FormReady = false;
    PivMode = false;
}

void TForm1::ConnectHandlers() {
    for (QLineEdit *e : {Edit1, Edit2, Edit3, Edit4, Edit5, Edit10})
        OnExit(e, [this, e] { Edit1Exit(e); });
    for (QRadioButton *r : {RadioButton1, RadioButton2, RadioButton3, RadioButton4, RadioButton5,
                            RadioButton6, RadioButton7, RadioButton8, RadioButton9, RadioButton10,
                            RadioButton11, RadioButton12, RadioButton13})
        connect(r, &QRadioButton::clicked, this, [this, r] { Edit1Exit(r); });
    connect(ComboBox2, &QComboBox::activated, this, [this] { Edit1Exit(ComboBox2); });
    for (QAction *a : ExtClkMenuItems)
        connect(a, &QAction::triggered, this, [this, a] { N111Click(a); });

    for (TSpeedButton *b : {SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4, SpeedButton5,
                            SpeedButton6, SpeedButton7, SpeedButton8, SpeedButton9})
        connect(b, &TSpeedButton::clicked, this, [this, b] { SpeedButton3Click(b); });
    connect(PIVmodeBtn, &QPushButton::clicked, this, [this] { PIVmodeBtnOClick(PIVmodeBtn); });
    for (QLineEdit *e : PivEdits) OnExit(e, [this, e] { Edit6Exit(e); });
    connect(PIVunit, &TRadioGroup::ItemIndexChanged, this, [this] { Edit6Exit(PIVunit); });

    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(Button2); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(Button3); });
    for (QLineEdit *e : {SeparaterText, DelimiterText})
        OnExit(e, [this, e] { DelimiterTextExit(e); });
    connect(DelimiterCode, &QComboBox::activated, this,
            [this] { DelimiterTextExit(DelimiterCode); });
    connect(ManuSendBtn, &QPushButton::clicked, this, [this] { ManuSendBtnClick(ManuSendBtn); });
    connect(Button6, &QPushButton::clicked, this, [this] { Button6Click(Button6); });

    connect(Open1, &QAction::triggered, this, [this] { Open1Click(Open1); });
    connect(SaveAs1, &QAction::triggered, this, [this] { SaveAs1Click(SaveAs1); });
    connect(Exit1, &QAction::triggered, this, [this] { Exit1Click(Exit1); });
    connect(N1, &QAction::triggered, this, [this] { N1Click(N1); });
    connect(N6, &QAction::triggered, this, [this] { N6Click(N6); });
    connect(KR7usb1, &QAction::triggered, this, [this] { Button6Click(KR7usb1); });
    connect(AutoReconnect1, &QAction::triggered, this,
            [this] { AutoReconnect1Click(AutoReconnect1); });
    connect(EnableCommBoxt, &QAction::triggered, this,
            [this] { EnableCommBoxtClick(EnableCommBoxt); });
    connect(EnableMemoBox, &QAction::triggered, this, [this] { EnableMemoBoxClick(EnableMemoBox); });
    connect(TimingChart1, &QAction::triggered, this, [this] { TimingChart1Click(TimingChart1); });
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    ConnectSessionSignals();

    OnKeyPreview(this, [this](QKeyEvent *e) {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) return FormKeyPress('\r');
        return false;
    });
}

void TForm1::showEvent(QShowEvent *event) {
    QMainWindow::showEvent(event);
    if (!event->spontaneous()) FormShow();
}

void TForm1::FormShow() {
    if (!FormReady) {
        QString chosen;
        {
            TFileListForm list;
            list.Label2->setText(QString::fromUtf8("呼び出す設定ファイルの選択または[新規]"));
            list.exec();
            chosen = list.SelectedFileName;
        }
        QString path =
            SettingsFolder() + (chosen.size() >= 4 ? chosen : QString::fromUtf8(InitSetFileName));
        try {
            LoadSettings(path);
        } catch (const std::exception &e) {
            // A file that exists but cannot be read: report it and start from the defaults as
            // a new file, so the panel is usable and closing does not write over that file.
            ShowException(QString::fromUtf8(e.what()));
            LoadSettings(QString());
        }
        for (const QString &arg : StartArguments) {
            if (arg.compare("ext", Qt::CaseInsensitive) == 0) {
                GroupBox6->setVisible(true);
                GroupBox7->setVisible(true);
                EnableCommBoxt->setVisible(true);
                EnableMemoBox->setVisible(true);
                break;
            }
        }
        if (!EnableCommBoxt->isVisible()) {
            GroupBox6->setVisible(false);
            GroupBox7->setVisible(false);
        }
        // Not connected and no partial line: the session has not opened a link yet.
        SetOuterWidth(CameraGroup->x() + CameraGroup->width() + 20);
        ConnectController();
    }
    FormReady = true;
    RefreshTimingValues();
}

void TForm1::closeEvent(QCloseEvent *event) {
    if (FormCloseQuery()) {
        event->accept();
        // The chart belongs to this window and never outlives it on screen.
        if (TimingChart) TimingChart->close();
    } else {
        event->ignore();
    }
}

bool TForm1::FormCloseQuery() {
    Timer1->stop();
    bool linkReleased = false;
    if (PortOpen()) {
        int count = 0;
        if (std::any_of(OutputButtons.begin(), OutputButtons.end(),
                        [](TSpeedButton *b) { return b->Down(); }))
            ++count;
        if (std::any_of(PivButtons.begin() + 1, PivButtons.end(),
                        [](TSpeedButton *b) { return b->Down(); }))
            ++count;
        if (count > 0) {
            QApplication::beep();
            bool ignore = AskOkOrIgnore(
                this, QString::fromUtf8(" 出力が [ON] になっています。\n 全て [OFF] にして下さい。\n\n"
                                        "[ON]のまま終了する場合は[無視]を押して下さい。\n[OK]で戻ります。"));
            if (!ignore) {
                Timer1->start();
                return false;
            }
        }
        // The link goes before the save; the window says so, since the operator may yet stay.
        DropConnection(); // waits for the link's threads
        linkReleased = true;
    }
    try {
        if (SettingsFileName == QString::fromUtf8(InitSetFileName))
            SaveAs1Click(this);
        else if (SettingsFileName.size() > 4)
            SaveSettings(SettingsFolder() + NamePart(SettingsFileName));
        else
            SaveSettings(SettingsFolder() + QString::fromUtf8(ClosingSaveFileName));
    } catch (const std::exception &e) {
        // The settings could not be written (the file was left as it was). Let the operator
        // decide: stay and save elsewhere, or close without saving. A settings folder that
        // cannot be written must not make the window impossible to close. Staying is the
        // default, so a stray Enter never discards the settings.
        QString text = QString::fromUtf8(e.what()) +
                       QString::fromUtf8("\n\n設定を保存せずに終了しますか?");
        if (!AskYesNo(this, text, DefaultAnswer::No)) {
            if (linkReleased) {
                // Connect anew as the reconnect command does, identification and all; the new
                // link forgets the released one's commands.
                ConnectController();
            }
            Timer1->start();
            return false;
        }
    }
    return true;
}

// The link closes, waiting for its threads; the pending commands go with the session.
void TForm1::FormDestroy() {
    Session->Close();
}

void TForm1::Exit1Click(QObject *) { close(); }

// ---- Display options.

QFont TForm1::WindowFont() const { return ClientArea->font(); }

void TForm1::SetWindowFont(const QFont &font) {
    ClientArea->setFont(font);
    for (QLabel *label : ClientArea->findChildren<QLabel *>())
        if (label != Image1) AutoSizeLabel(label);
    ClientArea->update();
}

bool TForm1::PanelShown(const QWidget *panel) { return !panel->isHidden(); }

namespace {

// The font dialog of the display font change: sizes from 6 to 24 points, an Apply button
// without action.
class TFontDialog : public QFontDialog {
  public:
    explicit TFontDialog(const QFont &initial, QWidget *parent) : QFontDialog(initial, parent) {
        setObjectName("FontDialog1");
        setOption(QFontDialog::DontUseNativeDialog);
        if (auto *buttons = findChild<QDialogButtonBox *>()) buttons->addButton(QDialogButtonBox::Apply);
    }
    void done(int result) override {
        if (result == QDialog::Accepted) {
            int size = qRound(currentFont().pointSizeF());
            if (size < 6 || size > 24) {
                ShowWarningOk(this, QString::fromUtf8("サイズは 6 から 24 ポイントの間で指定してください。"));
                return;
            }
        }
        QFontDialog::done(result);
    }
};

// The dialog lists the installed families: it gets the family that actually draws the window
// font (the substitute of a Windows font name), and pixel sizes as points at 96 dots per inch.
QFont ForDialog(QFont font) {
    font.setFamily(QFontInfo(font).family());
    if (font.pixelSize() > 0) font.setPointSizeF(font.pixelSize() * 72.0 / 96.0);
    return font;
}

} // namespace

void TForm1::N6Click(QObject *) {
    TFontDialog dialog(ForDialog(WindowFont()), this);
    if (dialog.exec() != QDialog::Accepted) return;
    SetWindowFont(dialog.selectedFont());
    repaint();
}

void TForm1::EnableCommBoxtClick(QObject *) {
    if (EnableCommBoxt->isChecked()) {
        GroupBox7->setVisible(true);
        const QGroupBox *edge = PanelShown(GroupBox6) ? GroupBox6 : GroupBox7;
        SetOuterWidth(edge->x() + edge->width() + 16);
    } else {
        GroupBox7->setVisible(false);
        GroupBox6->setVisible(false);
        EnableMemoBox->setChecked(false);
        SetOuterWidth(CameraGroup->x() + CameraGroup->width() + 20);
    }
}

void TForm1::EnableMemoBoxClick(QObject *) {
    if (EnableMemoBox->isChecked()) {
        EnableCommBoxt->setChecked(true);
        GroupBox6->setVisible(true);
        GroupBox7->setVisible(true);
        SetOuterWidth(GroupBox6->x() + GroupBox6->width() + 16);
    } else {
        GroupBox6->setVisible(false);
        if (PanelShown(GroupBox7))
            SetOuterWidth(GroupBox7->x() + GroupBox7->width() + 16);
        else
            SetOuterWidth(CameraGroup->x() + CameraGroup->width() + 20);
    }
}

// ---- Outer geometry, frame included.

void TForm1::SetOuterWidth(int width) {
    const QMargins m = FrameMarginsOf(this);
    resize(std::max(1, width - m.left() - m.right()), height());
}

int TForm1::OuterWidth() const {
    return OuterGeometryOf(this).width();
}

void TForm1::SetOuterGeometry(int left, int top, int width, int height) {
    SetOuterGeometryOf(this, QRect(left, top, width, height));
}

QRect TForm1::OuterGeometry() const {
    return OuterGeometryOf(this);
}
