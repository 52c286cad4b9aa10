#include "bus/PanelBusService.h"
#include "link/SerialLink.h"
#include "platform/Sjis.h"
#include "timing/ChannelWords.h"

#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QThread>

namespace {

const char PropertiesInterface[] = "org.freedesktop.DBus.Properties";
const char IntrospectableInterface[] = "org.freedesktop.DBus.Introspectable";

const char *ErrorNameOf(ScriptRefusal refusal) {
    switch (refusal) {
    case ScriptRefusal::NotReady:
        return BusError::NotReady;
    case ScriptRefusal::ModalBox:
        return BusError::ModalBox;
    case ScriptRefusal::NotConnected:
        return BusError::NotConnected;
    case ScriptRefusal::Refused:
    case ScriptRefusal::None:
        return BusError::Refused;
    case ScriptRefusal::BadArgument:
        return BusError::BadArgument;
    case ScriptRefusal::NoSuchFile:
        return BusError::NoSuchFile;
    case ScriptRefusal::FileFailed:
        return BusError::FileFailed;
    }
    return BusError::Refused;
}

QString CauseText(ControllerSession::DropCause cause) {
    using C = ControllerSession::DropCause;
    switch (cause) {
    case C::Requested:
        return "requested";
    case C::NoIdentification:
        return "no identification";
    case C::EchoTimeout:
        return BusConnection::EchoTimeout;
    case C::DeviceGone:
        return BusConnection::DeviceGone;
    }
    return {};
}

QString CauseText(ControllerSession::ConnectFailure cause) {
    using F = ControllerSession::ConnectFailure;
    switch (cause) {
    case F::NotFound:
        return "not found";
    case F::Busy:
        return "busy";
    case F::AccessDenied:
        return "no permission";
    case F::OpenFailed:
        return "open failed";
    }
    return {};
}

QByteArray Bytes(const std::string &text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

ScriptOutcome BadArgument(std::string text) {
    return {ScriptRefusal::BadArgument, std::move(text)};
}

bool Sends(const QString &member) {
    return member != "Identify" && member != "SaveSettingsFile";
}

} // namespace

PanelBusService::PanelBusService(PanelModel &model, QObject *parent)
    : QDBusVirtualObject(parent), Model(model), Bus(QString()) {
    RegisterBusTypes();
    qDBusRegisterMetaType<QList<qlonglong>>();
    using S = ControllerSession;
    ControllerSession &session = Model.Session();
    connect(&session, &S::EchoMatched, this, &PanelBusService::TakeEcho);
    connect(&session, &S::EchoMismatch, this, [this](const EchoReport &report) {
        Announce("EchoMismatch", {Bytes(report.Sent), Bytes(report.Reply)});
        TakeEcho(report);
    });
    connect(&session, &S::LineReceived, this,
            [this](const std::string &line) { Announce("LineReceived", {Bytes(line)}); });
    connect(&session, &S::Opened, this, [this] {
        Announce("ConnectionChanged", {ConnectionState(), Cause});
    });
    connect(&session, &S::Identified, this, [this] {
        Cause.clear();
        Announce("ConnectionChanged", {ConnectionState(), Cause});
        ScheduleQueued();
    });
    connect(&session, &S::Dropped, this,
            [this](S::DropCause cause) { ConnectionEnded(CauseText(cause)); });
    connect(&session, &S::ConnectFailed, this,
            [this](S::ConnectFailure cause) { ConnectionEnded(CauseText(cause)); });
    connect(&Model, &PanelModel::TimingChanged, this, [this] { Announce("TimingChanged", {}); });
    // A box that closes lets waiting calls go on (they are refused while it is open).
    connect(&Model, &PanelModel::ModalBoxChanged, this, &PanelBusService::ScheduleQueued);
}

PanelBusService::~PanelBusService() {
    const QString text = "the panel is closing; a line it sent may not have been echoed";
    if (Current) ReplyError(Current->Message, BusError::Closing, text);
    for (const QDBusMessage &message : Queued)
        ReplyError(message, BusError::Closing, text);
    if (!Bus.isConnected()) return;
    if (!Name.isEmpty()) Bus.interface()->unregisterService(Name);
    if (Registered) Bus.unregisterObject(BusObjectPath);
    QDBusConnection::disconnectFromBus(ConnectionName);
}

bool PanelBusService::Start(QString *why) {
    ConnectionName = QString("kr7panel-%1").arg(reinterpret_cast<quintptr>(this), 0, 16);
    Bus = ConnectSessionBus(ConnectionName);
    const auto fail = [&](const QString &reason) {
        if (why) *why = reason;
        return false;
    };
    if (!Bus.isConnected()) return fail("no session bus");
    if (!Bus.registerVirtualObject(BusObjectPath, this))
        return fail("the object path is taken on this connection");
    Registered = true;
    for (int number = 1; number <= MaxBusPanels; ++number) {
        const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
            Bus.interface()->registerService(BusServiceNameOf(number),
                                             QDBusConnectionInterface::DontQueueService,
                                             QDBusConnectionInterface::DontAllowReplacement);
        if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
            Name = BusServiceNameOf(number);
            return true;
        }
    }
    return fail("every panel name on the session bus is taken");
}

