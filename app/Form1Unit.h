#pragma once
// The main window: every control, menu item and member of the panel, and the declarations of
// all its handlers. The handlers live in the folder of their subsystem (timing/, protocol/,
// settings/); creation, showing, closing, the layout and the menu live here in app/.
#include "protocol/ControllerSession.h"
#include "timing/TimingValues.h"

#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
class QTimer;
class TRsComm;
class TRadioGroup;
class TImage;
class TSpeedButton;
class TFileListForm;
class TimingChartWindow;
struct ConnectionStatusText;

class TForm1 : public QMainWindow {
    Q_OBJECT
  public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // ---- Controls. The client area below the menu bar holds the window's own controls and
    // carries the window font (the menu keeps its own).
    QWidget *ClientArea = nullptr;

    QGroupBox *CameraGroup = nullptr, *GroupBox1 = nullptr, *GroupBox2 = nullptr,
              *GroupBox3 = nullptr, *GroupBox4 = nullptr, *PIVGroup = nullptr,
              *GroupBox6 = nullptr, *GroupBox7 = nullptr, *GroupBox5 = nullptr,
              *CameraUnitFrame = nullptr;
    TSpeedButton *SpeedButton1 = nullptr, *SpeedButton2 = nullptr, *SpeedButton3 = nullptr,
                 *SpeedButton4 = nullptr, *SpeedButton5 = nullptr, *SpeedButton6 = nullptr,
                 *SpeedButton7 = nullptr, *SpeedButton8 = nullptr, *SpeedButton9 = nullptr;
    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr, *Edit3 = nullptr, *Edit4 = nullptr,
              *Edit5 = nullptr, *Edit6 = nullptr, *Edit7 = nullptr, *Edit8 = nullptr,
              *Edit9 = nullptr, *Edit10 = nullptr;
    QRadioButton *RadioButton1 = nullptr, *RadioButton2 = nullptr, *RadioButton3 = nullptr,
                 *RadioButton4 = nullptr, *RadioButton5 = nullptr, *RadioButton6 = nullptr,
                 *RadioButton7 = nullptr, *RadioButton8 = nullptr, *RadioButton9 = nullptr,
                 *RadioButton10 = nullptr, *RadioButton11 = nullptr, *RadioButton12 = nullptr,
                 *RadioButton13 = nullptr;
    QComboBox *ComboBox2 = nullptr, *ComboBox1 = nullptr, *ComPortSelect = nullptr,
              *ComboBox4 = nullptr, *ComboBox5 = nullptr, *ComboBox6 = nullptr,
              *DelimiterCode = nullptr;
    QPushButton *PIVmodeBtn = nullptr, *Button1 = nullptr, *Button2 = nullptr,
                *Button3 = nullptr, *Button4 = nullptr, *Button5 = nullptr, *Button6 = nullptr,
                *ManuSendBtn = nullptr;
    QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr,
           *Label5 = nullptr, *Label6 = nullptr, *Label7 = nullptr, *Label10 = nullptr,
           *Label11 = nullptr, *Label12 = nullptr, *Label13 = nullptr,
           *DSRstus = nullptr, *CTSstus = nullptr, *DCDstus = nullptr, *RIstus = nullptr;
    TImage *Image1 = nullptr;
    TRadioGroup *PIVunit = nullptr, *DTRout = nullptr, *RTSout = nullptr;
    QFrame *Panel2 = nullptr;
    QPlainTextEdit *Memo1 = nullptr, *Memo2 = nullptr;
    QLineEdit *SeparaterText = nullptr, *DelimiterText = nullptr, *ManuSendStr = nullptr;

    QMenu *File1 = nullptr, *N3 = nullptr, *N4 = nullptr, *N5 = nullptr;
    QAction *Open1 = nullptr, *N11 = nullptr, *SaveAs1 = nullptr, *N2 = nullptr, *Exit1 = nullptr,
            *N1 = nullptr, *N111 = nullptr, *N121 = nullptr, *N141 = nullptr, *N10 = nullptr,
            *N112 = nullptr, *N122 = nullptr, *N142 = nullptr, *N6 = nullptr, *N8 = nullptr,
            *KR7usb1 = nullptr, *EnableCommBoxt = nullptr, *EnableMemoBox = nullptr,
            *TimingChart1 = nullptr;
    QAction *AutoReconnect1 = nullptr; // "自動再接続", below KR7usb1

    QFileDialog *SaveDialog1 = nullptr;
    QTimer *Timer1 = nullptr;

