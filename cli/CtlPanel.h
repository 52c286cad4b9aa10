#pragma once
// kr7ctl through a running kr7panel: the panel that holds the controller found on the user's
// session bus, its methods called, its properties read and its signals followed. Whatever the
// panel refuses it refuses as it refuses the operator; what it sends is the operator's lines.
// QtCore and QtDBus (bus/BusInterface.h).
#include "bus/BusInterface.h"
#include "cli/CtlArguments.h"

#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QObject>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CtlPanel : public QObject {
    Q_OBJECT
  public:
    // The panel to go through: the one holding the device kr7ctl would open (--device PATH, or
    // the first FTDI converter). With --panel, or when `needed` (status), a panel must be
    // found: without --device the first panel does; none found is told and `status` set to
    // ExitNoController. Otherwise none found means kr7ctl opens the device itself.
    static std::unique_ptr<CtlPanel> Find(const CtlOptions &options, bool needed, int &status);
    ~CtlPanel() override;

    const QString &Service() const { return Name; }
    const std::string &Device() const { return DevicePath; }
    // The panel as messages name it: "the panel local.kr7panel.kr7panel (/dev/ttyUSB0)".
    std::string Shown() const;

    // Starts a call: the method's name and its arguments as text (PanelCalls of a plan).
    QDBusPendingCall Call(const std::vector<std::string> &call);
    // Starts reading every property (org.freedesktop.DBus.Properties.GetAll).
    QDBusPendingCall ReadProperties();

    // Told while following the panel: each line the controller sent, each change of the
    // connection (state, cause), and the panel going away.
    std::function<void(const QByteArray &)> LineReceived;
    std::function<void(const QString &, const QString &)> ConnectionChanged;
    std::function<void()> Gone;
    void Follow();

  private slots:
    void OnLineReceived(const QByteArray &line);
    void OnConnectionChanged(const QString &state, const QString &cause);

  private:
    CtlPanel(QDBusConnection bus, QString name, std::string device);
    QDBusConnection Bus;
    QString Name;
    std::string DevicePath;
};

// Whether two paths lead to the same device (a stable name and its tty alike).
bool SameDevice(const std::string &a, const std::string &b);
