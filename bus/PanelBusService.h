#pragma once
// The running panel on the session bus: one object that serves the panel model to the user's
// other programs (scripts, kr7ctl). Every method checks its arguments and asks the panel model
// for one action as a script's, so it follows the operator's rules and puts the operator's lines
// on the wire; a method that sends
// is answered once the echoes of its lines are in (or the connection dropped). Calls are taken
// one at a time: a call that comes while lines are still awaiting their echoes waits for them,
// so that every echo is told to the call whose line it answers. QtCore, QtDBus and the panel
// model.
#include "bus/BusInterface.h"
#include "panel/PanelModel.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <deque>
#include <optional>

class PanelBusService : public QDBusVirtualObject {
    Q_OBJECT
  public:
    // Serves `model`, which must outlive the service (make the service its child).
    explicit PanelBusService(PanelModel &model, QObject *parent = nullptr);
    // Calls still waiting are answered with the error Closing; the names are given up.
    ~PanelBusService() override;

    // Connects to the session bus, registers the object and the first free panel name. False
    // when there is no session bus or no name is free; `why` says so (for a quiet note).
    bool Start(QString *why = nullptr);
    // Whether a session bus was found (also when Start() failed later).
    bool BusFound() const { return Bus.isConnected(); }
    // The name taken; empty before Start() succeeded.
    const QString &ServiceName() const { return Name; }

    QString introspect(const QString &path) const override;
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

  private:
    void Handle(const QDBusMessage &message);
    void HandleProperties(const QDBusMessage &message);
    // Acts on a method call now: answers at once, or keeps it until its echoes are in.
    void Act(const QDBusMessage &message);
    // Runs the calls that wait while no line of the panel awaits its echo.
    void RunQueued();
    void ScheduleQueued();
    void TakeEcho(const EchoReport &report);
    // A line of the panel still awaits its echo: calls that send wait for it.
    bool LinesPending() const;
    void FinishCurrent();
    void ReplyError(const QDBusMessage &message, const char *name, const QString &text);
    void Announce(const char *signal, const QVariantList &arguments);
    QVariant Property(const QString &name) const;
    QVariantMap AllProperties() const;

    PanelModel &Model;
    QDBusConnection Bus;
    QString ConnectionName;
    QString Name;
    bool Registered = false;

    // The call whose lines await their echoes: its message and each line with what came back.
    struct AnsweringCall {
        QDBusMessage Message;
        BusExchanges Lines;
        qsizetype Answered = 0;
        QString ErrorName; // not empty: answered with this error once the lines are echoed
        QString ErrorText;
    };
    std::optional<AnsweringCall> Current;
    std::deque<QDBusMessage> Queued;
};
