/*
 * Builds and recognises the panels' bus names, carries a BusExchange in and out of a D-Bus
 * argument, opens the session bus connection and cuts the interface element out of the stored
 * introspection XML. RegisterBusTypes has to run before a BusExchange or a list of them can travel
 * in a message.
 */
#include "bus/BusInterface.h"
#include "bus/BusIntrospection.h"

#include <QDBusMetaType>
#include <QFileInfo>
#include <cstdlib>

QString BusServiceNameOf(int number) {
    return number <= 1 ? QString(BusServiceName)
                       : QString(BusServiceName) + ".Panel" + QString::number(number);
}

bool IsPanelServiceName(const QString &name) {
    if (name == BusServiceName) return true;
    const QString prefix = QString(BusServiceName) + ".Panel";
    if (!name.startsWith(prefix)) return false;
    bool number = false;
    const int n = name.mid(prefix.size()).toInt(&number);
    // toInt also reads forms such as "02" or "+2". Building the name again from the number and
    // comparing rejects them: ".Panel2" is a panel's name, ".Panel02" and ".Panel1" are not.
    return number && n >= 2 && n <= MaxBusPanels && BusServiceNameOf(n) == name;
}

QDBusArgument &operator<<(QDBusArgument &argument, const BusExchange &exchange) {
    argument.beginStructure();
    argument << exchange.Sent << exchange.Reply << exchange.Match;
    argument.endStructure();
    return argument;
}

// Fields are read in the order the operator above writes them; change both together, as the order
// also fixes the D-Bus signature.
const QDBusArgument &operator>>(const QDBusArgument &argument, BusExchange &exchange) {
    argument.beginStructure();
    argument >> exchange.Sent >> exchange.Reply >> exchange.Match;
    argument.endStructure();
    return argument;
}

void RegisterBusTypes() {
    qDBusRegisterMetaType<BusExchange>();
    qDBusRegisterMetaType<BusExchanges>();
}

QDBusConnection ConnectSessionBus(const QString &connectionName) {
    QString address = QString::fromLocal8Bit(qgetenv("DBUS_SESSION_BUS_ADDRESS"));
    if (address.isEmpty()) {
        // The user's bus of a systemd session; without it there is no session bus, and none is
        // launched (an autolaunched bus would serve nobody).
        const QString runtime = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
        const QString socket = runtime + "/bus";
        if (!runtime.isEmpty() && QFileInfo(socket).exists()) address = "unix:path=" + socket;
    }
    if (address.isEmpty()) return QDBusConnection(connectionName); // not connected
    return QDBusConnection::connectToBus(address, connectionName);
}

QString BusInterfaceXml() {
    const QString xml = QString::fromUtf8(BusIntrospectionXml);
    const qsizetype start = xml.indexOf("<interface ");
    const qsizetype end = xml.lastIndexOf("</interface>");
    if (start < 0 || end < 0) return {};
    // sizeof counts the terminating zero, hence the -1, so the cut ends right behind the closing
    // tag.
    return xml.mid(start, end + qsizetype(sizeof "</interface>" - 1) - start) + "\n";
}
