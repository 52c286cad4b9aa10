// The panel's timing: the entries and their units, what is shown and what is taken, and the
// actions on the frequency, the external clock, the delays, the widths, the outputs and PIV
// mode, with the lines each sends.
#include "panel/PanelModel.h"
#include "platform/Sjis.h"
#include "protocol/Commands.h"
#include "protocol/ConnectionStatus.h"
#include "protocol/ControllerSession.h"
#include "protocol/DisplayText.h"
#include "protocol/LineCheck.h"
#include "timing/ChannelWords.h"
#include "timing/OutputRule.h"
#include "timing/TimingRules.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

size_t Index(PanelEntry entry) {
    return static_cast<size_t>(entry);
}
size_t Index(int channel) {
    return static_cast<size_t>(channel);
}

// The initial texts of the entries, as the window shows them before any settings are loaded.
const std::array<std::string, PanelEntryCount> InitialTexts = {
    "0.0", "0", "1", "0", "0", "0", "0.000", "0.000", "0.000", "0.000"};

ActionResult Refuse(ActionRefusal refusal, std::string message) {
    return {refusal, std::move(message)};
}

std::string FrequencyHeldText(const std::string &text, const SwitchOnRefusal &refusal) {
    return "frequency \"" + text + "\": " + SwitchOnRefusalText(refusal) +
           ": while an output is on it is not sent, and the controller keeps the frequency it was "
           "last sent";
}

} // namespace

namespace {

// The mark of a script's line in the send history (code page 932): "[スクリプト python3] ".
std::string ScriptMark(const ActionOrigin &origin) {
    std::string program = origin.Program.empty() ? std::string("?") : origin.Program;
    for (char &c : program)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '?';
    return ToSjis(QCoreApplication::translate("PanelModel", "[スクリプト ")) + program + "] ";
}

} // namespace

std::string QuotedArgument(std::string_view given) {
    constexpr size_t shown = 40;
    if (given.size() <= shown) return "\"" + std::string(given) + "\"";
    // Cut before a UTF-8 continuation byte, so the quote stays readable text.
    size_t cut = shown;
    while (cut > 0 && (static_cast<unsigned char>(given[cut]) & 0xC0) == 0x80)
        --cut;
    return "\"" + std::string(given.substr(0, cut)) + "...\" (" + std::to_string(given.size()) +
           " bytes)";
}

std::string EntryName(PanelEntry entry) {
    static const std::array<const char *, PanelEntryCount> names = {
        "frequency",        "camera delay",
        "laser 1 delay",    "laser 2 delay",
        "AUX 1 delay",      "AUX 2 delay",
        "PIV AUX 1 delay",  "PIV laser 1 lead",
        "PIV laser 2 lead", "PIV delta t (AUX 2 - AUX 1)"};
    return names.at(Index(entry));
}

const std::vector<std::string> &SerialListItems(SerialList list) {
    static const std::array<std::vector<std::string>, SerialListCount> items = {{
        {"256Kbps", "128Kbps", "115.2Kbps", "57.6Kbps", "56Kbps", "38.4Kbps", "19200bps",
         "14400bps", "9600bps", "4800bps", "2400bps", "1200bps", "600bps", "300bps"},
        {"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9", "COM10", "COM11",
         "COM12"},
        {"8bits", "7bits"},
        {"NONparity", "EVENparity", "ODDparity"},
        {"1StopBit", "2StopBit", "1.5StopBit"},
    }};
    return items.at(static_cast<size_t>(list));
}

PanelModel::PanelModel(QObject *parent)
    : QObject(parent), EntryTexts(InitialTexts), SettledTexts(InitialTexts) {
    Session = new ControllerSession(this);
    // After an unplugged converter the session looks for the controller, as "自動再接続" (on
    // until a settings file says otherwise) asks.
    Session->SetAutoReconnect(true);

    StatusNow.LinkState = QString::fromUtf8("------------------------------");
    StatusNow.ConnectionWarning =
        ShownStatusText(StatusTextOf(ControllerSession::ConnectFailure::NotFound).Warning);
    StatusNow.EchoMismatch = QString(10, ' ');

    using S = ControllerSession;
    connect(Session, &S::Opened, this, &PanelModel::SessionOpened);
    connect(Session, &S::LineReceived, this, &PanelModel::SessionLineReceived);
    connect(Session, &S::Identified, this, &PanelModel::SessionIdentified);
    connect(Session, &S::EchoMatched, this, &PanelModel::SessionEchoChecked);
    connect(Session, &S::EchoMismatch, this, &PanelModel::SessionEchoChecked);
    connect(Session, &S::DeliveryDone, this, &PanelModel::ReceiveDeliveryDone);
    connect(Session, &S::SendFailed, this, &PanelModel::SessionSendFailed);
    connect(Session, &S::ConnectFailed, this, &PanelModel::SessionConnectFailed);
    connect(Session, &S::Dropped, this, &PanelModel::SessionDropped);
    connect(Session, &S::Reconnected, this, &PanelModel::SessionReconnected);
}

PanelModel::~PanelModel() {
    Session->Close();
}

// ---- Start-up.

void PanelModel::LoadStartSettings(const QString &path) {
    LoadSettings(path);
}

void PanelModel::StartConnected() {
    Connect();
    Ready = true;
    TakeShownEntries();
}

// ---- State.

const std::string &PanelModel::EntryText(PanelEntry entry) const {
    return EntryTexts.at(Index(entry));
}

const std::string &PanelModel::SettledEntryText(PanelEntry entry) const {
    return SettledTexts.at(Index(entry));
}

bool PanelModel::EntryRed(PanelEntry entry) const {
    return EntryRedNow.at(Index(entry));
}

bool PanelModel::EntryEditable(PanelEntry entry) const {
    if (entry == PanelEntry::Frequency) return FrequencyShown;
    if (entry == PanelEntry::CameraDelay) return true;
    return IsPivEntry(entry) == PivModeOn;
}

bool PanelModel::DelayInMsec(int channel) const {
    return DelayUnitIsMsec.at(Index(channel));
}

const TimingCount &PanelModel::Delay(int channel) const {
    return DelayCounts.at(Index(channel));
}

std::array<std::string, ChannelCount> PanelModel::PulseWidthTexts() const {
    std::array<std::string, ChannelCount> texts;
    for (size_t ch = 0; ch < ChannelCount; ++ch)
        texts[ch] = FormatWidth(WidthCounts[ch]);
    return texts;
}

bool PanelModel::OutputOn(int channel) const {
    return OutputsOn.at(Index(channel));
}

bool PanelModel::AnyOutputOn() const {
    return std::any_of(OutputsOn.begin(), OutputsOn.end(), [](bool on) { return on; });
}

double PanelModel::PivMultiplier() const {
    return PivUnit == 0 ? MsecMultiplier : UsecMultiplier;
}

TimingValues PanelModel::CurrentTiming() const {
    TimingValues values;
    values.Mode = FrequencyModeChosen;
    values.CameraFreqMilliHz = FrequencyCount;
    values.ExtClkDivIndex = ExtClockChoice;
    for (size_t ch = 0; ch < ChannelCount; ++ch) {
        values.ChannelDelay[ch] = DelayCounts[ch];
        values.PulseWidth[ch] = TimingCount(WidthCounts[ch]);
        values.OutputOn[ch] = OutputsOn[ch];
    }
    values.PivMode = PivModeOn;
    return values;
}

