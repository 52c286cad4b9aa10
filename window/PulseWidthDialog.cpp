/*
 * Builds the dialog for the channels' pulse widths from constant tables, one row per channel, and
 * steers its keys. The constructor puts the labels, entries and button at fixed places and
 * installs a key preview that hands Enter to PressEnter, which moves the focus round the entries.
 * Escape is stopped in keyPressEvent before QDialog can turn it into a reject. The typed texts are
 * neither checked nor copied here; they stay in WidthEntries for the caller to read.
 */
#include "window/PulseWidthDialog.h"
#include "window/AutoSize.h"
#include "window/Events.h"
#include "window/Fonts.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Text holds the source text, since the tables are constants; the constructor runs tr() on it when
// the dialog is built, by which time a translator can be installed.
struct LabelRow {
    const char *Name; // the design name, kept as the objectName()
    const char *Text;
    int Left, Top, Width, Height;
};

// By channel: the names, then the units (which stay as they are in every language).
const LabelRow NameLabels[] = {
    {"Label1", QT_TRANSLATE_NOOP("PulseWidthDialog", "カメラ"), 20, 24, 29, 12},
    {"Label2", QT_TRANSLATE_NOOP("PulseWidthDialog", "レーザー１"), 8, 60, 54, 12},
    {"Label3", QT_TRANSLATE_NOOP("PulseWidthDialog", "レーザー２"), 8, 92, 54, 12},
    {"Label4", QT_TRANSLATE_NOOP("PulseWidthDialog", "ＡＵＸ１"), 24, 120, 34, 12},
    {"Label5", QT_TRANSLATE_NOOP("PulseWidthDialog", "ＡＵＸ２"), 24, 152, 34, 12},
};
const LabelRow UnitLabelRows[] = {
    {"Label6", "μsec", 128, 24, 30, 12},   {"Label7", "μsec", 128, 52, 30, 12},
    {"Label8", "μsec", 128, 88, 30, 12},   {"Label9", "μsec", 128, 120, 30, 12},
    {"Label10", "μsec", 128, 156, 30, 12},
};

// By channel, in tab order; all at left 72, 45 x 20.
const std::pair<const char *, int> EntryRows[] = {
    {"Edit1", 20}, {"Edit2", 48}, {"Edit3", 84}, {"Edit4", 116}, {"Edit5", 148},
};

} // namespace

PulseWidthDialog::PulseWidthDialog(QWidget *parent) : QDialog(parent) {
    setObjectName("PulsWidthForm");
    // Fixed border with the close box only.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(tr("　パルス幅"));
    setFont(OwnFont(PGothicName, 12));
    setFixedSize(171, 231);
    move(538, 298);

    const auto label = [this](const LabelRow &row) {
        auto *l = new QLabel(tr(row.Text), this);
        l->setObjectName(row.Name);
        l->setGeometry(row.Left, row.Top, row.Width, row.Height);
        AutoSizeLabel(l);
        return l;
    };
    // Holds the entry of the channel before, so that each setTabOrder call links one pair; the
    // chain runs through the entries in channel order and ends at the button.
    QWidget *previous = nullptr;
    for (size_t ch = 0; ch < ChannelCount; ++ch) {
        ChannelLabels[ch] = label(NameLabels[ch]);
        UnitLabels[ch] = label(UnitLabelRows[ch]);
        auto *e = new QLineEdit(QStringLiteral("500"), this);
        e->setObjectName(EntryRows[ch].first);
        e->setGeometry(72, EntryRows[ch].second, 45, 20);
        e->setFont(OwnFont(PGothicName, 12, true));
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        WidthEntries[ch] = e;
        if (previous) setTabOrder(previous, e);
        previous = e;
    }
    CloseButton = new QPushButton(tr("閉じる"), this);
    CloseButton->setObjectName("Button1");
    CloseButton->setGeometry(56, 192, 75, 25);
    // A push button in a dialog is auto-default unless told otherwise, and Enter could then press
    // it.
    CloseButton->setAutoDefault(false);
    setTabOrder(previous, CloseButton);
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::accept);

    OnKeyPreview(this, [this](QKeyEvent *e) {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) return PressEnter();
        return false;
    });
}

bool PulseWidthDialog::PressEnter() {
    QWidget *focus = QApplication::focusWidget();
    for (size_t i = 0; i < ChannelCount; ++i) {
        if (focus == WidthEntries[i]) {
            // The remainder closes the ring: from the last of the five entries, (4 + 1) % 5 leads
            // back to entry 0.
            WidthEntries[(i + 1) % ChannelCount]->setFocus(Qt::TabFocusReason);
            break;
        }
    }
    return true; // Enter never reaches a control, so it never closes the dialog either
}

void PulseWidthDialog::keyPressEvent(QKeyEvent *event) {
    // The dialog closes only by its button or the close box; Escape does nothing.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
