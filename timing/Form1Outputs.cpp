// The five output buttons and their mirrors in the PIV group: switching an output on sends the
// channel's timing with the output mask, switching it off sends the mask.
#include "app/Form1Unit.h"
#include "platform/Dialogs.h"
#include "platform/SpeedButton.h"
#include "protocol/Commands.h"
#include "timing/EntryText.h"
#include "timing/TimingRules.h"
#include "timing/TimingValues.h"

#include <QLineEdit>
#include <QRadioButton>
#include <algorithm>
#include <string>
#include <vector>

void TForm1::SwitchAllOutputsOff() {
    ReleaseOutputButtons();
    JoinCommands({AllOffCommand}); // sent only while the controller is confirmed
}

bool TForm1::HasNegativeEntry() {
    // Every entry is judged by the count its text will hold once tidied, so text typed after a
    // number (a unit, say) cannot hide a negative value from this test.
    if (PanelShown(Edit1)) { // hidden in Ext, where the frequency entry carries nothing
        const TimingCount frequency =
            FrequencyCountOfEntry(EntryText(Edit1), FrequencyModeChosen());
        if (frequency.Negative() || !FrequencySendable(frequency)) return true;
    }
    for (int ch = 0; ch < 5; ++ch)
        if (DelayEntryRefused(ch)) return true;
    // The PIV entries count in every mode: outside PIV mode they show the intervals, so an AUX 1
    // delay shorter than laser 1's blocks too.
    return std::any_of(PivEdits.begin(), PivEdits.end(), [this](const QLineEdit *e) {
        return !DelaySendable(CountOfEntry(EntryText(e), PivMultiplier()));
    });
}

void TForm1::SpeedButton3Click(QObject *Sender) {
    int channel = -1;
    TSpeedButton *clicked = nullptr, *mirror = nullptr;
    for (size_t ch = 0; ch < 5 && !clicked; ++ch) {
        if (Sender == OutputButtons[ch]) {
            clicked = OutputButtons[ch];
            mirror = PivButtons[ch]; // none for the camera
        } else if (ch > 0 && Sender == PivButtons[ch]) {
            clicked = PivButtons[ch];
            mirror = OutputButtons[ch];
        }
        if (clicked) channel = static_cast<int>(ch);
    }
    if (!clicked) return;
    const TimingChangeScope scope(this); // a refused click changes nothing in the end
    const bool on = clicked->Down();

    const auto refuse = [&] {
        // Nothing negative or out of range ever reaches the controller: undo the click.
        clicked->SetDown(false);
        if (mirror) mirror->SetDown(false);
        QRect frame = frameGeometry();
        ShowWarningOk(this, QString::fromUtf8("設定値がマイナスです。\n修正してください。"),
                      QPoint(frame.left() + 100, frame.top() + frame.height() / 2));
    };
    if (on && HasNegativeEntry()) {
        refuse();
        return;
    }
    // Switching off is never refused: the mask carries no timing, and an output left on at the
    // controller while its button shows it off would be a laser firing unseen.

    RefreshTimingValues();
    if (mirror) mirror->SetDown(on);
    const std::vector<std::string> commands = OutputSwitchCommands(CurrentTiming(), channel);
    if (commands.empty()) {
        // The delays refuse what the entries did not show: in PIV mode a file opened there
        // leaves the delays of laser 1 to AUX 2 behind their entries.
        refuse();
        return;
    }
    JoinCommands(commands);
}
