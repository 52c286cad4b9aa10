// The main window bound to its panel model: the operator's typing, clicks and keys forwarded to
// the model, and the model's changes shown in the controls.
#include "platform/Sjis.h"
#include "window/AutoSize.h"
#include "window/Dialogs.h"
#include "window/EntryText.h"
#include "window/Events.h"
#include "window/MainWindow.h"
#include "window/Memo.h"
#include "window/RadioGroup.h"
#include "window/SjisText.h"
#include "window/TimingChart.h"
#include "window/ToggleButton.h"
#include "window/WindowGeometry.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>

namespace {

const QColor ClCream(255, 251, 240);
const QColor ClMaroon(128, 0, 0);

QColor ClBtnFace() {
    return QApplication::palette().color(QPalette::Button);
}
QColor ClWindow() {
    return QApplication::palette().color(QPalette::Base);
}

void SetRole(QWidget *w, QPalette::ColorRole role, const QColor &colour) {
    QPalette pal = w->palette();
    pal.setColor(role, colour);
    w->setPalette(pal);
}

bool CanTakeFocus(const QWidget *w) {
    return w->isEnabled() && w->isVisible() && w->focusPolicy() != Qt::NoFocus;
}

const ActionOrigin Operator = ActionOrigin::Operator();

} // namespace

void MainWindow::ForwardOperatorActions() {
    PanelModel *model = Panel;
    for (int i = 0; i < PanelEntryCount; ++i) {
        const auto entry = static_cast<PanelEntry>(i);
        QLineEdit *edit = EntryWidget(entry);
        connect(edit, &QLineEdit::textEdited, model, [model, entry](const QString &text) {
            model->EditEntry(entry, text.toStdString());
        });
        OnExit(edit, [model, entry] { model->LeaveEntry(entry); });
    }
    const std::pair<QRadioButton *, FrequencyMode> modes[] = {{HzChoice, FrequencyMode::Hz},
                                                              {KHzChoice, FrequencyMode::KHz},
                                                              {ExtChoice, FrequencyMode::Ext}};
    for (auto [choice, mode] : modes)
        connect(choice, &QRadioButton::clicked, model,
                [model, mode = mode] { model->SetFrequencyUnit(mode, Operator); });
    for (int ch = 0; ch < ChannelCount; ++ch) {
        const size_t i = static_cast<size_t>(ch);
        connect(MsecChoices[i], &QRadioButton::clicked, model,
                [model, ch] { model->SetDelayUnit(ch, true, Operator); });
        connect(UsecChoices[i], &QRadioButton::clicked, model,
                [model, ch] { model->SetDelayUnit(ch, false, Operator); });
        connect(OutputButtons[i], &ToggleButton::clicked, this,
                [this, ch] { SwitchOutput(ch, OutputButtons[static_cast<size_t>(ch)]); });
        if (ch > 0)
            connect(PivOutputButtons[i], &ToggleButton::clicked, this,
                    [this, ch] { SwitchOutput(ch, PivOutputButtons[static_cast<size_t>(ch)]); });
    }
    // The divider list is shown only with the external clock chosen: picking an item chooses it
    // anew with that divider. The menu's items only keep the divider until then.
    connect(ExtClockList, &QComboBox::activated, model,
            [model](int index) { model->UseExternalClock(index, Operator); });
    for (size_t i = 0; i < ExtClockActions.size(); ++i)
        connect(ExtClockActions[i], &QAction::triggered, model,
                [model, i] { model->SelectExternalClock(static_cast<int>(i), Operator); });
    connect(PivModeButton, &QPushButton::clicked, model,
            [model] { model->SetPivMode(!model->PivMode(), Operator); });
    // The unit group tells every change, the model's own too: only one the model does not show
    // yet is the operator's.
    connect(PivUnitChoice, &RadioGroup::ItemIndexChanged, this, [this] {
        if (PivUnitChoice->ItemIndex() != Panel->PivUnitIndex())
            Panel->SetPivUnit(PivUnitChoice->ItemIndex(), Operator);
    });

    connect(ClearSendHistoryButton, &QPushButton::clicked, this, [this] {
        if (PanelShown(CommandPanel)) SendHistory->clear();
    });
    connect(ClearReceiveHistoryButton, &QPushButton::clicked, this, [this] {
        if (PanelShown(CommandPanel)) ReceiveHistory->clear();
    });
    connect(SeparatorEntry, &QLineEdit::textEdited, this,
            [this] { Panel->EditSeparator(SjisTextOf(SeparatorEntry)); });
    // Leaving the separator rebuilds the delimiter too, as leaving the delimiter's text does.
    const auto commitDelimiter = [this] {
        Panel->CommitDelimiter(SjisTextOf(DelimiterTextEntry), DelimiterCodeList->currentIndex());
    };
    for (QLineEdit *e : {SeparatorEntry, DelimiterTextEntry})
        OnExit(e, commitDelimiter);
    connect(DelimiterCodeList, &QComboBox::activated, this, commitDelimiter);
    connect(ManualSendButton, &QPushButton::clicked, this,
            [this] { Panel->SendManualLine(SjisTextOf(ManualCommandEntry), Operator); });
    // The search button of the port panel does what the reconnect command does (it stays
    // disabled).
    connect(FindControllerButton, &QPushButton::clicked, model, &PanelModel::Reconnect);

    connect(OpenAction, &QAction::triggered, this, &MainWindow::OpenSettingsFile);
    connect(SaveAsAction, &QAction::triggered, this, &MainWindow::SaveUnderNewName);
    connect(ExitAction, &QAction::triggered, this, &QWidget::close);
    connect(PulseWidthsAction, &QAction::triggered, this, &MainWindow::EditPulseWidths);
    connect(FontAction, &QAction::triggered, this, &MainWindow::ChangeFont);
    connect(ReconnectAction, &QAction::triggered, model, &PanelModel::Reconnect);
    connect(AutoReconnectAction, &QAction::triggered, model, &PanelModel::SetAutoReconnect);
    connect(ShowPortPanelAction, &QAction::triggered, this, &MainWindow::TogglePortPanel);
    connect(ShowCommandPanelAction, &QAction::triggered, this, &MainWindow::ToggleCommandPanel);
    connect(TimingChartAction, &QAction::triggered, this, &MainWindow::OpenTimingChart);
    connect(ScriptsAllowedAction, &QAction::triggered, model, &PanelModel::SetScriptsAllowed);

    OnKeyPreview(this, [this](QKeyEvent *e) {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) return PressEnter();
        return false;
    });
}