TimingValues PanelModel::ShownTiming() const {
    TimingValues values = CurrentTiming();
    if (!Ready) return values;
    const auto settled = [this](PanelEntry entry) { return SettledTexts.at(Index(entry)); };
    values.CameraFreqMilliHz =
        FrequencyCountOfEntry(settled(PanelEntry::Frequency), FrequencyModeChosen);
    for (int ch = 0; ch < (PivModeOn ? 1 : ChannelCount); ++ch)
        values.ChannelDelay[Index(ch)] =
            DelayCountOfEntry(settled(DelayEntryOf(ch)), DelayInMsec(ch));
    if (PivModeOn && PivShownNotTaken) {
        const std::array<TimingCount, ChannelCount> delays = DelaysOfPivTexts(SettledTexts);
        std::copy(delays.begin() + 1, delays.end(), values.ChannelDelay.begin() + 1);
    }
    return values;
}

bool PanelModel::DelayEntryRefused(int channel) const {
    return CheckChannel(DelayCountOfEntry(EntryText(DelayEntryOf(channel)), DelayInMsec(channel)),
                        TimingCount(WidthCounts.at(Index(channel)))) != ChannelRefusal::None;
}

bool PanelModel::AnyEntryRefusesOutputs() const {
    return !SwitchOnRefusalsOfEntries().empty();
}

std::vector<SwitchOnRefusal> PanelModel::SwitchOnRefusalsOfEntries() const {
    // Every entry is judged by the count its text will hold once tidied, so text typed after a
    // number (a unit, say) cannot hide a negative value from this test. The rule is the one the
    // chart's findings take.
    SwitchOnCounts counts;
    if (FrequencyShown) // hidden in Ext, where the frequency entry carries nothing
        counts.FrequencyMilliHz =
            FrequencyCountOfEntry(EntryText(PanelEntry::Frequency), FrequencyModeChosen);
    for (int ch = 0; ch < ChannelCount; ++ch) {
        counts.Delays.at(Index(ch)) =
            DelayCountOfEntry(EntryText(DelayEntryOf(ch)), DelayInMsec(ch));
        counts.Widths.at(Index(ch)) = TimingCount(WidthCounts.at(Index(ch)));
    }
    // The PIV entries count in every mode: outside PIV mode they show the intervals, so an AUX 1
    // delay shorter than laser 1's blocks too.
    for (int i = 0; i < PivEntryCount; ++i)
        counts.Piv.at(static_cast<size_t>(i)) =
            CountOfEntry(EntryText(PivEntryOf(i)), PivMultiplier());
    return SwitchOnRefusalsOf(counts);
}

std::vector<SwitchOnRefusal> PanelModel::SwitchOnRefusalsOfTaken() const {
    TimingValues values = CurrentTiming();
    // With the external clock the frequency is not sent.
    SwitchOnCounts counts = SwitchOnCountsOf(values);
    if (!FrequencyShown) counts.FrequencyMilliHz.reset();
    return SwitchOnRefusalsOf(counts);
}

std::string PanelModel::OutputRefusalText(const std::vector<SwitchOnRefusal> &refusals) const {
    std::string why;
    for (const SwitchOnRefusal &refusal : refusals)
        why += (why.empty() ? "" : "; ") + SwitchOnRefusalText(refusal);
    return "no output can be switched on while an entry of the panel is refused (shown in red): " +
           (why.empty() ? std::string("a delay the controller must not get") : why);
}

ActionResult PanelModel::CanAct(const ActionOrigin &origin, Needs needs) const {
    if (!origin.IsScript()) return {};
    if (!ScriptsAllowedNow)
        return Refuse(ActionRefusal::Forbidden,
                      "the operator does not allow scripts to act on the panel (その他 or Other "
                      "menu of the panel's window)");
    if (needs == Needs::SwitchOff) {
        // An abort must always work: nothing but a missing controller stops it.
        if (Session->IsIdentified()) return {};
        return Refuse(ActionRefusal::NotConnected,
                      "the panel is not connected to the controller (the status under its PIV "
                      "button says why)");
    }
    if (!Ready)
        return Refuse(ActionRefusal::NotReady, "the panel is still starting (its settings file "
                                               "has not been chosen yet)");
    if (ModalBoxShown)
        return Refuse(ActionRefusal::ModalBox,
                      "a message box or dialog is open in the panel's window; nothing is done "
                      "behind it: the operator must answer it first");
    if (needs == Needs::Nothing) return {};
    if (!Session->IsIdentified())
        return Refuse(ActionRefusal::NotConnected,
                      "the panel is not connected to the controller (the status under its PIV "
                      "button says why)");
    if (const LineRefusal refusal = CheckDelimiter(CommandDelimiter); refusal != LineRefusal::None)
        return Refuse(ActionRefusal::Refused,
                      "the panel's delimiter cannot end a line: " + LineRefusalText(refusal));
    if (HoldsLineBreak(SeparatorBytes))
        return Refuse(ActionRefusal::Refused, "the panel's separator holds a CR, LF, ETX or NUL "
                                              "byte: its lines would reach the controller cut");
    return {};
}

void PanelModel::SetScriptsAllowed(bool allowed) {
    if (allowed == ScriptsAllowedNow) return;
    ScriptsAllowedNow = allowed;
    emit ScriptsAllowedChanged(allowed);
}

ActionResult PanelModel::EditedEntryRefusal(const ActionOrigin &origin,
                                            const std::vector<PanelEntry> &entries) const {
    if (!origin.IsScript()) return {};
    for (const PanelEntry entry : entries)
        if (BeingEdited.at(Index(entry)))
            return Refuse(ActionRefusal::OperatorEditing,
                          "the operator is editing the " + EntryName(entry) + " (" +
                              QuotedArgument(EntryText(entry)) +
                              " typed in the window, not entered); nothing was sent");
    return {};
}

ActionResult PanelModel::EditedEntryRefusal(const ActionOrigin &origin,
                                            std::initializer_list<PanelEntry> entries) const {
    return EditedEntryRefusal(origin, std::vector<PanelEntry>(entries));
}

std::vector<PanelEntry> PanelModel::EntriesSentBy(int channel) const {
    if (channel == 0) {
        if (FrequencyShown) return {PanelEntry::CameraDelay, PanelEntry::Frequency};
        return {PanelEntry::CameraDelay};
    }
    if (PivModeOn)
        return {PanelEntry::PivAux1Delay, PanelEntry::PivLaser1Lead, PanelEntry::PivLaser2Lead,
                PanelEntry::PivLightInterval};
    return {DelayEntryOf(channel)};
}

void PanelModel::TellScriptActed(const ActionOrigin &origin, ScriptActionKind kind,
                                 const std::string &detail) {
    if (origin.IsScript()) emit ScriptActed(origin, kind, QString::fromStdString(detail));
}

// ---- Writing the entries.

void PanelModel::WriteEntry(PanelEntry entry, const std::string &text) {
    EntryTexts.at(Index(entry)) = text;
    SettledTexts.at(Index(entry)) = text;
    // What the panel writes replaces what the operator typed there.
    BeingEdited.at(Index(entry)) = false;
    if (IsPivEntry(entry)) PivEdited.at(static_cast<size_t>(PivIndexOf(entry))) = false;
    emit EntryWritten(entry, QString::fromStdString(text));
}