QString PanelBusService::introspect(const QString &path) const {
    return path == BusObjectPath ? BusInterfaceXml() : QString();
}

bool PanelBusService::handleMessage(const QDBusMessage &message, const QDBusConnection &) {
    if (message.type() != QDBusMessage::MethodCallMessage) return false;
    const QString interface = message.interface();
    if (interface != BusInterfaceName && interface != PropertiesInterface &&
        interface != IntrospectableInterface && !interface.isEmpty())
        return false;
    message.setDelayedReply(true);
    // Answered on the model's thread, whichever thread the connection delivers on.
    if (QThread::currentThread() == thread())
        Handle(message);
    else
        QMetaObject::invokeMethod(
            this, [this, message] { Handle(message); }, Qt::QueuedConnection);
    return true;
}

void PanelBusService::Handle(const QDBusMessage &message) {
    if (message.interface() == PropertiesInterface) {
        HandleProperties(message);
        return;
    }
    if (message.interface() == IntrospectableInterface) {
        const QString xml = "<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object "
                            "Introspection 1.0//EN\"\n"
                            " \"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n"
                            "<node>\n" +
                            BusInterfaceXml() + "</node>\n";
        Bus.send(message.createReply(xml));
        return;
    }
    // Lines still awaiting their echoes are answered first; their call, or the operator's
    // action, owns the echoes coming.
    const bool linesPending =
        Model.Session().IsIdentified() && !Model.Session().PendingCommands().empty();
    if (Sends(message.member()) && (Current || linesPending || !Queued.empty())) {
        Queued.push_back(message);
        return;
    }
    Act(message);
}

void PanelBusService::RunQueued() {
    while (!Current && !Queued.empty()) {
        if (Model.Session().IsIdentified() && !Model.Session().PendingCommands().empty()) return;
        const QDBusMessage message = Queued.front();
        Queued.pop_front();
        Act(message);
    }
}

