#include "tests/support/SimFixture.h"

#include "link/TtyDriver.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>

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
    Sims.push_back(std::move(sim));
    if (point && !PointAtLatest()) return nullptr;
    return Sims.back().get();
}

void LinkedSims::Unplug() {
    Sims.back()->HangUp();
    RemoveLinkTo(LinkPath().toStdString(), Sims.back()->SlavePath());
}

bool LinkedSims::PointAtLatest() {
    return !Sims.empty() && PointLink(LinkPath().toStdString(), Sims.back()->SlavePath()) == 0;
}

bool WaitUntil(const std::function<bool()> &condition, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QTest::qSleep(1);
    }
    return true;
}