void MainWindow::ShowModelChanges() {
    PanelModel *model = Panel;
    connect(model, &PanelModel::EntryWritten, this, &MainWindow::ShowEntry);
    connect(model, &PanelModel::EntryColoured, this,
            [this](PanelEntry entry, bool red) { SetEntryRed(EntryWidget(entry), red); });
    connect(model, &PanelModel::FrequencyModeChanged, this, &MainWindow::ShowFrequencyMode);
    connect(model, &PanelModel::ExtClockIndexChanged, this, [this](int index) {
        ExtClockActions.at(static_cast<size_t>(index))->setChecked(true);
        ExtClockList->setCurrentIndex(index);
    });
    connect(model, &PanelModel::DelayUnitChanged, this, [this](int channel, bool msec) {
        const size_t ch = static_cast<size_t>(channel);
        (msec ? MsecChoices[ch] : UsecChoices[ch])->setChecked(true);
    });
    connect(model, &PanelModel::OutputChanged, this, &MainWindow::ShowOutput);
    connect(model, &PanelModel::PivModeChanged, this, &MainWindow::ShowPivMode);
    connect(model, &PanelModel::PivUnitChanged, PivUnitChoice, &RadioGroup::SetItemIndex);
    connect(model, &PanelModel::SeparatorChanged, this,
            [this](const std::string &bytes) { SetSjisText(SeparatorEntry, bytes); });
    connect(model, &PanelModel::DelimiterTextWritten, this,
            [this](const std::string &bytes) { SetSjisText(DelimiterTextEntry, bytes); });
    connect(model, &PanelModel::DelimiterCodeChanged, DelimiterCodeList,
            &QComboBox::setCurrentIndex);

    connect(model, &PanelModel::StatusChanged, this, &MainWindow::ShowStatus);
    connect(model, &PanelModel::SendHistoryLine, this, &MainWindow::AddSendHistory);
    connect(model, &PanelModel::ReceiveHistoryLine, this, &MainWindow::AddReceiveHistory);
    connect(model, &PanelModel::ReceiveDeliveryDone, this, [this] {
        if (PanelShown(CommandPanel) && MemoLineCount(ReceiveHistory) >= 100)
            MemoDeleteFirstLines(ReceiveHistory, 50);
    });
    connect(model, &PanelModel::HistoriesReset, this, [this] {
        if (!PanelShown(CommandPanel)) return;
        SendHistory->clear();
        MemoDeleteFirstLines(ReceiveHistory, MemoLineCount(ReceiveHistory) - 1);
    });
    connect(model, &PanelModel::LinkCreateFailed, this,
            [this](const QString &reason) { ShowMessage(this, reason); });

    connect(model, &PanelModel::CaptionChanged, this, &QWidget::setWindowTitle);
    connect(model, &PanelModel::SerialListsChanged, this, &MainWindow::ShowSerialLists);
    connect(model, &PanelModel::AutoReconnectChanged, AutoReconnectAction, &QAction::setChecked);
    connect(model, &PanelModel::ScriptsAllowedChanged, ScriptsAllowedAction, &QAction::setChecked);
    connect(model, &PanelModel::ScriptActed, this, &MainWindow::ShowScriptNote);
    // Told while a file loads: the box waits until the load is done.
    connect(
        model, &PanelModel::FramingRefused, this,
        [this](const QString &reason) { ShowWarningOk(this, reason); }, Qt::QueuedConnection);
    connect(model, &PanelModel::WindowPlaceLoaded, this, &MainWindow::ShowPlace);
    connect(model, &PanelModel::ChartPlaceLoaded, this, [this](const PanelPlace &place) {
        if (TimingChart) SetOuterGeometryOf(TimingChart, OnSomeScreen(RectOf(place)));
    });
}

