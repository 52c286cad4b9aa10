#include "tests/support/SimSupport.h"

#include "app/Form1Unit.h"
#include "link/TtyDriver.h"
#include "tests/support/TestSupport.h"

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

std::unique_ptr<TForm1> StartConnectedForm(const QStringList &arguments) {
    auto form = StartForm(arguments);
    TForm1 *f = form.get();
    if (!WaitUntil([f] { return f->ConnectState == 1; }))
        qWarning("the controller did not identify itself");
    return form;
}
