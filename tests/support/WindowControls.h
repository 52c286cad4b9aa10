#pragma once
// The main window's controls as the tests reach them: each found by its design name, its
// objectName(), as an operator's tools would find it, and held under the name the window's own
// code gives it (window/README.md has the table). A design name that is missing, stands twice
// or names a control of another kind stops the test with that name, so the names are tested
// too.
#include "window/MainWindow.h"

#include <QList>
#include <QMenuBar>
#include <QString>
#include <array>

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
class RadioGroup;
class TimingChartWindow;
class ToggleButton;

class WindowControls {
  public:
    // Finds every control of `window` at once: they live as long as the window.
    explicit WindowControls(MainWindow *window);

    MainWindow *const Window;

    // The client area below the menu bar: it holds the controls and carries the window font.
    QWidget *ClientArea = nullptr;

    // The timing column, by channel (0 camera, 1 laser 1, 2 laser 2, 3 AUX 1, 4 AUX 2).
    QGroupBox *CameraGroup = nullptr;
    std::array<QGroupBox *, ChannelCount> ChannelGroups{}; // [0] is CameraGroup
    std::array<ToggleButton *, ChannelCount> OutputButtons{};
    std::array<QLineEdit *, ChannelCount> DelayEntries{};
    std::array<QRadioButton *, ChannelCount> MsecChoices{};
    std::array<QRadioButton *, ChannelCount> UsecChoices{};
    QGroupBox *CameraUnitFrame = nullptr; // a group without caption, as designed
    QLineEdit *FrequencyEntry = nullptr;
    QRadioButton *HzChoice = nullptr, *KHzChoice = nullptr, *ExtChoice = nullptr;
    QComboBox *ExtClockList = nullptr;
    QPushButton *PivModeButton = nullptr;
    QLabel *ConnectionStatusLabel = nullptr;
    QLabel *EchoMismatchLabel = nullptr;
    QLabel *ScriptNoteLabel = nullptr;

    // The PIV view; the camera has no output button there ([0] stays null).
    QGroupBox *PivGroup = nullptr;
    Picture *PivPicture = nullptr;
    QLabel *PivUnitLabel = nullptr;
    RadioGroup *PivUnitChoice = nullptr;
    std::array<QLineEdit *, PivEntryCount> PivEntries{}; // in PanelEntry order
    std::array<ToggleButton *, ChannelCount> PivOutputButtons{};

    // The command-line panel.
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

    // The communication port panel.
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

    // The timing chart window. The window makes it when it is first opened, so it is looked
    // up at each use: null before; `->` on it stops the test while it is not there.
    class ChartLookup {
      public:
        explicit ChartLookup(const MainWindow *window) : Window(window) {}
        TimingChartWindow *data() const;
        operator TimingChartWindow *() const { return data(); }
        TimingChartWindow *operator->() const;

      private:
        const MainWindow *Window;
    };
    ChartLookup TimingChart;

    // What the tests ask of the window itself.
    PanelModel &Model() const { return Window->Model(); }
    int OuterWidth() const { return Window->OuterWidth(); }
    QRect OuterGeometry() const { return Window->OuterGeometry(); }
    QString windowTitle() const { return Window->windowTitle(); }
    bool isVisible() const { return Window->isVisible(); }
    void activateWindow() const { Window->activateWindow(); }
    bool close() const { return Window->close(); }
    QRect frameGeometry() const { return Window->frameGeometry(); }
    QPoint pos() const { return Window->pos(); }
    void move(const QPoint &place) const { Window->move(place); }
    QMenuBar *menuBar() const { return Window->menuBar(); }
    template <typename T> T findChild(const QString &name) const {
        return Window->findChild<T>(name);
    }
    template <typename T> QList<T> findChildren() const { return Window->findChildren<T>(); }
};