// ---- The timing.

void MainWindow::ShowEntry(PanelEntry entry, const QString &text) {
    EntryWidget(entry)->setText(text); // also clears the entry's modified flag
}

void MainWindow::ShowFrequencyMode(FrequencyMode mode) {
    (mode == FrequencyMode::Ext   ? ExtChoice
     : mode == FrequencyMode::KHz ? KHzChoice
                                  : HzChoice)
        ->setChecked(true);
    FrequencyEntry->setVisible(mode != FrequencyMode::Ext);
    ExtClockList->setVisible(mode == FrequencyMode::Ext);
}

void MainWindow::ShowOutput(int channel, bool on) {
    const size_t ch = static_cast<size_t>(channel);
    OutputButtons.at(ch)->SetDown(on);
    if (PivOutputButtons.at(ch)) PivOutputButtons[ch]->SetDown(on);
}

void MainWindow::SwitchOutput(int channel, ToggleButton *clicked) {
    if (!Panel->SwitchOutput(channel, clicked->Down(), Operator).Done()) WarnAboutRefusedEntry();
}

void MainWindow::WarnAboutRefusedEntry() {
    const QRect frame = frameGeometry();
    ShowWarningOk(this, tr("設定値がマイナスです。\n修正してください。"),
                  QPoint(frame.left() + 100, frame.top() + frame.height() / 2));
}

