/*
 * Starts a window connected to a simulator, loads the wire test file into its model and hands out
 * what reached the wire; Start must run before Wire, which dereferences Link.
 */
#include "tests/support/WireSupport.h"

#include "tests/support/SimSupport.h"
#include "tests/support/TestSupport.h"
#include "window/MainWindow.h"

WireSession::WireSession() = default;
WireSession::~WireSession() = default;

Form WireSession::Start() {
    Link = std::make_unique<SimFixture>();
    Folder = std::make_unique<TempSettingsFolder>();
    Form form = StartConnectedForm();
    form->Model().OpenChosenFile(WriteWireTestFile(*Folder));
    // Taken and dropped here.
    Wire(form.get()); // the identification
    return form;
}

std::string WireSession::Wire(MainWindow *form) {
    return WireSince(*Link, form->Model());
}

void WireSession::Stop(Form &form) {
    form.reset();
    Folder.reset();
    Link.reset();
    ClearModalAnswers();
}
