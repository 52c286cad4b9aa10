#pragma once
// The controller simulator for tests that cross the link, waiting while events run, and a
// settings folder of the test's own. QtCore only: tests without widgets use it too. Every test
// program that links it gets a home folder of its own, so nothing is written into the real one.
#include "sim/Simulator.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <vector>

class SimFixture {
  public:
    SimFixture();  // starts the simulator and names its tty as the device to use
    ~SimFixture(); // forgets the device (and any remembered stable name), stops the simulator
    ControllerSim Sim;
};

// A device path that is a symbolic link in a folder of the test's own, as a by-id name of a
// converter is, named as the device to use. Each simulator started here takes the path over, as
// a converter plugged in again would.
class LinkedSims {
  public:
    // `relative`: the link's path inside the folder (its folders are not made).
    explicit LinkedSims(const QString &relative = "kr7usb");
    ~LinkedSims(); // forgets the device (and any remembered stable name), stops the simulators
    QString Folder() const { return Dir.path(); }
    QString LinkPath() const { return Dir.filePath(Relative); }
    // Starts a new simulator, points the link at its tty unless `point` is false, and returns
    // it; nullptr when it cannot start.
    ControllerSim *StartNext(bool point = true);
    // Points the link at the latest simulator's tty.
    bool PointAtLatest();
    // Unplugs the latest simulator: it hangs up and the link goes, as udev removes a by-id name.
    // (A link left behind would point at a tty number that the next pseudo-terminal of any
    // program may get.)
    void Unplug();
    ControllerSim &Latest() { return *Sims.back(); }

  private:
    QTemporaryDir Dir;
    QString Relative;
    std::vector<std::unique_ptr<ControllerSim>> Sims;
};

// Processes events until `condition` holds or the time is up; returns the condition.
bool WaitUntil(const std::function<bool()> &condition, int timeoutMs = 5000);

// Processes events for a while, for checks that something does NOT happen.
void Settle(int ms = 300);

// The bytes the simulator has received so far.
QByteArray Wire(const ControllerSim &sim);

// A text as the panel shows it, written in the test as UTF-8.
inline QString U(const char *utf8) {
    return QString::fromUtf8(utf8);
}

// A settings folder of its own for one test; the settings folder is unset again when it ends.
class TempSettingsFolder {
  public:
    TempSettingsFolder();
    ~TempSettingsFolder();
    QString Path() const; // ends in '/'
    QString File(const QString &name) const { return Path() + name; }

  private:
    QTemporaryDir Dir;
};
