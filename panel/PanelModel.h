#pragma once
// The panel without its window: the timing as the operator enters it (entry texts, units,
// frequency mode, external clock, widths, outputs, PIV mode), the command-line framing, the
// settings file in use, the connection, and the actions that change them. Every front end asks
// for whole actions here — set a delay, set the frequency, switch outputs, set a PIV value,
// open a file — and each action carries its own rules and refusals and sends its own lines, so
// every front end that asks for the same action puts the same bytes on the wire. What changed
// is told through signals.
//
// The entries' texts are the operator's: the window forwards the typing (EditEntry) and the
// leaving of an entry (LeaveEntry), which only tidies and colours what is shown. The counts
// behind the entries change only through actions: an action of the operator first takes what
// every entry shows, as the window always did; a script's action takes only the values it
// gives.
//
// QtCore and the standard library only. Single-threaded, like the session it owns.
#include "panel/PanelTypes.h"
#include "protocol/ControllerSession.h"
#include "timing/ChartOptions.h"
#include "timing/OutputRule.h"
#include "timing/TimingCount.h"
#include "timing/TimingValues.h"

#include <QObject>
#include <QString>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class PanelModel : public QObject {
    Q_OBJECT
  public:
    explicit PanelModel(QObject *parent = nullptr);
    // Closes the link (waiting for its threads); nothing is sent.
    ~PanelModel() override;

    // ---- Start-up. Until the panel is ready (its settings loaded and the connection tried),
    // leaving an entry or choosing a unit changes nothing but the choice itself, and scripts are
    // refused.
    bool IsReady() const { return Ready; }
    // The start-up after the settings file was chosen: the file loaded (a file that exists but
    // cannot be read throws before anything changes; the caller then starts from the defaults),
    // then StartConnected().
    void LoadStartSettings(const QString &path);
    // The connection opened, the panel ready and its entries counted.
    void StartConnected();

    // ---- The timing as entered and as taken.
    const std::string &EntryText(PanelEntry entry) const;
    // The entry's text as last written or left: typing still going on is not in it.
    const std::string &SettledEntryText(PanelEntry entry) const;
    bool EntryRed(PanelEntry entry) const;
    // Whether the operator may type into an entry now: the frequency while the external clock is
    // not chosen, the delays of laser 1 to AUX 2 outside PIV mode, the PIV entries in PIV mode.
    bool EntryEditable(PanelEntry entry) const;
    FrequencyMode Mode() const { return FrequencyModeChosen; }
    // Hidden while the external clock is chosen (the divider list takes its place).
    bool FrequencyEntryShown() const { return FrequencyShown; }
    int32_t ExtClockIndex() const { return ExtClockChoice; }
    bool DelayInMsec(int channel) const;
    const TimingCount &Delay(int channel) const;
    const TimingCount &FrequencyMilliHz() const { return FrequencyCount; }
    const std::array<int32_t, ChannelCount> &PulseWidths() const { return WidthCounts; }
    // The widths as the pulse widths dialog shows them (usec, one decimal).
    std::array<std::string, ChannelCount> PulseWidthTexts() const;
    bool OutputOn(int channel) const;
    bool AnyOutputOn() const;
    std::array<bool, ChannelCount> Outputs() const { return OutputsOn; }
    bool PivMode() const { return PivModeOn; }
    // 0 msec, 1 usec: the unit of the four PIV entries.
    int PivUnitIndex() const { return PivUnit; }
    // The timing as the panel has taken it: what the controller is sent by the next action
    // that sends a value (scripts and the session bus read this).
    TimingValues CurrentTiming() const;
    // The timing as the entries show it: what the operator's next action would take (the
    // chart draws this, so that it follows the operator's typing once an entry is left).
    TimingValues ShownTiming() const;
    // Whether some entry would send a value that the value rule refuses (negative, out of
    // range); switching an output on is then refused. The frequency counts while its entry is
    // shown; the PIV entries count in every mode (outside PIV mode they show the intervals).
    bool AnyEntryRefusesOutputs() const;
    // Each reason the entries give to refuse a switch-on (timing/OutputRule.h); none when an
    // output may go on.
    std::vector<SwitchOnRefusal> SwitchOnRefusalsOfEntries() const;

    // ---- The operator's typing. Typing into an entry: its text as it stands now; nothing is
    // tidied or counted yet.
    void EditEntry(PanelEntry entry, const std::string &text);
    // The focus left an entry: its text is tidied and every entry coloured as its text reads;
    // the PIV picture and the delays of laser 1 to AUX 2 are shown as the texts give them. No
    // count changes and nothing is sent: the next action of the operator takes what is shown.
    void LeaveEntry(PanelEntry entry);

    // ---- Actions on the timing. Each is whole: it carries its value, applies the panel's
    // rules, and sends what the operator's gesture for it sends. A refused action changes and
    // sends nothing (a script is told why; the operator sees the entry red).
    //
    // While any output is on, a value that gives a timing no output could be switched on with
    // (a negative PIV interval, a delay before its lamp, a negative frequency: the switch-on
    // rule) is not sent: the controller keeps the timing last sent, and the action is refused.
    // The operator's value stays in its entry and is taken, as any refused value of theirs is;
    // the channels it would have moved are held back and go out with the next commit that is
    // sent. A script's such value is refused before anything changes.
    //
    // The frequency `text` in Hz or kHz (Enter in the frequency entry, or the unit clicked with
    // the number in the entry): F in the same unit, F with the camera's S0 and E0 in another.
    // From the external clock the unit is chosen first (F, S0, E0 with the number shown), then
    // the number sent (F).
    ActionResult SetFrequency(const std::string &text, FrequencyMode unit,
                              const ActionOrigin &origin);
    // PIV values at once, as a script gives them: each value given (in PivValue order: AUX 1's
    // delay, laser 1's lead, laser 2's lead, delta t; nullopt leaves one as it is) is set as
    // Enter in its PIV entry sets it, in that order, after the PIV unit (`msec`) is chosen when
    // it differs. Only in PIV mode; refused whole, with nothing sent, when a value is no number
    // or the picture would give a negative interval or a delay the controller must not get.
    ActionResult SetPivTiming(const std::array<std::optional<std::string>, PivEntryCount> &values,
                              bool msec, const ActionOrigin &origin);
    // One channel's pulse width, a number in msec or usec, as the pulse widths dialog sets it
    // (also in PIV mode): the channel is sent again while its output is on. A width that is no
    // number is refused, never taken as the default.
    ActionResult SetWidth(int channel, const std::string &text, bool msec,
                          const ActionOrigin &origin);
    // The frequency's unit chosen (Hz or kHz): the number in the entry is read in it, and F, S0
    // and E0 are sent.
    ActionResult SetFrequencyUnit(FrequencyMode unit, const ActionOrigin &origin);
    // The external clock chosen (the Ext choice), with the divider index 0..5 when given: X.
    ActionResult UseExternalClock(std::optional<int> index, const ActionOrigin &origin);
    // The divider index 0..5 (the divider list, or the external clock menu): X while the
    // external clock is chosen; otherwise it is kept for the next choice of it.
    ActionResult SelectExternalClock(int index, const ActionOrigin &origin);
    // A channel's delay `text` in msec or usec (Enter in its delay entry, the unit chosen first
    // when it differs): S and E of the channel. Refused for laser 1 to AUX 2 in PIV mode, where
    // the PIV entries give them, and for a value the controller must not get.
    ActionResult SetDelay(int channel, const std::string &text, bool msec,
                          const ActionOrigin &origin);
    // A delay's unit: every delay is shown again from its count in its unit; nothing is sent.
    ActionResult SetDelayUnit(int channel, bool msec, const ActionOrigin &origin);
    // A channel's delay and width at once, each a number in msec or usec: one line with the
    // channel's S and E. A width is counted as the pulse widths dialog counts it (truncated), but
    // a width that cannot be read as a number is refused rather than taken as the default.
    ActionResult SetPulse(int channel, const std::string &delayText, bool delayMsec,
                          const std::string &widthText, bool widthMsec, const ActionOrigin &origin);
    // The pulse widths dialog closed with these texts (usec, channel order): each width is
    // taken as the dialog reads it, and each channel whose width changed while its output is on
    // is sent again.
    void SetPulseWidthTexts(const std::array<std::string, ChannelCount> &texts,
                            const ActionOrigin &origin);
    // Switches an output; `on` is the state asked for. Switching on sends the channel's timing
    // with the output mask, switching off the mask alone. A switch-on while an entry is refused
    // leaves the output off.
    ActionResult SwitchOutput(int channel, bool on, const ActionOrigin &origin);
    // The outputs to be on (channel order), every other one off: each output whose state
    // differs is switched, those going off first, so that a laser never fires together with one
    // that is to go out.
    ActionResult SetOutputs(const std::array<bool, ChannelCount> &on, const ActionOrigin &origin);
    // Every output off on both sides: "O 00000" (while the controller is confirmed).
    ActionResult SwitchAllOutputsOff(const ActionOrigin &origin);
    // PIV mode on or off; nothing is sent.
    ActionResult SetPivMode(bool on, const ActionOrigin &origin);
    // A PIV entry's value (Enter in it): the delays of laser 1 to AUX 2 computed from the
    // picture, and each channel whose delay the value moves sent, one line each (AUX 1's delay:
    // all four; laser 1's lead: laser 1; laser 2's lead: laser 2; the interval: laser 2, then
    // AUX 2). Only in PIV mode.
    ActionResult SetPivValue(int index, const std::string &text, const ActionOrigin &origin);
    // Enter in an entry (the frequency, a delay or a PIV value): the text it shows set as its
    // value, in the unit chosen beside it (SetFrequency, SetDelay or SetPivValue).
    ActionResult EnterEntry(PanelEntry entry, const ActionOrigin &origin);
    // The PIV entries' unit (0 msec, 1 usec); in PIV mode the entries are shown again in it.
    ActionResult SetPivUnit(int index, const ActionOrigin &origin);

    // ---- Scripts. The operator allows or forbids every action of scripts (kept in the user's
    // configuration by the program); forbidden, each is refused, switching off included.
    bool ScriptsAllowed() const { return ScriptsAllowedNow; }
    void SetScriptsAllowed(bool allowed);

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
    void SendManualLine(const std::string &bytes, const ActionOrigin &origin);

    // ---- The connection.
    const PanelStatus &Status() const { return StatusNow; }
    ConnectionState Connection() const;
    // Why the connection last ended or failed, in English ("device gone", "busy", ...); empty
    // once a controller identified itself.
    const QString &ConnectionCause() const { return LastCause; }
    // The tty of the open link; empty while none is open.
    std::string DevicePath() const;
    // Lines sent whose echo has not come yet, oldest first.
    const std::deque<std::string> &LinesAwaitingEcho() const;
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

    // Opening a file from the file menu: first every output off and no current file (before the
    // operator picks), then the file picked by its bare name (shorter than 4 characters:
    // INITSET.DAT), its values shown and counted. Nothing else is sent.
    void BeginOpeningFile(const ActionOrigin &origin);
    void OpenChosenFile(const QString &chosenName);
    // A settings file applied as a whole for a script: opened as the file menu opens it (every
    // output off, the file's values shown), then its frequency sent (X with the external
    // clock), so that the controller runs at the file's frequency. `file`: a name of the
    // settings folder, or an absolute path; a file outside the settings folder does not become
    // the current file (closing keeps the settings in LASTSETA.DAT rather than writing a file of
    // that name there). A file that cannot be used is refused before anything goes.
    ActionResult ApplySettingsFile(const QString &file, const ActionOrigin &origin);
    // The file a name picked from the file list stands for, in the settings folder.
    static QString SettingsPathOfChosen(const QString &chosenName);
    // Saving under a new name, as the save command does: no current file while the operator
    // picks (ForgetSettingsFile), then SaveSettingsAs with the title as typed (an unchanged title
    // keeps its bytes). `file`: a bare name is a file of the settings folder (a script's gets
    // ".CFG" when it has no extension), anything else a path; it becomes the current file and
    // the caption shows it. The operator's save throws a SettingsFileError (Japanese) on failure;
    // a script's is refused with an English message. A script's save target must be a settings
    // file or none.
    void ForgetSettingsFile();
    void SetSettingsTitle(const QString &title);
    ActionResult SaveSettingsAs(const QString &file, const QString &title,
                                const ActionOrigin &origin);
    // The caption with the title and a file's name (a save dialog cancelled shows the name last
    // confirmed).
    void ShowCaptionFor(const QString &fileName);
    // Why a file chosen as a save target cannot be saved to (its folder is missing, the file is
    // read-only), worded for the window (Japanese, with the path) or for a script (English);
    // empty when it will do.
    enum class Wording { Window, Script };
    // A script's title is one line of at most this many characters.
    static constexpr qsizetype MaxScriptTitleLength = 256;
    static std::string SaveTargetRefusal(const QString &path, Wording wording);
    // Where closing keeps the settings: the current file, or LASTSETA.DAT without one; empty
    // when the save-as command must ask (the current file is INITSET.DAT).
    QString ClosingSavePath() const;
    // Applies a settings file (empty path: the defaults, as for a missing file). A file that
    // exists but cannot be read throws SettingsFileError, worded in Japanese, before anything
    // changes. Nothing is sent and the entries are not counted.
    void LoadSettings(const QString &path);
    // Merges the panel's settings into the file at `path` (made, or replaced safely with its
    // backup); the last saved name is recorded. Throws on failure with the file left as it was.
    void SaveSettings(const QString &path);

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
    // The timing as CurrentTiming() or ShownTiming() gives it differs from what was last
    // announced; told once per action.
    void TimingChanged();

    void SeparatorChanged(const std::string &bytes);
    void DelimiterTextWritten(const std::string &bytes);
    void DelimiterCodeChanged(int index);

    void StatusChanged();
    // The connection's state or cause changed (Connection(), ConnectionCause(), DevicePath()).
    void ConnectionChanged();
    // A command line was handed to the session for sending, its echo awaited (after any
    // SendHistoryLine it gives), for the action of `origin`.
    void LineSent(const std::string &line, const ActionOrigin &origin);
    // A line handed to the session as it was typed (the command-line panel's manual send), no
    // echo awaited.
    void UntrackedLineSent(const std::string &line, const ActionOrigin &origin);
    // A line the controller sent (its CR included), and each echo compared with its line.
    void ControllerLineReceived(const std::string &line);
    void EchoChecked(const EchoReport &report);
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
    // The settings file in use or its title changed.
    void SettingsFileChanged();
    void ScriptsAllowedChanged(bool allowed);
    // A script's action was carried out, for the window to show whose action it was and what it
    // did: `detail` is what it set, in numbers and units ("50 Hz", "00110", "RUN1.CFG").
    void ScriptActed(const ActionOrigin &origin, ScriptActionKind kind, const QString &detail);
    // A settings file gave a separator or delimiter that cannot carry a line (`reason`, worded
    // for the window in Japanese): the framing in use stays.
    void FramingRefused(const QString &reason);

  private:
    friend class PanelModelTestAccess;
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

    // Marks the action being carried out for `origin`, so that each line it sends is told with
    // its origin.
    class ActingScope {
      public:
        ActingScope(PanelModel *model, const ActionOrigin &origin);
        ~ActingScope();
        ActingScope(const ActingScope &) = delete;
        ActingScope &operator=(const ActingScope &) = delete;

      private:
        PanelModel *Model;
        ActionOrigin Before;
    };

    // What an action needs of the panel before a script may ask for it.
    enum class Needs {
        Nothing,   // it sends nothing: the panel ready, no box open
        Sending,   // it sends: also the controller identified and a framing that carries lines
        SwitchOff, // it only switches outputs off: nothing but the controller connected, never a
                   // box, an open dialog or an entry being edited, so an abort always works
    };
    // Whether a script may act now (allowed by the operator, and what `needs` asks). The
    // operator's actions are never refused for these: the window is theirs.
    ActionResult CanAct(const ActionOrigin &origin, Needs needs) const;
    // For a script: the first of `entries` the operator is editing, refused as OperatorEditing.
    ActionResult EditedEntryRefusal(const ActionOrigin &origin,
                                    std::initializer_list<PanelEntry> entries) const;
    ActionResult EditedEntryRefusal(const ActionOrigin &origin,
                                    const std::vector<PanelEntry> &entries) const;
    // The entries whose values switching `channel` on sends.
    std::vector<PanelEntry> EntriesSentBy(int channel) const;
    static std::vector<PanelEntry> DelayEntries();
    static std::vector<PanelEntry> PivEntries();
    // A width as a program gives it (a number in msec or usec); nothing when it is no number.
    static std::optional<TimingCount> WidthOfText(const std::string &text, bool msec);
    // The switch-on rule as it applies to an action of `origin`.
    std::vector<SwitchOnRefusal> SwitchOnRefusalsFor(const ActionOrigin &origin) const;
    // Tells the window that a script acted.
    void TellScriptActed(const ActionOrigin &origin, ScriptActionKind kind,
                         const std::string &detail);
    // The switch-on rule for a script: its action sends only what the panel has taken, never
    // the operator's typing.
    std::vector<SwitchOnRefusal> SwitchOnRefusalsOfTaken() const;
    std::string OutputRefusalText(const std::vector<SwitchOnRefusal> &refusals) const;

    void WriteEntry(PanelEntry entry, const std::string &text);
    void ColourEntry(PanelEntry entry, bool red);
    bool DelayEntryRefused(int channel) const;
    void ColourDelayEntry(int channel);
    void ColourShownEntries();
    double PivMultiplier() const;
    void ChangePivUnit(int index);
    void SelectPivUnitByDelayUnits();
    // The PIV entries shown from the delays (outside PIV mode they show the intervals).
    void ShowPivFrom(const std::array<TimingCount, ChannelCount> &delays);
    // The delays of laser 1 to AUX 2 as the PIV entries' texts give them (index 0 unused).
    std::array<TimingCount, ChannelCount>
    DelaysOfPivTexts(const std::array<std::string, PanelEntryCount> &texts) const;
    // The PIV entries tidied and the delay entries of laser 1 to AUX 2 shown from them; with
    // `take` the delays are taken too.
    void ShowPivValues(bool take);

    // What every entry shows, taken into the counts, as the operator's actions do: the texts
    // tidied, the frequency and the delays counted (laser 1 to AUX 2 from the PIV entries in PIV
    // mode, where a PIV value left since it was taken is taken first). Nothing before the panel
    // is ready.
    void TakeShownEntries();
    void TakeFrequencyAndDelays();
    void TakeForOperator(const ActionOrigin &origin);
    // A delay's text and unit written as a script gives them, and its count taken.
    void WriteAndTakeDelay(int channel, const std::string &text, bool msec);
    void ApplyDelayUnit(int channel, bool msec);
    void CommitDelay(int channel);
    // The commit rule: while an output is on, the controller is never sent a timing that no
    // output could be switched on with (timing/OutputRule.h), so that a value the panel refuses
    // never fires a laser. Why `values` may not go out now, in English; empty when it may.
    std::string CommitRefusalText(const TimingValues &values) const;
    // The channels a committed value moves sent, one line each in channel order, together with
    // those an earlier commit held back. While the commit rule refuses the timing taken, nothing
    // is sent and the channels are held back; `what` names the value for the refusal's message.
    ActionResult CommitChannels(const std::vector<int> &moved, const std::string &what);
    void SetOutputState(int channel, bool on);
    void ReleaseOutputs();
    void SetFrequencyShown(FrequencyMode mode);
    void ChooseFrequencyUnit(FrequencyMode mode);
    void SwitchAllOff();

    // Joins the commands with the separator and the delimiter and sends the line while the
    // controller is confirmed; otherwise the line is dropped unrecorded.
    void SendCommands(const std::vector<std::string> &commands);

    void SetStatus(const PanelStatus &status);
    void SetConnectionCause(const QString &cause);
    void SessionOpened();
    void SessionLineReceived(const std::string &line);
    void SessionIdentified(const std::string &line);
    void SessionEchoChecked(const EchoReport &report);
    void ShowEcho(const EchoReport &report);
    void SessionSendFailed(ControllerSession::SendFailure reason, int32_t code);
    void SessionConnectFailed(ControllerSession::ConnectFailure cause);
    void SessionDropped(ControllerSession::DropCause cause);
    // The port panel's line (unchanged when empty) and the warning, as the connection is told.
    void ShowConnectionText(const std::string &portStatus, const std::string &warning);
    void SessionReconnected();

    void SetCaption(const QString &caption);
    void SaveAsFile(const QString &file);

    ControllerSession *Session = nullptr;
    bool CountdownsHeld = false;
    bool ModalBoxShown = false;
    bool Ready = false;
    // The action being carried out for, while one sends (LineSent tells it).
    ActionOrigin Acting;

    std::array<std::string, PanelEntryCount> EntryTexts;
    // The texts as last written or left: what the entries show apart from typing still going on
    // (ShownTiming() counts these).
    std::array<std::string, PanelEntryCount> SettledTexts;
    std::array<bool, PanelEntryCount> EntryRedNow{};
    std::array<bool, PivEntryCount> PivEdited{}; // typed into since last written
    // Typed into by the operator and not taken by an action since.
    std::array<bool, PanelEntryCount> BeingEdited{};
    bool ScriptsAllowedNow = true;
    // A PIV value was left since the PIV entries were last taken: the operator's next action
    // takes the delays it gives.
    bool PivShownNotTaken = false;
    FrequencyMode FrequencyModeChosen = FrequencyMode::Hz;
    bool FrequencyShown = true;
    int32_t ExtClockChoice = 0;
    std::array<bool, ChannelCount> DelayUnitIsMsec{};
    // The delays and the frequency keep their true value, also where it cannot be sent, so that
    // a unit change never turns one into a sendable value. The widths always fit in 32 bits.
    std::array<TimingCount, ChannelCount> DelayCounts{};
    std::array<int32_t, ChannelCount> WidthCounts{DefaultPulseWidth, DefaultPulseWidth,
                                                  DefaultPulseWidth, DefaultPulseWidth,
                                                  DefaultPulseWidth};
    TimingCount FrequencyCount;
    std::array<bool, ChannelCount> OutputsOn{};
    // Channels whose delay was taken but held back by the commit rule: the controller still runs
    // the delay it was last sent for them. The next commit that goes out sends them too, so that
    // a channel fixed through another entry never leaves them behind.
    std::array<bool, ChannelCount> HeldBack{};
    bool PivModeOn = false;
    int PivUnit = 0;

    std::string SeparatorBytes = "/";
    std::string CommandDelimiter; // at most 31 bytes, never a NUL; empty until a load
    std::string DelimiterTextBytes;
    int DelimiterCode = 1; // CR

    PanelStatus StatusNow;
    QString LastCause;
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
    std::optional<std::pair<TimingValues, TimingValues>> AnnouncedTiming;
};