void MainWindow::ShowPivMode(bool on) {
    QFont captionFont = PivModeButton->font();
    captionFont.setBold(on);
    PivGroup->setEnabled(on);
    SetRole(PivGroup, QPalette::Window, on ? ClCream : ClBtnFace());
    SetRole(PivModeButton, QPalette::ButtonText, on ? ClMaroon : QColor(Qt::black));
    PivModeButton->setFont(captionFont);
    for (size_t ch = 1; ch < ChannelCount; ++ch) {
        // Both sets show the one output state; the PIV group's switch laser 1 to AUX 2 in PIV
        // mode.
        PivOutputButtons[ch]->SetDown(Panel->OutputOn(static_cast<int>(ch)));
        OutputButtons[ch]->SetDown(Panel->OutputOn(static_cast<int>(ch)));
        PivOutputButtons[ch]->setEnabled(on);
        OutputButtons[ch]->setEnabled(!on);
        // The group of a delay that the PIV picture gives is locked, with its unit choice.
        ChannelGroups[ch]->setEnabled(Panel->EntryEditable(DelayEntryOf(static_cast<int>(ch))));
        SetRole(DelayEntries[ch], QPalette::Base,
                on ? palette().color(QPalette::Button) : ClWindow());
    }
    for (QLineEdit *e : PivEntries)
        SetRole(e, QPalette::Base, on ? ClWindow() : palette().color(QPalette::Button));
}

bool MainWindow::PressEnter() {
    QWidget *focus = QApplication::focusWidget();
    // The focus moves on first (running the left entry's exit, which tidies its text), then
    // the entry's value is set as a whole.
    const auto moveAndCommit = [this](QWidget *next, PanelEntry committed) {
        if (next) next->setFocus(Qt::TabFocusReason);
        Panel->EnterEntry(committed, Operator);
    };
    for (size_t i = 0; i < ChannelCount; ++i) {
        if (focus != DelayEntries[i]) continue;
        // The camera and laser 1 to AUX 1 go on to the next delay; AUX 2 back to laser 1.
        QWidget *next = i + 1 < ChannelCount ? DelayEntries[i + 1] : DelayEntries[1];
        moveAndCommit(i + 1 < ChannelCount && !CanTakeFocus(next) ? nullptr : next,
                      DelayEntryOf(static_cast<int>(i)));
        return true;
    }
    // The PIV entries in a ring: AUX 1's delay, laser 1's lead, laser 2's lead, the interval.
    for (size_t i = 0; i < PivEntryCount; ++i) {
        if (focus != PivEntries[i]) continue;
        moveAndCommit(PivEntries[(i + 1) % PivEntryCount], PivEntryOf(static_cast<int>(i)));
        return true;
    }
    if (focus == FrequencyEntry)
        moveAndCommit(Panel->PivMode() ? PivEntries[0] : DelayEntries[1], PanelEntry::Frequency);
    return true; // Enter never reaches a control
}

// ---- The connection and the command-line panel.

void MainWindow::ShowStatus() {
    const PanelStatus &status = Panel->Status();
    LinkStateLabel->setText(status.LinkState);
    AutoSizeLabel(LinkStateLabel);
    ShowConnectionWarning(status.ConnectionWarning);
    ConnectionStatusLabel->setVisible(status.ConnectionWarningShown);
    // The connection's status has the band while it shows.
    if (status.ConnectionWarningShown) ScriptNoteLabel->hide();
    WatchForOperator();
    EchoMismatchLabel->setText(status.EchoMismatch);
    AutoSizeLabel(EchoMismatchLabel);
    EchoMismatchLabel->setVisible(status.EchoMismatchShown);
}

void MainWindow::ShowConnectionWarning(const QString &text) {
    QLabel *label = ConnectionStatusLabel;
    if (!WarningHome) WarningHome = label->geometry();
    label->setText(text);
    label->setWordWrap(false);
    // The free band beside the PIV button: right of it up to the timing column's edge, below
    // the AUX 2 group and above the PIV group. The label never leaves it, so it covers no
    // control.
    const QRect band = FreeBand();
    QRect place(WarningHome->topLeft(), WarningHome->size().expandedTo(label->sizeHint()));
    if (text.contains('\n') || place.right() > band.right()) {
        // Longer than the room beside the button: it wraps within the band, centred on the
        // button's middle.
        label->setWordWrap(true);
        const int height = std::min(label->heightForWidth(band.width()), band.height());
        const int top = std::clamp(PivModeButton->geometry().center().y() - height / 2, band.top(),
                                   band.bottom() + 1 - height);
        place = QRect(band.left(), top, band.width(), height);
    }
    label->setGeometry(place);
}

