#include "bus/PanelBusService.h"
#include "platform/Sjis.h"
#include "timing/ChannelWords.h"
#include "timing/TimingRules.h"

#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QThread>

namespace {

const char PropertiesInterface[] = "org.freedesktop.DBus.Properties";
const char IntrospectableInterface[] = "org.freedesktop.DBus.Introspectable";

const char *ErrorNameOf(ActionRefusal refusal) {
    switch (refusal) {
    case ActionRefusal::NotReady:
        return BusError::NotReady;
    case ActionRefusal::ModalBox:
        return BusError::ModalBox;
    case ActionRefusal::NotConnected:
        return BusError::NotConnected;
    case ActionRefusal::Refused:
    case ActionRefusal::None:
        return BusError::Refused;
    case ActionRefusal::BadArgument:
        return BusError::BadArgument;
    case ActionRefusal::NoSuchFile:
        return BusError::NoSuchFile;
    case ActionRefusal::FileFailed:
        return BusError::FileFailed;
    }
    return BusError::Refused;
}

QByteArray Bytes(const std::string &text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

ActionResult BadArgument(std::string text) {
    return {ActionRefusal::BadArgument, std::move(text)};
}

// A number's text as a script gives it: the entry's plain form, read whole.
std::optional<ActionResult> NumberRefusal(const std::string &what, const std::string &text) {
    if (!IsPlainNumber(text)) return BadArgument(what + " \"" + text + "\": " + PlainNumberForm);
    if (!ReadNumber(text))
        return BadArgument(what + " \"" + text + "\": beyond the range that can be read");
    return std::nullopt;
}

bool Sends(const QString &member) {
    return member != "Identify" && member != "SaveSettingsFile";
}

} // namespace

PanelBusService::PanelBusService(PanelModel &model, QObject *parent)
    : QDBusVirtualObject(parent), Model(model), Bus(QString()) {
    RegisterBusTypes();
    qDBusRegisterMetaType<QList<qlonglong>>();
    connect(&Model, &PanelModel::EchoChecked, this, [this](const EchoReport &report) {
        if (!report.Result.Match)
            Announce("EchoMismatch", {Bytes(report.Sent), Bytes(report.Reply)});
        TakeEcho(report);
    });
    connect(&Model, &PanelModel::ControllerLineReceived, this,
            [this](const std::string &line) { Announce("LineReceived", {Bytes(line)}); });
    connect(&Model, &PanelModel::ConnectionChanged, this, [this] {
        Announce("ConnectionChanged",
                 {ConnectionStateWord(Model.Connection()), Model.ConnectionCause()});
        // The lines still unanswered when the connection ended got no echo.
        if (Current && Model.Connection() != ConnectionState::Connected) FinishCurrent();
        ScheduleQueued();
    });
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
    const bool linesPending = LinesPending();
    if (Sends(message.member()) && (Current || linesPending || !Queued.empty())) {
        Queued.push_back(message);
        return;
    }
    Act(message);
}

bool PanelBusService::LinesPending() const {
    return Model.Connection() == ConnectionState::Connected && !Model.LinesAwaitingEcho().empty();
}

void PanelBusService::RunQueued() {
    while (!Current && !Queued.empty()) {
        if (LinesPending()) return;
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
    } capture{connect(&Model, &PanelModel::LineSent, this,
                      [&sent](const std::string &line, const ActionOrigin &) {
                          sent.append(BusExchange{Bytes(line), {}, false});
                      })};
    const ActionOrigin origin = ActionOrigin::Script();
    ActionResult outcome;
    bool known = true;
    if (member == "Identify") {
        // Reads only: answered also while a box is open.
        if (!argumentsAre("")) return;
        if (Model.Connection() == ConnectionState::Connected) {
            Bus.send(message.createReply(QVariant(Bytes(Model.IdentificationReply()))));
            return;
        }
        outcome = {ActionRefusal::NotConnected, "the panel is not connected to the controller"};
    } else if (member == "SetFrequency") {
        if (!argumentsAre("ss")) return;
        const std::optional<FrequencyMode> unit = FrequencyUnitOf(text(1).toStdString());
        const std::string value = text(0).toStdString();
        if (!unit)
            outcome = BadArgument("frequency unit \"" + text(1).toStdString() + "\": Hz or kHz");
        else if (std::optional<ActionResult> bad = NumberRefusal("frequency", value))
            outcome = *bad;
        else
            outcome = Model.SetFrequency(value, *unit, origin);
    } else if (member == "SetExternalClock") {
        if (!argumentsAre("us")) return;
        const std::optional<bool> falling = ExtClockEdgeIsFalling(text(1).toStdString());
        const uint divider = args.at(0).toUInt();
        const std::optional<int> dividerIndex = ExtClockDividerOfNumber(divider);
        if (!falling)
            outcome = BadArgument("external clock edge \"" + text(1).toStdString() +
                                  "\": rising or falling");
        else if (!dividerIndex)
            outcome = BadArgument("external clock divider " + std::to_string(divider) +
                                  ": the divider is 1, 2 or 4");
        else
            outcome = Model.UseExternalClock(ExtClockIndex(*dividerIndex, *falling), origin);
    } else if (member == "SetPulse") {
        if (!argumentsAre("ussss")) return;
        const std::optional<bool> delayMsec = TimeUnitIsMsec(text(2).toStdString());
        const std::optional<bool> widthMsec = TimeUnitIsMsec(text(4).toStdString());
        const uint channel = args.at(0).toUInt();
        const std::string delay = text(1).toStdString(), width = text(3).toStdString();
        if (channel >= ChannelCount)
            outcome = BadArgument("channel " + std::to_string(channel) + ": channels are 0 to 4");
        else if (!delayMsec || !widthMsec)
            outcome = BadArgument("time unit \"" + text(delayMsec ? 4 : 2).toStdString() +
                                  "\": ms or us");
        else if (std::optional<ActionResult> bad = NumberRefusal("delay", delay))
            outcome = *bad;
        else if (std::optional<ActionResult> badWidth = NumberRefusal("width", width))
            outcome = *badWidth;
        else
            outcome = Model.SetPulse(static_cast<int>(channel), delay, *delayMsec, width,
                                     *widthMsec, origin);
    } else if (member == "SetOutputMask") {
        if (!argumentsAre("s")) return;
        const std::string mask = text(0).toStdString();
        const std::optional<std::array<bool, ChannelCount>> on = OutputsOfMask(mask);
        outcome = on ? Model.SetOutputs(*on, origin)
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
        if (outcome.Done()) outcome = Model.SetOutputs(on, origin);
    } else if (member == "AllOutputsOff") {
        if (!argumentsAre("")) return;
        outcome = Model.SwitchAllOutputsOff(origin);
    } else if (member == "ApplySettingsFile") {
        if (!argumentsAre("s")) return;
        outcome = Model.ApplySettingsFile(text(0), origin);
    } else if (member == "SaveSettingsFile") {
        if (!argumentsAre("ss")) return;
        outcome = Model.SaveSettingsAs(text(0), text(1), origin);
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
    if (sent.isEmpty() || Model.Connection() != ConnectionState::Connected) FinishCurrent();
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

QVariant PanelBusService::Property(const QString &name) const {
    if (name == "Connection") return QString(ConnectionStateWord(Model.Connection()));
    if (name == "ConnectionCause") return Model.ConnectionCause();
    if (name == "Device") return QString::fromLocal8Bit(Model.DevicePath());
    if (name == "FrequencyMode") return QString::fromLatin1(FrequencyModeWord(Model.Mode()));
    if (name == "Frequency") return QString::fromStdString(Model.EntryText(PanelEntry::Frequency));
    if (name == "FrequencyMilliHz") return qlonglong(Model.FrequencyMilliHz().Value());
    if (name == "ExternalClock") return QString::fromStdString(ExtClockText(Model.ExtClockIndex()));
    if (name == "DelayTexts" || name == "DelayUnits") {
        QStringList texts;
        for (int ch = 0; ch < ChannelCount; ++ch)
            texts << (name == "DelayUnits"
                          ? QString::fromLatin1(TimeUnitWord(Model.DelayInMsec(ch)))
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
    if (name == "OutputMask") return QString::fromStdString(MaskOf(Model.Outputs()));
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
