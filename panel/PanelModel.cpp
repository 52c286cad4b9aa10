// The panel's timing: the entries and their units, the frequency mode and the external clock, the
// outputs, PIV mode and the pulse widths, and the lines each action sends.
#include "panel/PanelModel.h"
#include "protocol/Commands.h"
#include "protocol/DisplayText.h"
#include "timing/OutputRule.h"
#include "timing/TimingRules.h"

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

} // namespace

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

PanelModel::PanelModel(QObject *parent) : QObject(parent), EntryTexts(InitialTexts) {
    OwnedSession = new ControllerSession(this);
    // After an unplugged converter the session looks for the controller, as "自動再接続" (on
    // until a settings file says otherwise) asks.
    OwnedSession->SetAutoReconnect(true);

    StatusNow.LinkState = QString::fromUtf8("------------------------------");
    StatusNow.ConnectionWarning = QString::fromUtf8("  KR7usb未接続   ");
    StatusNow.EchoMismatch = QString(10, ' ');

    using S = ControllerSession;
    connect(OwnedSession, &S::Opened, this, &PanelModel::SessionOpened);
    connect(OwnedSession, &S::LineReceived, this, &PanelModel::SessionLineReceived);
    connect(OwnedSession, &S::Identified, this, &PanelModel::SessionIdentified);
    connect(OwnedSession, &S::EchoMatched, this, &PanelModel::SessionEchoChecked);
    connect(OwnedSession, &S::EchoMismatch, this, &PanelModel::SessionEchoChecked);
    connect(OwnedSession, &S::DeliveryDone, this, &PanelModel::ReceiveDeliveryDone);
    connect(OwnedSession, &S::SendFailed, this, &PanelModel::SessionSendFailed);
    connect(OwnedSession, &S::ConnectFailed, this, &PanelModel::SessionConnectFailed);
    connect(OwnedSession, &S::Dropped, this, &PanelModel::SessionDropped);
    connect(OwnedSession, &S::Reconnected, this, &PanelModel::SessionReconnected);
}

PanelModel::~PanelModel() {
    OwnedSession->Close();
}

// ---- State.

const std::string &PanelModel::EntryText(PanelEntry entry) const {
    return EntryTexts.at(Index(entry));
}

bool PanelModel::EntryRed(PanelEntry entry) const {
    return EntryRedNow.at(Index(entry));
}

bool PanelModel::DelayInMsec(int channel) const {
    return DelayUnitIsMsec.at(Index(channel));
}

const TimingCount &PanelModel::Delay(int channel) const {
    return DelayCounts.at(Index(channel));
}

bool PanelModel::OutputOn(int channel) const {
    return Outputs.at(Index(channel));
}

bool PanelModel::AnyOutputOn() const {
    return std::any_of(Outputs.begin(), Outputs.end(), [](bool on) { return on; });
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
        values.PulsWidth[ch] = TimingCount(WidthCounts[ch]);
        values.OutputOn[ch] = Outputs[ch];
    }
    values.PivMode = PivModeOn;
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

// ---- Writing the entries.

void PanelModel::WriteEntry(PanelEntry entry, const std::string &text) {
    EntryTexts.at(Index(entry)) = text;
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
    if (IsPivEntry(entry)) PivEdited.at(static_cast<size_t>(PivIndexOf(entry))) = true;
}

// ---- Counting.

void PanelModel::RecountEntries() {
    const TimingChangeScope scope(this);
    if (!Ready) return;
    WriteEntry(PanelEntry::Frequency, FilterNumericText(EntryText(PanelEntry::Frequency)));
    for (int ch = 0; ch < ChannelCount; ++ch)
        WriteEntry(DelayEntryOf(ch), FilterNumericText(EntryText(DelayEntryOf(ch))));

    FrequencyCount = FrequencyCountOfEntry(EntryText(PanelEntry::Frequency), FrequencyModeChosen);
    ColourEntry(PanelEntry::Frequency, CountShowsRed(FrequencyCount));
    const auto recountDelay = [this](int ch) {
        DelayCounts[Index(ch)] = DelayCountOfEntry(EntryText(DelayEntryOf(ch)), DelayInMsec(ch));
        ColourDelayEntry(ch);
    };
    if (PivModeOn) {
        // Channels 1 to 4 follow the PIV entries in PIV mode.
        recountDelay(0);
        return;
    }
    SelectPivUnitByDelayUnits();
    for (int ch = 0; ch < ChannelCount; ++ch)
        recountDelay(ch);
    ShowPivFromDelays();
}