void PanelModel::ColourEntry(PanelEntry entry, bool red) {
    EntryRedNow.at(Index(entry)) = red;
    emit EntryColoured(entry, red);
}

void PanelModel::ColourDelayEntry(int channel) {
    ColourEntry(
        DelayEntryOf(channel),
        DelayShowsRed(DelayCountOfEntry(EntryText(DelayEntryOf(channel)), DelayInMsec(channel)),
                      TimingCount(WidthCounts.at(Index(channel)))));
}

void PanelModel::EditEntry(PanelEntry entry, const std::string &text) {
    EntryTexts.at(Index(entry)) = text;
    BeingEdited.at(Index(entry)) = true;
    if (IsPivEntry(entry)) PivEdited.at(static_cast<size_t>(PivIndexOf(entry))) = true;
}

// ---- What the entries show.

void PanelModel::ColourShownEntries() {
    ColourEntry(PanelEntry::Frequency, CountShowsRed(FrequencyCountOfEntry(
                                           EntryText(PanelEntry::Frequency), FrequencyModeChosen)));
    if (PivModeOn) {
        ColourDelayEntry(0);
        return;
    }
    SelectPivUnitByDelayUnits();
    std::array<TimingCount, ChannelCount> shown;
    for (int ch = 0; ch < ChannelCount; ++ch) {
        shown[Index(ch)] = DelayCountOfEntry(EntryText(DelayEntryOf(ch)), DelayInMsec(ch));
        ColourDelayEntry(ch);
    }
    ShowPivFrom(shown);
}

void PanelModel::LeaveEntry(PanelEntry entry) {
    const TimingChangeScope scope(this);
    if (IsPivEntry(entry)) {
        // The delays of laser 1 to AUX 2 are shown as the picture gives them; the operator's
        // next action takes them.
        if (PivModeOn && PivEdited.at(static_cast<size_t>(PivIndexOf(entry)))) {
            ShowPivValues(false);
            PivShownNotTaken = true;
        }
        return;
    }
    if (!Ready) return;
    // The tidied text is still the operator's, not taken yet.
    const bool editing = BeingEdited.at(Index(entry));
    WriteEntry(entry, FilterNumericText(EntryText(entry)));
    BeingEdited.at(Index(entry)) = editing;
    ColourShownEntries();
}

void PanelModel::ShowPivFrom(const std::array<TimingCount, ChannelCount> &d) {
    const bool msec = PivUnit == 0;
    WriteEntry(PanelEntry::PivAux1Delay, FormatDelay(d[3].Value(), msec));
    const std::pair<PanelEntry, TimingCount> intervals[] = {
        {PanelEntry::PivLaser1Lead, d[3] - d[1]},
        {PanelEntry::PivLaser2Lead, d[4] - d[2]},
        {PanelEntry::PivLightInterval, d[4] - d[3]}};
    for (auto [entry, interval] : intervals) {
        WriteEntry(entry, FormatDelay(interval.Value(), msec));
        // A zero interval is red here too; one that blocks the outputs always is.
        ColourEntry(entry, !(interval.Value() > 0 && DelaySendable(interval)));
    }
}

std::array<TimingCount, ChannelCount>
PanelModel::DelaysOfPivTexts(const std::array<std::string, PanelEntryCount> &texts) const {
    const double unit = PivMultiplier();
    const auto t = [&texts, unit](PanelEntry e) { return CountOfEntry(texts.at(Index(e)), unit); };
    // The arithmetic keeps true values far beyond 32 bits, so a delay that does not fit shows
    // its real value (red) rather than a wrapped or clamped one.
    std::array<TimingCount, ChannelCount> d{};
    d[3] = t(PanelEntry::PivAux1Delay);            // AUX 1
    d[1] = d[3] - t(PanelEntry::PivLaser1Lead);    // laser 1
    d[4] = t(PanelEntry::PivLightInterval) + d[3]; // AUX 2
    d[2] = d[4] - t(PanelEntry::PivLaser2Lead);    // laser 2
    return d;
}

void PanelModel::ShowPivValues(bool take) {
    const TimingChangeScope scope(this);
    for (int i = 0; i < PivEntryCount; ++i) {
        // Shown only, the tidied texts are still the operator's.
        const bool editing = !take && BeingEdited.at(Index(PivEntryOf(i)));
        WriteEntry(PivEntryOf(i), FilterNumericText(EntryText(PivEntryOf(i))));
        BeingEdited.at(Index(PivEntryOf(i))) = editing;
    }
    const std::array<TimingCount, ChannelCount> delays = DelaysOfPivTexts(EntryTexts);
    if (take) {
        std::copy(delays.begin() + 1, delays.end(), DelayCounts.begin() + 1);
        PivShownNotTaken = false;
    }
    for (int ch = 1; ch < ChannelCount; ++ch) {
        WriteEntry(DelayEntryOf(ch),
                   FormatDelay(delays[Index(ch)].Value(), DelayUnitIsMsec[Index(ch)]));
        ColourDelayEntry(ch);
    }
    for (int i = 0; i < PivEntryCount; ++i)
        ColourEntry(PivEntryOf(i),
                    !DelaySendable(CountOfEntry(EntryText(PivEntryOf(i)), PivMultiplier())));
}

// ---- Taking what is shown.

void PanelModel::TakeShownEntries() {
    if (!Ready) return;
    const TimingChangeScope scope(this);
    if (PivModeOn && PivShownNotTaken) ShowPivValues(true);
    TakeFrequencyAndDelays();
}

void PanelModel::TakeForOperator(const ActionOrigin &origin) {
    if (origin.IsOperator()) TakeShownEntries();
}

void PanelModel::TakeFrequencyAndDelays() {
    const TimingChangeScope scope(this);
    if (!Ready) return;
    WriteEntry(PanelEntry::Frequency, FilterNumericText(EntryText(PanelEntry::Frequency)));
    for (int ch = 0; ch < ChannelCount; ++ch)
        WriteEntry(DelayEntryOf(ch), FilterNumericText(EntryText(DelayEntryOf(ch))));

    FrequencyCount = FrequencyCountOfEntry(EntryText(PanelEntry::Frequency), FrequencyModeChosen);
    ColourEntry(PanelEntry::Frequency, CountShowsRed(FrequencyCount));
    const auto takeDelay = [this](int ch) {
        DelayCounts[Index(ch)] = DelayCountOfEntry(EntryText(DelayEntryOf(ch)), DelayInMsec(ch));
        ColourDelayEntry(ch);
    };
    if (PivModeOn) {
        // Channels 1 to 4 follow the PIV entries in PIV mode.
        takeDelay(0);
        return;
    }
    SelectPivUnitByDelayUnits();
    for (int ch = 0; ch < ChannelCount; ++ch)
        takeDelay(ch);
    ShowPivFrom(DelayCounts);
}

void PanelModel::SelectPivUnitByDelayUnits() {
    const bool allMsec = std::all_of(DelayUnitIsMsec.begin() + 1, DelayUnitIsMsec.end(),
                                     [](bool msec) { return msec; });
    ChangePivUnit(allMsec ? 0 : 1);
}