void PanelBusService::Act(const QDBusMessage &message) {
    const QString member = message.member();
    const QString signature = message.signature();
    const QVariantList args = message.arguments();
    const auto argumentsAre = [&](const char *expected) {
        if (signature == expected) return true;
        ReplyError(
            message, "org.freedesktop.DBus.Error.InvalidArgs",
            QString("%1 takes the arguments \"%2\", not \"%3\"").arg(member, expected, signature));
        return false;
    };
    const auto text = [&](int i) { return args.at(i).toString(); };

    BusExchanges sent;
    // Every line the action hands to the session, until this call is done with it.
    const struct Capture {
        QMetaObject::Connection Connection;
        ~Capture() { QObject::disconnect(Connection); }
    } capture{connect(&Model, &PanelModel::LineSent, this, [&sent](const std::string &line) {
        sent.append(BusExchange{Bytes(line), {}, false});
    })};
    ScriptOutcome outcome;
    bool known = true;
    if (member == "Identify") {
        // Reads only: answered also while a box is open.
        if (!argumentsAre("")) return;
        if (Model.Session().IsIdentified()) {
            Bus.send(message.createReply(QVariant(Bytes(Model.IdentificationReply()))));
            return;
        }
        outcome = {ScriptRefusal::NotConnected, "the panel is not connected to the controller"};
    } else if (member == "SetFrequency") {
        if (!argumentsAre("ss")) return;
        const QString unit = text(1);
        if (unit.compare("Hz", Qt::CaseInsensitive) == 0)
            outcome = ScriptSetFrequency(Model, text(0).toStdString(), FrequencyMode::Hz);
        else if (unit.compare("kHz", Qt::CaseInsensitive) == 0)
            outcome = ScriptSetFrequency(Model, text(0).toStdString(), FrequencyMode::KHz);
        else
            outcome = BadArgument("frequency unit \"" + unit.toStdString() + "\": Hz or kHz");
    } else if (member == "SetExternalClock") {
        if (!argumentsAre("us")) return;
        const QString edge = text(1).toLower();
        if (edge != "rising" && edge != "falling")
            outcome = BadArgument("external clock edge \"" + text(1).toStdString() +
                                  "\": rising or falling");
        else
            outcome = ScriptSetExternalClock(Model, static_cast<int>(args.at(0).toUInt()),
                                             edge == "falling");
    } else if (member == "SetPulse") {
        if (!argumentsAre("ussss")) return;
        const std::optional<bool> delayMsec = TimeUnitIsMsec(text(2).toStdString());
        const std::optional<bool> widthMsec = TimeUnitIsMsec(text(4).toStdString());
        const uint channel = args.at(0).toUInt();
        if (!delayMsec || !widthMsec)
            outcome = BadArgument("time unit \"" + text(delayMsec ? 4 : 2).toStdString() +
                                  "\": ms or us");
        else
            outcome = ScriptSetPulse(Model, channel < ChannelCount ? static_cast<int>(channel) : -1,
                                     text(1).toStdString(), *delayMsec, text(3).toStdString(),
                                     *widthMsec);
    } else if (member == "SetOutputMask") {
        if (!argumentsAre("s")) return;
        const std::string mask = text(0).toStdString();
        const std::optional<std::array<bool, ChannelCount>> on = OutputsOfMask(mask);
        outcome = on ? ScriptSetOutputs(Model, *on)
                     : BadArgument("output mask \"" + mask +
                                   "\": five characters 0 or 1, AUX 2 first, the camera last");
    } else if (member == "SetOutputs") {
        if (!argumentsAre("as")) return;
        std::array<bool, ChannelCount> on{};
        for (const QString &name : args.at(0).toStringList()) {
            const std::optional<int> ch = ChannelOf(name.toStdString());
            if (!ch) {
                outcome = BadArgument("\"" + name.toStdString() +
                                      "\" is no channel: 0-4 or camera, laser1, laser2, aux1, "
                                      "aux2");
                break;
            }
            on[static_cast<size_t>(*ch)] = true;
        }
        if (outcome.Done()) outcome = ScriptSetOutputs(Model, on);
    } else if (member == "AllOutputsOff") {
        if (!argumentsAre("")) return;
        outcome = ScriptSwitchAllOutputsOff(Model);
    } else if (member == "ApplySettingsFile") {
        if (!argumentsAre("s")) return;
        outcome = ScriptApplySettingsFile(Model, text(0));
    } else if (member == "SaveSettingsFile") {
        if (!argumentsAre("ss")) return;
        outcome = ScriptSaveSettingsFile(Model, text(0), text(1));
    } else {
        known = false;
    }
    if (!known) {
        ReplyError(message, "org.freedesktop.DBus.Error.UnknownMethod",
                   "no method " + member + " in " + BusInterfaceName);
        return;
    }
    if (!outcome.Done() && sent.isEmpty()) {
        ReplyError(message, ErrorNameOf(outcome.Refusal), QString::fromStdString(outcome.Message));
        return;
    }
    if (member == "SaveSettingsFile") {
        Bus.send(message.createReply());
        return;
    }
    Current = AnsweringCall{message, sent, 0, {}, {}};
    // A refusal after some lines went (a switch-on that the delays refused) is told once they
    // are echoed.
    if (!outcome.Done()) {
        Current->ErrorName = ErrorNameOf(outcome.Refusal);
        Current->ErrorText = QString::fromStdString(outcome.Message);
    }
    if (sent.isEmpty() || !Model.Session().IsIdentified()) FinishCurrent();
}

void PanelBusService::TakeEcho(const EchoReport &report) {
    if (Current && Current->Answered < Current->Lines.size()) {
        BusExchange &line = Current->Lines[Current->Answered++];
        line.Reply = Bytes(report.Reply);
        line.Match = report.Result.Match;
        if (Current->Answered == Current->Lines.size()) FinishCurrent();
    }
    ScheduleQueued();
}

void PanelBusService::ConnectionEnded(const QString &cause) {
    Cause = cause;
    Announce("ConnectionChanged", {ConnectionState(), Cause});
    // The lines still unanswered got no echo.
    if (Current) FinishCurrent();
    ScheduleQueued();
}

void PanelBusService::ScheduleQueued() {
    // Not from inside the session's delivery: a line sent there would meet the rest of that
    // delivery as its echo.
    if (!Queued.empty())
        QMetaObject::invokeMethod(this, &PanelBusService::RunQueued, Qt::QueuedConnection);
}

void PanelBusService::FinishCurrent() {
    AnsweringCall call = std::move(*Current);
    Current.reset();
    if (!call.ErrorName.isEmpty())
        ReplyError(call.Message, call.ErrorName.toLatin1().constData(), call.ErrorText);
    else
        Bus.send(call.Message.createReply(QVariant::fromValue(call.Lines)));
}

