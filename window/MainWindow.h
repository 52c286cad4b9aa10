#pragma once
// The main window: a view of the panel model. It lays out the controls, turns the operator's
// typing, clicks and keys into the model's actions and shows what the model tells; focus and key
// navigation, menus, dialogs and painting are its own. The program owns the model and runs the
// start-up and the closing; the window asks the operator what they need (the start-up file, the
// questions at closing). Every control keeps its design name as its objectName() (README.md has
// the table).
#include "panel/PanelModel.h"

#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <array>
#include <functional>
#include <optional>

class QAction;
class QComboBox;
class QFileDialog;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class Picture;
class PulseWidthDialog;
class RadioGroup;
class TimingChartWindow;
class ToggleButton;

class MainWindow : public QMainWindow {
    Q_OBJECT
  public:
    // A window over `model`, which must outlive it. `serviceMode`: the menu offers the port and
    // command-line panels, which the first showing shows.
    explicit MainWindow(PanelModel &model, bool serviceMode = false, QWidget *parent = nullptr);
    ~MainWindow() override;

    PanelModel &Model() { return *Panel; }
    const PanelModel &Model() const { return *Panel; }

  private:
    // ---- Controls, the window's own: others (tests, an operator's tools) find each by its
    // design name, its objectName(). The client area below the menu bar holds the controls and
    // carries the window font (the menu keeps its own).
    QWidget *ClientArea = nullptr;

    // The timing column: one group per channel (0 camera, 1 laser 1, 2 laser 2, 3 AUX 1,
    // 4 AUX 2) with its output button, delay entry and unit choice.
    QGroupBox *CameraGroup = nullptr;
    std::array<QGroupBox *, ChannelCount> ChannelGroups{}; // [0] is CameraGroup
    std::array<ToggleButton *, ChannelCount> OutputButtons{};
    std::array<QLineEdit *, ChannelCount> DelayEntries{};
    std::array<QRadioButton *, ChannelCount> MsecChoices{};
    std::array<QRadioButton *, ChannelCount> UsecChoices{};
    QGroupBox *CameraUnitFrame = nullptr; // a group without caption, as designed
    QLineEdit *FrequencyEntry = nullptr;
    QRadioButton *HzChoice = nullptr, *KHzChoice = nullptr, *ExtChoice = nullptr;
    QComboBox *ExtClockList = nullptr; // in place of the frequency entry with the external clock
    QPushButton *PivModeButton = nullptr;
    QLabel *ConnectionStatusLabel = nullptr; // red, beside the PIV mode button
    QLabel *EchoMismatchLabel = nullptr;     // at the bottom of the window
    QLabel *ScriptNoteLabel = nullptr;       // a script's last action, in the status's band

    // The PIV view: the picture, the unit, the four entries and the output buttons of laser 1
    // to AUX 2 ([0] is unused).
    QGroupBox *PivGroup = nullptr;
    Picture *PivPicture = nullptr;
    QLabel *PivUnitLabel = nullptr;
    RadioGroup *PivUnitChoice = nullptr;
    std::array<QLineEdit *, PivEntryCount> PivEntries{}; // in PanelEntry order
    std::array<ToggleButton *, ChannelCount> PivOutputButtons{};

    // The command-line panel (service mode).
    QGroupBox *CommandPanel = nullptr;
    QLabel *SendHistoryHeading = nullptr, *ReceiveHistoryHeading = nullptr;
    QPlainTextEdit *SendHistory = nullptr, *ReceiveHistory = nullptr;
    QPushButton *ClearSendHistoryButton = nullptr, *ClearReceiveHistoryButton = nullptr;
    QLabel *SeparatorLabel = nullptr, *DelimiterLabel = nullptr, *DelimiterPlusLabel = nullptr;
    QLineEdit *SeparatorEntry = nullptr, *DelimiterTextEntry = nullptr;
    QComboBox *DelimiterCodeList = nullptr;
    QLineEdit *ManualCommandEntry = nullptr;
    QPushButton *ManualSendButton = nullptr;
    QLabel *ManualSendNote = nullptr;

    // The communication port panel (service mode): a fixed display but for the link state.
    QGroupBox *PortPanel = nullptr;
    RadioGroup *DtrChoice = nullptr, *RtsChoice = nullptr;
    QFrame *LineStatePanel = nullptr;
    QLabel *DsrLabel = nullptr, *CtsLabel = nullptr, *DcdLabel = nullptr, *RiLabel = nullptr;
    QGroupBox *SerialSettingsGroup = nullptr;
    std::array<QComboBox *, SerialListCount> SerialLists{}; // in SerialList order
    QPushButton *OpenPortButton = nullptr, *CheckPortButton = nullptr,
                *RefreshPortListButton = nullptr, *FindControllerButton = nullptr;
    QLabel *OpenPortLabel = nullptr;
    QLabel *LinkStateLabel = nullptr;