void PanelModel::WriteAndTakeDelay(int channel, const std::string &text, bool msec) {
    const TimingChangeScope scope(this);
    if (DelayInMsec(channel) != msec) ApplyDelayUnit(channel, msec);
    WriteEntry(DelayEntryOf(channel), FilterNumericText(text));
    DelayCounts[Index(channel)] = DelayCountOfEntry(EntryText(DelayEntryOf(channel)), msec);
    ColourDelayEntry(channel);
    if (!PivModeOn) ShowPivFrom(DelayCounts);
}

// ---- Frequency mode and external clock.

void PanelModel::SetFrequencyShown(FrequencyMode mode) {
    FrequencyShown = mode != FrequencyMode::Ext;
    emit FrequencyModeChanged(mode);
}

void PanelModel::ChooseFrequencyUnit(FrequencyMode mode) {
    FrequencyModeChosen = mode;
    if (!Ready) return;
    FrequencyCount = FrequencyCountOfEntry(EntryText(PanelEntry::Frequency), mode);
    ColourEntry(PanelEntry::Frequency, CountShowsRed(FrequencyCount));
    // The number in the frequency entry stays as typed and is read in the new unit.
    SetFrequencyShown(mode);
    // The frequency and the camera's timing, whatever the outputs show.
    SendCommands(FrequencyChoiceCommands(CurrentTiming()));
}

ActionResult PanelModel::SetFrequency(const std::string &text, FrequencyMode unit,
                                      const ActionOrigin &origin) {
    if (unit == FrequencyMode::Ext)
        return Refuse(ActionRefusal::BadArgument, "the frequency's unit is Hz or kHz");
    if (!origin.IsOperator()) {
        TimingValues values;
        values.Mode = unit;
        values.CameraFreqMilliHz = FrequencyCountOfEntry(text, unit);
        if (std::string why = FrequencyRequestRefusal(values); !why.empty())
            return Refuse(ActionRefusal::Refused, "frequency " + QuotedArgument(text) + ": " + why);
    }
    if (ActionResult can = CanAct(origin, Needs::Sending); !can.Done()) return can;
    if (ActionResult editing = EditedEntryRefusal(origin, {PanelEntry::Frequency}); !editing.Done())
        return editing;
    const ActingScope acting(this, origin);
    const TimingChangeScope scope(this);
    TakeForOperator(origin);
    // The commit rule for the frequency: while an output is on, a frequency that no output could
    // be switched on with is not sent, and the controller keeps the one last sent. The
    // operator's text stays, red, and is taken as a refused delay is (the panel's frequency is
    // the refused one, as the entry shows it); the unit stays the one last sent.
    if (const std::optional<SwitchOnRefusal> refusal =
            FrequencySwitchOnRefusal(FrequencyCountOfEntry(text, unit));
        refusal && AnyOutputOn()) {
        if (origin.IsOperator() && Ready) {
            WriteEntry(PanelEntry::Frequency, FilterNumericText(text));
            ColourEntry(PanelEntry::Frequency, true);
        }
        return Refuse(ActionRefusal::Refused, FrequencyHeldText(text, *refusal));
    }
    // From the external clock the unit goes first, with the number the hidden entry holds: while
    // an output is on, that frequency is held to the commit rule too, or it would go out before
    // the one asked for.
    if (FrequencyModeChosen == FrequencyMode::Ext && AnyOutputOn())
        if (const std::optional<SwitchOnRefusal> refusal = FrequencySwitchOnRefusal(
                FrequencyCountOfEntry(EntryText(PanelEntry::Frequency), unit)))
            return Refuse(ActionRefusal::Refused,
                          FrequencyHeldText(EntryText(PanelEntry::Frequency), *refusal));
    const auto writeText = [&] {
        WriteEntry(PanelEntry::Frequency, FilterNumericText(text));
        if (!Ready) return;
        FrequencyCount = FrequencyCountOfEntry(EntryText(PanelEntry::Frequency), unit);
        ColourEntry(PanelEntry::Frequency, CountShowsRed(FrequencyCount));
    };
    if (FrequencyModeChosen == FrequencyMode::Ext) {
        // The entry is hidden with the external clock: the unit first (with the number shown),
        // then the number.
        ChooseFrequencyUnit(unit);
        writeText();
        SendCommands(FrequencyEntryCommands(CurrentTiming()));
    } else if (FrequencyModeChosen != unit) {
        writeText();
        ChooseFrequencyUnit(unit);
    } else {
        // Nothing goes out for a count that does not fit.
        writeText();
        SendCommands(FrequencyEntryCommands(CurrentTiming()));
    }
    TellScriptActed(origin, ScriptActionKind::Frequency,
                    EntryText(PanelEntry::Frequency) + " " +
                        std::string(FrequencyModeWord(FrequencyModeChosen)));
    return {};
}

ActionResult PanelModel::SetFrequencyUnit(FrequencyMode unit, const ActionOrigin &origin) {
    if (unit == FrequencyMode::Ext) return UseExternalClock(std::nullopt, origin);
    if (ActionResult can = CanAct(origin, Needs::Sending); !can.Done()) return can;
    if (ActionResult editing = EditedEntryRefusal(origin, {PanelEntry::Frequency}); !editing.Done())
        return editing;
    const ActingScope acting(this, origin);
    const TimingChangeScope scope(this);
    TakeForOperator(origin);
    // The number in the entry read in the new unit is sent: the commit rule holds it back as it
    // does an Enter, and the unit chosen before is shown again.
    const std::string &text = EntryText(PanelEntry::Frequency);
    if (const std::optional<SwitchOnRefusal> refusal =
            FrequencySwitchOnRefusal(FrequencyCountOfEntry(text, unit));
        refusal && AnyOutputOn() && Ready) {
        emit FrequencyModeChanged(FrequencyModeChosen);
        return Refuse(ActionRefusal::Refused, FrequencyHeldText(text, *refusal));
    }
    ChooseFrequencyUnit(unit);
    return {};
}

ActionResult PanelModel::UseExternalClock(std::optional<int> index, const ActionOrigin &origin) {
    if (index && (*index < 0 || *index > 5))
        return Refuse(ActionRefusal::BadArgument, "the external clock's divider index is 0 to 5");
    if (ActionResult can = CanAct(origin, Needs::Sending); !can.Done()) return can;
    const ActingScope acting(this, origin);
    const TimingChangeScope scope(this);
    if (!Ready) {
        // Before the panel is ready the choice of the external clock is kept, as a unit is; a
        // divider is chosen only once it is ready.
        if (!index) FrequencyModeChosen = FrequencyMode::Ext;
        return {};
    }
    TakeForOperator(origin);
    if (index) ExtClockChoice = *index;
    FrequencyModeChosen = FrequencyMode::Ext;
    FrequencyCount = FrequencyCountOfEntry(EntryText(PanelEntry::Frequency), FrequencyModeChosen);
    ColourEntry(PanelEntry::Frequency, CountShowsRed(FrequencyCount));
    emit ExtClockIndexChanged(ExtClockChoice);
    SetFrequencyShown(FrequencyMode::Ext);
    SendCommands(ExtClockCommands(CurrentTiming()));
    TellScriptActed(origin, ScriptActionKind::ExternalClock, ExtClockText(ExtClockChoice));
    return {};
}

