#pragma once
// A session bus of the test program's own, so that the tests need no desktop and touch no
// user's bus, and calling the panel's methods from a connection of the test's own while the
// panel answers in the same event loop. QtCore and QtDBus.
#include "bus/BusInterface.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QString>
#include <QVariantList>

// Starts dbus-daemon with the session configuration and points DBUS_SESSION_BUS_ADDRESS at it
// for the rest of the program; stops it at the end. One per test program.
class PrivateSessionBus {
  public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    bool Running() const { return !Address.isEmpty(); }
    const QString &BusAddress() const { return Address; }

  private:
    QProcess Daemon;
    QString Address;
};

// A client connection of the test (`name` tells connections apart).
QDBusConnection TestClientBus(const QString &name = "test-client");

// Calls `method` of the panel named `service` and waits, with events running, for its answer
// (a reply or an error message).
QDBusMessage CallPanel(const QDBusConnection &bus, const QString &service, const QString &method,
                       const QVariantList &arguments = {}, int timeoutMs = 15000);
// The lines sent, from the reply of a method that sends.
BusExchanges ExchangesOf(const QDBusMessage &reply);
// A property of the panel named `service`; an invalid value when it cannot be read.
QVariant PanelProperty(const QDBusConnection &bus, const QString &service, const QString &name);
