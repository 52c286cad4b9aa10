// The main window's creation, first showing and closing, its display options, and the commands of
// its menu that open dialogs: settings files, pulse widths, the timing chart.
#include "window/MainWindow.h"
#include "platform/Paths.h"
#include "platform/Sjis.h"
#include "settings/SettingsFolder.h"
#include "settings/SettingsValues.h"
#include "timing/TimingRules.h"
#include "window/AutoSize.h"
#include "window/Dialogs.h"
#include "window/ErrorReportingApplication.h"
#include "window/Fonts.h"
#include "window/Picture.h"
#include "window/PulseWidthDialog.h"
#include "window/SettingsFileList.h"
#include "window/Startup.h"
#include "window/TimingChart.h"
#include "window/WindowGeometry.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>

namespace {

const char *const LoadPrompt =
    QT_TRANSLATE_NOOP("SettingsFileList", "呼び出す設定ファイルの選択または[新規]");
const char *const SavePrompt =
    QT_TRANSLATE_NOOP("SettingsFileList", "保存ファイルの選択または新規ファイル");

// Shows a fresh file list with `prompt` and returns its result; `prepare` is done to the list
// before it is shown.
QString ChooseFromList(QWidget *parent, const char *prompt,
                       const std::function<void(SettingsFileList &)> &prepare = {}) {
    SettingsFileList list(parent);
    list.PromptLabel->setText(SettingsFileList::tr(prompt));
    if (prepare) prepare(list);
    list.exec();
    return list.SelectedFileName;
}

} // namespace