ActionResult PanelModel::SelectExternalClock(int index, const ActionOrigin &origin) {
    if (index < 0 || index > 5)
        return Refuse(ActionRefusal::BadArgument, "the external clock's divider index is 0 to 5");
    const bool sends = FrequencyModeChosen == FrequencyMode::Ext;
    if (ActionResult can = CanAct(origin, sends ? Needs::Sending : Needs::Nothing); !can.Done())
        return can;
    const ActingScope acting(this, origin);
    const TimingChangeScope scope(this);
    ExtClockChoice = index;
    emit ExtClockIndexChanged(ExtClockChoice);
    if (sends) SendCommands(ExtClockCommands(CurrentTiming()));
    return {};
}

// ---- Delays.

void PanelModel::ApplyDelayUnit(int channel, bool msec) {
    DelayUnitIsMsec.at(Index(channel)) = msec;
    // Told also for the window's own click, whose radio button shows it already: a unit chosen
    // by another front end must show there too.
    emit DelayUnitChanged(channel, msec);
    if (!Ready) return;
    const TimingChangeScope scope(this);
    // A unit change keeps the counts and shows them in the new unit: their true values, so that
    // one which cannot be sent stays so. The delays are then read from what is shown, as every
    // delay entry is (laser 1 to AUX 2 from the PIV entries in PIV mode).
    for (int ch = 0; ch < ChannelCount; ++ch)
        WriteEntry(DelayEntryOf(ch), FilterNumericText(FormatDelay(DelayCounts[Index(ch)].Value(),
                                                                   DelayUnitIsMsec[Index(ch)])));
    for (int ch = 0; ch < (PivModeOn ? 1 : ChannelCount); ++ch)
        DelayCounts[Index(ch)] = DelayCountOfEntry(EntryText(DelayEntryOf(ch)), DelayInMsec(ch));
    for (int ch = 0; ch < ChannelCount; ++ch)
        ColourDelayEntry(ch);
    if (PivModeOn) return;
    SelectPivUnitByDelayUnits();
    ShowPivFrom(DelayCounts);
}

ActionResult PanelModel::SetDelayUnit(int channel, bool msec, const ActionOrigin &origin) {
    if (channel < 0 || channel >= ChannelCount)
        return Refuse(ActionRefusal::BadArgument, "channels are 0 to 4");
    if (ActionResult can = CanAct(origin, Needs::Nothing); !can.Done()) return can;
    // Every delay entry is shown again in its unit.
    if (ActionResult editing = EditedEntryRefusal(origin, DelayEntries()); !editing.Done())
        return editing;
    const ActingScope acting(this, origin);
    const TimingChangeScope scope(this);
    TakeForOperator(origin);
    ApplyDelayUnit(channel, msec);
    TakeForOperator(origin);
    return {};
}

std::vector<PanelEntry> PanelModel::DelayEntries() {
    return {PanelEntry::CameraDelay, PanelEntry::Laser1Delay, PanelEntry::Laser2Delay,
            PanelEntry::Aux1Delay, PanelEntry::Aux2Delay};
}

std::vector<PanelEntry> PanelModel::PivEntries() {
    return {PanelEntry::PivAux1Delay, PanelEntry::PivLaser1Lead, PanelEntry::PivLaser2Lead,
            PanelEntry::PivLightInterval};
}

void PanelModel::CommitDelay(int channel) {
    // Called by CommitChannels once it has taken the operator's entries. A refused entry
    // (negative, or out of range with its end) sends nothing and changes nothing.
    if (DelayEntryRefused(channel)) return;
    HeldBack[Index(channel)] = false;
    SendCommands(ChannelCommands(CurrentTiming(), channel));
}

std::string PanelModel::CommitRefusalText(const TimingValues &values) const {
    // With every output off nothing fires, and a commit goes out as it always did: the
    // switch-on rule keeps a refused timing from being switched on later.
    if (!AnyOutputOn()) return {};
    std::string why;
    for (const SwitchOnRefusal &refusal : SwitchOnRefusalsOf(SwitchOnCountsOf(values)))
        why += (why.empty() ? "" : "; ") + SwitchOnRefusalText(refusal);
    if (why.empty()) return {};
    return why + ": no output could be switched on with this timing, so while an output is on "
                 "nothing is sent and the controller keeps the timing it was last sent";
}

ActionResult PanelModel::CommitChannels(const std::vector<int> &moved, const std::string &what) {
    if (moved.empty()) return {};
    // Judged on the timing as taken, which for the operator is what every entry shows (the PIV
    // intervals counted as the delays' differences, as the entries give them): a value typed and
    // left elsewhere would go out with this commit. The counts stay taken, as with any refused
    // value of the operator: CurrentTiming() is what the next commit that goes out sends, and the
    // held-back channels go with it.
    TakeForOperator(Acting);
    if (std::string why = CommitRefusalText(CurrentTiming()); !why.empty()) {
        for (const int ch : moved)
            HeldBack.at(Index(ch)) = true;
        return Refuse(ActionRefusal::Refused, what + why);
    }
    for (int ch = 0; ch < ChannelCount; ++ch)
        if (HeldBack[Index(ch)] || std::find(moved.begin(), moved.end(), ch) != moved.end())
            CommitDelay(ch);
    return {};
}

ActionResult PanelModel::SetDelay(int channel, const std::string &text, bool msec,
                                  const ActionOrigin &origin) {
    if (channel < 0 || channel >= ChannelCount)
        return Refuse(ActionRefusal::BadArgument,
                      "channel " + std::to_string(channel) + ": channels are 0 to 4");
    const std::string what = EntryName(DelayEntryOf(channel)) + " " + QuotedArgument(text) +
                             (msec ? " ms" : " us") + ": ";
    if (PivModeOn && channel > 0)
        return Refuse(ActionRefusal::Refused,
                      what + "the panel is in PIV mode, where the delays of laser 1 to AUX 2 "
                             "follow the PIV values");
    if (!origin.IsOperator()) {
        TimingValues values = CurrentTiming();
        values.ChannelDelay[Index(channel)] = DelayCountOfEntry(text, msec);
        if (std::string why = ChannelRequestRefusal(values, channel); !why.empty())
            return Refuse(ActionRefusal::Refused, what + why);
        // A script's refusal changes nothing (the operator's entry keeps its text).
        if (std::string why = CommitRefusalText(values); !why.empty())
            return Refuse(ActionRefusal::Refused, what + why);
    }
    if (ActionResult can = CanAct(origin, Needs::Sending); !can.Done()) return can;
    // Another unit shows every delay entry again.
    if (ActionResult editing = EditedEntryRefusal(
            origin, DelayInMsec(channel) == msec ? std::vector<PanelEntry>{DelayEntryOf(channel)}
                                                 : DelayEntries());
        !editing.Done())
        return editing;
    const ActingScope acting(this, origin);
    const TimingChangeScope scope(this);
    TakeForOperator(origin);
    WriteAndTakeDelay(channel, text, msec);
    if (DelayEntryRefused(channel)) return Refuse(ActionRefusal::Refused, what + "refused");
    const ActionResult committed = CommitChannels({channel}, what);
    if (committed.Done())
        TellScriptActed(origin, ScriptActionKind::Delay,
                        std::string(ChannelNames.at(Index(channel))) + " " +
                            EntryText(DelayEntryOf(channel)) + (msec ? " ms" : " us"));
    return committed;
}

// A width as a program gives it: a number in msec or usec, counted as kr7ctl counts it.
std::optional<TimingCount> PanelModel::WidthOfText(const std::string &text, bool msec) {
    if (!ReadNumber(text)) return std::nullopt;
    return WidthCountOfNumber(text, msec);
}

