#pragma once
// The controller simulator for tests that cross the link, and waiting while events run. QtCore
// only: tests without widgets use it too.
#include "sim/Simulator.h"

#include <functional>

class SimFixture {
  public:
    SimFixture();  // starts the simulator and names its tty as the device to use
    ~SimFixture(); // forgets the device and stops the simulator
    ControllerSim Sim;
};

// Processes events until `condition` holds or the time is up; returns the condition.
bool WaitUntil(const std::function<bool()> &condition, int timeoutMs = 5000);
