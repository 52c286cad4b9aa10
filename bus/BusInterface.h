#pragma once
// The panel's interface on the session bus, as both sides use it: the names, the error names,
// the record of one line sent, and the connection to the user's session bus. The interface
// itself is local.kr7panel.kr7panel.xml beside this file. QtCore and QtDBus only.
#include "protocol/ConnectionWords.h"

#include <QByteArray>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QList>
#include <QMetaType>
#include <QString>

// The first panel's name (the AppStream id); further panels take BusServiceName + ".Panel2",
// ".Panel3", ... (the lowest one free).
inline constexpr char BusServiceName[] = "local.kr7panel.kr7panel";
inline constexpr char BusObjectPath[] = "/local/kr7panel/kr7panel";
inline constexpr char BusInterfaceName[] = "local.kr7panel.kr7panel";
inline constexpr int MaxBusPanels = 99;
// The name of panel `number` (1 is the first).
QString BusServiceNameOf(int number);
// Whether `name` is a panel's name.
bool IsPanelServiceName(const QString &name);

// The errors a method returns, each local.kr7panel.kr7panel.Error.NAME.
namespace BusError {
inline constexpr char NotReady[] = "local.kr7panel.kr7panel.Error.NotReady";
inline constexpr char ModalBox[] = "local.kr7panel.kr7panel.Error.ModalBox";
inline constexpr char NotConnected[] = "local.kr7panel.kr7panel.Error.NotConnected";
inline constexpr char Refused[] = "local.kr7panel.kr7panel.Error.Refused";
inline constexpr char BadArgument[] = "local.kr7panel.kr7panel.Error.BadArgument";
inline constexpr char NoSuchFile[] = "local.kr7panel.kr7panel.Error.NoSuchFile";
inline constexpr char FileFailed[] = "local.kr7panel.kr7panel.Error.FileFailed";
inline constexpr char Closing[] = "local.kr7panel.kr7panel.Error.Closing";
inline constexpr char OperatorEditing[] = "local.kr7panel.kr7panel.Error.OperatorEditing";
inline constexpr char Forbidden[] = "local.kr7panel.kr7panel.Error.Forbidden";
} // namespace BusError

// The values of the Connection property and ConnectionChanged's state, and the causes of an end
// that kr7ctl words itself (the others it shows as they come): the panel model's words.
namespace BusConnection = ConnectionWords;

// One line a method sent: the line and its echo as bytes (reply empty when none came), and
// whether the echo matched.
struct BusExchange {
    QByteArray Sent;
    QByteArray Reply;
    bool Match = false;
    friend bool operator==(const BusExchange &, const BusExchange &) = default;
};
Q_DECLARE_METATYPE(BusExchange)
QDBusArgument &operator<<(QDBusArgument &argument, const BusExchange &exchange);
const QDBusArgument &operator>>(const QDBusArgument &argument, BusExchange &exchange);
using BusExchanges = QList<BusExchange>;

// Registers the types above with QtDBus; any number of calls.
void RegisterBusTypes();

// A connection of its own to the user's session bus, named `connectionName`: the bus of
// DBUS_SESSION_BUS_ADDRESS, else the user's bus socket ($XDG_RUNTIME_DIR/bus) when there is
// one. Nothing is started or launched when there is no bus: the connection is then not
// connected.
QDBusConnection ConnectSessionBus(const QString &connectionName);

// The interface's introspection data as kept in local.kr7panel.kr7panel.xml: the interface
// element alone.
QString BusInterfaceXml();