MainWindow::MainWindow(PanelModel &model, bool serviceMode, QWidget *parent)
    : QMainWindow(parent), Panel(&model), ServiceMode(serviceMode) {
    setObjectName("Form1");
    setWindowTitle(tr("　タイミングコントローラー"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    BuildLayout();
    BuildMenu();
    SetWindowFont(OwnFont(PGothicName, 12));
    move(383, 175);
    resize(867, 682);
    PulseWidths = new PulseWidthDialog(this);
    ShowSerialLists();
    // The program loads the user's saved choices into the model before the window is made: the
    // items start from them, not from how the menu was built.
    AutoReconnectAction->setChecked(Panel->AutoReconnect());
    ScriptsAllowedAction->setChecked(Panel->ScriptsAllowed());
    Panel->SetPlaceSource([this] { return CurrentPlaces(); });
    ForwardOperatorActions();
    ShowModelChanges();
}

// The model outlives the window: nothing it still tells may reach the controls.
MainWindow::~MainWindow() {
    Panel->SetPlaceSource(nullptr);
    Panel->disconnect(this);
}

QLineEdit *MainWindow::EntryWidget(PanelEntry entry) const {
    if (entry == PanelEntry::Frequency) return FrequencyEntry;
    if (IsDelayEntry(entry))
        return DelayEntries.at(static_cast<size_t>(ChannelOfDelayEntry(entry)));
    return PivEntries.at(static_cast<size_t>(PivIndexOf(entry)));
}

PanelModel::Places MainWindow::CurrentPlaces() const {
    PanelModel::Places places;
    places.Window = PlaceOf(OuterGeometry());
    if (TimingChart) places.Chart = PlaceOf(OuterGeometryOf(TimingChart));
    return places;
}

void MainWindow::ShowPlace(const PanelPlace &place) {
    SetOuterGeometryOf(this, OnSomeScreen(RectOf(place)));
}

// ---- First showing and closing.

bool MainWindow::event(QEvent *event) {
    if (event->type() == QEvent::WindowBlocked)
        Panel->SetModalBoxOpen(true);
    else if (event->type() == QEvent::WindowUnblocked)
        Panel->SetModalBoxOpen(false);
    return QMainWindow::event(event);
}

void MainWindow::showEvent(QShowEvent *event) {
    QMainWindow::showEvent(event);
    if (event->spontaneous() || StartedUp) return;
    StartedUp = true;
    if (StartUp) StartUp();
}

QString MainWindow::ChooseStartFile(const std::function<void()> &shown) {
    return PanelModel::SettingsPathOfChosen(
        ChooseFromList(nullptr, LoadPrompt, [&shown](SettingsFileList &list) {
            EndAtFirstShowingWhenProbed(&list);
            // Once the list has been shown and its first events handled.
            if (shown) QMetaObject::invokeMethod(&list, shown, Qt::QueuedConnection);
        }));
}

void MainWindow::ShowServicePanels() {
    CommandPanel->setVisible(ServiceMode);
    PortPanel->setVisible(ServiceMode);
    ShowPortPanelAction->setVisible(ServiceMode);
    ShowCommandPanelAction->setVisible(ServiceMode);
    SetOuterWidth(CameraGroup->x() + CameraGroup->width() + 20);
}

void MainWindow::closeEvent(QCloseEvent *event) {
    if (!CloseQuery || CloseQuery()) {
        event->accept();
        // The chart belongs to this window and never outlives it on screen.
        if (TimingChart) TimingChart->close();
    } else {
        event->ignore();
    }
}

bool MainWindow::AskCloseWithOutputsOn() {
    QApplication::beep();
    return AskOkOrIgnore(this,
                         tr(" 出力が [ON] になっています。\n 全て [OFF] にして下さい。\n\n"
                            "[ON]のまま終了する場合は[無視]を押して下さい。\n[OK]で戻ります。"));
}

bool MainWindow::AskCloseWithoutSaving(const QString &why) {
    // Staying is the default, so a stray Enter never discards the settings.
    return AskYesNo(this, why + tr("\n\n設定を保存せずに終了しますか?"), DefaultAnswer::No);
}

// ---- Display options.

QFont MainWindow::WindowFont() const {
    return ClientArea->font();
}

void MainWindow::SetWindowFont(const QFont &font) {
    ClientArea->setFont(font);
    for (QLabel *label : ClientArea->findChildren<QLabel *>())
        if (label != PivPicture) AutoSizeLabel(label);
    ClientArea->update();
}

bool MainWindow::PanelShown(const QWidget *panel) {
    return !panel->isHidden();
}

namespace {

// The font dialog of the display font change: sizes from 6 to 24 points, an Apply button
// without action.
class DisplayFontDialog : public QFontDialog {
  public:
    explicit DisplayFontDialog(const QFont &initial, QWidget *parent)
        : QFontDialog(initial, parent) {
        setObjectName("FontDialog1");
        setOption(QFontDialog::DontUseNativeDialog);
        if (auto *buttons = findChild<QDialogButtonBox *>())
            buttons->addButton(QDialogButtonBox::Apply);
    }
    void done(int result) override {
        if (result == QDialog::Accepted) {
            int size = qRound(currentFont().pointSizeF());
            if (size < 6 || size > 24) {
                ShowWarningOk(
                    this, MainWindow::tr("サイズは 6 から 24 ポイントの間で指定してください。"));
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

void MainWindow::ChangeFont() {
    DisplayFontDialog dialog(ForDialog(WindowFont()), this);
    if (dialog.exec() != QDialog::Accepted) return;
    SetWindowFont(dialog.selectedFont());
    repaint();
}

void MainWindow::TogglePortPanel() {
    if (ShowPortPanelAction->isChecked()) {
        PortPanel->setVisible(true);
        const QGroupBox *edge = PanelShown(CommandPanel) ? CommandPanel : PortPanel;
        SetOuterWidth(edge->x() + edge->width() + 16);
    } else {
        PortPanel->setVisible(false);
        CommandPanel->setVisible(false);
        ShowCommandPanelAction->setChecked(false);
        SetOuterWidth(CameraGroup->x() + CameraGroup->width() + 20);
    }
}

void MainWindow::ToggleCommandPanel() {
    if (ShowCommandPanelAction->isChecked()) {
        ShowPortPanelAction->setChecked(true);
        CommandPanel->setVisible(true);
        PortPanel->setVisible(true);
        SetOuterWidth(CommandPanel->x() + CommandPanel->width() + 16);
    } else {
        CommandPanel->setVisible(false);
        if (PanelShown(PortPanel))
            SetOuterWidth(PortPanel->x() + PortPanel->width() + 16);
        else
            SetOuterWidth(CameraGroup->x() + CameraGroup->width() + 20);
    }
}

// ---- Outer geometry, frame included.

void MainWindow::SetOuterWidth(int width) {
    const QMargins m = FrameMarginsOf(this);
    resize(std::max(1, width - m.left() - m.right()), height());
}

int MainWindow::OuterWidth() const {
    return OuterGeometryOf(this).width();
}

QRect MainWindow::OuterGeometry() const {
    return OuterGeometryOf(this);
}

// ---- Settings files.

void MainWindow::OpenSettingsFile() {
    Panel->BeginOpeningFile(ActionOrigin::Operator());
    const QString chosen = ChooseFromList(this, LoadPrompt);
    Panel->OpenChosenFile(chosen);
}

void MainWindow::SaveUnderNewName() {
    QString title = FromSjis(Panel->SettingsTitle());
    Panel->ForgetSettingsFile();
    const QString chosen = ChooseFromList(this, SavePrompt);
    if (!InputQuery(this, tr("設定のタイトルの入力"),
                    tr("この設定のタイトルを入力してください。（メモ)"), title))
        return;
    Panel->SetSettingsTitle(title);

    if (!chosen.isEmpty()) {
        Panel->SaveSettingsAs(chosen, title, ActionOrigin::Operator());
        return;
    }

    QFileDialog *dialog = SaveDialog;
    dialog->setWindowTitle(tr("設定をファイルに保存"));
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setOption(QFileDialog::DontConfirmOverwrite, false);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(tr("設定ファイル(.CFG) (*.CFG)"));
    dialog->setDefaultSuffix("CFG");
    CreateSettingsFolder(FsPath(SettingsFolder())); // to start in; a failure shows at the save
    dialog->setDirectory(SettingsFolder());
    bool confirmed = false;
    while (dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty()) {
        bool existing = false;
        const QString file = DialogPathOnDisk(dialog->selectedFiles().constFirst(), &existing);
        // The dialog refuses what the operator could not save to.
        const QString refusal = QString::fromStdString(
            PanelModel::SaveTargetRefusal(file, PanelModel::Wording::Window));
        // The dialog did not see that a file with a name that is not UTF-8 exists, so it did
        // not ask before replacing it.
        if (refusal.isEmpty() && existing &&
            !AskYesNo(
                this,
                tr("%1 は既に存在します。\n置き換えますか?").arg(ShownFileName(NamePart(file))),
                DefaultAnswer::No))
            continue;
        if (refusal.isEmpty()) {
            SaveDialogLastFile = file;
            confirmed = true;
            break;
        }
        ShowWarningOk(this, refusal);
    }
    if (confirmed)
        Panel->SaveSettingsAs(SaveDialogLastFile, title, ActionOrigin::Operator());
    else
        Panel->ShowCaptionFor(NamePart(SaveDialogLastFile));
}

// ---- Pulse widths.

void MainWindow::EditPulseWidths() {
    const std::array<std::string, ChannelCount> shown = Panel->PulseWidthTexts();
    for (size_t ch = 0; ch < ChannelCount; ++ch)
        PulseWidths->WidthEntries[ch]->setText(QString::fromStdString(shown[ch]));
    PulseWidths->exec(); // closed by its button or the close box alike: the values are taken
    std::array<std::string, ChannelCount> texts;
    for (size_t ch = 0; ch < ChannelCount; ++ch)
        texts[ch] = PulseWidths->WidthEntries[ch]->text().toStdString();
    Panel->SetPulseWidthTexts(texts, ActionOrigin::Operator());
}

// ---- The timing chart.

void MainWindow::OpenTimingChart() {
    const bool first = !TimingChart;
    const std::optional<PanelPlace> stored = Panel->ChartPlace();
    if (first) {
        TimingChart = new TimingChartWindow(this);
        connect(Panel, &PanelModel::TimingChanged, TimingChart,
                [this] { TimingChart->SetTiming(Panel->ShownTiming()); });
        connect(Panel, &PanelModel::ChartFiguresChanged, TimingChart,
                &TimingChartWindow::SetOptions);
        connect(TimingChart, &TimingChartWindow::OptionsEdited, Panel,
                &PanelModel::SetChartFigures);
        connect(Panel, &PanelModel::SettingsFileChanged, TimingChart,
                [this] { TimingChart->SetSettingsTitle(FromSjis(Panel->SettingsTitle())); });
        if (!stored) {
            // First opened without a stored place: beside the main window, within its screen.
            const QRect main = OuterGeometry();
            QRect place(main.right() + 9, main.top(), TimingChart->width(), TimingChart->height());
            if (const QScreen *screen = this->screen()) {
                const QRect free = screen->availableGeometry();
                place.moveLeft(
                    std::max(free.left(), std::min(place.left(), free.right() - place.width())));
                place.moveTop(
                    std::max(free.top(), std::min(place.top(), free.bottom() - place.height())));
            }
            TimingChart->move(place.topLeft());
        }
    }
    TimingChart->SetOptions(Panel->ChartFigures());
    TimingChart->SetSettingsTitle(FromSjis(Panel->SettingsTitle()));
    TimingChart->SetTiming(Panel->ShownTiming());
    TimingChart->show();
    // The stored place is the outer one: it is set once the window has its frame.
    if (first && stored) SetOuterGeometryOf(TimingChart, OnSomeScreen(RectOf(*stored)));
    TimingChart->raise();
    TimingChart->activateWindow();
}
