/*
 * Serves a PanelModel on the session bus: calls become model actions, and the lines an action
 * sends are gathered with their echoes into the call's reply. Handle either runs a call through
 * Act at once or parks it in Queued, which RunQueued works off when no echo is awaited. While Act
 * runs, Acting points at the call's entry in InFlight, so NoteLineSent can tie each line to it
 * through AwaitedEchoes, and TakeEcho settles those in sending order. Changes of the model are
 * compared with the snapshot in Announced and sent as signals, which stay silent until Start has
 * won a name.
 */
#include "bus/PanelBusService.h"
#include "platform/Sjis.h"
#include "timing/ChannelWords.h"
#include "timing/TimingRules.h"

#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QFile>
#include <QThread>
#include <algorithm>

namespace {

const char PropertiesInterface[] = "org.freedesktop.DBus.Properties";
const char IntrospectableInterface[] = "org.freedesktop.DBus.Introspectable";

// The standard interfaces every object serves, as tools and client libraries expect to find
// them in the introspection data (Peer is answered by libdbus itself).
const char StandardInterfacesXml[] = R"(  <interface name="org.freedesktop.DBus.Properties">
    <method name="Get">
      <arg name="interface_name" type="s" direction="in"/>
      <arg name="property_name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="GetAll">
      <arg name="interface_name" type="s" direction="in"/>
      <arg name="properties" type="a{sv}" direction="out"/>
    </method>
    <method name="Set">
      <arg name="interface_name" type="s" direction="in"/>
      <arg name="property_name" type="s" direction="in"/>
      <arg name="value" type="v" direction="in"/>
    </method>
    <signal name="PropertiesChanged">
      <arg name="interface_name" type="s"/>
      <arg name="changed_properties" type="a{sv}"/>
      <arg name="invalidated_properties" type="as"/>
    </signal>
  </interface>
  <interface name="org.freedesktop.DBus.Introspectable">
    <method name="Introspect">
      <arg name="xml_data" type="s" direction="out"/>
    </method>
  </interface>
  <interface name="org.freedesktop.DBus.Peer">
    <method name="Ping"/>
    <method name="GetMachineId">
      <arg name="machine_uuid" type="s" direction="out"/>
    </method>
  </interface>
)";

// Every property of the interface, in the order of its contract.
const char *const PropertyNames[] = {
    "Connection",       "ConnectionCause", "Device",        "FrequencyMode", "Frequency",
    "FrequencyMilliHz", "ExternalClock",   "DelayTexts",    "DelayUnits",    "Delays",
    "Widths",           "OutputMask",      "PivMode",       "PivTexts",      "PivUnit",
    "SettingsFile",     "SettingsTitle",   "ScriptsAllowed"};
// The properties whose change is a change of the timing (TimingChanged).
bool IsTimingProperty(const QString &name) {
    // Works by exclusion: a property added to PropertyNames counts as timing unless it is named
    // here. The prefix covers both Connection and ConnectionCause; the settings file and its title
    // do count as timing.
    return !name.startsWith("Connection") && name != "Device" && name != "ScriptsAllowed";
}

// The longest text argument other than a path or a title: every word and number of the
// interface is far shorter, and a refusal never has to repeat a long input.
constexpr qsizetype MaxTextArgument = 64;
// A path: as long as the system's paths may be.
constexpr qsizetype MaxPathArgument = 4096;

// None shares the answer of Refused, but Act asks for a name only when the outcome is not Done.
// The switch has no default, so a compiler can warn when a new refusal is left out; the last
// return serves a value outside the enumeration.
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
    case ActionRefusal::OperatorEditing:
        return BusError::OperatorEditing;
    case ActionRefusal::Forbidden:
        return BusError::Forbidden;
    }
    return BusError::Refused;
}

