#include "tests/support/WireSupport.h"

#include "app/Form1Unit.h"
#include "tests/support/SimSupport.h"

#include <QLineEdit>

void UsePlainFraming(TForm1 *form) {
    form->SeparaterText->setText("/");
    form->CommandDelimiter = "\r";
}

std::string WireSince(SimFixture &fixture, TForm1 *form) {
    if (!WaitUntil([form] { return form->PendingCommands.empty(); }))
        return "(echoes missing) " + fixture.Sim.Received();
    std::string received = fixture.Sim.Received();
    fixture.Sim.ClearReceived();
    return received;
}
