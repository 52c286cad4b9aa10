#pragma once
// A panel model for tests without a window: started as the window starts it, against the
// controller simulator on its own pseudo-terminal, with what it put on the wire as the
// simulator received it. QtCore only.
#include "panel/PanelModel.h"
#include "tests/support/SimFixture.h"

// The session behind a model, for tests that look at the connection's insides (pending lines,
// countdowns, link generations). No front end reaches it.
class PanelModelTestAccess {
  public:
    static ControllerSession &Session(PanelModel &model) { return *model.Session; }
    static const ControllerSession &Session(const PanelModel &model) { return *model.Session; }
};
inline ControllerSession &SessionOf(PanelModel &model) {
    return PanelModelTestAccess::Session(model);
}
inline const ControllerSession &SessionOf(const PanelModel &model) {
    return PanelModelTestAccess::Session(model);
}

// The operator, for the actions tests ask for.
inline const ActionOrigin Operator = ActionOrigin::Operator();
// A script, for the actions tests ask for as a program would.
inline const ActionOrigin Script = ActionOrigin::Script("test");

// Enter in an entry, as the window asks the model for it: the entry's value as it stands, set
// as a whole (the frequency in its unit, a delay in its unit, a PIV value).
ActionResult PressEnterIn(PanelModel &model, PanelEntry entry);

#include <QString>
#include <memory>
#include <string>

// Starts `model` as the window's first showing does: the settings file `chosen` of the settings
// folder (shorter than 4 characters: INITSET.DAT) loaded, the controller connected, the panel
// ready and its entries counted.
void StartModel(PanelModel &model, const QString &chosen = QString());

// StartModel, then waits until the controller has identified itself.
bool StartConnectedModel(PanelModel &model, const QString &chosen = QString());

// Everything the simulator received since the last call (or since it was cleared), in order,
// once every command line the panel sent has been echoed: then the simulator has all of them,
// so a test sees exactly what its own actions sent and that nothing else came.
std::string WireSince(SimFixture &fixture, const PanelModel &model);

// The settings file the wire tests start from, written into `folder` as WireTest.CFG: Hz at
// 59.94, every delay in msec (camera 0.1, laser 1 1, laser 2 1.5, AUX 1 2, AUX 2 2.5 ms), a
// width of its own per channel (50, 10, 20, 30, 40 us) so that every E command shows whose
// values it used, separator "/" and delimiter CR. Returns its name.
QString WriteWireTestFile(const TempSettingsFolder &folder);

// One connected panel model for a wire test, with its own simulator and settings folder, started
// from the wire test file, the identification already taken off the wire.
class ModelWire {
  public:
    ModelWire();
    ~ModelWire();
    PanelModel &Model() { return *Panel; }
    SimFixture &Link() { return *Sim; }
    TempSettingsFolder &Folder() { return *Settings; }
    std::string Wire() { return WireSince(*Sim, *Panel); }

  private:
    std::unique_ptr<SimFixture> Sim;
    std::unique_ptr<TempSettingsFolder> Settings;
    std::unique_ptr<PanelModel> Panel;
};