// The length is passed explicitly, so a zero byte inside a line survives. As a QByteArray the line
// travels as an array of bytes and need not be valid UTF-8, which a D-Bus string must be.
QByteArray Bytes(const std::string &text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

ActionResult BadArgument(std::string text) {
    return {ActionRefusal::BadArgument, std::move(text)};
}

// A number's text as a script gives it: the entry's plain form, read whole.
std::optional<ActionResult> NumberRefusal(const std::string &what, const std::string &text) {
    // The form is checked before the range, so the second refusal is left for text that is well
    // formed but cannot be read as a number. No value back means the text may go to the model.
    if (!IsPlainNumber(text))
        return BadArgument(what + " " + QuotedArgument(text) + ": " + PlainNumberForm);
    if (!ReadNumber(text))
        return BadArgument(what + " " + QuotedArgument(text) +
                           ": beyond the range that can be read");
    return std::nullopt;
}

// The interface's words exactly as its contract writes them, which are the words
// timing/ChannelWords.h writes. Its readers are made for kr7ctl's arguments and take any case
// (and the micro sign); a script's call is held to the contract's exact words.
bool IsWord(const QString &given, std::string_view word) {
    return given == QString::fromLatin1(word.data(), static_cast<qsizetype>(word.size()));
}
// Tries both values and compares with the word the panel itself writes, so reading and writing
// cannot drift apart. An optional holding false is a valid answer: callers test whether there is a
// value, and "us" gives false while "US" gives nothing.
std::optional<bool> MsecOfWord(const QString &unit) {
    for (const bool msec : {true, false})
        if (IsWord(unit, TimeUnitWord(msec))) return msec;
    return std::nullopt;
}
std::optional<FrequencyMode> FrequencyUnitOfWord(const QString &unit) {
    for (const FrequencyMode mode : {FrequencyMode::Hz, FrequencyMode::KHz})
        if (IsWord(unit, FrequencyModeWord(mode))) return mode;
    return std::nullopt;
}
std::optional<bool> FallingOfWord(const QString &edge) {
    for (const bool falling : {true, false})
        if (IsWord(edge, ExtClockEdgeWord(falling))) return falling;
    return std::nullopt;
}
// Takes the channel's name or its number, both compared as text: "3" is channel 3, while "03" or "
// 3" is none.
std::optional<int> ChannelOfWord(const QString &word) {
    for (int ch = 0; ch < ChannelCount; ++ch)
        if (IsWord(word, ChannelNames[static_cast<size_t>(ch)]) || word == QString::number(ch))
            return ch;
    return std::nullopt;
}

// The outputs a SetOutputMask or SetOutputs call asks for (these on, every other one off), or
// why its argument names none; nothing for another method or other argument types. The same
// reading decides whether a call only switches off and what it asks of the model.
struct AskedOutputs {
    // Starts with every output off, so a channel the call does not name is switched off.
    std::array<bool, ChannelCount> On{};
    std::optional<ActionResult> Refusal;
};
// Has three outcomes: no value for another method or signature, a Refusal for a bad argument, else
// the outputs in On. The signature is checked before args.at(0) is touched, so that argument
// exists. On may be partly filled when there is a Refusal, so callers look at Refusal first.
std::optional<AskedOutputs> OutputsAskedBy(const QDBusMessage &message) {
    const QString member = message.member();
    const QVariantList args = message.arguments();
    AskedOutputs asked;
    if (member == "SetOutputMask" && message.signature() == "s") {
        const std::string mask = args.at(0).toString().toStdString();
        if (const std::optional<std::array<bool, ChannelCount>> on = OutputsOfMask(mask))
            asked.On = *on;
        else
            asked.Refusal = BadArgument("output mask " + QuotedArgument(mask) +
                                        ": five characters 0 or 1, AUX 2 first, the camera last");
        return asked;
    }
    if (member == "SetOutputs" && message.signature() == "as") {
        // An empty list is valid and asks for every output off, and naming a channel twice changes
        // nothing. The first unknown name ends the reading and becomes the refusal.
        for (const QString &name : args.at(0).toStringList()) {
            const std::optional<int> ch = ChannelOfWord(name);
            if (!ch) {
                asked.Refusal = BadArgument(QuotedArgument(name.toStdString()) +
                                            " is no channel: 0-4 or camera, laser1, laser2, aux1, "
                                            "aux2");
                break;
            }
            asked.On[static_cast<size_t>(*ch)] = true;
        }
        return asked;
    }
    return std::nullopt;
}

// Whether a call waits for the calls before it. Every call that sends does, and so do PIV
// mode, which sends nothing but decides what a PIV timing or a pulse waiting before it does, and
// a save, which would otherwise keep the values from before the calls asked before it.
bool WaitsItsTurn(const QString &member) {
    // Everything else waits, a call with an unknown name or wrong arguments included; it gets its
    // error when its turn comes.
    return member != "Identify";
}

} // namespace

// Bus begins as an unconnected placeholder until Start replaces it. The model's signals are
// connected here already, so lines sent before Start are counted in AwaitedEchoes too and later
// echoes stay matched to the right lines.
PanelBusService::PanelBusService(PanelModel &model, QObject *parent)
    : QDBusVirtualObject(parent), Model(model), Bus(QString()) {
    RegisterBusTypes();
    // Delays and Widths are lists of this type inside a variant; QtDBus can only marshal a list
    // type it has been told of.
    qDBusRegisterMetaType<QList<qlonglong>>();
    // Relies on the model emitting LineSent while its action is still running: that is when Acting
    // tells which call the line belongs to.
    connect(&Model, &PanelModel::LineSent, this,
            [this](const std::string &line, const ActionOrigin &) { NoteLineSent(line); });
    // A mismatch is announced before TakeEcho, which may send the call's reply, so a listener sees
    // the signal ahead of the reply.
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
        // Without a connection no more echoes come, so calls in flight are answered now instead of
        // waiting for good. ScheduleQueued then lets the waiting ones run, and the model decides
        // how each of them ends.
        if (Model.Connection() != ConnectionState::Connected) FinishAllInFlight();
        SchedulePropertiesChanged();
        ScheduleQueued();
    });
    // A box that closes lets waiting calls go on (they are refused while it is open).
    connect(&Model, &PanelModel::ModalBoxChanged, this, &PanelBusService::ScheduleQueued);
    // Whatever changed, whoever changed it: the properties are compared once the event loop
    // comes round.
    const auto changed = [this] { SchedulePropertiesChanged(); };
    connect(&Model, &PanelModel::TimingChanged, this, changed);
    connect(&Model, &PanelModel::EntryWritten, this, changed);
    connect(&Model, &PanelModel::FrequencyModeChanged, this, changed);
    connect(&Model, &PanelModel::ExtClockIndexChanged, this, changed);
    connect(&Model, &PanelModel::DelayUnitChanged, this, changed);
    connect(&Model, &PanelModel::OutputChanged, this, changed);
    connect(&Model, &PanelModel::PivModeChanged, this, changed);
    connect(&Model, &PanelModel::PivUnitChanged, this, changed);
    connect(&Model, &PanelModel::SettingsFileChanged, this, changed);
    connect(&Model, &PanelModel::CaptionChanged, this, changed);
    connect(&Model, &PanelModel::ScriptsAllowedChanged, this, changed);
    // The starting point for the first comparison; with an empty map the first change would
    // announce every property as changed.
    Announced = AllProperties();
}