ActionResult PanelModel::SetPulse(int channel, const std::string &delayText, bool delayMsec,
                                  const std::string &widthText, bool widthMsec,
                                  const ActionOrigin &origin) {
    if (channel < 0 || channel >= ChannelCount)
        return Refuse(ActionRefusal::BadArgument,
                      "channel " + std::to_string(channel) + ": channels are 0 to 4");
    const std::string what = "channel " + std::to_string(channel) + " delay " +
                             QuotedArgument(delayText) + " width " + QuotedArgument(widthText) +
                             ": ";
    const std::optional<TimingCount> width = WidthOfText(widthText, widthMsec);
    if (!width) return Refuse(ActionRefusal::BadArgument, what + "the width is not a number");
    TimingValues values = CurrentTiming();
    values.ChannelDelay[Index(channel)] = DelayCountOfEntry(delayText, delayMsec);
    values.PulseWidth[Index(channel)] = *width;
    if (std::string why = ChannelRequestRefusal(values, channel); !why.empty())
        return Refuse(ActionRefusal::Refused, what + why);
    if (std::string why = CommitRefusalText(values); !why.empty())
        return Refuse(ActionRefusal::Refused, what + why);
    const std::optional<int32_t> stored = StorableWidth(*width);
    if (!stored) return Refuse(ActionRefusal::Refused, what + "the width cannot be held");
    if (PivModeOn && channel > 0)
        return Refuse(ActionRefusal::Refused,
                      what + "the panel is in PIV mode, where the delays of laser 1 to AUX 2 "
                             "follow the PIV values");
    if (ActionResult can = CanAct(origin, Needs::Sending); !can.Done()) return can;
    if (ActionResult editing =
            EditedEntryRefusal(origin, DelayInMsec(channel) == delayMsec
                                           ? std::vector<PanelEntry>{DelayEntryOf(channel)}
                                           : DelayEntries());
        !editing.Done())
        return editing;
    const ActingScope acting(this, origin);
    const TimingChangeScope scope(this);
    TakeForOperator(origin);
    WidthCounts[Index(channel)] = *stored;
    WriteAndTakeDelay(channel, delayText, delayMsec);
    const ActionResult committed = CommitChannels({channel}, what);
    if (!committed.Done()) return committed;
    TellScriptActed(origin, ScriptActionKind::Pulse,
                    std::string(ChannelNames.at(Index(channel))) + " " +
                        EntryText(DelayEntryOf(channel)) + (delayMsec ? " ms " : " us ") +
                        FormatWidth(*stored).substr(FormatWidth(*stored).find_first_not_of(' ')) +
                        " us");
    return {};
}

ActionResult PanelModel::SetWidth(int channel, const std::string &text, bool msec,
                                  const ActionOrigin &origin) {
    if (channel < 0 || channel >= ChannelCount)
        return Refuse(ActionRefusal::BadArgument,
                      "channel " + std::to_string(channel) + ": channels are 0 to 4");
    const std::string what = "channel " + std::to_string(channel) + " width " +
                             QuotedArgument(text) + (msec ? " ms" : " us") + ": ";
    const std::optional<TimingCount> width = WidthOfText(text, msec);
    if (!width) return Refuse(ActionRefusal::BadArgument, what + "the width is not a number");
    TimingValues values = CurrentTiming();
    values.PulseWidth[Index(channel)] = *width;
    // The width goes out with the channel's delay as it stands.
    if (std::string why = ChannelRequestRefusal(values, channel); !why.empty())
        return Refuse(ActionRefusal::Refused, what + why);
    const std::optional<int32_t> stored = StorableWidth(*width);
    if (!stored) return Refuse(ActionRefusal::Refused, what + "the width cannot be held");
    const bool sends = OutputsOn[Index(channel)];
    // A width that would be held back is refused before it is kept, as a pulse is.
    if (sends)
        if (std::string why = CommitRefusalText(values); !why.empty())
            return Refuse(ActionRefusal::Refused, what + why);
    if (ActionResult can = CanAct(origin, sends ? Needs::Sending : Needs::Nothing); !can.Done())
        return can;
    if (sends)
        if (ActionResult editing = EditedEntryRefusal(origin, EntriesSentBy(channel));
            !editing.Done())
            return editing;
    const ActingScope acting(this, origin);
    const TimingChangeScope scope(this);
    // As the pulse widths dialog does for one channel.
    const int32_t before = WidthCounts[Index(channel)];
    WidthCounts[Index(channel)] = *stored;
    ColourDelayEntry(channel);
    if (*stored != before && sends)
        if (ActionResult committed = CommitChannels({channel}, what); !committed.Done())
            return committed;
    TellScriptActed(origin, ScriptActionKind::Width,
                    std::string(ChannelNames.at(Index(channel))) + " " +
                        FormatWidth(*stored).substr(FormatWidth(*stored).find_first_not_of(' ')) +
                        " us");
    return {};
}

void PanelModel::SetPulseWidthTexts(const std::array<std::string, ChannelCount> &texts,
                                    const ActionOrigin &origin) {
    const ActingScope acting(this, origin);
    const TimingChangeScope scope(this);
    const std::array<int32_t, ChannelCount> before = WidthCounts;
    for (size_t ch = 0; ch < ChannelCount; ++ch) {
        // A width whose count does not fit in 32 bits is refused and the previous one stays;
        // negative widths are kept.
        WidthCounts[ch] = StorableWidth(WidthCountOfEntry(texts[ch])).value_or(WidthCounts[ch]);
        // A width can move the channel's end out of range, or back into it.
        ColourDelayEntry(static_cast<int>(ch));
    }
    std::vector<int> changed;
    for (int ch = 0; ch < ChannelCount; ++ch)
        if (WidthCounts[Index(ch)] != before[Index(ch)] && OutputsOn[Index(ch)])
            changed.push_back(ch);
    // The dialog has closed: a width held back by the commit rule shows in the chart's findings.
    CommitChannels(changed, "pulse widths: ");
}

// ---- Outputs.

void PanelModel::SetOutputState(int channel, bool on) {
    OutputsOn.at(Index(channel)) = on;
    emit OutputChanged(channel, on);
}

void PanelModel::ReleaseOutputs() {
    const TimingChangeScope scope(this);
    for (int ch = 0; ch < ChannelCount; ++ch)
        SetOutputState(ch, false);
}

void PanelModel::SwitchAllOff() {
    ReleaseOutputs();
    SendCommands({AllOffCommand}); // sent only while the controller is confirmed
}

ActionResult PanelModel::SwitchAllOutputsOff(const ActionOrigin &origin) {
    if (ActionResult can = CanAct(origin, Needs::SwitchOff); !can.Done()) return can;
    const ActingScope acting(this, origin);
    SwitchAllOff();
    TellScriptActed(origin, ScriptActionKind::AllOutputsOff, {});
    return {};
}

std::vector<SwitchOnRefusal> PanelModel::SwitchOnRefusalsFor(const ActionOrigin &origin) const {
    // The operator's switch-on takes what the entries show, so the entries are judged; a
    // script's sends only what the panel has taken.
    return origin.IsOperator() ? SwitchOnRefusalsOfEntries() : SwitchOnRefusalsOfTaken();
}