void PanelModel::SelectPivUnitByDelayUnits() {
    const bool allMsec = std::all_of(DelayUnitIsMsec.begin() + 1, DelayUnitIsMsec.end(),
                                     [](bool msec) { return msec; });
    SetPivUnit(allMsec ? 0 : 1);
}

void PanelModel::ShowPivFromDelays() {
    const bool msec = PivUnit == 0;
    const auto d = [this](int ch) { return DelayCounts[Index(ch)]; };
    WriteEntry(PanelEntry::PivAux1Delay, FormatDelay(d(3).Value(), msec));
    const std::pair<PanelEntry, TimingCount> intervals[] = {
        {PanelEntry::PivLaser1Lead, d(3) - d(1)},
        {PanelEntry::PivLaser2Lead, d(4) - d(2)},
        {PanelEntry::PivLightInterval, d(4) - d(3)}};
    for (auto [entry, interval] : intervals) {
        WriteEntry(entry, FormatDelay(interval.Value(), msec));
        // A zero interval is red here too; one that blocks the outputs always is.
        ColourEntry(entry, !(interval.Value() > 0 && DelaySendable(interval)));
    }
}

void PanelModel::LeaveEntry(PanelEntry entry) {
    if (IsPivEntry(entry)) {
        if (PivModeOn && PivEdited.at(static_cast<size_t>(PivIndexOf(entry)))) ApplyPivValues();
        return;
    }
    if (!Ready) return;
    RecountEntries();
}

// ---- Frequency mode and external clock.

void PanelModel::SetFrequencyShown(FrequencyMode mode) {
    FrequencyShown = mode != FrequencyMode::Ext;
    emit FrequencyModeChanged(mode);
}

void PanelModel::ChooseFrequencyMode(FrequencyMode mode) {
    FrequencyModeChosen = mode;
    if (!Ready) return;
    const TimingChangeScope scope(this);
    RecountEntries();
    if (mode == FrequencyMode::Ext) {
        emit ExtClockIndexChanged(ExtClockChoice);
        SetFrequencyShown(mode);
        SendCommands(ExtClockCommands(CurrentTiming()));
    } else {
        // The number in the frequency entry stays as typed and is read in the new unit.
        SetFrequencyShown(mode);
        // The frequency and the camera's timing, whatever the outputs show.
        SendCommands(FrequencyChoiceCommands(CurrentTiming()));
    }
}

void PanelModel::ChooseExtClockListItem(int index) {
    if (!Ready) return;
    const TimingChangeScope scope(this);
    RecountEntries();
    ExtClockChoice = std::clamp(index, 0, 5);
    emit ExtClockIndexChanged(ExtClockChoice);
    SendCommands(ExtClockCommands(CurrentTiming()));
}

void PanelModel::ChooseExtClockMenuItem(int index) {
    if (index < 0 || index > 5) return;
    const TimingChangeScope scope(this);
    ExtClockChoice = index;
    emit ExtClockIndexChanged(ExtClockChoice);
    if (FrequencyModeChosen == FrequencyMode::Ext) SendCommands(ExtClockCommands(CurrentTiming()));
}

