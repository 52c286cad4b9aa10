#pragma once
// The panel without its window: the timing as the operator enters it (entry texts, units,
// frequency mode, external clock, widths, outputs, PIV mode), the command-line framing, the
// settings file in use, the connection's status texts, and the operator's actions on them. Each
// action applies the value rule, tidies the entry texts, sends its line through the controller
// session and tells what changed through signals. The window is one front end: it forwards the
// operator's typing, clicks and keys here and shows what the signals tell; any other front end
// acting through the same methods gets the same rules, refusals and bytes on the wire.
//
// QtCore and the standard library only. Single-threaded, like the session it owns.
#include "protocol/ControllerSession.h"
#include "timing/ChartOptions.h"
#include "timing/OutputRule.h"
#include "timing/TimingCount.h"
#include "timing/TimingValues.h"

#include <QObject>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The panel's numeric entries. The delays are in channel order (0 camera, 1 laser 1, 2 laser 2,
// 3 AUX 1, 4 AUX 2); the four PIV entries give laser 1 to AUX 2 as one picture with AUX 1's
// delay as the reference.
enum class PanelEntry : int {
    Frequency,
    CameraDelay,
    Laser1Delay,
    Laser2Delay,
    Aux1Delay,
    Aux2Delay,
    PivAux1Delay,     // AUX 1's delay, the reference of the PIV picture
    PivLaser1Lead,    // AUX 1 - laser 1: how long laser 1's lamp fires before AUX 1's light
    PivLaser2Lead,    // AUX 2 - laser 2
    PivLightInterval, // AUX 2 - AUX 1: the time between the two light pulses
};
inline constexpr int PanelEntryCount = 10;
inline constexpr int ChannelCount = 5;
inline constexpr int PivEntryCount = 4;

constexpr PanelEntry DelayEntryOf(int channel) {
    return static_cast<PanelEntry>(static_cast<int>(PanelEntry::CameraDelay) + channel);
}
// The PIV entries by index, in the order of PanelEntry.
constexpr PanelEntry PivEntryOf(int index) {
    return static_cast<PanelEntry>(static_cast<int>(PanelEntry::PivAux1Delay) + index);
}
constexpr bool IsDelayEntry(PanelEntry entry) {
    return entry >= PanelEntry::CameraDelay && entry <= PanelEntry::Aux2Delay;
}
constexpr bool IsPivEntry(PanelEntry entry) {
    return entry >= PanelEntry::PivAux1Delay;
}
constexpr int ChannelOfDelayEntry(PanelEntry entry) {
    return static_cast<int>(entry) - static_cast<int>(PanelEntry::CameraDelay);
}
constexpr int PivIndexOf(PanelEntry entry) {
    return static_cast<int>(entry) - static_cast<int>(PanelEntry::PivAux1Delay);
}

// A window's outer place and size (frame included), as the settings files store it.
struct PanelPlace {
    int32_t Left = 0, Top = 0, Width = 0, Height = 0;
    friend bool operator==(const PanelPlace &, const PanelPlace &) = default;
};

// The serial settings lists of the port panel: a fixed display whose selections a settings
// file keeps.
enum class SerialList : int { Speed, Port, DataBits, Parity, StopBits };
inline constexpr int SerialListCount = 5;
// The items of a list, in order.
const std::vector<std::string> &SerialListItems(SerialList list);

// What the connection shows: the link state of the port panel, the connection warning under
// the PIV button, and the echo mismatch at the bottom of the window.
struct PanelStatus {
    QString LinkState;
    QString ConnectionWarning;
    bool ConnectionWarningShown = true;
    // The warning is the note of an automatic reconnect; it stays until the operator's next
    // click or key (EndReconnectNote).
    bool ReconnectNote = false;
    QString EchoMismatch;
    bool EchoMismatchShown = true;
    friend bool operator==(const PanelStatus &, const PanelStatus &) = default;
};

// Why an output could not be switched on: some entry would send a value the controller must
// not get (a negative or out-of-range one).
enum class OutputRefusal { None, UnsendableEntry };

class PanelModel : public QObject {
    Q_OBJECT
  public:
    explicit PanelModel(QObject *parent = nullptr);
    // Closes the link (waiting for its threads); nothing is sent.
    ~PanelModel() override;

    ControllerSession &Session() { return *OwnedSession; }
    const ControllerSession &Session() const { return *OwnedSession; }

    // ---- Start-up. Until the panel is ready (its settings loaded and the connection tried),
    // leaving an entry or choosing a unit changes nothing but the choice itself.
    bool IsReady() const { return Ready; }
    void MarkReady() { Ready = true; }

