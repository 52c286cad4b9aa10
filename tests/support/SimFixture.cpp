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
    Sim.Stop();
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
