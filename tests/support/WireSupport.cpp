#include "tests/support/WireSupport.h"

#include "app/Form1Unit.h"
#include "tests/support/SimSupport.h"
#include "tests/support/TestSupport.h"

#include <QLineEdit>
#include <QRadioButton>

void UsePlainFraming(TForm1 *form) {
    form->SeparaterText->setText("/");
    form->CommandDelimiter = "\r";
}

std::string WireSince(SimFixture &fixture, TForm1 *form) {
    if (!WaitUntil([form] { return form->PendingCommands().empty(); }))
        return "(echoes missing) " + fixture.Sim.Received();
    std::string received = fixture.Sim.Received();
    fixture.Sim.ClearReceived();
    return received;
}

void SetWireTestTiming(TForm1 *form) {
    form->RadioButton1->setChecked(true);
    for (QRadioButton *r : form->MsecRadios) r->setChecked(true);
    form->Edit1->setText("59.94");
    const char *delays[] = {"0.1", "1", "1.5", "2", "2.5"};
    for (size_t ch = 0; ch < 5; ++ch) form->DelayEdits[ch]->setText(delays[ch]);
    form->PulsWidth = {500, 100, 200, 300, 400};
    form->RefreshTimingValues();
}

WireSession::WireSession() = default;
WireSession::~WireSession() = default;

std::unique_ptr<TForm1> WireSession::Start() {
    Link = std::make_unique<SimFixture>();
    Folder = std::make_unique<TempSettingsFolder>();
    auto form = StartConnectedForm();
    UsePlainFraming(form.get());
    SetWireTestTiming(form.get());
    Wire(form.get()); // the identification
    return form;
}

void WireSession::Stop(std::unique_ptr<TForm1> &form) {
    form.reset();
    Folder.reset();
    Link.reset();
    ClearModalAnswers();
}
