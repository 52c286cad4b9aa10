#pragma once
// The running panel on the session bus: one object that serves the panel model to the user's
// other programs (scripts, kr7ctl). Every method checks its arguments (the interface's words
// exactly, numbers in their plain form, texts of bounded length) and asks the panel model for
// one action as a script's, named by the caller's program, so it follows the operator's rules
// and puts the operator's lines on the wire; a method that sends is answered once the echoes of
// its lines are in (or the connection dropped). Calls are taken one at a time: a call that comes
// while lines are still awaiting their echoes waits for them, so that every echo is told to the
// call whose line it answers; a call that only switches outputs off acts at once, whatever waits,
// and every waiting call that would switch an output on is then refused, so that no switch-on
// asked for before a switch-off runs after it.
// Every property announces its changes with org.freedesktop.DBus.Properties.PropertiesChanged,
// one signal per turn of the event loop. QtCore, QtDBus and the panel model.
#include "bus/BusInterface.h"
#include "panel/PanelModel.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QHash>
#include <QVariantMap>
#include <array>
#include <deque>
#include <list>
#include <optional>

class PanelBusService : public QDBusVirtualObject {
    Q_OBJECT
  public:
    // Serves `model`, which must outlive the service.
    explicit PanelBusService(PanelModel &model, QObject *parent = nullptr);
    // Calls still waiting or in flight are answered with the error Closing; the names are given
    // up.
    ~PanelBusService() override;

    // Connects to the session bus, registers the object and the first free panel name. False
    // when there is no session bus or no name is free; `why` says so (for a quiet note).
    bool Start(QString *why = nullptr);
    // Whether a session bus was found (also when Start() failed later).
    bool BusFound() const { return Bus.isConnected(); }
    // The name taken; empty before Start() succeeded.
    const QString &ServiceName() const { return Name; }

    // The panel is closing (the operator confirmed it): every call waiting or in flight is
    // answered with Closing, and so is every call that comes, until SetClosing(false) (the
    // operator stayed after all).
    void SetClosing(bool closing);

    QString introspect(const QString &path) const override;
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

  private:
    // A call whose lines await their echoes: its message and each line with what came back.
    struct AnsweringCall {
        QDBusMessage Message;
        BusExchanges Lines;
        qsizetype Answered = 0;
        QString ErrorName; // not empty: answered with this error once the lines are echoed
        QString ErrorText;
    };

    void Handle(const QDBusMessage &message);
    void HandleProperties(const QDBusMessage &message);
    // Acts on a method call now: answers at once, or keeps it until its echoes are in. Whether
    // the model was asked for its action (its arguments passed).
    bool Act(const QDBusMessage &message);
    // Runs the calls that wait while no line of the panel awaits its echo.
    void RunQueued();
    void ScheduleQueued();
    // Whether a call only switches outputs off (and may act at once).
    bool OnlySwitchesOff(const QDBusMessage &message) const;
    // Whether outputs asked to be on switch one on that is off now.
    bool SwitchesOn(const std::array<bool, ChannelCount> &on) const;
    // A switch-off acted ahead of the waiting calls: each of them that would switch an output on
    // is refused, sending nothing; the others keep their turn.
    void RefuseOvertakenSwitchOns();
    // The line the model sent, for the call that is acting or for nobody.
    void NoteLineSent(const std::string &line);
    void TakeEcho(const EchoReport &report);
    // The connection ended: the lines still unanswered got no echo.
    void FinishAllInFlight();
    void FinishIfAnswered(std::list<AnsweringCall>::iterator call);
    void ReplyError(const QDBusMessage &message, const char *name, const QString &text);
    void Announce(const char *signal, const QVariantList &arguments);
    // The properties that changed since they were last announced, announced once per turn of
    // the event loop.
    void SchedulePropertiesChanged();
    void AnnounceChangedProperties();
    QVariant Property(const QString &name) const;
    QVariantMap AllProperties() const;
    // The caller of `message` as the panel names it: its program (/proc/PID/comm) and process.
    ActionOrigin CallerOf(const QDBusMessage &message);

    PanelModel &Model;
    QDBusConnection Bus;
    QString ConnectionName;
    QString Name;
    bool Registered = false;
    bool Closing = false;

    std::list<AnsweringCall> InFlight;
    std::deque<QDBusMessage> Queued;
    // The call acting now: the lines the model sends meanwhile are its own.
    std::optional<std::list<AnsweringCall>::iterator> Acting;
    // Each line the model sent whose echo is awaited, oldest first, as the session awaits them:
    // the call it belongs to, or none (the operator's, or a call already answered).
    struct AwaitedEcho {
        std::optional<std::list<AnsweringCall>::iterator> Call;
        qsizetype Index = 0;
    };
    std::deque<AwaitedEcho> AwaitedEchoes;

    QVariantMap Announced; // the properties as last announced
    bool AnnounceScheduled = false;
    struct Caller {
        std::string Program;
        int64_t ProcessId = 0;
    };
    QHash<QString, Caller> Callers; // by unique bus name; bounded
};