QRect MainWindow::FreeBand() const {
    // Right of the PIV button up to the timing column's edge, below the AUX 2 group and above
    // the PIV group.
    return QRect(
        QPoint(PivModeButton->geometry().right() + 6, ChannelGroups[4]->geometry().bottom() + 2),
        QPoint(CameraGroup->geometry().right(), PivGroup->geometry().top() - 2));
}

namespace {

// The window's words for a script's action (its details are numbers and units).
QString ScriptActionWords(ScriptActionKind kind) {
    switch (kind) {
    case ScriptActionKind::Frequency:
        return MainWindow::tr("周波数");
    case ScriptActionKind::ExternalClock:
        return MainWindow::tr("外部クロック");
    case ScriptActionKind::Delay:
        return MainWindow::tr("ディレー");
    case ScriptActionKind::Pulse:
        return MainWindow::tr("ディレーとパルス幅");
    case ScriptActionKind::Width:
        return MainWindow::tr("パルス幅");
    case ScriptActionKind::Outputs:
        return MainWindow::tr("出力");
    case ScriptActionKind::AllOutputsOff:
        return MainWindow::tr("全出力OFF");
    case ScriptActionKind::PivMode:
        return MainWindow::tr("PIVモード");
    case ScriptActionKind::PivTiming:
        return MainWindow::tr("PIVタイミング");
    case ScriptActionKind::SettingsFile:
        return MainWindow::tr("設定ファイル");
    case ScriptActionKind::SaveSettings:
        return MainWindow::tr("設定を保存");
    }
    return {};
}

} // namespace

void MainWindow::ShowScriptNote(const ActionOrigin &origin, ScriptActionKind kind,
                                const QString &detail) {
    const QString program =
        origin.Program.empty() ? tr("スクリプト") : QString::fromStdString(origin.Program);
    QString text = tr("%1が操作: %2").arg(program, ScriptActionWords(kind));
    if (!detail.isEmpty()) text += ' ' + detail;
    ScriptNoteLabel->setText(text);
    ScriptNoteLabel->setToolTip(text);
    const QRect band = FreeBand();
    ScriptNoteLabel->setWordWrap(true);
    const int height = std::min(ScriptNoteLabel->heightForWidth(band.width()), band.height());
    ScriptNoteLabel->setGeometry(band.left(), band.center().y() - height / 2, band.width(), height);
    // The connection's status keeps the band while it shows.
    ScriptNoteLabel->setVisible(ConnectionStatusLabel->isHidden());
    WatchForOperator();
}

void MainWindow::EndScriptNote() {
    ScriptNoteLabel->hide();
    WatchForOperator();
}

void MainWindow::WatchForOperator() {
    // Installing the filter again only moves it to the front.
    if (Panel->Status().ReconnectNote || !ScriptNoteLabel->isHidden())
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event) {
    // The operator's next action in this window (its menus included) ends the notes; the action
    // itself goes on as usual.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress) {
        const auto *widget = qobject_cast<QWidget *>(watched);
        if (widget && widget->window() == this) {
            Panel->EndReconnectNote();
            if (!ScriptNoteLabel->isHidden()) EndScriptNote();
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::AddSendHistory(const std::string &text) {
    if (!PanelShown(CommandPanel)) return;
    if (MemoLineCount(SendHistory) >= 100) MemoDeleteFirstLines(SendHistory, 50);
    MemoAppendLine(SendHistory, FromSjis(text));
}

void MainWindow::AddReceiveHistory(const std::string &text) {
    if (PanelShown(CommandPanel)) MemoAppendLine(ReceiveHistory, FromSjis(text));
}

void MainWindow::ShowSerialLists() {
    for (size_t i = 0; i < SerialListCount; ++i)
        SerialLists[i]->setCurrentIndex(Panel->SerialListIndex(static_cast<SerialList>(i)));
}
