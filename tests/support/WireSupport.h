#pragma once
// What the window put on the wire, as the controller simulator received it, for window tests.
#include "tests/support/ModelSupport.h"
#include "tests/support/TestSupport.h"

#include <memory>
#include <string>

// One connected window for a wire test, with its own simulator and settings folder, its model
// loaded from the wire test file (ModelSupport.h) and the identification already taken off the
// wire.
class WireSession {
  public:
    WireSession();
    ~WireSession();
    Form Start();
    // Destroys the window and its model before its simulator and folder.
    void Stop(Form &form);
    std::string Wire(MainWindow *form);

  private:
    std::unique_ptr<SimFixture> Link;
    std::unique_ptr<TempSettingsFolder> Folder;
};
