#include "tests/support/WireSupport.h"

#include "tests/support/SimSupport.h"
#include "tests/support/TestSupport.h"
#include "window/MainWindow.h"

WireSession::WireSession() = default;
WireSession::~WireSession() = default;

std::unique_ptr<MainWindow> WireSession::Start() {
    Link = std::make_unique<SimFixture>();
    Folder = std::make_unique<TempSettingsFolder>();
    auto form = StartConnectedForm();
    form->Model().LoadSettings(Folder->File(WriteWireTestFile(*Folder)));
    form->Model().RecountEntries();
    Wire(form.get()); // the identification
    return form;
}

std::string WireSession::Wire(MainWindow *form) {
    return WireSince(*Link, form->Model());
}

void WireSession::Stop(std::unique_ptr<MainWindow> &form) {
    form.reset();
    Folder.reset();
    Link.reset();
    ClearModalAnswers();
}