ActionResult PanelModel::SwitchOutput(int channel, bool on, const ActionOrigin &origin) {
    if (channel < 0 || channel >= ChannelCount)
        return Refuse(ActionRefusal::BadArgument,
                      "channel " + std::to_string(channel) + ": channels are 0 to 4");
    // Switching off is never refused for a box or an entry being edited: the mask carries no
    // timing, and an output left on at the controller while the panel shows it off would be a
    // laser firing unseen.
    if (ActionResult can = CanAct(origin, on ? Needs::Sending : Needs::SwitchOff); !can.Done())
        return can;
    if (on)
        if (ActionResult editing = EditedEntryRefusal(origin, EntriesSentBy(channel));
            !editing.Done())
            return editing;
    const ActingScope acting(this, origin);
    const TimingChangeScope scope(this); // a refused switch-on changes nothing in the end
    // Nothing negative or out of range ever reaches the controller: the output stays off.
    if (on) {
        if (const std::vector<SwitchOnRefusal> refusals = SwitchOnRefusalsFor(origin);
            !refusals.empty()) {
            SetOutputState(channel, false);
            return Refuse(ActionRefusal::Refused, OutputRefusalText(refusals));
        }
    }
    TakeForOperator(origin);
    SetOutputState(channel, on);
    const std::vector<std::string> commands = OutputSwitchCommands(CurrentTiming(), channel);
    if (commands.empty()) {
        // The delays refuse what the entries did not show: in PIV mode a file opened there
        // leaves the delays of laser 1 to AUX 2 behind their entries.
        SetOutputState(channel, false);
        return Refuse(ActionRefusal::Refused, OutputRefusalText(SwitchOnRefusalsOfTaken()));
    }
    SendCommands(commands);
    if (on) HeldBack[Index(channel)] = false; // its timing went out with the mask
    return {};
}

ActionResult PanelModel::SetOutputs(const std::array<bool, ChannelCount> &on,
                                    const ActionOrigin &origin) {
    bool switchesOn = false;
    std::vector<PanelEntry> sent;
    for (int ch = 0; ch < ChannelCount; ++ch) {
        if (!on[Index(ch)] || OutputOn(ch)) continue;
        switchesOn = true;
        for (const PanelEntry entry : EntriesSentBy(ch))
            sent.push_back(entry);
    }
    if (ActionResult can = CanAct(origin, switchesOn ? Needs::Sending : Needs::SwitchOff);
        !can.Done())
        return can;
    if (ActionResult editing = EditedEntryRefusal(origin, sent); !editing.Done()) return editing;
    // The operator sees the entries red; a script is told which and why.
    if (switchesOn)
        if (const std::vector<SwitchOnRefusal> refusals = SwitchOnRefusalsFor(origin);
            !refusals.empty())
            return Refuse(ActionRefusal::Refused, OutputRefusalText(refusals));
    const TimingChangeScope scope(this);
    // Off before on: a laser never fires together with one that is to go out.
    for (const bool target : {false, true}) {
        for (int ch = 0; ch < ChannelCount; ++ch) {
            if (on[Index(ch)] != target || OutputOn(ch) == target) continue;
            if (ActionResult switched = SwitchOutput(ch, target, origin); !switched.Done())
                return switched;
        }
    }
    TellScriptActed(origin, ScriptActionKind::Outputs, MaskOf(OutputsOn));
    return {};
}

// ---- PIV mode.

ActionResult PanelModel::SetPivMode(bool on, const ActionOrigin &origin) {
    if (ActionResult can = CanAct(origin, Needs::Nothing); !can.Done()) return can;
    if (on == PivModeOn) return {};
    // Leaving PIV mode keeps the delays last taken: a PIV value the operator is typing would be
    // left behind. Entering it draws the PIV picture from the delay entries as shown: a delay
    // the operator is typing would be taken into the picture that the script's next PIV value
    // sends.
    if (ActionResult editing = EditedEntryRefusal(origin, on ? DelayEntries() : PivEntries());
        !editing.Done())
        return editing;
    const ActingScope acting(this, origin);
    const TimingChangeScope scope(this);
    TakeForOperator(origin);
    PivModeOn = on;
    if (PivModeOn) {
        // With PIV mode on only the camera delay is read.
        if (origin.IsOperator()) TakeFrequencyAndDelays();
        emit PivModeChanged(true);
        // A change of the unit rewrites and applies the PIV entries.
        SelectPivUnitByDelayUnits();
    } else {
        // No recount: the delays keep the values last computed in PIV mode.
        emit PivModeChanged(false);
    }
    TellScriptActed(origin, ScriptActionKind::PivMode, on ? "on" : "off");
    return {};
}

void PanelModel::ChangePivUnit(int index) {
    if (index == PivUnit) return;
    PivUnit = index;
    emit PivUnitChanged(index);
    if (!PivModeOn) return;
    ShowPivFrom(DelayCounts); // the same delays in the unit now chosen
    ShowPivValues(true);
}

ActionResult PanelModel::SetPivUnit(int index, const ActionOrigin &origin) {
    if (index < 0 || index > 1)
        return Refuse(ActionRefusal::BadArgument, "the PIV unit is ms or us");
    if (ActionResult can = CanAct(origin, Needs::Nothing); !can.Done()) return can;
    if (ActionResult editing = EditedEntryRefusal(origin, PivEntries()); !editing.Done())
        return editing;
    const ActingScope acting(this, origin);
    const TimingChangeScope scope(this);
    TakeForOperator(origin);
    ChangePivUnit(index);
    return {};
}

ActionResult PanelModel::SetPivValue(int index, const std::string &text,
                                     const ActionOrigin &origin) {
    if (index < 0 || index >= PivEntryCount)
        return Refuse(ActionRefusal::BadArgument, "the PIV values are 0 to 3");
    if (!PivModeOn) return Refuse(ActionRefusal::Refused, "the panel is not in PIV mode");
    const std::string what = EntryName(PivEntryOf(index)) + " " + QuotedArgument(text) + ": ";
    if (!origin.IsOperator()) {
        // The delays the PIV entries give with this value, judged before anything changes.
        std::array<std::string, PanelEntryCount> texts = EntryTexts;
        texts.at(Index(PivEntryOf(index))) = FilterNumericText(text);
        const std::array<TimingCount, ChannelCount> delays = DelaysOfPivTexts(texts);
        TimingValues values = CurrentTiming();
        std::copy(delays.begin() + 1, delays.end(), values.ChannelDelay.begin() + 1);
        if (std::string why = CommitRefusalText(values); !why.empty())
            return Refuse(ActionRefusal::Refused, what + why);
    }
    if (ActionResult can = CanAct(origin, Needs::Sending); !can.Done()) return can;
    // The picture is computed from all four PIV entries.
    if (ActionResult editing = EditedEntryRefusal(origin, PivEntries()); !editing.Done())
        return editing;
    const ActingScope acting(this, origin);
    const TimingChangeScope scope(this);
    TakeForOperator(origin);
    WriteEntry(PivEntryOf(index), FilterNumericText(text));
    // The delays are computed from the picture, then each channel whose delay the value moves
    // is sent, one line each.
    ShowPivValues(true);
    static const std::array<std::vector<int>, PivEntryCount> moved = {
        {{1, 2, 3, 4}, {1}, {2}, {2, 4}}};
    return CommitChannels(moved[static_cast<size_t>(index)], what);
}