// Pending callers are answered first, while the connection can still carry the replies. Name and
// Registered are checked apart because Start can fail after the object was registered but before a
// name was won.
PanelBusService::~PanelBusService() {
    SetClosing(true);
    if (!Bus.isConnected()) return;
    if (!Name.isEmpty()) Bus.interface()->unregisterService(Name);
    if (Registered) Bus.unregisterObject(BusObjectPath);
    QDBusConnection::disconnectFromBus(ConnectionName);
}

// Refuses what is in flight and what is queued, and makes Handle refuse new calls. Passing false
// only lifts that last refusal; calls already answered with an error stay answered.
void PanelBusService::SetClosing(bool closing) {
    Closing = closing;
    if (!closing) return;
    const QString text = "the panel is closing; a line it sent may not have been echoed";
    for (const AnsweringCall &call : InFlight)
        ReplyError(call.Message, BusError::Closing, text);
    // The lines stay awaited, now for nobody: should the panel stay after all, their echoes
    // still come first and must not be taken for the lines of later calls.
    for (AwaitedEcho &awaited : AwaitedEchoes)
        awaited.Call.reset();
    // Runs after the loop above has cleared the iterators kept in AwaitedEchoes, which would
    // otherwise point at erased entries when the next echo arrives.
    InFlight.clear();
    for (const QDBusMessage &message : Queued)
        ReplyError(message, BusError::Closing, text);
    Queued.clear();
}

// Returns false with the reason in `why`, which may be null. Name stays empty on failure, and that
// keeps Announce and the property signals silent.
bool PanelBusService::Start(QString *why) {
    // The object's address in hex makes the connection name unique within the process, so this
    // connection is not shared and the destructor can close it without cutting off another user.
    ConnectionName = QString("kr7panel-%1").arg(reinterpret_cast<quintptr>(this), 0, 16);
    Bus = ConnectSessionBus(ConnectionName);
    const auto fail = [&](const QString &reason) {
        if (why) *why = reason;
        return false;
    };
    if (!Bus.isConnected()) return fail("no session bus");
    // The object is registered before the name is requested, so a program that sees the name
    // appear can call the object at once.
    if (!Bus.registerVirtualObject(BusObjectPath, this))
        return fail("the object path is taken on this connection");
    Registered = true;
    // Takes the lowest free name: with one panel running, number 1 is taken and this one becomes
    // ".Panel2". DontQueueService makes the bus answer at once for a taken name instead of putting
    // the panel in line for it, so the loop can try the next.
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

// Gives the interface elements alone, without a surrounding node; Handle adds the node for an
// Introspect call. Any other path gets an empty text.
QString PanelBusService::introspect(const QString &path) const {
    return path == BusObjectPath ? BusInterfaceXml() + StandardInterfacesXml : QString();
}

// Returning true claims the message, so from then on this class owes the caller a reply. A call
// without an interface name, which D-Bus permits, is taken as a call of the panel's own interface.
bool PanelBusService::handleMessage(const QDBusMessage &message, const QDBusConnection &) {
    if (message.type() != QDBusMessage::MethodCallMessage) return false;
    const QString interface = message.interface();
    // org.freedesktop.DBus.Peer never comes here: libdbus answers Ping and GetMachineId on every
    // connection itself (Qt does not ask it to route them on).
    if (interface != BusInterfaceName && interface != PropertiesInterface &&
        interface != IntrospectableInterface && !interface.isEmpty())
        return false;
    // The reply is sent by hand through Bus, for calls that send lines only after their echoes
    // came, so QtDBus must not answer when this method returns.
    message.setDelayedReply(true);
    // Answered on the model's thread, whichever thread the connection delivers on.
    if (QThread::currentThread() == thread())
        Handle(message);
    else
        QMetaObject::invokeMethod(
            this, [this, message] { Handle(message); }, Qt::QueuedConnection);
    return true;
}

// The order of the tests matters: properties and introspection are answered even while the panel
// is closing, then closing refuses everything else, then a pure switch-off goes ahead of the
// queue, and what is left may have to wait.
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
                            introspect(BusObjectPath) + "</node>\n";
        Bus.send(message.createReply(xml));
        return;
    }
    if (Closing) {
        ReplyError(message, BusError::Closing, "the panel is closing");
        return;
    }
    // Switching outputs off never waits: an abort acts at once, whatever is in flight. The
    // switch-ons it overtakes are refused once the model was asked for it, whatever it answered
    // (a malformed call asks for nothing).
    if (OnlySwitchesOff(message)) {
        // Act tells whether the model was asked. An AllOutputsOff with a stray argument never gets
        // that far, so it leaves the queued switch-ons alone.
        if (Act(message)) RefuseOvertakenSwitchOns();
        return;
    }
    // Lines still awaiting their echoes are answered first; their call, or the operator's
    // action, owns the echoes coming.
    const bool linesPending =
        Model.Connection() == ConnectionState::Connected && !Model.LinesAwaitingEcho().empty();
    // The test of Queued keeps the order: between the last echo and the scheduled RunQueued
    // nothing is in flight, yet a new call must not slip ahead of those already waiting.
    if (WaitsItsTurn(message.member()) && (!InFlight.empty() || linesPending || !Queued.empty())) {
        Queued.push_back(message);
        return;
    }
    Act(message);
}

