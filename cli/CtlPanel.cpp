/*
 * Finds the running panel on the session bus that holds the wanted controller, and passes calls,
 * property reads and signals between it and kr7ctl. Find asks the panels in number order for their
 * Device and keeps the connection, name and device path of the match; later calls go to that name.
 * Calls and property reads return a pending reply at once, so the caller waits for it in its own
 * event loop. After Follow, the panel's signals reach the caller through the std::function
 * members, and one that is not set is skipped.
 */
#include "cli/CtlPanel.h"

#include "cli/CtlOutput.h"
#include "link/TtyDriver.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <algorithm>
#include <filesystem>
#include <sys/stat.h>

namespace {

// A call's argument of the type its method takes (the interface's contract): a channel or a
// divider is the first argument and a number, PIV mode's switch "true" or "false", every other
// argument text.
QVariant ArgumentOf(const std::string &method, size_t index, const std::string &text) {
    // QtDBus derives the D-Bus type from the QVariant, so the C++ type chosen here decides whether
    // the call fits the method. index counts from 1, as element 0 of a call is the method's name:
    // for SetPulse, index 1 goes as an unsigned number and index 2 as text.
    const QString value = QString::fromStdString(text);
    if (index == 1 &&
        (method == "SetPulse" || method == "SetExternalClock" || method == "SetWidth"))
        return value.toUInt();
    if (index == 1 && method == "SetPivMode") return value == "true";
    return value;
}

// The bare service name counts as 1; otherwise the digits after the last ".Panel" count, so a name
// ending in ".Panel12" gives 12. Sorting by number puts 10 after 2, which sorting by text would
// not.
int NumberOfName(const QString &name) {
    if (name == BusServiceName) return 1;
    return name.mid(name.lastIndexOf(".Panel") + 6).toInt();
}

} // namespace

bool SameDevice(const std::string &a, const std::string &b) {
    if (a.empty() || b.empty()) return false;
    struct stat first = {};
    struct stat second = {};
    // stat follows symbolic links, so a stable name and its tty give the same st_rdev. If either
    // is missing or no character device, the resolved paths are compared instead.
    if (stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && S_ISCHR(first.st_mode) &&
        S_ISCHR(second.st_mode))
        return first.st_rdev == second.st_rdev;
    std::error_code error;
    return std::filesystem::weakly_canonical(a, error) ==
           std::filesystem::weakly_canonical(b, error);
}

CtlPanel::CtlPanel(QDBusConnection bus, QString name, std::string device)
    : Bus(std::move(bus)), Name(std::move(name)), DevicePath(std::move(device)) {}

CtlPanel::~CtlPanel() = default;

std::unique_ptr<CtlPanel> CtlPanel::Find(const CtlOptions &options, bool needed, int &status) {
    RegisterBusTypes();
    const bool insist = options.Panel || needed;
    // Without insist, status is left untouched and nothing is printed, so a null result then means
    // only that there is no panel to use.
    const auto none = [&](const std::string &why) -> std::unique_ptr<CtlPanel> {
        if (!insist) return nullptr;
        Complain("no controller: " + why);
        status = ExitNoController;
        return nullptr;
    };
    QDBusConnection bus = ConnectSessionBus("kr7ctl");
    if (!bus.isConnected()) return none("no running kr7panel: there is no session bus");
    QStringList names;
    const QDBusReply<QStringList> listed = bus.interface()->registeredServiceNames();
    for (const QString &name : listed.value())
        if (IsPanelServiceName(name)) names << name;
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return NumberOfName(a) < NumberOfName(b); });
    if (names.isEmpty()) return none("no running kr7panel on the session bus");

    const std::string wanted = options.Device ? *options.Device : FirstDevicePath();
    std::vector<std::string> devices;
    for (const QString &name : names) {
        QDBusMessage get = QDBusMessage::createMethodCall(name, BusObjectPath,
                                                          "org.freedesktop.DBus.Properties", "Get");
        get.setArguments({QString(BusInterfaceName), QString("Device")});
        const QDBusMessage reply = bus.call(get, QDBus::Block, 5000);
        const std::string device =
            reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
                ? qvariant_cast<QDBusVariant>(reply.arguments().constFirst())
                      .variant()
                      .toString()
                      .toStdString()
                : std::string();
        // A panel that gives no answer within 5 s has an empty device here, which SameDevice
        // matches with nothing; it still stays in the list for the choice below.
        if (SameDevice(device, wanted))
            return std::unique_ptr<CtlPanel>(new CtlPanel(bus, name, device));
        devices.push_back(device);
    }
    // The loop ended without a match, so each name has added its device and the first entries of
    // both lists belong together.
    if (insist && !options.Device)
        return std::unique_ptr<CtlPanel>(new CtlPanel(bus, names.constFirst(), devices.front()));
    return none("no running kr7panel holds " + (wanted.empty() ? "a controller" : wanted));
}

std::string CtlPanel::Shown() const {
    return "the panel " + Name.toStdString() +
           (DevicePath.empty() ? std::string() : " (" + DevicePath + ")");
}

QDBusPendingCall CtlPanel::Call(const std::vector<std::string> &call) {
    QDBusMessage message = QDBusMessage::createMethodCall(Name, BusObjectPath, BusInterfaceName,
                                                          QString::fromStdString(call.at(0)));
    QVariantList arguments;
    for (size_t i = 1; i < call.size(); ++i)
        arguments << ArgumentOf(call[0], i, call[i]);
    message.setArguments(arguments);
    // A call waits for its lines' echoes, and for any line of the panel before them.
    return Bus.asyncCall(message, 60000);
}

QDBusPendingCall CtlPanel::ReadProperties() {
    QDBusMessage message = QDBusMessage::createMethodCall(
        Name, BusObjectPath, "org.freedesktop.DBus.Properties", "GetAll");
    message.setArguments({QString(BusInterfaceName)});
    return Bus.asyncCall(message, 10000);
}

void CtlPanel::Follow() {
    // Subscribed by service name, so that the signals of another panel are not taken for this
    // one's.
    Bus.connect(Name, BusObjectPath, BusInterfaceName, "LineReceived", this,
                SLOT(OnLineReceived(QByteArray)));
    Bus.connect(Name, BusObjectPath, BusInterfaceName, "ConnectionChanged", this,
                SLOT(OnConnectionChanged(QString, QString)));
    auto *watcher =
        new QDBusServiceWatcher(Name, Bus, QDBusServiceWatcher::WatchForUnregistration, this);
    connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
        if (Gone) Gone();
    });
}

void CtlPanel::OnLineReceived(const QByteArray &line) {
    if (LineReceived) LineReceived(line);
}

void CtlPanel::OnConnectionChanged(const QString &state, const QString &cause) {
    if (ConnectionChanged) ConnectionChanged(state, cause);
}
