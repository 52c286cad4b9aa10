/*
 * Builds the pulse width dialog from two tables of labels and entries, and turns an entry's text
 * back into a count. The dialog holds only texts: N1Click fills them in before exec and reads them
 * through ReadPulsWidth afterwards, however the dialog was closed. PulsWidthForm points to the
 * current dialog; CreatePulsWidthForm sets it and the destructor clears it. Enter is caught before
 * the controls see it and only moves the focus between the entries.
 */
#include "timing/PulsWidthUnit.h"
#include "platform/AutoSize.h"
#include "platform/Events.h"
#include "platform/Fonts.h"
#include "timing/TimingRules.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TPulsWidthForm *PulsWidthForm = nullptr;

namespace {

using F = TPulsWidthForm;

// Member is a pointer to the form's field, which lets one loop create the labels and still store
// each in its own named field.
struct LabelRow {
    const char *Name;
    QLabel *F::*Member;
    const char *Text;
    int Left, Top, Width, Height;
};

const LabelRow Labels[] = {
    {"Label1", &F::Label1, "カメラ", 20, 24, 29, 12},
    {"Label2", &F::Label2, "レーザー１", 8, 60, 54, 12},
    {"Label3", &F::Label3, "レーザー２", 8, 92, 54, 12},
    {"Label4", &F::Label4, "ＡＵＸ１", 24, 120, 34, 12},
    {"Label5", &F::Label5, "ＡＵＸ２", 24, 152, 34, 12},
    {"Label6", &F::Label6, "μsec", 128, 24, 30, 12},
    {"Label7", &F::Label7, "μsec", 128, 52, 30, 12},
    {"Label8", &F::Label8, "μsec", 128, 88, 30, 12},
    {"Label9", &F::Label9, "μsec", 128, 120, 30, 12},
    {"Label10", &F::Label10, "μsec", 128, 156, 30, 12},
};

struct EditRow {
    const char *Name;
    QLineEdit *F::*Member;
    int Top;
};

// In tab order; all at left 72, 45 x 20.
const EditRow Edits[] = {
    {"Edit1", &F::Edit1, 20},  {"Edit2", &F::Edit2, 48},  {"Edit3", &F::Edit3, 84},
    {"Edit4", &F::Edit4, 116}, {"Edit5", &F::Edit5, 148},
};

} // namespace

TPulsWidthForm::TPulsWidthForm(QWidget *parent) : QDialog(parent) {
    setObjectName("PulsWidthForm");
    // Fixed border with the close box only.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(QString::fromUtf8("　パルス幅"));
    setFont(OwnFont(PGothicName, 12));
    setFixedSize(171, 231);
    move(538, 298);

    for (const LabelRow &row : Labels) {
        auto *l = new QLabel(QString::fromUtf8(row.Text), this);
        l->setObjectName(row.Name);
        l->setGeometry(row.Left, row.Top, row.Width, row.Height);
        AutoSizeLabel(l);
        this->*row.Member = l;
    }
    // Links each entry to the one before it; after the loop it holds the last entry, so the button
    // comes next in the tab order.
    QWidget *previous = nullptr;
    for (const EditRow &row : Edits) {
        // A starting text only: N1Click replaces it with the stored width before showing the
        // dialog.
        auto *e = new QLineEdit(QStringLiteral("500"), this);
        e->setObjectName(row.Name);
        e->setGeometry(72, row.Top, 45, 20);
        e->setFont(OwnFont(PGothicName, 12, true));
        this->*row.Member = e;
        if (previous) setTabOrder(previous, e);
        previous = e;
    }
    Button1 = new QPushButton(QString::fromUtf8("閉じる"), this);
    Button1->setObjectName("Button1");
    Button1->setGeometry(56, 192, 75, 25);
    // A push button in a QDialog is auto-default unless told otherwise, and Enter could then press
    // it.
    Button1->setAutoDefault(false);
    setTabOrder(previous, Button1);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);

    // The main Return key and the keypad's Enter are different Qt keys; both arrive in
    // FormKeyPress as '\r'.
    OnKeyPreview(this, [this](QKeyEvent *e) {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) return FormKeyPress('\r');
        return false;
    });
    // Runs last because it uses the entry pointers, which are null until the loop above has set
    // them.
    FormCreate();
}

TPulsWidthForm::~TPulsWidthForm() {
    // The test matters when a newer dialog has taken over the pointer: destroying the older one
    // must not clear it.
    if (PulsWidthForm == this) PulsWidthForm = nullptr;
}

void TPulsWidthForm::FormCreate() {
    for (QLineEdit *e : {Edit1, Edit2, Edit3, Edit4, Edit5})
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

// The entries form a ring: from Edit5, i = 4, (4 + 1) % 5 = 0 leads back to Edit1. With the focus
// on the button nothing moves, and Enter is still consumed.
bool TPulsWidthForm::FormKeyPress(int Key) {
    if (Key != '\r') return false;
    QLineEdit *const ring[] = {Edit1, Edit2, Edit3, Edit4, Edit5};
    QWidget *focus = QApplication::focusWidget();
    for (size_t i = 0; i < 5; ++i) {
        if (focus == ring[i]) {
            ring[(i + 1) % 5]->setFocus(Qt::TabFocusReason);
            break;
        }
    }
    return true; // Enter never reaches a control, so it never closes the dialog either
}

void TPulsWidthForm::keyPressEvent(QKeyEvent *event) {
    // The dialog closes only by its button or the close box; Escape does nothing.
    if (event->key() == Qt::Key_Escape) {
        // Returning without the base class is what keeps the dialog open, since QDialog rejects on
        // Escape.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// With a parent there are two owners, the returned pointer and the Qt parent. The caller must
// either release it, as N1Click does, or destroy it before the parent goes.
std::unique_ptr<TPulsWidthForm> CreatePulsWidthForm(QWidget *parent) {
    auto form = std::make_unique<TPulsWidthForm>(parent);
    PulsWidthForm = form.get();
    return form;
}

// "12.34" gives 123 and "-1" gives -10. "300000000" would be 3,000,000,000, above the 32-bit limit
// of 2,147,483,647, so the previous width stays.
int32_t ReadPulsWidth(std::string_view text, int32_t previous) {
    return StorableWidth(WidthCountOfEntry(text)).value_or(previous);
}