// Judged against the outputs as they are now: with channels 0 and 1 on, asking for 0 alone only
// switches off, while asking for 0 and 2 does not. A call that changes nothing passes as well.
// AllOutputsOff counts by its name, and its arguments are left to Act.
bool PanelBusService::OnlySwitchesOff(const QDBusMessage &message) const {
    if (message.member() == "AllOutputsOff") return true;
    const std::optional<AskedOutputs> asked = OutputsAskedBy(message);
    return asked && !asked->Refusal && !SwitchesOn(asked->On);
}

bool PanelBusService::SwitchesOn(const std::array<bool, ChannelCount> &on) const {
    for (int ch = 0; ch < ChannelCount; ++ch)
        if (on[static_cast<size_t>(ch)] && !Model.OutputOn(ch)) return true;
    return false;
}

// Runs after the model was asked to switch off, so SwitchesOn compares with the outputs as the
// model reports them then. A waiting call for laser1, harmless while laser1 was on, is refused
// once laser1 is off. Other calls keep their places, and one with a bad argument stays to get its
// own error in turn.
void PanelBusService::RefuseOvertakenSwitchOns() {
    // Asked for before the switch-off, such a call would switch an output on again once its
    // turn came, behind the back of whoever switched off. Nothing of it is sent.
    std::deque<QDBusMessage> keep;
    for (const QDBusMessage &message : Queued) {
        const std::optional<AskedOutputs> asked = OutputsAskedBy(message);
        if (asked && !asked->Refusal && SwitchesOn(asked->On))
            ReplyError(message, BusError::Refused,
                       "overtaken by switching the outputs off: asked for before the switch-off, "
                       "it would switch an output on after it");
        else
            keep.push_back(message);
    }
    Queued = std::move(keep);
}

// Goes on as long as calls finish without awaiting an echo, such as a refused one or SetPivMode,
// and stops at the first that leaves lines in flight. Nothing is lost by stopping: the next echo
// or a change of the connection schedules it again.
void PanelBusService::RunQueued() {
    while (InFlight.empty() && !Queued.empty()) {
        // InFlight knows only the lines of calls; this also waits for lines the operator's own
        // actions sent.
        if (Model.Connection() == ConnectionState::Connected && !Model.LinesAwaitingEcho().empty())
            return;
        const QDBusMessage message = Queued.front();
        Queued.pop_front();
        Act(message);
    }
}

// Looks the sender up by its bus name and asks the bus daemon for the process id only on a first
// call. When the id or the program's name cannot be read, the caller is kept with what is known,
// so the question is not repeated for each call.
ActionOrigin PanelBusService::CallerOf(const QDBusMessage &message) {
    const QString sender = message.service();
    if (const auto known = Callers.constFind(sender); known != Callers.constEnd())
        return ActionOrigin::Script(known->Program, known->ProcessId);
    Caller caller;
    if (Bus.isConnected() && !sender.isEmpty()) {
        const QDBusReply<uint> pid = Bus.interface()->servicePid(sender);
        if (pid.isValid()) {
            caller.ProcessId = pid.value();
            QFile comm(QString("/proc/%1/comm").arg(pid.value()));
            if (comm.open(QIODevice::ReadOnly))
                caller.Program = comm.readAll().trimmed().left(64).toStdString();
        }
    }
    // A unique name is never given twice, so what was learnt stays true; the cache only must not
    // grow without end over days of scripts.
    if (Callers.size() >= 256) Callers.clear();
    // A full cache is emptied as a whole: the 257th sender clears the 256 before it, which costs
    // each of those one more question to the bus daemon if it calls again.
    Callers.insert(sender, caller);
    return ActionOrigin::Script(caller.Program, caller.ProcessId);
}