    // ---- The timing as entered.
    const std::string &EntryText(PanelEntry entry) const;
    bool EntryRed(PanelEntry entry) const;
    FrequencyMode Mode() const { return FrequencyModeChosen; }
    // Hidden while the external clock is chosen (the divider list takes its place).
    bool FrequencyEntryShown() const { return FrequencyShown; }
    int32_t ExtClockIndex() const { return ExtClockChoice; }
    bool DelayInMsec(int channel) const;
    const TimingCount &Delay(int channel) const;
    const TimingCount &FrequencyMilliHz() const { return FrequencyCount; }
    const std::array<int32_t, ChannelCount> &PulseWidths() const { return WidthCounts; }
    bool OutputOn(int channel) const;
    bool AnyOutputOn() const;
    bool PivMode() const { return PivModeOn; }
    // 0 msec, 1 usec: the unit of the four PIV entries.
    int PivUnitIndex() const { return PivUnit; }
    // The timing as the controller would be sent it now.
    TimingValues CurrentTiming() const;
    // Whether some entry would send a value that the value rule refuses (negative, out of
    // range); switching an output on is then refused. The frequency counts while its entry is
    // shown; the PIV entries count in every mode (outside PIV mode they show the intervals).
    bool AnyEntryRefusesOutputs() const;
    // Each reason the entries give to refuse a switch-on (timing/OutputRule.h); none when an
    // output may go on.
    std::vector<SwitchOnRefusal> SwitchOnRefusalsOfEntries() const;

    // ---- The operator's actions on the timing.
    // Typing into an entry: its text as it stands now; nothing is tidied or counted yet.
    void EditEntry(PanelEntry entry, const std::string &text);
    // The focus left an entry: the texts are tidied and recounted (a PIV entry changed since it
    // was last written recomputes laser 1 to AUX 2). Nothing is sent.
    void LeaveEntry(PanelEntry entry);
    // Enter in an entry: the frequency sends F; a delay sends its channel's S and E unless the
    // entry is refused; a PIV entry recomputes the delays and sends each channel it moves.
    void CommitEntry(PanelEntry entry);
    // Tidies every entry's text and recounts the frequency and the delays (laser 1 to AUX 2 only
    // outside PIV mode, where they follow the delay entries). Nothing before the panel is ready.
    void RecountEntries();
    // Hz or kHz (F, S0, E0 sent) or the external clock (X sent).
    void ChooseFrequencyMode(FrequencyMode mode);
    // An item of the divider list beside the frequency (the external clock is chosen): X sent.
    void ChooseExtClockListItem(int index);
    // An item of the external clock menu: sent only while the external clock is chosen.
    void ChooseExtClockMenuItem(int index);
    // A delay's unit: every delay is shown again from its count in its unit; nothing is sent.
    void ChooseDelayUnit(int channel, bool msec);
    // Switches an output; `on` is the state the operator asked for. Switching on sends the
    // channel's timing with the output mask, switching off the mask alone. A switch-on while
    // an entry is refused leaves the output off and tells why.
    OutputRefusal SwitchOutput(int channel, bool on);
    // Every output off on both sides: the buttons up and "O 00000" sent (while the controller is
    // confirmed).
    void SwitchAllOutputsOff();
    // PIV mode on or off; nothing is sent.
    void TogglePivMode();
    // The PIV entries' unit (0 msec, 1 usec); in PIV mode the entries are shown again in it.
    void ChoosePivUnit(int index);
    // The pulse widths dialog closed with these texts (usec, channel order): each width is
    // taken as the dialog reads it, and each channel whose width changed while its output is on
    // is sent again.
    void ApplyPulseWidthTexts(const std::array<std::string, ChannelCount> &texts);

    // ---- Command-line framing and the manual send (bytes in code page 932).
    const std::string &Separator() const { return SeparatorBytes; }
    const std::string &Delimiter() const { return CommandDelimiter; }
    const std::string &DelimiterText() const { return DelimiterTextBytes; }
    int DelimiterCodeIndex() const { return DelimiterCode; }
    // The separator as the operator types it; it is read whenever commands are joined.
    void EditSeparator(const std::string &bytes);
    // The delimiter's text part and control code, committed: the text part is cut where the
    // delimiter would grow past its bound (DelimiterTextWritten tells the kept part).
    void CommitDelimiter(const std::string &textBytes, int codeIndex);
    // Sends `bytes` and the delimiter as they are, untracked (no echo expected).
    void SendManualCommand(const std::string &bytes);

