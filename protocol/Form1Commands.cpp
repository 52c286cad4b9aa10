// The command lines of the timing actions: what a committed entry, a frequency choice and an
// external clock choice send, joined with the separator and ended with the delimiter.
#include "app/Form1Unit.h"
#include "platform/Sjis.h"
#include "protocol/Commands.h"
#include "protocol/DisplayText.h"
#include "timing/EntryText.h"
#include "timing/TimingRules.h"

#include <QLineEdit>
#include <QRadioButton>
#include <algorithm>
#include <iterator>
#include <vector>

namespace {

bool ExtChosen(const TForm1 &f) {
    return f.RadioButton3->isChecked();
}

} // namespace

void TForm1::CommitEntry(QLineEdit *Entry) {
    const auto it = std::find(DelayEdits.begin(), DelayEdits.end(), Entry);
    if (it != DelayEdits.end()) {
        const int ch = static_cast<int>(std::distance(DelayEdits.begin(), it));
        // A negative entry, or one whose count does not fit, is never sent.
        if (IsBlockedEntry(EntryText(Entry), DelayMultiplierOf(ch))) return;
        RefreshTimingValues();
        const auto c = static_cast<size_t>(ch);
        JoinCommands({StartCommand(ch, ChannelDelay[c]),
                      EndCommand(ch, int64_t{ChannelDelay[c]} + PulsWidth[c])});
        return;
    }
    if (Entry == Edit1) {
        // The frequency was refreshed when the focus left Edit1. In Ext there is no internal
        // frequency to send, and a count that does not fit is never sent.
        if (ExtChosen(*this) || !TextToCount(EntryText(Edit1), FreqMultiplier()).Fits) return;
        JoinCommands({FrequencyCommand(CameraFreqMilliHz)});
    }
}

void TForm1::JoinCommands(std::initializer_list<std::string> Commands) {
    if (std::all_of(Commands.begin(), Commands.end(),
                    [](const std::string &c) { return c.empty(); }))
        return;
    // Until the controller is confirmed a line is dropped: not sent, queued or recorded.
    if (!PortOpen() || ConnectState() <= 0) return;
    const std::string line = JoinCommandList(std::vector<std::string>(Commands),
                                             SjisTextOf(SeparaterText), CommandDelimiter);
    SendCommand(line);
    AddSendHistory(ToDisplayText(line));
}

void TForm1::SendFrequencyLine() {
    // "Hz" or "kHz" chosen: the frequency and the camera's timing, whatever the outputs show.
    if (!TextToCount(EntryText(Edit1), FreqMultiplier()).Fits ||
        !TextToCount(EntryText(Edit10), DelayMultiplierOf(0)).Fits)
        return;
    JoinCommands({FrequencyCommand(CameraFreqMilliHz), StartCommand(0, ChannelDelay[0]),
                  EndCommand(0, int64_t{ChannelDelay[0]} + PulsWidth[0])});
}

void TForm1::SendExtClockLine() {
    JoinCommands({ExtClkCommand(ExtClkDivIndex)});
}