// Checks a call's arguments, asks the model, and then replies at once or leaves the call in
// InFlight until its echoes are in. Returns whether the model was asked, not whether it agreed;
// Handle needs that to decide on overtaken switch-ons.
bool PanelBusService::Act(const QDBusMessage &message) {
    const QString member = message.member();
    const QString signature = message.signature();
    const QVariantList args = message.arguments();
    bool answered = false; // refused for its arguments' types, already answered
    // Compares the whole signature, so after a true result args.at(i) is valid for each argument
    // named in it. On false the error has already been sent, and `answered` keeps the code below
    // from replying a second time.
    const auto argumentsAre = [&](const char *expected) {
        if (signature == expected) return true;
        answered = true;
        ReplyError(
            message, "org.freedesktop.DBus.Error.InvalidArgs",
            QString("%1 takes the arguments \"%2\", not \"%3\"").arg(member, expected, signature));
        return false;
    };
    const auto text = [&](int i) { return args.at(i).toString(); };
    const auto word = [&](int i) { return args.at(i).toString().toStdString(); };
    // A text argument is at most MaxTextArgument long (a path MaxPathArgument); a longer one is
    // refused before it is read.
    const auto tooLong = [&](qsizetype limit) -> std::optional<ActionResult> {
        // Looks at single texts and at every element of a text list. The position told to the
        // caller counts from 1, and the quoted text goes through QuotedArgument.
        for (int i = 0; i < args.size(); ++i) {
            const QVariant &arg = args.at(i);
            QStringList texts =
                arg.metaType().id() == QMetaType::QStringList ? arg.toStringList() : QStringList();
            if (arg.metaType().id() == QMetaType::QString) texts << arg.toString();
            for (const QString &t : texts)
                if (t.size() > limit)
                    return BadArgument("argument " + std::to_string(i + 1) + " " +
                                       QuotedArgument(t.toStdString()) + ": at most " +
                                       std::to_string(limit) + " characters");
        }
        return std::nullopt;
    };

    // The call's lines, noted as the model sends them.
    InFlight.push_back(AnsweringCall{message, {}, 0, {}, {}});
    // InFlight is a list, so this iterator stays valid while other calls are added or finished.
    // Acting and the entries in AwaitedEchoes hold the same iterator and have to let go of it
    // before the entry is erased.
    const auto call = std::prev(InFlight.end());
    Acting = call;
    // The caller is named (a round trip to the bus daemon) only when the model is asked: a call
    // refused for its arguments, an unknown method or Identify costs the panel nothing of it.
    bool modelAsked = false;
    // Written as an argument of the model's methods below, so it runs only in a branch that really
    // calls the model, and sets modelAsked on the way.
    const auto origin = [&] {
        modelAsked = true;
        return CallerOf(message);
    };
    ActionResult outcome;
    bool known = true;
    // These two take paths and get the longer limit. SaveSettingsFile with its proper signature
    // skips the general check altogether, because its second argument is a title, which has no
    // limit here; its path is measured in its own branch.
    const bool paths = member == "ApplySettingsFile" || member == "SaveSettingsFile";
    if (std::optional<ActionResult> bad = tooLong(paths ? MaxPathArgument : MaxTextArgument);
        bad && !(member == "SaveSettingsFile" && signature == "ss")) {
        outcome = *bad;
    } else if (member == "Identify") {
        // Reads only: answered also while a box is open.
        if (!argumentsAre("")) {
        } else if (!Model.ScriptsAllowed())
            outcome = {ActionRefusal::Forbidden,
                       "the operator does not allow scripts to act on the panel"};
        else if (Model.Connection() != ConnectionState::Connected)
            outcome = {ActionRefusal::NotConnected, "the panel is not connected to the controller"};
    } else if (member == "SetFrequency") {
        if (argumentsAre("ss")) {
            // The unit is judged before the number, so a call with both wrong is told of the unit.
            // The model sees the call only when both can be read.
            const std::optional<FrequencyMode> unit = FrequencyUnitOfWord(text(1));
            if (!unit)
                outcome = BadArgument("frequency unit " + QuotedArgument(word(1)) + ": Hz or kHz");
            else if (std::optional<ActionResult> bad = NumberRefusal("frequency", word(0)))
                outcome = *bad;
            else
                outcome = Model.SetFrequency(word(0), *unit, origin());
        }
    } else if (member == "SetExternalClock") {
        if (argumentsAre("us")) {
            // The divider is turned into an index of its own, and ExtClockIndex joins that with
            // the edge into the single index the model takes. A wrong edge is reported before a
            // wrong divider.
            const uint divider = args.at(0).toUInt();
            const std::optional<int> dividerIndex = ExtClockDividerOfNumber(divider);
            const std::optional<bool> falling = FallingOfWord(text(1));
            if (!falling)
                outcome = BadArgument("external clock edge " + QuotedArgument(word(1)) +
                                      ": rising or falling");
            else if (!dividerIndex)
                outcome = BadArgument("external clock divider " + std::to_string(divider) +
                                      ": the divider is 1, 2 or 4");
            else
                outcome = Model.UseExternalClock(ExtClockIndex(*dividerIndex, *falling), origin());
        }
    } else if (member == "SetPulse" || member == "SetWidth") {
        // Both methods share this branch. SetPulse carries channel, delay, delay unit, width,
        // width unit, so the width is argument 3 and its unit 4; SetWidth carries channel, width,
        // unit, so they are 1 and 2.
        const bool pulse = member == "SetPulse";
        if (argumentsAre(pulse ? "ussss" : "uss")) {
            const uint channel = args.at(0).toUInt();
            const int widthAt = pulse ? 3 : 1;
            // For SetWidth argument 2 is the width's unit, so delayMsec means something only when
            // `pulse` is true, and the tests below use it only then.
            const std::optional<bool> delayMsec = MsecOfWord(text(2));
            const std::optional<bool> widthMsec = MsecOfWord(text(widthAt + 1));
            if (channel >= ChannelCount)
                outcome =
                    BadArgument("channel " + std::to_string(channel) + ": channels are 0 to 4");
            else if (!widthMsec)
                outcome =
                    BadArgument("time unit " + QuotedArgument(word(widthAt + 1)) + ": ms or us");
            else if (pulse && !delayMsec)
                outcome = BadArgument("time unit " + QuotedArgument(word(2)) + ": ms or us");
            else if (std::optional<ActionResult> bad =
                         pulse ? NumberRefusal("delay", word(1)) : std::nullopt)
                outcome = *bad;
            else if (std::optional<ActionResult> badWidth = NumberRefusal("width", word(widthAt)))
                outcome = *badWidth;
            else if (pulse)
                outcome = Model.SetPulse(static_cast<int>(channel), word(1), *delayMsec, word(3),
                                         *widthMsec, origin());
            else
                outcome = Model.SetWidth(static_cast<int>(channel), word(1), *widthMsec, origin());
        }
    } else if (member == "SetOutputMask" || member == "SetOutputs") {
        if (argumentsAre(member == "SetOutputs" ? "as" : "s")) {
            // The signature was just checked, so OutputsAskedBy gives a value here: either the
            // refusal or the outputs to set.
            const std::optional<AskedOutputs> asked = OutputsAskedBy(message);
            if (asked && asked->Refusal)
                outcome = *asked->Refusal;
            else if (asked)
                outcome = Model.SetOutputs(asked->On, origin());
        }
    } else if (member == "AllOutputsOff") {
        if (argumentsAre("")) outcome = Model.SwitchAllOutputsOff(origin());
    } else if (member == "SetPivMode") {
        if (argumentsAre("b")) outcome = Model.SetPivMode(args.at(0).toBool(), origin());
    } else if (member == "SetPivTiming") {
        if (argumentsAre("sssss")) {
            const std::optional<bool> msec = MsecOfWord(text(4));
            // An entry whose text is empty keeps no value, which tells the model that it was not
            // given. With "", "5", "", "" only values[1] is set.
            std::array<std::optional<std::string>, PivEntryCount> values;
            static const char *const names[] = {"reference", "lamp1Lead", "lamp2Lead", "deltaT"};
            // Stops at the first number that cannot be read. A bad unit found afterwards replaces
            // that refusal, so the unit is what the caller hears of when both are wrong.
            for (int i = 0; i < PivEntryCount && outcome.Done(); ++i) {
                if (text(i).isEmpty()) continue;
                if (std::optional<ActionResult> bad = NumberRefusal(names[i], word(i)))
                    outcome = *bad;
                else
                    values[static_cast<size_t>(i)] = word(i);
            }
            if (!msec)
                outcome = BadArgument("time unit " + QuotedArgument(word(4)) + ": ms or us");
            else if (outcome.Done())
                outcome = Model.SetPivTiming(values, *msec, origin());
        }
    } else if (member == "ApplySettingsFile") {
        if (argumentsAre("s")) outcome = Model.ApplySettingsFile(text(0), origin());
    } else if (member == "SaveSettingsFile") {
        if (argumentsAre("ss")) {
            if (text(0).size() > MaxPathArgument)
                outcome = BadArgument("file " + QuotedArgument(word(0)) + ": at most " +
                                      std::to_string(MaxPathArgument) + " characters");
            else
                outcome = Model.SaveSettingsAs(text(0), text(1), origin());
        }
    } else {
        known = false;
    }
    // From here on a line belongs to someone else, for example the operator, and must not be added
    // to this call.
    Acting.reset();

    // Drops the call without waiting for echoes. Entries in AwaitedEchoes lose their link but keep
    // their places, since the echoes of lines already sent still arrive and must be counted off.
    const auto forget = [this, call] {
        for (AwaitedEcho &awaited : AwaitedEchoes)
            if (awaited.Call == call) awaited.Call.reset();
        InFlight.erase(call);
    };
    if (!known)
        ReplyError(message, "org.freedesktop.DBus.Error.UnknownMethod",
                   "no method " + member + " in " + BusInterfaceName);
    if (!known || answered) {
        forget();
        return modelAsked;
    }
    // Refused before any line went: the error can be told at once. With lines already sent the
    // call goes on to the end, as the caller should hear of it after their echoes.
    if (!outcome.Done() && call->Lines.isEmpty()) {
        ReplyError(message, ErrorNameOf(outcome.Refusal), QString::fromStdString(outcome.Message));
        forget();
        return modelAsked;
    }
    if (member == "Identify") {
        Bus.send(message.createReply(QVariant(Bytes(Model.IdentificationReply()))));
        forget();
        return modelAsked;
    }
    // These two are answered without waiting for an echo. SetPivMode returns an empty list of
    // exchanges, so its reply has the same type as that of the methods that send, while a save
    // returns no argument at all.
    if (member == "SaveSettingsFile" || member == "SetPivMode") {
        Bus.send(member == "SetPivMode" ? message.createReply(QVariant::fromValue(BusExchanges()))
                                        : message.createReply());
        forget();
        return modelAsked;
    }
    // A refusal after some lines went (a switch-on that the delays refused) is told once they
    // are echoed.
    if (!outcome.Done()) {
        call->ErrorName = ErrorNameOf(outcome.Refusal);
        call->ErrorText = QString::fromStdString(outcome.Message);
    }
    if (Model.Connection() != ConnectionState::Connected) {
        call->Answered = call->Lines.size(); // no echo will come
    }
    // A call that succeeded without sending a line has 0 of 0 lines answered and gets its empty
    // list right here. Otherwise TakeEcho completes it; `call` must not be used after this.
    FinishIfAnswered(call);
    return modelAsked;
}