    // ---- The connection.
    const PanelStatus &Status() const { return StatusNow; }
    // The line with which the controller identified itself last (its CR included); empty until
    // then.
    const std::string &IdentificationReply() const { return IdentificationLine; }
    // Opens the controller and sends V; true when the link was opened.
    bool Connect();
    // The reconnect command: connects when no link is open.
    void Reconnect();
    void Disconnect();
    bool AutoReconnect() const;
    void SetAutoReconnect(bool on);
    // The operator acted in the window after an automatic reconnect: the note goes.
    void EndReconnectNote();
    // The 100 ms countdowns hold while the operator decides something the panel must wait for
    // (closing with outputs on).
    void PauseCountdowns();
    void ResumeCountdowns();
    bool CountdownsRunning() const;
    // A modal box of a front end (a warning, a question, a dialog) is open: the operator has not
    // decided yet, so no other front end may act on the panel meanwhile. The front end that
    // shows the box tells; ModalBoxChanged announces each change.
    void SetModalBoxOpen(bool open);
    bool ModalBoxOpen() const { return ModalBoxShown; }

    // ---- Settings files.
    // The current settings file: its name (a full path after the save dialog), empty for none.
    const QString &SettingsFileName() const { return FileName; }
    const std::string &SettingsTitle() const { return Title; }
    const QString &Caption() const { return CaptionText; }
    int SerialListIndex(SerialList list) const;
    const std::string &SerialPortName() const { return PortName; }
    const PanelPlace &WindowPlace() const { return MainPlace; }
    const std::optional<PanelPlace> &ChartPlace() const { return ChartWindowPlace; }
    // Where the windows are when a file is saved: a front end with windows tells; without one
    // the places last loaded are kept.
    struct Places {
        PanelPlace Window;
        std::optional<PanelPlace> Chart;
    };
    void SetPlaceSource(std::function<Places()> source) { PlaceSource = std::move(source); }
    // The timing chart's figures (camera frames, the external clock's expected rate, periods
    // shown), kept in the settings file with the chart's place. A file that gives one sets it;
    // a file without leaves it as it is.
    const ChartOptions &ChartFigures() const { return ChartFiguresNow; }
    void SetChartFigures(const ChartOptions &options);

    // Applies a settings file (empty path: the defaults, as for a missing file). A file that
    // exists but cannot be read throws SettingsFileError, worded in Japanese, before anything
    // changes. Nothing is sent and the entries are not recounted.
    void LoadSettings(const QString &path);
    // Merges the panel's settings into the file at `path` (made, or replaced safely with its
    // backup); the last saved name is recorded. Throws on failure with the file left as it was.
    void SaveSettings(const QString &path);
    // Opening a file: first every output off and no current file (before the operator picks),
    // then the file picked by its bare name (shorter than 4 characters: INITSET.DAT), recounted.
    void BeginOpeningFile();
    void OpenChosenFile(const QString &chosenName);
    // The file a name picked from the file list stands for, in the settings folder.
    static QString SettingsPathOfChosen(const QString &chosenName);
    // Saving under a new name: no current file while the operator picks; the title as typed
    // (an unchanged title keeps its bytes).
    void ForgetSettingsFile() { FileName.clear(); }
    void SetTitleText(const QString &title);
    // Saves to `file` and makes it the current file: a bare name (no '/') is a file of the
    // settings folder, anything else a path.
    void SaveAsFile(const QString &file);
    // The caption with the title and a file's name.
    void ShowCaptionFor(const QString &fileName);
    // Where closing keeps the settings: the current file, or LASTSETA.DAT without one; empty
    // when the save-as command must ask (the current file is INITSET.DAT).
    QString ClosingSavePath() const;

  signals:
    // An entry's text was written (tidied, recomputed, loaded): the view shows it, its cursor
    // at the end. Every write is told, also of the same text.
    void EntryWritten(PanelEntry entry, const QString &text);
    void EntryColoured(PanelEntry entry, bool red);
    // The frequency mode and which of the frequency entry and the divider list is shown.
    void FrequencyModeChanged(FrequencyMode mode);
    void ExtClockIndexChanged(int index);
    void DelayUnitChanged(int channel, bool msec);
    void OutputChanged(int channel, bool on);
    void PivModeChanged(bool on);
    void PivUnitChanged(int index);
    // The timing as CurrentTiming() gives it differs from what was last announced; told once
    // per action.
    void TimingChanged();

    void SeparatorChanged(const std::string &bytes);
    void DelimiterTextWritten(const std::string &bytes);
    void DelimiterCodeChanged(int index);

    void StatusChanged();
    // A command line was handed to the session for sending, its echo awaited (after any
    // SendHistoryLine it gives).
    void LineSent(const std::string &line);
    void ModalBoxChanged(bool open);
    // The histories of the command-line panel (code page 932 bytes): a line sent or a send
    // error, a line received or an echo mismatch noted, the end of one delivery, and the
    // controller identified (the send history emptied, the receive history down to its last
    // line).
    void SendHistoryLine(const std::string &text);
    void ReceiveHistoryLine(const std::string &text);
    void ReceiveDeliveryDone();
    void HistoriesReset();
    // The link could not start its threads; the panel runs unconnected.
    void LinkCreateFailed(const QString &reason);

