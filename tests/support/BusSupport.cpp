/*
 * Gives a test program a session bus by running dbus-daemon as a child process, and makes calls on
 * it. PrivateSessionBus puts the address the daemon prints into the environment, so it has to be
 * constructed before a connection that takes the bus from there. CallPanel and PanelProperty send
 * asynchronously and wait in WaitUntil, because a blocking call would stop the event loop in which
 * a panel of the same program has to answer.
 */
#include "tests/support/BusSupport.h"
#include "tests/support/SimFixture.h"

#include <QDBusPendingCall>
#include <QDBusVariant>

PrivateSessionBus::PrivateSessionBus() {
    Daemon.setProgram("dbus-daemon");
    Daemon.setArguments({"--session", "--nofork", "--nopidfile", "--print-address=1"});
    Daemon.start();
    if (!Daemon.waitForStarted(10000)) {
        qWarning("dbus-daemon did not start (Debian package dbus)");
        return;
    }
    QByteArray line;
    // The address may come in pieces, so reading goes on to the line end; 10 s without output, or
    // the daemon's exit, ends the loop with what has come.
    while (!line.contains('\n') && Daemon.waitForReadyRead(10000))
        line += Daemon.readAllStandardOutput();
    Address = QString::fromLocal8Bit(line).trimmed();
    if (Address.isEmpty()) qWarning("dbus-daemon printed no address");
    qputenv("DBUS_SESSION_BUS_ADDRESS", Address.toLocal8Bit());
    RegisterBusTypes();
}

PrivateSessionBus::~PrivateSessionBus() {
    Daemon.terminate();
    if (!Daemon.waitForFinished(5000)) Daemon.kill();
    Daemon.waitForFinished(5000);
}

QDBusConnection TestClientBus(const QString &name) {
    return ConnectSessionBus(name);
}

QDBusMessage CallPanel(const QDBusConnection &bus, const QString &service, const QString &method,
                       const QVariantList &arguments, int timeoutMs) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, BusObjectPath, BusInterfaceName, method);
    call.setArguments(arguments);
    QDBusPendingCall pending = bus.asyncCall(call, timeoutMs);
    // Waits 5 s longer than the call's own limit (15 s gives 20 s), so a call that times out has
    // its error message ready before reply() is read.
    WaitUntil([&] { return pending.isFinished(); }, timeoutMs + 5000);
    return pending.reply();
}

BusExchanges ExchangesOf(const QDBusMessage &reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    return qdbus_cast<BusExchanges>(reply.arguments().constFirst());
}

QVariant PanelProperty(const QDBusConnection &bus, const QString &service, const QString &name) {
    QDBusMessage call = QDBusMessage::createMethodCall(service, BusObjectPath,
                                                       "org.freedesktop.DBus.Properties", "Get");
    call.setArguments({QString(BusInterfaceName), name});
    QDBusPendingCall pending = bus.asyncCall(call, 10000);
    WaitUntil([&] { return pending.isFinished(); }, 15000);
    const QDBusMessage reply = pending.reply();
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    return qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant();
}