// Every line gets an entry, also one that no call sent, because echoes are matched by position
// alone. Skipping the operator's lines would hand their echoes to the next call.
void PanelBusService::NoteLineSent(const std::string &line) {
    AwaitedEcho awaited;
    if (Acting) {
        (*Acting)->Lines.append(BusExchange{Bytes(line), {}, false});
        awaited.Call = *Acting;
        // An index rather than a pointer, as appending further lines may move the list's elements
        // in memory.
        awaited.Index = (*Acting)->Lines.size() - 1;
    }
    AwaitedEchoes.push_back(awaited);
}

void PanelBusService::TakeEcho(const EchoReport &report) {
    // Echoes come in the order the lines went, as the session awaits them.
    if (!AwaitedEchoes.empty()) {
        // The entry is copied and removed before the call is finished, because FinishIfAnswered
        // walks through AwaitedEchoes itself. An echo with no entry left is passed over.
        const AwaitedEcho awaited = AwaitedEchoes.front();
        AwaitedEchoes.pop_front();
        if (awaited.Call) {
            AnsweringCall &call = **awaited.Call;
            BusExchange &line = call.Lines[awaited.Index];
            line.Reply = Bytes(report.Reply);
            line.Match = report.Result.Match;
            // A call that sent three lines is answered with the third echo; after the first two
            // FinishIfAnswered returns without doing anything.
            ++call.Answered;
            FinishIfAnswered(*awaited.Call);
        }
    }
    // Also needed when the echo belonged to no call: the last echo of the operator's lines is what
    // lets waiting calls go on.
    ScheduleQueued();
}