void PanelBusService::ReplyError(const QDBusMessage &message, const char *name,
                                 const QString &text) {
    Bus.send(message.createErrorReply(QString::fromLatin1(name), text));
}

void PanelBusService::Announce(const char *signal, const QVariantList &arguments) {
    if (Name.isEmpty()) return;
    QDBusMessage message = QDBusMessage::createSignal(BusObjectPath, BusInterfaceName, signal);
    message.setArguments(arguments);
    Bus.send(message);
}

QString PanelBusService::ConnectionState() const {
    const ControllerSession &session = Model.Session();
    if (session.IsIdentified()) return BusConnection::Connected;
    if (session.PortOpen()) return BusConnection::Identifying;
    return BusConnection::NotConnected;
}

QVariant PanelBusService::Property(const QString &name) const {
    static const char *const dividers[] = {"1/1 rising",  "1/2 rising",  "1/4 rising",
                                           "1/1 falling", "1/2 falling", "1/4 falling"};
    if (name == "Connection") return ConnectionState();
    if (name == "ConnectionCause") return Cause;
    if (name == "Device") {
        const SerialLink *link = Model.Session().CommLink();
        return link ? QString::fromLocal8Bit(link->DevicePath()) : QString();
    }
    if (name == "FrequencyMode")
        return Model.Mode() == FrequencyMode::Ext   ? "ext"
               : Model.Mode() == FrequencyMode::KHz ? "kHz"
                                                    : "Hz";
    if (name == "Frequency") return QString::fromStdString(Model.EntryText(PanelEntry::Frequency));
    if (name == "FrequencyMilliHz") return qlonglong(Model.FrequencyMilliHz().Value());
    if (name == "ExternalClock") return QString(dividers[std::clamp(Model.ExtClockIndex(), 0, 5)]);
    if (name == "DelayTexts" || name == "DelayUnits") {
        QStringList texts;
        for (int ch = 0; ch < ChannelCount; ++ch)
            texts << (name == "DelayUnits"
                          ? QString(Model.DelayInMsec(ch) ? "ms" : "us")
                          : QString::fromStdString(Model.EntryText(DelayEntryOf(ch))));
        return texts;
    }
    if (name == "Delays" || name == "Widths") {
        QList<qlonglong> counts;
        for (int ch = 0; ch < ChannelCount; ++ch)
            counts << (name == "Delays" ? qlonglong(Model.Delay(ch).Value())
                                        : qlonglong(Model.PulseWidths()[static_cast<size_t>(ch)]));
        return QVariant::fromValue(counts);
    }
    if (name == "OutputMask") {
        std::array<bool, ChannelCount> on{};
        for (int ch = 0; ch < ChannelCount; ++ch)
            on[static_cast<size_t>(ch)] = Model.OutputOn(ch);
        return QString::fromStdString(MaskOf(on));
    }
    if (name == "PivMode") return Model.PivMode();
    if (name == "SettingsFile") return Model.SettingsFileName();
    if (name == "SettingsTitle") return FromSjis(Model.SettingsTitle());
    return {};
}

QVariantMap PanelBusService::AllProperties() const {
    QVariantMap all;
    for (const char *name :
         {"Connection", "ConnectionCause", "Device", "FrequencyMode", "Frequency",
          "FrequencyMilliHz", "ExternalClock", "DelayTexts", "DelayUnits", "Delays", "Widths",
          "OutputMask", "PivMode", "SettingsFile", "SettingsTitle"})
        all.insert(name, Property(name));
    return all;
}

void PanelBusService::HandleProperties(const QDBusMessage &message) {
    const QVariantList args = message.arguments();
    const QString member = message.member();
    const bool ours = !args.isEmpty() && args.at(0).toString() == BusInterfaceName;
    if (member == "Get" && message.signature() == "ss") {
        const QVariant value = ours ? Property(args.at(1).toString()) : QVariant();
        if (!value.isValid()) {
            ReplyError(message, "org.freedesktop.DBus.Error.UnknownProperty",
                       "no property " + args.at(1).toString());
            return;
        }
        Bus.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
    } else if (member == "GetAll" && message.signature() == "s") {
        Bus.send(message.createReply(ours ? AllProperties() : QVariantMap()));
    } else if (member == "Set") {
        ReplyError(message, "org.freedesktop.DBus.Error.PropertyReadOnly",
                   "the panel's properties are read-only: use its methods");
    } else {
        ReplyError(message, "org.freedesktop.DBus.Error.UnknownMethod",
                   "no method " + member + " in " + PropertiesInterface);
    }
}