    // ---- Control arrays, indexed by channel (0 camera, 1 laser 1, 2 laser 2, 3 AUX 1, 4 AUX 2).
    std::array<TSpeedButton *, 5> OutputButtons{};
    std::array<TSpeedButton *, 5> PivButtons{}; // index 0 (camera) has none
    std::array<QAction *, 6> ExtClkMenuItems{};
    std::array<QLineEdit *, 5> DelayEdits{};
    std::array<QLineEdit *, 4> PivEdits{};
    std::array<QRadioButton *, 5> MsecRadios{};

    // ---- The controller session: the link, identification, pending commands, echo check,
    // countdowns and drop. The window's protocol handlers turn its signals into the labels,
    // the histories and the output buttons. Created after the controls, so that it is destroyed
    // after them.
    ControllerSession *Session = nullptr;
    // The connection members, as the session keeps them.
    bool PortOpen() const { return Session->PortOpen(); }
    int32_t ConnectState() const { return Session->ConnectState(); } // -1, 0 identifying, 1
    const std::deque<std::string> &PendingCommands() const { return Session->PendingCommands(); }
    int32_t IdentifyCountdown() const { return Session->IdentifyCountdown(); }
    int32_t EchoCountdown() const { return Session->EchoCountdown(); }
    const std::string &ReceiveBuffer() const { return Session->ReceiveBuffer(); }
    TRsComm *CommLink() const { return Session->CommLink(); } // present while the link is open
    uint64_t LinkGeneration() const { return Session->LinkGeneration(); }

    // ---- Members.
    bool FormReady = false;
    QString SettingsFileName;
    std::string SettingsTitle; // code page 932 bytes, kept as read
    int32_t ExtClkDivIndex = 0;
    bool PivMode = false;
    std::string SerialPortName; // code page 932 bytes
    std::string CommandDelimiter; // at most 31 bytes, never a NUL
    // The delays and the frequency keep their true value, also where it cannot be sent, so that
    // a unit change never turns one into a sendable value. The widths always fit in 32 bits.
    std::array<TimingCount, 5> ChannelDelay{};
    std::array<int32_t, 5> PulsWidth{DefaultPulsWidth, DefaultPulsWidth, DefaultPulsWidth,
                                     DefaultPulsWidth, DefaultPulsWidth};
    TimingCount CameraFreqMilliHz;
    QString SaveDialogLastFile; // the save dialog's last confirmed file name

    // The command-line arguments that start-up looks at (the "ext" argument); tests replace them.
    QStringList StartArguments;

    // The timing chart window, made when it is first opened; it lives as long as this window.
    QPointer<TimingChartWindow> TimingChart;
    // The chart's outer geometry as the settings file gave it or the chart last had it; none
    // while the chart was never opened and no file gave one, so that its keys are not written.
    std::optional<QRect> ChartGeometry;

    // ---- Lifecycle (app/).
    void FormCreate();
    void FormShow();
    bool FormCloseQuery(); // true: the window may close
    void FormDestroy();
    void Exit1Click(QObject *Sender);

    // ---- Layout and menu (app/).
    void N6Click(QObject *Sender);
    void EnableCommBoxtClick(QObject *Sender);
    void EnableMemoBoxClick(QObject *Sender);
    QFont WindowFont() const;
    void SetWindowFont(const QFont &font);
    // The window's outer geometry (frame included), as the settings files store it.
    void SetOuterWidth(int width);
    int OuterWidth() const;
    void SetOuterGeometry(int left, int top, int width, int height);
    QRect OuterGeometry() const;
    // A panel counts as shown while its own visible flag is set, also while the window is too
    // narrow to let it be seen or is not shown yet.
    static bool PanelShown(const QWidget *panel);