// Replies and removes the call once each of its lines is accounted for, else does nothing. After a
// reply the iterator passed in is no longer valid.
void PanelBusService::FinishIfAnswered(std::list<AnsweringCall>::iterator call) {
    if (call->Answered < call->Lines.size()) return;
    for (AwaitedEcho &awaited : AwaitedEchoes)
        if (awaited.Call == call) awaited.Call.reset();
    // Moved out first, so the entry can leave InFlight before the reply is sent and the reply
    // still has its message and lines.
    const AnsweringCall done = std::move(*call);
    InFlight.erase(call);
    // An error noted by Act takes the place of the list: the caller then learns of the refusal,
    // not of the exchanges that went before it.
    if (!done.ErrorName.isEmpty())
        ReplyError(done.Message, done.ErrorName.toLatin1().constData(), done.ErrorText);
    else
        Bus.send(done.Message.createReply(QVariant::fromValue(done.Lines)));
}

// Counts the missing echoes as answered, so the replies go out with an empty Reply and Match false
// for those lines. The loop ends because FinishIfAnswered erases the front entry each time.
void PanelBusService::FinishAllInFlight() {
    // The lines still unanswered got no echo; the session forgot them.
    AwaitedEchoes.clear();
    while (!InFlight.empty()) {
        InFlight.front().Answered = InFlight.front().Lines.size();
        FinishIfAnswered(InFlight.begin());
    }
}

// May be scheduled several times over; a RunQueued that finds the queue empty or an echo still
// awaited simply returns.
void PanelBusService::ScheduleQueued() {
    // Not from inside the session's delivery: a line sent there would meet the rest of that
    // delivery as its echo.
    if (!Queued.empty())
        QMetaObject::invokeMethod(this, &PanelBusService::RunQueued, Qt::QueuedConnection);
}

void PanelBusService::ReplyError(const QDBusMessage &message, const char *name,
                                 const QString &text) {
    Bus.send(message.createErrorReply(QString::fromLatin1(name), text));
}

// An empty Name means Start has not succeeded, so there is no panel on the bus to speak for.
void PanelBusService::Announce(const char *signal, const QVariantList &arguments) {
    if (Name.isEmpty()) return;
    QDBusMessage message = QDBusMessage::createSignal(BusObjectPath, BusInterfaceName, signal);
    message.setArguments(arguments);
    Bus.send(message);
}

// Gathers a burst of changes into one signal: if one action alters five delays, the first change
// schedules the comparison and the other four find the flag set.
void PanelBusService::SchedulePropertiesChanged() {
    if (AnnounceScheduled) return;
    AnnounceScheduled = true;
    QMetaObject::invokeMethod(this, &PanelBusService::AnnounceChangedProperties,
                              Qt::QueuedConnection);
}