ActionResult PanelModel::EnterEntry(PanelEntry entry, const ActionOrigin &origin) {
    // A copy: the action writes the entry it reads.
    const std::string text = EntryText(entry);
    if (entry == PanelEntry::Frequency) return SetFrequency(text, Mode(), origin);
    if (IsDelayEntry(entry)) {
        const int channel = ChannelOfDelayEntry(entry);
        return SetDelay(channel, text, DelayInMsec(channel), origin);
    }
    return SetPivValue(PivIndexOf(entry), text, origin);
}

ActionResult
PanelModel::SetPivTiming(const std::array<std::optional<std::string>, PivEntryCount> &values,
                         bool msec, const ActionOrigin &origin) {
    static const std::array<const char *, PivEntryCount> names = {"reference", "lamp1Lead",
                                                                  "lamp2Lead", "deltaT"};
    for (size_t i = 0; i < PivEntryCount; ++i)
        if (values[i] && !ReadNumber(*values[i]))
            return Refuse(ActionRefusal::BadArgument, std::string(names[i]) + " " +
                                                          QuotedArgument(*values[i]) +
                                                          ": not a number");
    if (!PivModeOn)
        return Refuse(ActionRefusal::Refused,
                      "the panel is not in PIV mode (SetPivMode(true) switches it on)");
    if (ActionResult can = CanAct(origin, Needs::Sending); !can.Done()) return can;
    if (ActionResult editing = EditedEntryRefusal(origin, PivEntries()); !editing.Done())
        return editing;
    // The picture as it will stand: each value given, the others as the panel has them now (in
    // the unit asked for). A negative interval or a delay the controller must not get refuses
    // the whole request, as the window's red entry would.
    const double unit = msec ? MsecMultiplier : UsecMultiplier;
    const std::array<TimingCount, PivEntryCount> now = {
        DelayCounts[3], DelayCounts[3] - DelayCounts[1], DelayCounts[4] - DelayCounts[2],
        DelayCounts[4] - DelayCounts[3]};
    std::array<TimingCount, PivEntryCount> picture{};
    for (size_t i = 0; i < PivEntryCount; ++i)
        picture[i] = values[i] ? CountOfEntry(*values[i], unit) : now[i];
    for (size_t i = 0; i < PivEntryCount; ++i)
        if (picture[i].Negative() || !DelaySendable(picture[i]))
            return Refuse(ActionRefusal::Refused,
                          std::string(names[i]) + " " +
                              (values[i] ? QuotedArgument(*values[i]) : std::string("as it is")) +
                              ": a PIV value is never negative and fits the controller's counts");
    const auto timingOf = [this](const std::array<TimingCount, PivEntryCount> &piv) {
        TimingValues timing = CurrentTiming();
        timing.ChannelDelay[3] = piv[0];
        timing.ChannelDelay[1] = piv[0] - piv[1];
        timing.ChannelDelay[4] = piv[3] + piv[0];
        timing.ChannelDelay[2] = timing.ChannelDelay[4] - piv[2];
        return timing;
    };
    const TimingValues timing = timingOf(picture);
    for (int ch = 1; ch < ChannelCount; ++ch)
        if (std::string why = ChannelRequestRefusal(timing, ch); !why.empty())
            return Refuse(ActionRefusal::Refused, "the PIV timing would give " +
                                                      std::string(ChannelNames[Index(ch)]) + " " +
                                                      why);
    // The values go out one at a time, as the operator's Enter in each entry: while an output
    // is on, a timing on the way that the commit rule holds back would leave the controller with
    // part of the request, so the whole request is refused before anything is sent.
    std::array<TimingCount, PivEntryCount> onTheWay = now;
    for (size_t i = 0; i < PivEntryCount; ++i) {
        if (!values[i]) continue;
        onTheWay[i] = picture[i];
        if (std::string why = CommitRefusalText(timingOf(onTheWay)); !why.empty())
            return Refuse(ActionRefusal::Refused,
                          "set one at a time, " + std::string(names[i]) + " " +
                              QuotedArgument(*values[i]) + " would give a timing on the way " +
                              "that " + why);
    }
    const ActingScope acting(this, origin);
    const TimingChangeScope scope(this);
    if ((PivUnit == 0) != msec) ChangePivUnit(msec ? 0 : 1);
    std::string detail;
    for (size_t i = 0; i < PivEntryCount; ++i) {
        if (!values[i]) continue;
        if (ActionResult set = SetPivValue(static_cast<int>(i), *values[i], origin); !set.Done())
            return set;
        detail += (detail.empty() ? "" : " ") + std::string(names[i]) + " " +
                  EntryText(PivEntryOf(static_cast<int>(i)));
    }
    TellScriptActed(origin, ScriptActionKind::PivTiming, detail + (msec ? " ms" : " us"));
    return {};
}

// ---- Framing, sending.

void PanelModel::EditSeparator(const std::string &bytes) {
    SeparatorBytes = bytes;
}

void PanelModel::CommitDelimiter(const std::string &textBytes, int codeIndex) {
    DelimiterCode = codeIndex;
    const std::string_view kept = FitDelimiterText(textBytes, codeIndex);
    DelimiterTextBytes = std::string(kept);
    // The text part was cut to keep the code bytes within the bound: show what counts.
    if (kept.size() != textBytes.size()) emit DelimiterTextWritten(DelimiterTextBytes);
    CommandDelimiter = BuildDelimiter(textBytes, codeIndex);
}

void PanelModel::SendManualLine(const std::string &bytes, const ActionOrigin &origin) {
    const ActingScope acting(this, origin);
    const std::string line = bytes + CommandDelimiter;
    if (Session->SendRaw(line)) emit UntrackedLineSent(line, origin);
}

void PanelModel::SendCommands(const std::vector<std::string> &commands) {
    if (std::all_of(commands.begin(), commands.end(),
                    [](const std::string &c) { return c.empty(); }))
        return;
    // Until the controller is confirmed a line is dropped: not sent, queued or recorded.
    if (!Session->IsIdentified()) return;
    const std::string line = JoinCommandList(commands, SeparatorBytes, CommandDelimiter);
    const bool sent = Session->SendCommand(line);
    // The service panel's history marks the lines a script caused.
    emit SendHistoryLine(Acting.Who == ActionOrigin::Kind::Script
                             ? ScriptMark(Acting) + ToDisplayText(line)
                             : ToDisplayText(line));
    if (sent) emit LineSent(line, Acting);
}

// ---- Announcing changed timing and the origin of lines.

PanelModel::ActingScope::ActingScope(PanelModel *model, const ActionOrigin &origin)
    : Model(model), Before(model->Acting) {
    Model->Acting = origin;
}

PanelModel::ActingScope::~ActingScope() {
    Model->Acting = std::move(Before);
}

PanelModel::TimingChangeScope::TimingChangeScope(PanelModel *model) : Model(model) {
    ++Model->TimingChangeDepth;
}

PanelModel::TimingChangeScope::~TimingChangeScope() {
    if (--Model->TimingChangeDepth > 0) return;
    std::pair<TimingValues, TimingValues> now{Model->CurrentTiming(), Model->ShownTiming()};
    if (Model->AnnouncedTiming == now) return;
    Model->AnnouncedTiming.emplace(std::move(now));
    emit Model->TimingChanged();
}
