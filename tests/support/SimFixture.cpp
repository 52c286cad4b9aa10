/*
 * Supplies simulators, temporary folders and waiting to tests that cross the link. The fixtures
 * work through process-wide settings: the constructors set the preferred device or the settings
 * folder, and the destructors unset them so that the next test starts clean. Two fixtures of one
 * kind alive at once would therefore overwrite each other's setting. WaitUntil is the one event
 * loop behind Settle and the waits.
 */
#include "tests/support/SimFixture.h"

#include "link/TtyDriver.h"
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTest>

namespace {

// Tests never write into the real home folder: Qt keeps its file dialog's history under
// ~/.config, and the settings folder defaults to one under ~/.local/share. Each test program
// gets a home folder of its own, removed when it ends.
struct TemporaryHome {
    // Home is a global object, so the variables are set before main() runs and before Qt looks up
    // its standard paths there.
    QTemporaryDir Dir;
    TemporaryHome() {
        const QByteArray home = QFile::encodeName(Dir.path());
        qputenv("HOME", home);
        qputenv("XDG_CONFIG_HOME", home + "/.config");
        qputenv("XDG_DATA_HOME", home + "/.local/share");
        qputenv("XDG_CACHE_HOME", home + "/.cache");
        qputenv("XDG_STATE_HOME", home + "/.local/state");
    }
} Home;

} // namespace

SimFixture::SimFixture() {
    if (!Sim.Start()) qFatal("the controller simulator did not start");
    SetPreferredDevice(Sim.SlavePath());
}

SimFixture::~SimFixture() {
    SetPreferredDevice("");
    SetRememberedDevice(""); // an identification may have remembered a stable name
    SetStableNameFolder("");
    Sim.Stop();
}

LinkedSims::LinkedSims(const QString &relative) : Relative(relative) {
    if (!Dir.isValid()) qFatal("no temporary folder");
    SetPreferredDevice(LinkPath().toStdString());
}

LinkedSims::~LinkedSims() {
    SetPreferredDevice("");
    SetRememberedDevice("");
    SetStableNameFolder("");
    for (auto &sim : Sims)
        sim->Stop();
}

ControllerSim *LinkedSims::StartNext(bool point) {
    auto sim = std::make_unique<ControllerSim>();
    if (!sim->Start()) return nullptr;
    // Stored before the link is set: if PointAtLatest fails, the running simulator is still in the
    // list and the destructor stops it.
    Sims.push_back(std::move(sim));
    if (point && !PointAtLatest()) return nullptr;
    return Sims.back().get();
}

// Needs a simulator started earlier. The simulator stays in the list after the hang-up, so
// Latest() still returns it until the next StartNext.
void LinkedSims::Unplug() {
    Sims.back()->HangUp();
    RemoveLinkTo(LinkPath().toStdString(), Sims.back()->SlavePath());
}

bool LinkedSims::PointAtLatest() {
    return !Sims.empty() && PointLink(LinkPath().toStdString(), Sims.back()->SlavePath()) == 0;
}

bool WaitUntil(const std::function<bool()> &condition, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    // The condition is tested before the deadline, so one that already holds returns at once
    // without processing events, and a timeout of 0 still tests it once. The 1 ms sleep keeps the
    // loop from taking a whole processor.
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QTest::qSleep(1);
    }
    return true;
}

void Settle(int ms) {
    WaitUntil([] { return false; }, ms);
}

QByteArray Wire(const ControllerSim &sim) {
    return QByteArray::fromStdString(sim.Received());
}

TempSettingsFolder::TempSettingsFolder() {
    SetSettingsFolder(Dir.path());
}
TempSettingsFolder::~TempSettingsFolder() {
    SetSettingsFolder(QString());
}
QString TempSettingsFolder::Path() const {
    return Dir.path() + '/';
}
