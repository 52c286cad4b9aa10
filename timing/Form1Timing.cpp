// The timing entries of the main window: normalising, counting, colouring, the external clock
// choice and the Enter key.
#include "app/Form1Unit.h"
#include "platform/RadioGroup.h"
#include "platform/SpeedButton.h"
#include "timing/EntryText.h"
#include "timing/TimingRules.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <algorithm>

// Throws std::out_of_range for a channel outside 0 to 4, where the operator[] used elsewhere in
// these methods checks nothing.
bool TForm1::DelayInMsec(int Channel) const {
    return MsecRadios.at(static_cast<size_t>(Channel))->isChecked();
}

// Item 0 of PIVunit is msec, and so is the index that SelectPivUnitByDelayUnits sets; a different
// item order would scale the PIV entries wrongly.
double TForm1::PivMultiplier() const {
    return PIVunit->ItemIndex() == 0 ? MsecMultiplier : UsecMultiplier;
}

// Hz is the fallback: it is the answer whenever neither RadioButton3 nor RadioButton2 is checked.
FrequencyMode TForm1::FrequencyModeChosen() const {
    return RadioButton3->isChecked()   ? FrequencyMode::Ext
           : RadioButton2->isChecked() ? FrequencyMode::KHz
                                       : FrequencyMode::Hz;
}

// Frequency, delays and widths come from the stored counts, not from the entry texts, so typed
// text shows up here only after RefreshTimingValues or ApplyPivValues has read it. The output
// states come straight from the buttons. TimingChangeScope compares two such snapshots to decide
// whether anything changed.
TimingValues TForm1::CurrentTiming() const {
    TimingValues values;
    values.Mode = FrequencyModeChosen();
    values.CameraFreqMilliHz = CameraFreqMilliHz;
    values.ExtClkDivIndex = ExtClkDivIndex;
    for (size_t ch = 0; ch < 5; ++ch) {
        values.ChannelDelay[ch] = ChannelDelay[ch];
        values.PulsWidth[ch] = TimingCount(PulsWidth[ch]);
        values.OutputOn[ch] = OutputButtons[ch]->Down();
    }
    values.PivMode = PivMode;
    return values;
}

// Judges the text now in the entry rather than ChannelDelay, so HasNegativeEntry can ask before
// any refresh. The pulse width takes part because the channel's end must be sendable too, not just
// its start.
bool TForm1::DelayEntryRefused(int Channel) const {
    const auto ch = static_cast<size_t>(Channel);
    return CheckChannel(DelayCountOfEntry(EntryText(DelayEdits[ch]), DelayInMsec(Channel)),
                        TimingCount(PulsWidth[ch])) != ChannelRefusal::None;
}

// Reads the entry's text, so the text must be written before this is called, and the call repeated
// when only the width has changed.
void TForm1::ColourDelayEntry(int Channel) {
    const auto ch = static_cast<size_t>(Channel);
    SetEntryRed(DelayEdits[ch],
                DelayShowsRed(DelayCountOfEntry(EntryText(DelayEdits[ch]), DelayInMsec(Channel)),
                              TimingCount(PulsWidth[ch])));
}

// Tidies the texts first and counts them afterwards, so what is shown and what is stored agree.
// The scope nests inside a caller's scope; only the outermost one announces a change.
void TForm1::RefreshTimingValues() {
    const TimingChangeScope scope(this);
    if (!FormReady) return;
    SetEntryText(Edit1, FilterNumericText(EntryText(Edit1)));
    for (QLineEdit *e : DelayEdits) SetEntryText(e, FilterNumericText(EntryText(e)));

    CameraFreqMilliHz = FrequencyCountOfEntry(EntryText(Edit1), FrequencyModeChosen());
    SetEntryRed(Edit1, CountShowsRed(CameraFreqMilliHz));
    const auto refreshDelay = [this](int ch) {
        ChannelDelay[static_cast<size_t>(ch)] =
            DelayCountOfEntry(EntryText(DelayEdits[static_cast<size_t>(ch)]), DelayInMsec(ch));
        ColourDelayEntry(ch);
    };
    // Leaving here also skips ShowPivFromDelays, which would overwrite the PIV entries the user is
    // working in.
    if (PivMode) {
        // Channels 1 to 4 follow the PIV entries in PIV mode.
        refreshDelay(0);
        return;
    }
    // Must come before ShowPivFromDelays, which formats in the unit chosen here. If the change of
    // unit runs Edit6Exit, that returns at once, since PivMode is off at this point.
    SelectPivUnitByDelayUnits();
    for (int ch = 0; ch < 5; ++ch)
        refreshDelay(ch);
    ShowPivFromDelays();
}

// The camera, channel 0, is skipped because it has no PIV entry. A single channel in usec is
// enough to select usec for the whole group.
void TForm1::SelectPivUnitByDelayUnits() {
    bool allMsec = std::all_of(MsecRadios.begin() + 1, MsecRadios.end(),
                               [](const QRadioButton *r) { return r->isChecked(); });
    PIVunit->SetItemIndex(allMsec ? 0 : 1);
}

// The inverse of ApplyPivValues. With counts laser 1 = 1000, laser 2 = 2500, AUX 1 = 3000 and AUX
// 2 = 5000, the entries stand for 3000 (Edit6), 2000 (Edit8), 2500 (Edit7) and 2000 (Edit9), and
// ApplyPivValues gets the same four delays back from them.
void TForm1::ShowPivFromDelays() {
    bool msec = PIVunit->ItemIndex() == 0;
    auto d = [this](int ch) { return ChannelDelay[static_cast<size_t>(ch)]; };
    SetEntryText(Edit6, FormatDelay(d(3).Value(), msec));
    const std::pair<QLineEdit *, TimingCount> intervals[] = {
        {Edit8, d(3) - d(1)}, {Edit7, d(4) - d(2)}, {Edit9, d(4) - d(3)}};
    for (auto [entry, interval] : intervals) {
        SetEntryText(entry, FormatDelay(interval.Value(), msec));
        // A zero interval is red here too; one that blocks the outputs always is.
        SetEntryRed(entry, !(interval.Value() > 0 && DelaySendable(interval)));
    }
}

