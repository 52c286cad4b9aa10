// The five output buttons and their mirrors in the PIV group: switching an output on sends the
// channel's timing with the output mask, switching it off sends the mask.
#include "app/Form1Unit.h"
#include "platform/Dialogs.h"
#include "platform/SpeedButton.h"
#include "protocol/Commands.h"
#include "timing/EntryText.h"
#include "timing/TimingRules.h"

#include <QLineEdit>
#include <QRadioButton>
#include <algorithm>
#include <string>

bool TForm1::HasNegativeEntry() {
    // Edit1 is hidden in Ext, where the frequency entry carries nothing.
    if (PanelShown(Edit1) && IsBlockedEntry(EntryText(Edit1), FreqMultiplier())) return true;
    for (int ch = 0; ch < 5; ++ch)
        if (IsBlockedEntry(EntryText(DelayEdits[static_cast<size_t>(ch)]), DelayMultiplierOf(ch)))
            return true;
    // The PIV entries count in every mode: outside PIV mode they show the intervals, so an AUX 1
    // delay shorter than laser 1's blocks too.
    return std::any_of(PivEdits.begin(), PivEdits.end(), [this](const QLineEdit *e) {
        return IsBlockedEntry(EntryText(e), PivMultiplier());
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
    const bool on = clicked->Down();

    if (on && HasNegativeEntry()) {
        // Nothing negative or out of range ever reaches the controller: undo the click.
        clicked->SetDown(false);
        if (mirror) mirror->SetDown(false);
        QRect frame = frameGeometry();
        ShowWarningOk(this, QString::fromUtf8("設定値がマイナスです。\n修正してください。"),
                      QPoint(frame.left() + 100, frame.top() + frame.height() / 2));
        return;
    }
    // Switching off is never refused: the mask carries no timing, and an output left on at the
    // controller while its button shows it off would be a laser firing unseen.

    RefreshTimingValues();
    if (mirror) mirror->SetDown(on);

    std::string clock, start, end;
    if (on) {
        const auto ch = static_cast<size_t>(channel);
        if (channel == 0)
            clock = RadioButton3->isChecked() ? ExtClkCommand(ExtClkDivIndex)
                                              : FrequencyCommand(CameraFreqMilliHz);
        start = StartCommand(channel, ChannelDelay[ch]);
        end = EndCommand(channel, int64_t{ChannelDelay[ch]} + PulsWidth[ch]);
    }
    std::array<bool, 5> mask{};
    for (size_t ch = 0; ch < 5; ++ch)
        mask[ch] = OutputButtons[ch]->Down();
    JoinCommands({clock, start, end, OutputCommand(mask)});
}