void PanelModel::ChooseDelayUnit(int channel, bool msec) {
    DelayUnitIsMsec.at(Index(channel)) = msec;
    // Told also for the window's own click, whose radio button shows it already: a unit chosen
    // by another front end must show there too.
    emit DelayUnitChanged(channel, msec);
    if (!Ready) return;
    const TimingChangeScope scope(this);
    // A unit change keeps the counts and shows them in the new unit: their true values, so that
    // one which cannot be sent stays so.
    for (int ch = 0; ch < ChannelCount; ++ch)
        WriteEntry(DelayEntryOf(ch),
                   FormatDelay(DelayCounts[Index(ch)].Value(), DelayUnitIsMsec[Index(ch)]));
    RecountEntries();
}

// ---- Committing entries.

void PanelModel::CommitDelay(int channel) {
    // A refused entry (negative, or out of range with its end) sends nothing and changes
    // nothing.
    if (DelayEntryRefused(channel)) return;
    RecountEntries();
    SendCommands(ChannelCommands(CurrentTiming(), channel));
}

void PanelModel::CommitEntry(PanelEntry entry) {
    if (entry == PanelEntry::Frequency) {
        // The frequency was recounted when the focus left its entry; nothing goes out in Ext or
        // for a count that does not fit.
        SendCommands(FrequencyEntryCommands(CurrentTiming()));
        return;
    }
    if (IsDelayEntry(entry)) {
        CommitDelay(ChannelOfDelayEntry(entry));
        return;
    }
    // A PIV entry: the delays are computed from the picture, then each channel whose delay the
    // changed value moves is sent, one line each.
    ApplyPivValues();
    switch (entry) {
    case PanelEntry::PivAux1Delay:
        for (int ch = 1; ch < ChannelCount; ++ch)
            CommitDelay(ch);
        break;
    case PanelEntry::PivLaser1Lead:
        CommitDelay(1);
        break;
    case PanelEntry::PivLaser2Lead:
        CommitDelay(2);
        break;
    case PanelEntry::PivLightInterval:
        CommitDelay(2);
        CommitDelay(4);
        break;
    default:
        break;
    }
}

// ---- Outputs.

void PanelModel::SetOutputs(int channel, bool on) {
    Outputs.at(Index(channel)) = on;
    emit OutputChanged(channel, on);
}

void PanelModel::ReleaseOutputs() {
    const TimingChangeScope scope(this);
    for (int ch = 0; ch < ChannelCount; ++ch)
        SetOutputs(ch, false);
}

void PanelModel::SwitchAllOutputsOff() {
    ReleaseOutputs();
    SendCommands({AllOffCommand}); // sent only while the controller is confirmed
}

OutputRefusal PanelModel::SwitchOutput(int channel, bool on) {
    if (channel < 0 || channel >= ChannelCount) return OutputRefusal::None;
    const TimingChangeScope scope(this); // a refused switch-on changes nothing in the end
    // Nothing negative or out of range ever reaches the controller: the output stays off.
    if (on && AnyEntryRefusesOutputs()) {
        SetOutputs(channel, false);
        return OutputRefusal::UnsendableEntry;
    }
    // Switching off is never refused: the mask carries no timing, and an output left on at the
    // controller while the panel shows it off would be a laser firing unseen.
    RecountEntries();
    SetOutputs(channel, on);
    const std::vector<std::string> commands = OutputSwitchCommands(CurrentTiming(), channel);
    if (commands.empty()) {
        // The delays refuse what the entries did not show: in PIV mode a file opened there
        // leaves the delays of laser 1 to AUX 2 behind their entries.
        SetOutputs(channel, false);
        return OutputRefusal::UnsendableEntry;
    }
    SendCommands(commands);
    return OutputRefusal::None;
}

// ---- PIV mode.

void PanelModel::TogglePivMode() {
    const TimingChangeScope scope(this);
    PivModeOn = !PivModeOn;
    if (PivModeOn) {
        RecountEntries(); // with PIV mode on only the camera delay is read
        emit PivModeChanged(true);
        // A change of the unit rewrites and applies the PIV entries.
        SelectPivUnitByDelayUnits();
    } else {
        // No recount: the delays keep the values last computed in PIV mode.
        emit PivModeChanged(false);
    }
}