    // The menu.
    QMenu *FileMenu = nullptr, *OptionsMenu = nullptr, *ExtClockMenu = nullptr,
          *OtherMenu = nullptr;
    QAction *OpenAction = nullptr, *SaveAsAction = nullptr, *ExitAction = nullptr;
    QAction *PulseWidthsAction = nullptr;
    std::array<QAction *, 6> ExtClockActions{}; // by external clock index
    QAction *FontAction = nullptr, *ReconnectAction = nullptr, *AutoReconnectAction = nullptr,
            *ShowPortPanelAction = nullptr, *ShowCommandPanelAction = nullptr,
            *TimingChartAction = nullptr, *ScriptsAllowedAction = nullptr;

    QFileDialog *SaveDialog = nullptr;

    // The entry that shows one of the model's entries.
    QLineEdit *EntryWidget(PanelEntry entry) const;

    // The timing chart window, made when it is first opened; it lives as long as this window.
    QPointer<TimingChartWindow> TimingChart;

    void SetOuterWidth(int width);
    QFont WindowFont() const;
    void SetWindowFont(const QFont &font);

  public:
    // The window's outer geometry (frame included), as the settings files store it.
    int OuterWidth() const;
    QRect OuterGeometry() const;
    // A panel counts as shown while its own visible flag is set, also while the window is too
    // narrow to let it be seen or is not shown yet.
    static bool PanelShown(const QWidget *panel);

    // ---- What the program asks of the operator through this window.
    // Runs at the first showing, before the window is used: the program's start-up.
    std::function<void()> StartUp;
    // Asked when the window is to close: true lets it close.
    std::function<bool()> CloseQuery;
    // The start-up file list: the path of the file chosen in the settings folder (INITSET.DAT
    // for "new"). `shown` runs once the list is on screen.
    static QString ChooseStartFile(const std::function<void()> &shown = {});
    // The service panels shown and the window widened for them, as the service mode asks.
    void ShowServicePanels();
    // Closing while an output is on: true when the operator chose to close all the same.
    bool AskCloseWithOutputsOn();
    // The settings could not be saved at closing (`why`): true when the operator closes without
    // saving.
    bool AskCloseWithoutSaving(const QString &why);
    // The save command: a file from the list or the save dialog, and the title.
    void SaveUnderNewName();

  protected:
    // A modal box or dialog blocking this window is told to the model, so that no other front
    // end acts on the panel behind it.
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    // The note of an automatic reconnect ends at the operator's next click or key in this
    // window.
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void BuildLayout();
    void BuildMenu();
    void ForwardOperatorActions();
    void ShowModelChanges();

    void OpenSettingsFile();
    void EditPulseWidths();
    void ChangeFont();
    void OpenTimingChart();
    void TogglePortPanel();
    void ToggleCommandPanel();
    // Enter: true when the key was consumed (always; it never reaches a control).
    bool PressEnter();
    void SwitchOutput(int channel, ToggleButton *clicked);
    void WarnAboutRefusedEntry();

    void ShowEntry(PanelEntry entry, const QString &text);
    void ShowFrequencyMode(FrequencyMode mode);
    void ShowOutput(int channel, bool on);
    void ShowPivMode(bool on);
    void ShowStatus();
    // The red status beside the PIV button: on one line at its own place, or wrapped within the
    // free band between the PIV button, the AUX 2 group, the PIV group and the column's edge.
    void ShowConnectionWarning(const QString &text);
    // The band beside the PIV button that no control uses.
    QRect FreeBand() const;
    // A script acted: whose action and what, until the operator's next click or key.
    void ShowScriptNote(const ActionOrigin &origin, ScriptActionKind kind, const QString &detail);
    void EndScriptNote();
    // The notes that end at the operator's next click or key are watched for while shown.
    void WatchForOperator();
    void AddSendHistory(const std::string &text);
    void AddReceiveHistory(const std::string &text);
    void ShowSerialLists();
    void ShowPlace(const PanelPlace &place);
    PanelModel::Places CurrentPlaces() const;

    PanelModel *Panel = nullptr;
    bool ServiceMode = false;
    bool StartedUp = false;
    std::optional<QRect> WarningHome; // the status label's own place
    QString SaveDialogLastFile;       // the save dialog's last confirmed file name
    PulseWidthDialog *PulseWidths = nullptr;
};
