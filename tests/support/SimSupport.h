#pragma once
// The controller simulator for window tests: started on its own pseudo-terminal, which the link
// then opens first.
#include "sim/Simulator.h"

#include <QStringList>
#include <functional>
#include <memory>

class TForm1;

class SimFixture {
  public:
    SimFixture();  // starts the simulator and names its tty as the device to use
    ~SimFixture(); // forgets the device and stops the simulator
    ControllerSim Sim;
};

// Processes events until `condition` holds or the time is up; returns the condition.
bool WaitUntil(const std::function<bool()> &condition, int timeoutMs = 5000);

// StartForm, then waits until the controller has identified itself (ConnectState 1).
std::unique_ptr<TForm1> StartConnectedForm(const QStringList &arguments = {});