void PanelModel::SetPivUnit(int index) {
    if (index == PivUnit) return;
    PivUnit = index;
    emit PivUnitChanged(index);
    if (!PivModeOn) return;
    ShowPivFromDelays(); // the same delays in the unit now chosen
    ApplyPivValues();
}

void PanelModel::ChoosePivUnit(int index) {
    if (index < 0 || index > 1) return;
    SetPivUnit(index);
}

void PanelModel::ApplyPivValues() {
    const TimingChangeScope scope(this);
    for (int i = 0; i < PivEntryCount; ++i)
        WriteEntry(PivEntryOf(i), FilterNumericText(EntryText(PivEntryOf(i))));
    const double unit = PivMultiplier();
    const auto t = [this, unit](PanelEntry e) { return CountOfEntry(EntryText(e), unit); };

    // The arithmetic keeps true values far beyond 32 bits, so a delay that does not fit shows
    // its real value (red) rather than a wrapped or clamped one.
    DelayCounts[3] = t(PanelEntry::PivAux1Delay);                      // AUX 1
    DelayCounts[1] = DelayCounts[3] - t(PanelEntry::PivLaser1Lead);    // laser 1
    DelayCounts[4] = t(PanelEntry::PivLightInterval) + DelayCounts[3]; // AUX 2
    DelayCounts[2] = DelayCounts[4] - t(PanelEntry::PivLaser2Lead);    // laser 2

    for (int ch = 1; ch < ChannelCount; ++ch) {
        WriteEntry(DelayEntryOf(ch),
                   FormatDelay(DelayCounts[Index(ch)].Value(), DelayUnitIsMsec[Index(ch)]));
        ColourDelayEntry(ch);
    }
    for (int i = 0; i < PivEntryCount; ++i)
        ColourEntry(PivEntryOf(i), !DelaySendable(t(PivEntryOf(i))));
}

// ---- Pulse widths.

void PanelModel::ApplyPulseWidthTexts(const std::array<std::string, ChannelCount> &texts) {
    const TimingChangeScope scope(this);
    const std::array<int32_t, ChannelCount> before = WidthCounts;
    for (size_t ch = 0; ch < ChannelCount; ++ch) {
        // A width whose count does not fit in 32 bits is refused and the previous one stays;
        // negative widths are kept.
        WidthCounts[ch] = StorableWidth(WidthCountOfEntry(texts[ch])).value_or(WidthCounts[ch]);
        // A width can move the channel's end out of range, or back into it.
        ColourDelayEntry(static_cast<int>(ch));
    }
    for (int ch = 0; ch < ChannelCount; ++ch)
        if (WidthCounts[Index(ch)] != before[Index(ch)] && Outputs[Index(ch)]) CommitDelay(ch);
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

void PanelModel::SendManualCommand(const std::string &bytes) {
    OwnedSession->SendRaw(bytes + CommandDelimiter);
}

void PanelModel::SendCommands(const std::vector<std::string> &commands) {
    if (std::all_of(commands.begin(), commands.end(),
                    [](const std::string &c) { return c.empty(); }))
        return;
    // Until the controller is confirmed a line is dropped: not sent, queued or recorded.
    if (!OwnedSession->IsIdentified()) return;
    const std::string line = JoinCommandList(commands, SeparatorBytes, CommandDelimiter);
    const bool sent = OwnedSession->SendCommand(line);
    emit SendHistoryLine(ToDisplayText(line));
    if (sent) emit LineSent(line);
}

// ---- Announcing changed timing.

PanelModel::TimingChangeScope::TimingChangeScope(PanelModel *model) : Model(model) {
    ++Model->TimingChangeDepth;
}

PanelModel::TimingChangeScope::~TimingChangeScope() {
    if (--Model->TimingChangeDepth > 0) return;
    TimingValues now = Model->CurrentTiming();
    if (Model->AnnouncedTiming == now) return;
    Model->AnnouncedTiming.emplace(std::move(now));
    emit Model->TimingChanged();
}
