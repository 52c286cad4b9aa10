// The pulse widths menu command: the widths are edited in their dialog and the channels that are
// on get their new end time.
#include "app/Form1Unit.h"
#include "platform/SpeedButton.h"
#include "timing/EntryText.h"
#include "timing/PulsWidthUnit.h"
#include "timing/TimingRules.h"

#include <QLineEdit>

void TForm1::N1Click(QObject *) {
    // Without the program's start-up (tests) the dialog is made on first use and lives as long
    // as this window.
    if (!PulsWidthForm) CreatePulsWidthForm(this).release();
    const TimingChangeScope scope(this);
    TPulsWidthForm *dialog = PulsWidthForm;
    QLineEdit *const entries[] = {dialog->Edit1, dialog->Edit2, dialog->Edit3, dialog->Edit4,
                                  dialog->Edit5};
    const std::array<int32_t, 5> before = PulsWidth;
    for (size_t ch = 0; ch < 5; ++ch)
        SetEntryText(entries[ch], FormatWidth(PulsWidth[ch]));
    dialog->exec(); // closed by its button or the close box alike: the values are taken
    for (size_t ch = 0; ch < 5; ++ch) {
        PulsWidth[ch] = ReadPulsWidth(EntryText(entries[ch]), PulsWidth[ch]);
        // A width can move the channel's end out of range, or back into it.
        ColourDelayEntry(static_cast<int>(ch));
    }
    for (size_t ch = 0; ch < 5; ++ch)
        if (PulsWidth[ch] != before[ch] && OutputButtons[ch]->Down()) CommitEntry(DelayEdits[ch]);
}
