// PIV mode: laser 1, laser 2, AUX 1 and AUX 2 entered as the AUX 1 reference and three
// intervals, and switched from the PIV group.
#include "app/Form1Unit.h"
#include "platform/RadioGroup.h"
#include "platform/SpeedButton.h"
#include "timing/EntryText.h"
#include "timing/TimingRules.h"

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>

namespace {

const QColor ClCream(255, 251, 240);
const QColor ClMaroon(128, 0, 0);

QColor ClBtnFace() {
    return QApplication::palette().color(QPalette::Button);
}
QColor ClWindow() {
    return QApplication::palette().color(QPalette::Base);
}

void SetRole(QWidget *w, QPalette::ColorRole role, const QColor &colour) {
    QPalette pal = w->palette();
    pal.setColor(role, colour);
    w->setPalette(pal);
}

} // namespace

void TForm1::PIVmodeBtnOClick(QObject *) {
    const TimingChangeScope scope(this);
    PivMode = !PivMode;
    QFont captionFont = PIVmodeBtn->font();
    if (PivMode) {
        RefreshTimingValues(); // with PivMode on only the camera delay is read
        PIVGroup->setEnabled(true);
        SetRole(PIVGroup, QPalette::Window, ClCream);
        SetRole(PIVmodeBtn, QPalette::ButtonText, ClMaroon);
        captionFont.setBold(true);
        PIVmodeBtn->setFont(captionFont);
        for (size_t ch = 1; ch < 5; ++ch) {
            PivButtons[ch]->SetDown(OutputButtons[ch]->Down());
            PivButtons[ch]->setEnabled(true);
            OutputButtons[ch]->setEnabled(false);
        }
        for (QGroupBox *g : {GroupBox1, GroupBox2, GroupBox3, GroupBox4})
            g->setEnabled(false);
        // A change of the unit runs Edit6Exit, which rewrites and applies the PIV entries.
        SelectPivUnitByDelayUnits();
        for (size_t ch = 1; ch < 5; ++ch)
            SetRole(DelayEdits[ch], QPalette::Base, palette().color(QPalette::Button));
        for (QLineEdit *e : PivEdits)
            SetRole(e, QPalette::Base, ClWindow());
    } else {
        PIVGroup->setEnabled(false);
        SetRole(PIVGroup, QPalette::Window, ClBtnFace());
        SetRole(PIVmodeBtn, QPalette::ButtonText, Qt::black);
        captionFont.setBold(false);
        PIVmodeBtn->setFont(captionFont);
        for (size_t ch = 1; ch < 5; ++ch) {
            OutputButtons[ch]->SetDown(PivButtons[ch]->Down());
            OutputButtons[ch]->setEnabled(true);
            PivButtons[ch]->setEnabled(false);
        }
        for (QGroupBox *g : {GroupBox1, GroupBox2, GroupBox3, GroupBox4})
            g->setEnabled(true);
        for (size_t ch = 1; ch < 5; ++ch)
            SetRole(DelayEdits[ch], QPalette::Base, ClWindow());
        for (QLineEdit *e : PivEdits)
            SetRole(e, QPalette::Base, palette().color(QPalette::Button));
        // No refresh: the delays keep the values last computed in PIV mode.
    }
}

void TForm1::Edit6Exit(QObject *Sender) {
    if (!PivMode) return;
    auto entry = std::find(PivEdits.begin(), PivEdits.end(), Sender);
    if (entry != PivEdits.end() && (*entry)->isModified()) ApplyPivValues();
    if (Sender == PIVunit) {
        ShowPivFromDelays(); // the same delays in the unit now chosen
        ApplyPivValues();
    }
}

void TForm1::ApplyPivValues() {
    const TimingChangeScope scope(this);
    for (QLineEdit *e : PivEdits)
        SetEntryText(e, FilterNumericText(EntryText(e)));
    const double unit = PivMultiplier();
    const auto t = [unit](const QLineEdit *e) { return CountOfEntry(EntryText(e), unit); };

    // The arithmetic keeps true values far beyond 32 bits, so a delay that does not fit shows
    // its real value (red) rather than a wrapped or clamped one.
    ChannelDelay[3] = t(Edit6);                   // AUX 1
    ChannelDelay[1] = ChannelDelay[3] - t(Edit8); // laser 1
    ChannelDelay[4] = t(Edit9) + ChannelDelay[3]; // AUX 2
    ChannelDelay[2] = ChannelDelay[4] - t(Edit7); // laser 2

    for (size_t ch = 1; ch < 5; ++ch) {
        SetEntryText(DelayEdits[ch],
                     FormatDelay(ChannelDelay[ch].Value(), MsecRadios[ch]->isChecked()));
        ColourDelayEntry(static_cast<int>(ch));
    }
    for (QLineEdit *e : PivEdits)
        SetEntryRed(e, !DelaySendable(t(e)));
}
