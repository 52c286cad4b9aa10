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
#include <cmath>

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

// The PIV arithmetic runs on counts far wider than 32 bits, so a result that does not fit shows
// its true value (red) rather than a wrapped or clamped one. Beyond this bound a count is no
// longer exact; any result built from such a count is marked as not fitting.
constexpr int64_t WideLimit = 1'000'000'000'000'000; // 1e15 counts

struct WideCount {
    int64_t Count;
    bool Exact;
};

// The entry's count in the given unit, as the delay conversion makes it, without the 32-bit cut.
WideCount WideCountOf(const QLineEdit *entry, double multiplier) {
    double value = ReadNumber(EntryText(entry)).value_or(50.0);
    double product = std::trunc(value * multiplier + 0.4);
    if (product >= -static_cast<double>(WideLimit) && product <= static_cast<double>(WideLimit))
        return {static_cast<int64_t>(product), true};
    return {product < 0 ? -WideLimit : WideLimit, false};
}

// A result from counts that were not all exact: its value is unknown, so it must not fit.
int64_t Settle(int64_t result, bool exact) {
    if (exact) return result;
    return result < 0 ? -WideLimit : WideLimit;
}

} // namespace

void TForm1::PIVmodeBtnOClick(QObject *) {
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
    for (QLineEdit *e : PivEdits)
        SetEntryText(e, FilterNumericText(EntryText(e)));
    const double unit = PivMultiplier();
    const WideCount aux1 = WideCountOf(Edit6, unit), laser1Gap = WideCountOf(Edit8, unit),
                    laser2Gap = WideCountOf(Edit7, unit), aux2Gap = WideCountOf(Edit9, unit);

    std::array<int64_t, 5> delay{};
    delay[3] = aux1.Count;
    delay[1] = Settle(aux1.Count - laser1Gap.Count, aux1.Exact && laser1Gap.Exact);
    delay[4] = Settle(aux2Gap.Count + aux1.Count, aux2Gap.Exact && aux1.Exact);
    delay[2] = Settle(delay[4] - laser2Gap.Count, aux2Gap.Exact && aux1.Exact && laser2Gap.Exact);

    for (size_t ch = 1; ch < 5; ++ch) {
        ChannelDelay[ch] = SaturatedCount(delay[ch]);
        QLineEdit *e = DelayEdits[ch];
        SetEntryText(e, FormatDelay(delay[ch], MsecRadios[ch]->isChecked()));
        // Red for a negative delay and for one that does not fit: neither is ever sent.
        SetEntryRed(e, IsBlockedEntry(EntryText(e), DelayMultiplierOf(static_cast<int>(ch))));
    }
    for (QLineEdit *e : PivEdits)
        SetEntryRed(e, IsBlockedEntry(EntryText(e), unit));
}