    // ---- Timing values and their entry (timing/).
    void RefreshTimingValues();
    void Edit1Exit(QObject *Sender);
    void N111Click(QObject *Sender);
    bool FormKeyPress(int Key); // true: the key was consumed
    // The units chosen: a channel's delay in msec (else usec), the frequency mode, and the
    // multiplier of the PIV entries (counts of 0.1 us per unit).
    bool DelayInMsec(int Channel) const;
    FrequencyMode FrequencyModeChosen() const;
    double PivMultiplier() const;
    // The timing as the controller would be sent it: the members and the output buttons.
    TimingValues CurrentTiming() const;
    // A delay entry judged by the one rule from the count its text will hold, with the
    // channel's width: refused (nothing sent for it, no output goes on), and its colour.
    bool DelayEntryRefused(int Channel) const;
    void ColourDelayEntry(int Channel);
    // ---- Channel outputs, PIV mode, pulse widths (timing/).
    bool HasNegativeEntry();
    void SpeedButton3Click(QObject *Sender);
    // Brings the panel and the controller to one safe state: every output button up (without
    // its click action) and every output off on the wire while the controller is confirmed.
    void SwitchAllOutputsOff();
    void PIVmodeBtnOClick(QObject *Sender);
    void Edit6Exit(QObject *Sender);
    void ApplyPivValues();
    void N1Click(QObject *Sender);
    // The PIV view's unit follows the delay units: msec when laser 1 to AUX 2 are all in msec.
    void SelectPivUnitByDelayUnits();
    // Writes the PIV entries from the delays in the PIV unit: AUX 1 and the three intervals,
    // a zero or negative interval in red.
    void ShowPivFromDelays();

    // ---- Command set, transmission, connection, command-line panel (protocol/).
    void CommitEntry(QLineEdit *Entry);
    // Joins the non-empty commands with the separator, appends the delimiter, and transmits the
    // line while the controller is confirmed; otherwise drops it.
    void JoinCommands(const std::vector<std::string> &Commands);
    // The lines of the frequency choices: F, S0, E0 when "Hz" or "kHz" is chosen; X for the
    // external clock.
    void SendFrequencyLine();
    void SendExtClockLine();
    void SendCommand(const std::string &Line);
    void SendRaw(const std::string &Line);
    void Timer1Timer();
    bool ConnectController();
    void DropConnection();
    // Raises the five output buttons and the four PIV buttons without their click actions.
    void ReleaseOutputButtons();
    void Button6Click(QObject *Sender);
    // "自動再接続": the session looks for the controller while it is not connected.
    void AutoReconnect1Click(QObject *Sender);
    void AddSendHistory(const std::string &Text);
    void Button2Click(QObject *Sender);
    void Button3Click(QObject *Sender);
    void DelimiterTextExit(QObject *Sender);
    void ManuSendBtnClick(QObject *Sender);

    // ---- The timing chart (timing/).
    void TimingChart1Click(QObject *Sender);
    // The chart's outer geometry now: the window's while it exists, else ChartGeometry.
    std::optional<QRect> CurrentChartGeometry() const;

    // Changes of the timing members and output states are announced by TimingChanged. A scope
    // marks a handler that changes them; when the outermost scope ends, TimingChanged is
    // emitted once if CurrentTiming() differs from what was last announced.
    class TimingChangeScope {
      public:
        explicit TimingChangeScope(TForm1 *form);
        ~TimingChangeScope();
        TimingChangeScope(const TimingChangeScope &) = delete;
        TimingChangeScope &operator=(const TimingChangeScope &) = delete;

      private:
        TForm1 *Form;
    };

    // ---- Settings files (settings/).
    void LoadSettings(const QString &Path);
    void SaveSettings(const QString &Path);
    void Open1Click(QObject *Sender);
    void SaveAs1Click(QObject *Sender);

  signals:
    void TimingChanged();

  protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

  private:
    void BuildLayout();
    void BuildMenu();
    void ConnectHandlers();
    // What the session tells, shown as the window shows it (protocol/).
    void ConnectSessionSignals();
    void SessionOpened();
    void SessionLineReceived(const std::string &Line);
    void SessionIdentified();
    void SessionEchoChecked(const EchoReport &Report);
    void SessionDeliveryDone();
    void SessionSendFailed(ControllerSession::SendFailure Reason, int32_t Code);
    void SessionConnectFailed(ControllerSession::ConnectFailure Cause);
    void SessionDropped(ControllerSession::DropCause Cause);
    void SessionReconnected();
    void ShowConnectionStatus(const ConnectionStatusText &Text);
    // Label12 beside the PIV button: on one line at its own place, or wrapped within the free
    // band between the PIV button, the AUX 2 group, the PIV group and the column's edge.
    void ShowConnectionWarning(const QString &Text);
    // The note that the controller was connected again stays in Label12 until the operator's
    // next action (a click or a key in the window).
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void EndReconnectNote();
    bool ReconnectNoteShown = false;
    std::optional<QRect> WarningHome; // Label12's own place, given back when the note ends

    int TimingChangeDepth = 0;
    std::optional<TimingValues> AnnouncedTiming;
};

extern TForm1 *Form1;