void PanelBusService::AnnounceChangedProperties() {
    // Cleared before the properties are read, so a change that comes after this point schedules a
    // comparison of its own.
    AnnounceScheduled = false;
    const QVariantMap now = AllProperties();
    QVariantMap changed;
    bool timing = false;
    for (auto it = now.constBegin(); it != now.constEnd(); ++it) {
        if (Announced.value(it.key()) == it.value()) continue;
        changed.insert(it.key(), it.value());
        timing = timing || IsTimingProperty(it.key());
    }
    // Stored before the early return, so changes made while the panel has no name are not
    // announced later as if they were new.
    Announced = now;
    if (changed.isEmpty() || Name.isEmpty()) return;
    QDBusMessage message =
        QDBusMessage::createSignal(BusObjectPath, PropertiesInterface, "PropertiesChanged");
    // The values themselves are sent along, so the third argument, the names of properties to be
    // fetched again, stays empty.
    message.setArguments({QString(BusInterfaceName), changed, QStringList()});
    Bus.send(message);
    // Sent after PropertiesChanged and without arguments, at most once per comparison, however
    // many timing properties changed.
    if (timing) Announce("TimingChanged", {});
}

// Reads straight from the model on each call. An unknown name gives an invalid QVariant, which
// HandleProperties turns into an error. The type returned fixes the D-Bus type clients see:
// qlonglong becomes a 64-bit integer, so the casts are part of the interface.
QVariant PanelBusService::Property(const QString &name) const {
    const auto settled = [this](PanelEntry entry) {
        return QString::fromStdString(Model.SettledEntryText(entry));
    };
    if (name == "Connection") return QString(ConnectionStateWord(Model.Connection()));
    if (name == "ConnectionCause") return Model.ConnectionCause();
    if (name == "Device") return QString::fromLocal8Bit(Model.DevicePath());
    if (name == "FrequencyMode") return QString::fromLatin1(FrequencyModeWord(Model.Mode()));
    if (name == "Frequency") return settled(PanelEntry::Frequency);
    if (name == "FrequencyMilliHz") return qlonglong(Model.FrequencyMilliHz().Value());
    if (name == "ExternalClock") return QString::fromStdString(ExtClockText(Model.ExtClockIndex()));
    // Texts and units share the loop over the channels, so element i belongs to channel i in both
    // lists, as in Delays and Widths below.
    if (name == "DelayTexts" || name == "DelayUnits") {
        QStringList texts;
        for (int ch = 0; ch < ChannelCount; ++ch)
            texts << (name == "DelayUnits"
                          ? QString::fromLatin1(TimeUnitWord(Model.DelayInMsec(ch)))
                          : settled(DelayEntryOf(ch)));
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
    if (name == "PivTexts") {
        QStringList texts;
        for (int i = 0; i < PivEntryCount; ++i)
            texts << settled(PivEntryOf(i));
        return texts;
    }
    // Index 0 of the unit choice stands for milliseconds, any other for microseconds.
    if (name == "PivUnit") return QString::fromLatin1(TimeUnitWord(Model.PivUnitIndex() == 0));
    if (name == "SettingsFile") return Model.SettingsFileName();
    if (name == "SettingsTitle") return FromSjis(Model.SettingsTitle());
    if (name == "ScriptsAllowed") return Model.ScriptsAllowed();
    return {};
}

// Serves both GetAll and the search for changes. Each name in PropertyNames needs its branch in
// Property; without one the map would hold an invalid value that cannot be sent. The map sorts by
// name, so the table's order does not show.
QVariantMap PanelBusService::AllProperties() const {
    QVariantMap all;
    for (const char *name : PropertyNames)
        all.insert(name, Property(name));
    return all;
}

void PanelBusService::HandleProperties(const QDBusMessage &message) {
    const QVariantList args = message.arguments();
    const QString member = message.member();
    // The emptiness test comes first because the signature has not been checked yet and a call may
    // carry no argument.
    const bool ours = !args.isEmpty() && args.at(0).toString() == BusInterfaceName;
    if (member == "Get" && message.signature() == "ss") {
        // Asking for a property of another interface ends in the same error as an unknown name,
        // whereas GetAll for another interface returns an empty map.
        const QVariant value = ours ? Property(args.at(1).toString()) : QVariant();
        if (!value.isValid()) {
            ReplyError(message, "org.freedesktop.DBus.Error.UnknownProperty",
                       "no property " + args.at(1).toString().left(64));
            return;
        }
        // Get is declared to return a variant, and QDBusVariant makes it one; the bare value would
        // go out with its own type, and the reply would not fit the introspection data.
        Bus.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
    } else if (member == "GetAll" && message.signature() == "s") {
        Bus.send(message.createReply(ours ? AllProperties() : QVariantMap()));
    } else if (member == "Set") {
        // Refused whatever the property or the arguments, so a change can reach the model only
        // through the methods, with their checks and their place in the queue.
        ReplyError(message, "org.freedesktop.DBus.Error.PropertyReadOnly",
                   "the panel's properties are read-only: use its methods");
    } else {
        ReplyError(message, "org.freedesktop.DBus.Error.UnknownMethod",
                   "no method " + member + " in " + PropertiesInterface);
    }
}
