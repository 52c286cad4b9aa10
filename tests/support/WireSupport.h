#pragma once
// What the window put on the wire, as the controller simulator received it, for window tests.
#include "tests/support/ModelSupport.h"

#include <memory>
#include <string>

class MainWindow;

// One connected window for a wire test, with its own simulator and settings folder, its model
// loaded from the wire test file (ModelSupport.h) and the identification already taken off the
// wire.
class WireSession {
  public:
    WireSession();
    ~WireSession();
    std::unique_ptr<MainWindow> Start();
    // Destroys the window before its simulator and folder.
    void Stop(std::unique_ptr<MainWindow> &form);
    std::string Wire(MainWindow *form);

  private:
    std::unique_ptr<SimFixture> Link;
    std::unique_ptr<TempSettingsFolder> Folder;
};