    void CaptionChanged(const QString &caption);
    void SerialListsChanged();
    void AutoReconnectChanged(bool on);
    void WindowPlaceLoaded(const PanelPlace &place);
    void ChartPlaceLoaded(const PanelPlace &place);
    void ChartFiguresChanged(const ChartOptions &options);

  private:
    // Marks an action that may change the timing; when the outermost one ends, TimingChanged
    // is emitted once if CurrentTiming() differs from what was last announced.
    class TimingChangeScope {
      public:
        explicit TimingChangeScope(PanelModel *model);
        ~TimingChangeScope();
        TimingChangeScope(const TimingChangeScope &) = delete;
        TimingChangeScope &operator=(const TimingChangeScope &) = delete;

      private:
        PanelModel *Model;
    };

    void WriteEntry(PanelEntry entry, const std::string &text);
    void ColourEntry(PanelEntry entry, bool red);
    bool DelayEntryRefused(int channel) const;
    void ColourDelayEntry(int channel);
    double PivMultiplier() const;
    void SetPivUnit(int index);
    void SelectPivUnitByDelayUnits();
    void ShowPivFromDelays();
    void ApplyPivValues();
    void CommitDelay(int channel);
    void SetOutputs(int channel, bool on);
    void ReleaseOutputs();
    void SetFrequencyShown(FrequencyMode mode);

    // Joins the commands with the separator and the delimiter and sends the line while the
    // controller is confirmed; otherwise the line is dropped unrecorded.
    void SendCommands(const std::vector<std::string> &commands);

    void SetStatus(const PanelStatus &status);
    void SessionOpened();
    void SessionLineReceived(const std::string &line);
    void SessionIdentified(const std::string &line);
    void SessionEchoChecked(const EchoReport &report);
    void SessionSendFailed(ControllerSession::SendFailure reason, int32_t code);
    void SessionConnectFailed(ControllerSession::ConnectFailure cause);
    void SessionDropped(ControllerSession::DropCause cause);
    // The port panel's line (unchanged when empty) and the warning, as the connection is told.
    void ShowConnectionText(const std::string &portStatus, const std::string &warning);
    void SessionReconnected();

    void SetCaption(const QString &caption);

    ControllerSession *OwnedSession = nullptr;
    bool CountdownsHeld = false;
    bool ModalBoxShown = false;
    bool Ready = false;

    std::array<std::string, PanelEntryCount> EntryTexts;
    std::array<bool, PanelEntryCount> EntryRedNow{};
    std::array<bool, PivEntryCount> PivEdited{}; // typed into since last written
    FrequencyMode FrequencyModeChosen = FrequencyMode::Hz;
    bool FrequencyShown = true;
    int32_t ExtClockChoice = 0;
    std::array<bool, ChannelCount> DelayUnitIsMsec{};
    // The delays and the frequency keep their true value, also where it cannot be sent, so that
    // a unit change never turns one into a sendable value. The widths always fit in 32 bits.
    std::array<TimingCount, ChannelCount> DelayCounts{};
    std::array<int32_t, ChannelCount> WidthCounts{
        DefaultPulsWidth, DefaultPulsWidth, DefaultPulsWidth, DefaultPulsWidth, DefaultPulsWidth};
    TimingCount FrequencyCount;
    std::array<bool, ChannelCount> Outputs{};
    bool PivModeOn = false;
    int PivUnit = 0;

    std::string SeparatorBytes = "/";
    std::string CommandDelimiter; // at most 31 bytes, never a NUL; empty until a load
    std::string DelimiterTextBytes;
    int DelimiterCode = 1; // CR

    PanelStatus StatusNow;
    std::string IdentificationLine;

    // The bytes a file gave the frequency entry (0) and the delay entries (1..5): a text still
    // shown as the file gave it is saved back as those bytes, even where they are not valid
    // code page 932.
    std::array<std::optional<std::string>, 1 + ChannelCount> LoadedEntryBytes;

    QString FileName;
    std::string Title; // code page 932 bytes, kept as read
    QString CaptionText;
    std::string PortName; // code page 932 bytes
    std::array<int, SerialListCount> SerialIndex{5, 1, 0, 0, 0};
    PanelPlace MainPlace{383, 175, 867, 682};
    std::optional<PanelPlace> ChartWindowPlace;
    std::function<Places()> PlaceSource;
    ChartOptions ChartFiguresNow;

    int TimingChangeDepth = 0;
    std::optional<TimingValues> AnnouncedTiming;
};
