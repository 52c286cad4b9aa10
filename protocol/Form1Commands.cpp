// The command lines of the timing actions: what a committed entry, a frequency choice and an
// external clock choice send, joined with the separator and ended with the delimiter. The
// commands themselves come from the timing values (protocol/Commands.h), which send nothing
// that the value rule refuses.
#include "app/Form1Unit.h"
#include "platform/Sjis.h"
#include "protocol/Commands.h"
#include "protocol/DisplayText.h"

#include <QLineEdit>
#include <algorithm>
#include <iterator>
#include <vector>

void TForm1::CommitEntry(QLineEdit *Entry) {
    const auto it = std::find(DelayEdits.begin(), DelayEdits.end(), Entry);
    if (it != DelayEdits.end()) {
        const int ch = static_cast<int>(std::distance(DelayEdits.begin(), it));
        // A refused entry (negative, or out of range with its end) sends nothing and changes
        // nothing.
        if (DelayEntryRefused(ch)) return;
        RefreshTimingValues();
        JoinCommands(ChannelCommands(CurrentTiming(), ch));
        return;
    }
    // The frequency was refreshed when the focus left Edit1; nothing goes out in Ext or for a
    // count that does not fit.
    if (Entry == Edit1) JoinCommands(FrequencyEntryCommands(CurrentTiming()));
}

void TForm1::JoinCommands(const std::vector<std::string> &Commands) {
    if (std::all_of(Commands.begin(), Commands.end(),
                    [](const std::string &c) { return c.empty(); }))
        return;
    // Until the controller is confirmed a line is dropped: not sent, queued or recorded.
    if (!PortOpen() || ConnectState() <= 0) return;
    const std::string line = JoinCommandList(Commands, SjisTextOf(SeparaterText), CommandDelimiter);
    SendCommand(line);
    AddSendHistory(ToDisplayText(line));
}

void TForm1::SendFrequencyLine() {
    // "Hz" or "kHz" chosen: the frequency and the camera's timing, whatever the outputs show.
    JoinCommands(FrequencyChoiceCommands(CurrentTiming()));
}

void TForm1::SendExtClockLine() {
    JoinCommands(ExtClockCommands(CurrentTiming()));
}