// Serves several controls and tells them apart by Sender; whichever it is, the entries are read
// again before a line is sent.
void TForm1::Edit1Exit(QObject *Sender) {
    if (!FormReady) return;
    const TimingChangeScope scope(this); // the mode and the external clock change here too
    const QRadioButton *unitChoices[] = {RadioButton4, RadioButton5,  RadioButton6,
                                         RadioButton7, RadioButton8,  RadioButton9,
                                         RadioButton10, RadioButton11, RadioButton12,
                                         RadioButton13};
    if (std::find(std::begin(unitChoices), std::end(unitChoices), Sender) != std::end(unitChoices)) {
        // A unit change keeps the counts and shows them in the new unit: their true values, so
        // that one which cannot be sent stays so.
        for (int ch = 0; ch < 5; ++ch)
            SetEntryText(DelayEdits[static_cast<size_t>(ch)],
                         FormatDelay(ChannelDelay[static_cast<size_t>(ch)].Value(),
                                     MsecRadios[static_cast<size_t>(ch)]->isChecked()));
    }
    // Must follow the rewriting above. Read first, an entry of 5 in usec would be taken as 5 msec
    // once the radio button has changed.
    RefreshTimingValues();
    // Hiding Edit1 also takes the frequency out of HasNegativeEntry, which tests it only while it
    // is shown.
    if (Sender == RadioButton3 && RadioButton3->isChecked()) {
        ComboBox2->setCurrentIndex(ExtClkDivIndex);
        Edit1->hide();
        ComboBox2->show();
        SendExtClockLine();
    }
    if (Sender == ComboBox2) {
        // An empty combo box selection gives -1, which becomes 0; the upper bound keeps the index
        // usable for ExtClkMenuItems below.
        ExtClkDivIndex = std::clamp(ComboBox2->currentIndex(), 0, 5);
        ExtClkMenuItems[static_cast<size_t>(ExtClkDivIndex)]->setChecked(true);
        SendExtClockLine();
    }
    if (Sender == RadioButton1 || Sender == RadioButton2) {
        // The number in Edit1 stays as typed and is read in the new unit.
        Edit1->show();
        ComboBox2->hide();
        SendFrequencyLine();
    }
}

void TForm1::N111Click(QObject *Sender) {
    auto it = std::find(ExtClkMenuItems.begin(), ExtClkMenuItems.end(), Sender);
    if (it == ExtClkMenuItems.end()) return;
    const TimingChangeScope scope(this);
    (*it)->setChecked(true);
    // The item's position in ExtClkMenuItems is the index. It is stored even while Hz or kHz is
    // chosen, and Edit1Exit shows and sends it once RadioButton3 is selected.
    ExtClkDivIndex = static_cast<int32_t>(it - ExtClkMenuItems.begin());
    if (RadioButton3->isChecked()) {
        ComboBox2->setCurrentIndex(ExtClkDivIndex);
        SendExtClockLine();
    }
}

namespace {
bool CanTakeFocus(const QWidget *w) {
    return w->isEnabled() && w->isVisible() && w->focusPolicy() != Qt::NoFocus;
}
} // namespace

// Enter moves the focus on first and then commits the entry just left. The PIV entries form a ring
// of their own: Edit6, Edit8, Edit7, Edit9 and back to Edit6.
bool TForm1::FormKeyPress(int Key) {
    if (Key != '\r') return false;
    QWidget *focus = QApplication::focusWidget();
    for (size_t i = 0; i < 4; ++i) {
        if (focus == DelayEdits[i]) {
            // PIV mode disables GroupBox1 to GroupBox4, and a widget inside a disabled parent
            // counts as disabled. When the next entry cannot take the focus it stays put, but the
            // commit still happens.
            if (CanTakeFocus(DelayEdits[i + 1])) DelayEdits[i + 1]->setFocus(Qt::TabFocusReason);
            CommitEntry(DelayEdits[i]);
            return true;
        }
    }
    if (focus == Edit5) {
        Edit2->setFocus(Qt::TabFocusReason);
        CommitEntry(Edit5);
    } else if (focus == Edit6) {
        Edit8->setFocus(Qt::TabFocusReason);
        // In each PIV branch this comes before the commits, because it rewrites the delay entries
        // being committed. Edit6 is the reference for all four delays, hence four commits.
        ApplyPivValues();
        for (QLineEdit *e : {Edit2, Edit3, Edit4, Edit5}) CommitEntry(e);
    } else if (focus == Edit8) {
        Edit7->setFocus(Qt::TabFocusReason);
        ApplyPivValues();
        // Edit8 enters only laser 1's delay, so one commit is enough.
        CommitEntry(Edit2);
    } else if (focus == Edit7) {
        Edit9->setFocus(Qt::TabFocusReason);
        ApplyPivValues();
        CommitEntry(Edit3);
    } else if (focus == Edit9) {
        Edit6->setFocus(Qt::TabFocusReason);
        ApplyPivValues();
        // Edit9 moves AUX 2 and, through it, laser 2, so two entries are committed.
        CommitEntry(Edit3);
        CommitEntry(Edit5);
    } else if (focus == Edit1) {
        (PivMode ? Edit6 : Edit2)->setFocus(Qt::TabFocusReason);
        CommitEntry(Edit1);
    }
    return true; // Enter never reaches a control
}
