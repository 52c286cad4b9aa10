// The panel model served on a session bus of the test's own, against the controller simulator:
// what each method sends and answers, the refusals (an error name, nothing on the wire, nothing
// changed), the properties and signals, calls that wait for earlier echoes, the panel going away
// during a call, two panels side by side, and the Python example of the README.
#include "bus/PanelBusService.h"
#include "tests/support/BusSupport.h"
#include "tests/support/ModelSupport.h"

#include "platform/Sjis.h"
#include <QDBusConnectionInterface>
#include <QDBusPendingCall>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Lines = QList<QByteArray>;

Lines SentOf(const BusExchanges &exchanges) {
    Lines sent;
    for (const BusExchange &e : exchanges)
        sent << e.Sent;
    return sent;
}

} // namespace

class PanelBusTest : public QObject {
    Q_OBJECT
    PrivateSessionBus PrivateBus;
    QDBusConnection Client = QDBusConnection(QString());
    std::unique_ptr<ModelWire> Panel;
    PanelBusService *Service = nullptr;

    QDBusMessage Call(const QString &method, const QVariantList &arguments = {}) {
        return CallPanel(Client, BusServiceName, method, arguments);
    }

  private slots:
    void initTestCase() {
        QVERIFY2(PrivateBus.Running(), "dbus-daemon is needed (Debian package dbus)");
        Client = TestClientBus();
        QVERIFY(Client.isConnected());
    }
    void init() {
        Panel = std::make_unique<ModelWire>();
        Service = new PanelBusService(Panel->Model(), &Panel->Model());
        QString why;
        QVERIFY2(Service->Start(&why), qPrintable(why));
        QCOMPARE(Service->ServiceName(), QString(BusServiceName));
    }
    void cleanup() {
        Panel.reset(); // the service goes with its model
        Service = nullptr;
    }

    // Each method puts the lines on the wire that its reply lists, each with its echo.
    void MethodsSendTheirLines_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariantList>("arguments");
        QTest::addColumn<Lines>("lines");
        QTest::newRow("frequency in its unit")
            << "SetFrequency" << QVariantList{"50", "Hz"} << Lines{"F 50.00\r"};
        QTest::newRow("frequency in the other unit: the number, then the unit")
            << "SetFrequency" << QVariantList{"2.5", "kHz"} << Lines{"F 2500/S0 1000/E0 1500\r"};
        QTest::newRow("external clock")
            << "SetExternalClock" << QVariantList{4u, "falling"} << Lines{"X -4\r"};
        QTest::newRow("pulse, width unchanged")
            << "SetPulse" << QVariantList{1u, "1.25", "ms", "10", "us"}
            << Lines{"S1 12500/E1 12600\r"};
        QTest::newRow("pulse in the other units")
            << "SetPulse" << QVariantList{2u, "1600", "us", "0.03", "ms"}
            << Lines{"S2 16000/E2 16300\r"};
        QTest::newRow("outputs by mask, one click per button")
            << "SetOutputMask" << QVariantList{"00011"}
            << Lines{"F 59.94/S0 1000/E0 1500/O 00001\r", "S1 10000/E1 10100/O 00011\r"};
        QTest::newRow("outputs by name") << "SetOutputs" << QVariantList{QStringList{"laser2"}}
                                         << Lines{"S2 15000/E2 15200/O 00100\r"};
        QTest::newRow("all off") << "AllOutputsOff" << QVariantList{} << Lines{"O 00000\r"};
        QTest::newRow("apply a file: outputs off, then its frequency")
            << "ApplySettingsFile" << QVariantList{"WireTest.CFG"}
            << Lines{"O 00000\r", "F 59.94\r"};
    }
    void MethodsSendTheirLines() {
        QFETCH(QString, method);
        QFETCH(QVariantList, arguments);
        QFETCH(Lines, lines);
        const QDBusMessage reply = Call(method, arguments);
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        const BusExchanges exchanges = ExchangesOf(reply);
        QCOMPARE(SentOf(exchanges), lines);
        for (const BusExchange &e : exchanges) {
            QVERIFY(e.Match);
            QVERIFY(!e.Reply.isEmpty());
        }
        QCOMPARE(QByteArray::fromStdString(Panel->Wire()), lines.join());
    }

    // A refusal is an error with its stable name; nothing reaches the wire and the panel's
    // timing stays as it was.
    void RefusalsSendNothing_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariantList>("arguments");
        QTest::addColumn<QString>("error");
        const QString refused = BusError::Refused, bad = BusError::BadArgument;
        QTest::newRow("negative frequency")
            << ""
            << "SetFrequency" << QVariantList{"-1", "Hz"} << refused;
        QTest::newRow("frequency beyond 32 bits")
            << ""
            << "SetFrequency" << QVariantList{"3000", "kHz"} << refused;
        QTest::newRow("no number") << ""
                                   << "SetFrequency" << QVariantList{"1e3", "Hz"} << bad;
        QTest::newRow("no unit") << ""
                                 << "SetFrequency" << QVariantList{"50", "MHz"} << bad;
        QTest::newRow("negative delay")
            << ""
            << "SetPulse" << QVariantList{1u, "-0.1", "ms", "10", "us"} << refused;
        QTest::newRow("negative width")
            << ""
            << "SetPulse" << QVariantList{1u, "1", "ms", "-10", "us"} << refused;
        QTest::newRow("end beyond 32 bits")
            << ""
            << "SetPulse" << QVariantList{1u, "214748", "ms", "1", "ms"} << refused;
        QTest::newRow("no such channel")
            << ""
            << "SetPulse" << QVariantList{5u, "1", "ms", "10", "us"} << bad;
        QTest::newRow("laser delay in PIV mode")
            << "piv"
            << "SetPulse" << QVariantList{1u, "1", "ms", "10", "us"} << refused;
        QTest::newRow("outputs while an entry is negative")
            << "red"
            << "SetOutputMask" << QVariantList{"00001"} << refused;
        QTest::newRow("bad mask") << ""
                                  << "SetOutputMask" << QVariantList{"0001"} << bad;
        QTest::newRow("bad divider") << ""
                                     << "SetExternalClock" << QVariantList{3u, "rising"} << bad;
        QTest::newRow("not connected")
            << "dropped"
            << "SetFrequency" << QVariantList{"50", "Hz"} << QString(BusError::NotConnected);
        QTest::newRow("a modal box is open")
            << "modal"
            << "SetFrequency" << QVariantList{"50", "Hz"} << QString(BusError::ModalBox);
        QTest::newRow("the operator typing")
            << "typing"
            << "SetPulse" << QVariantList{0u, "1", "ms", "10", "us"}
            << QString(BusError::OperatorEditing);
        QTest::newRow("no such settings file")
            << ""
            << "ApplySettingsFile" << QVariantList{"NONE.CFG"} << QString(BusError::NoSuchFile);
        QTest::newRow("relative path")
            << ""
            << "ApplySettingsFile" << QVariantList{"sub/WireTest.CFG"} << bad;
        QTest::newRow("saving over a file that is no settings file")
            << "notes"
            << "SaveSettingsFile" << QVariantList{"NOTES.TXT", "t"} << refused;
        QTest::newRow("wrong argument types")
            << ""
            << "SetFrequency" << QVariantList{50, "Hz"} << "org.freedesktop.DBus.Error.InvalidArgs";
    }
    void RefusalsSendNothing() {
        QFETCH(QString, setup);
        QFETCH(QString, method);
        QFETCH(QVariantList, arguments);
        QFETCH(QString, error);
        PanelModel &model = Panel->Model();
        if (setup == "piv") model.SetPivMode(!model.PivMode(), Operator);
        if (setup == "red") {
            // Entered: refused and sent nothing, but taken (and red).
            model.EditEntry(PanelEntry::CameraDelay, "-1");
            model.LeaveEntry(PanelEntry::CameraDelay);
            PressEnterIn(model, PanelEntry::CameraDelay);
        }
        if (setup == "typing") model.EditEntry(PanelEntry::CameraDelay, "2");
        if (setup == "dropped") model.Disconnect();
        if (setup == "modal") model.SetModalBoxOpen(true);
        if (setup == "notes") {
            QFile notes(Panel->Folder().File("NOTES.TXT"));
            QVERIFY(notes.open(QIODevice::WriteOnly));
            notes.write("my notes\n");
        }
        const TimingValues before = model.CurrentTiming();
        const QDBusMessage reply = Call(method, arguments);
        QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
        QCOMPARE(reply.errorName(), error);
        QVERIFY(!reply.errorMessage().isEmpty());
        QVERIFY(model.CurrentTiming() == before);
        // A line sent would await its echo, or have been received already.
        QCOMPARE(Panel->Wire(), std::string());
    }

    // An output refused for the entries says which entry and why, from the rule the panel
    // switches by; the outputs stay off.
    void OutputRefusalSaysWhy_data() {
        QTest::addColumn<int>("entry");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("says");
        QTest::newRow("AUX 1 before laser 1") << int(PanelEntry::Laser1Delay) << "1.3"
                                              << "AUX 1 is set before laser 1";
        QTest::newRow("AUX 2 before AUX 1") << int(PanelEntry::Aux1Delay) << "1.4"
                                            << "AUX 2 is set before AUX 1";
        QTest::newRow("negative camera delay") << int(PanelEntry::CameraDelay) << "-1"
                                               << "camera: negative delay";
        QTest::newRow("negative frequency") << int(PanelEntry::Frequency) << "-5"
                                            << "the frequency is negative";
    }
    void OutputRefusalSaysWhy() {
        QFETCH(int, entry);
        QFETCH(QString, text);
        QFETCH(QString, says);
        PanelModel &model = Panel->Model();
        // Laser 1 at 1 ms, AUX 1 at 1.18 ms, laser 2 at 1.1 ms, AUX 2 at 1.28 ms: in order.
        const std::pair<PanelEntry, const char *> inOrder[] = {{PanelEntry::Laser1Delay, "1"},
                                                               {PanelEntry::Laser2Delay, "1.1"},
                                                               {PanelEntry::Aux1Delay, "1.18"},
                                                               {PanelEntry::Aux2Delay, "1.28"}};
        // Each entered by the operator: a refused value sends nothing but is taken.
        for (const auto &[delay, value] : inOrder) {
            model.SetDelayUnit(static_cast<int>(delay) - int(PanelEntry::CameraDelay), true,
                               Operator);
            model.EditEntry(delay, value);
            model.LeaveEntry(delay);
            PressEnterIn(model, delay);
        }
        model.EditEntry(static_cast<PanelEntry>(entry), text.toStdString());
        model.LeaveEntry(static_cast<PanelEntry>(entry));
        PressEnterIn(model, static_cast<PanelEntry>(entry));
        Panel->Wire();
        const QDBusMessage reply = Call("SetOutputs", {QStringList{"laser1", "aux1"}});
        QCOMPARE(reply.errorName(), QString(BusError::Refused));
        QVERIFY2(reply.errorMessage().contains(says), qPrintable(reply.errorMessage()));
        QCOMPARE(Panel->Wire(), std::string());
        QVERIFY(!model.OutputOn(1) && !model.OutputOn(3));
    }

    // A save writes the settings with the title and makes the file the current one; nothing is
    // sent. A title of several lines is refused.
    void SaveAsTheSaveCommand() {
        QCOMPARE(Call("SetPulse", {2u, "1.6", "ms", "25", "us"}).type(),
                 QDBusMessage::ReplyMessage);
        Panel->Wire();
        QCOMPARE(Call("SaveSettingsFile", {"NEW", "two\nlines"}).errorName(),
                 QString(BusError::BadArgument));
        const QDBusMessage reply = Call("SaveSettingsFile", {"NEW", U("遅延 sweep")});
        QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
        QFile saved(Panel->Folder().File("NEW.CFG"));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QByteArray content = saved.readAll();
        QVERIFY2(content.contains("Laser2Delay=1.6"), content.constData());
        QVERIFY(content.contains("TitleName=\x92\x78\x89\x84 sweep\r\n"));
        QCOMPARE(PanelProperty(Client, BusServiceName, "SettingsFile").toString(),
                 QString("NEW.CFG"));
        QCOMPARE(PanelProperty(Client, BusServiceName, "SettingsTitle").toString(),
                 U("遅延 sweep"));
        QCOMPARE(Panel->Wire(), std::string());
    }

    // A file from outside the settings folder is applied, but closing keeps the settings in
    // LASTSETA.DAT rather than writing a file of its name into the settings folder.
    void ApplyFromAnotherFolder() {
        QTemporaryDir elsewhere;
        const QString path = elsewhere.filePath("LAB.CFG");
        QVERIFY(QFile::copy(Panel->Folder().File("WireTest.CFG"), path));
        QCOMPARE(SentOf(ExchangesOf(Call("ApplySettingsFile", {path}))),
                 (Lines{"O 00000\r", "F 59.94\r"}));
        QCOMPARE(PanelProperty(Client, BusServiceName, "SettingsFile").toString(), QString());
        QCOMPARE(Panel->Model().ClosingSavePath(), Panel->Folder().File("LASTSETA.DAT"));
    }

    // The properties show the timing as the panel holds it, and the signals tell the changes.
    void PropertiesAndSignals() {
        QSignalSpy timing(this, &PanelBusTest::TimingChanged);
        QVERIFY(Client.connect(BusServiceName, BusObjectPath, BusInterfaceName, "TimingChanged",
                               this, SIGNAL(TimingChanged())));
        QCOMPARE(Call("SetPulse", {2u, "1.6", "ms", "25", "us"}).type(),
                 QDBusMessage::ReplyMessage);
        QCOMPARE(Call("SetOutputMask", {"00100"}).type(), QDBusMessage::ReplyMessage);
        QVERIFY(WaitUntil([&] { return timing.count() >= 2; }));
        const auto get = [this](const char *name) {
            return PanelProperty(Client, BusServiceName, name);
        };
        QCOMPARE(get("Connection").toString(), QString("connected"));
        QCOMPARE(get("Device").toString(), QString::fromStdString(Panel->Link().Sim.SlavePath()));
        QCOMPARE(get("OutputMask").toString(), QString("00100"));
        QCOMPARE(qdbus_cast<QList<qlonglong>>(get("Delays")),
                 (QList<qlonglong>{1000, 10000, 16000, 20000, 25000}));
        QCOMPARE(qdbus_cast<QList<qlonglong>>(get("Widths")),
                 (QList<qlonglong>{500, 100, 250, 300, 400}));
        QCOMPARE(get("DelayUnits").toStringList(), (QStringList{"ms", "ms", "ms", "ms", "ms"}));
        QCOMPARE(get("FrequencyMode").toString(), QString("Hz"));
        QCOMPARE(get("FrequencyMilliHz").toLongLong(), 59940);
        QCOMPARE(get("SettingsFile").toString(), QString("WireTest.CFG"));
        QCOMPARE(get("PivMode").toBool(), false);
        QVERIFY(!Panel->Model().IdentificationReply().empty());
        QCOMPARE(Call("Identify").arguments().value(0).toByteArray(),
                 QByteArray::fromStdString(Panel->Model().IdentificationReply()));

        QSignalSpy connection(this, &PanelBusTest::ConnectionChanged);
        QVERIFY(Client.connect(BusServiceName, BusObjectPath, BusInterfaceName, "ConnectionChanged",
                               this, SLOT(NoteConnection(QString, QString))));
        Panel->Link().Sim.SetSilent(true);
        const QDBusMessage reply = Call("AllOutputsOff");
        const BusExchanges lost = ExchangesOf(reply);
        QCOMPARE(lost.size(), 1);
        QVERIFY(lost[0].Reply.isEmpty()); // no echo: the connection dropped
        QVERIFY(WaitUntil([&] { return !connection.isEmpty(); }));
        QCOMPARE(connection.last().at(1).toString(), QString("echo time-out"));
        QCOMPARE(get("Connection").toString(), QString("not connected"));
    }

    // PIV mode and its picture, and one width, over the bus: the wire is the operator's (Enter
    // in each PIV entry given), the PIV refusals are the window's.
    void PivOverTheBus_data() {
        QTest::addColumn<QStringList>("setup"); // "piv" (PIV mode on), "on CH"
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariantList>("arguments");
        QTest::addColumn<Lines>("lines");
        QTest::addColumn<QString>("error");
        QTest::newRow("PIV mode sends nothing")
            << QStringList{} << "SetPivMode" << QVariantList{true} << Lines{} << "";
        QTest::newRow("delta t alone: laser 2, then AUX 2")
            << QStringList{"piv"} << "SetPivTiming" << QVariantList{"", "", "", "0.6", "ms"}
            << Lines{"S2 16000/E2 16200\r", "S4 26000/E4 26400\r"} << "";
        QTest::newRow("delta t in us")
            << QStringList{"piv"} << "SetPivTiming" << QVariantList{"", "", "", "100", "us"}
            << Lines{"S2 11000/E2 11200\r", "S4 21000/E4 21400\r"} << "";
        QTest::newRow("the whole picture")
            << QStringList{"piv"} << "SetPivTiming" << QVariantList{"3", "0.5", "0.5", "1", "ms"}
            << Lines{"S1 20000/E1 20100\r", "S2 25000/E2 25200\r", "S3 30000/E3 30300\r",
                     "S4 35000/E4 35400\r", "S1 25000/E1 25100\r", "S2 30000/E2 30200\r",
                     "S2 35000/E2 35200\r", "S4 40000/E4 40400\r"}
            << "";
        QTest::newRow("a negative delta t")
            << QStringList{"piv"} << "SetPivTiming" << QVariantList{"", "", "", "-0.02", "ms"}
            << Lines{} << QString(BusError::Refused);
        QTest::newRow("a lamp after its light")
            << QStringList{"piv"} << "SetPivTiming" << QVariantList{"", "-0.01", "", "", "ms"}
            << Lines{} << QString(BusError::Refused);
        // Set one at a time, lamp 2's lead of 4 ms comes before delta t moves AUX 2 and would
        // put laser 2 before zero on the way: with an output on, nothing of the request goes.
        QTest::newRow("a timing refused on the way, output on")
            << QStringList{"piv", "on 1"} << "SetPivTiming"
            << QVariantList{"3", "", "4", "2", "ms"} << Lines{} << QString(BusError::Refused);
        QTest::newRow("the same with every output off: laser 2 goes once it is sendable")
            << QStringList{"piv"} << "SetPivTiming" << QVariantList{"3", "", "4", "2", "ms"}
            << Lines{"S1 20000/E1 20100\r", "S2 25000/E2 25200\r", "S3 30000/E3 30300\r",
                     "S4 35000/E4 35400\r", "S2 10000/E2 10200\r", "S4 50000/E4 50400\r"}
            << "";
        QTest::newRow("outside PIV mode")
            << QStringList{} << "SetPivTiming" << QVariantList{"", "", "", "0.6", "ms"} << Lines{}
            << QString(BusError::Refused);
        QTest::newRow("the PIV unit's word")
            << QStringList{"piv"} << "SetPivTiming" << QVariantList{"", "", "", "0.6", "MS"}
            << Lines{} << QString(BusError::BadArgument);
        QTest::newRow("a width in PIV mode, output on")
            << QStringList{"piv", "on 1"} << "SetWidth" << QVariantList{1u, "15", "us"}
            << Lines{"S1 10000/E1 10150\r"} << "";
        QTest::newRow("a width, output off: kept")
            << QStringList{} << "SetWidth" << QVariantList{2u, "0.03", "ms"} << Lines{} << "";
        QTest::newRow("a width that is no number")
            << QStringList{} << "SetWidth" << QVariantList{2u, "abc", "us"} << Lines{}
            << QString(BusError::BadArgument);
    }
    void PivOverTheBus() {
        QFETCH(QStringList, setup);
        QFETCH(QString, method);
        QFETCH(QVariantList, arguments);
        QFETCH(Lines, lines);
        QFETCH(QString, error);
        PanelModel &model = Panel->Model();
        for (const QString &step : setup) {
            if (step == "piv") QVERIFY(model.SetPivMode(true, Operator).Done());
            if (step.startsWith("on "))
                QVERIFY(model.SwitchOutput(step.mid(3).toInt(), true, Operator).Done());
        }
        Panel->Wire();
        const TimingValues before = model.CurrentTiming();
        const QDBusMessage reply = Call(method, arguments);
        if (!error.isEmpty()) {
            QCOMPARE(reply.errorName(), error);
            QVERIFY(model.CurrentTiming() == before);
            QCOMPARE(Panel->Wire(), std::string());
            return;
        }
        QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
        QCOMPARE(SentOf(ExchangesOf(reply)), lines);
        QCOMPARE(QByteArray::fromStdString(Panel->Wire()), lines.join());
        if (method == "SetPivMode") QVERIFY(model.PivMode());
        if (method == "SetWidth")
            QCOMPARE(model.PulseWidths()[arguments[0].toUInt()], arguments[2] == "ms" ? 300 : 150);
    }

    // Arguments are the interface's words exactly and of bounded length; a refusal quotes at
    // most 40 characters of what was given and names a channel as given. A width is never taken
    // as a default.
    void ArgumentsExactAndBounded_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariantList>("arguments");
        QTest::addColumn<QString>("says");
        const QString digits(310, '9');
        QTest::newRow("MS") << "SetPulse" << QVariantList{1u, "1", "MS", "10", "us"} << "\"MS\"";
        QTest::newRow("micro sign")
            << "SetPulse" << QVariantList{1u, "1", "ms", "10", U("µs")} << "ms or us";
        QTest::newRow("HZ") << "SetFrequency" << QVariantList{"50", "HZ"} << "Hz or kHz";
        QTest::newRow("LASER1") << "SetOutputs" << QVariantList{QStringList{"LASER1"}}
                                << "\"LASER1\" is no channel";
        QTest::newRow("Rising") << "SetExternalClock" << QVariantList{1u, "Rising"}
                                << "rising or falling";
        QTest::newRow("channel 99")
            << "SetPulse" << QVariantList{99u, "1", "ms", "10", "us"} << "channel 99";
        QTest::newRow("310 digits of width")
            << "SetPulse" << QVariantList{1u, "1", "ms", digits, "us"} << "at most 64";
        QTest::newRow("a width in exponent form")
            << "SetWidth" << QVariantList{1u, "1e3", "us"} << "no exponent";
        QTest::newRow("65 characters")
            << "SetFrequency" << QVariantList{QString(65, '1'), "Hz"} << "at most 64";
        QTest::newRow("a title of a megabyte")
            << "SaveSettingsFile" << QVariantList{"T", QString(1 << 20, 'x')} << "at most";
    }
    void ArgumentsExactAndBounded() {
        QFETCH(QString, method);
        QFETCH(QVariantList, arguments);
        QFETCH(QString, says);
        const QDBusMessage reply = Call(method, arguments);
        QCOMPARE(reply.errorName(), QString(BusError::BadArgument));
        QVERIFY2(reply.errorMessage().contains(says), qPrintable(reply.errorMessage()));
        // Never the whole input again: at most 40 characters of it, and the message short.
        QVERIFY2(reply.errorMessage().size() < 300, qPrintable(reply.errorMessage().left(400)));
        QCOMPARE(Panel->Wire(), std::string());
        QVERIFY(!QFileInfo::exists(Panel->Folder().File("T.CFG")));
    }

    // Clients follow the panel: every property whose value changed is announced with
    // PropertiesChanged, whoever changed it, one signal per turn of the event loop.
    void ClientsFollowTheProperties() {
        QList<QVariantMap> told;
        QVERIFY(Client.connect(BusServiceName, BusObjectPath, "org.freedesktop.DBus.Properties",
                               "PropertiesChanged", this,
                               SLOT(NoteProperties(QString, QVariantMap, QStringList))));
        QSignalSpy changes(this, &PanelBusTest::PropertiesChanged);
        // A script's call: one signal with the outputs it switched, in their final state.
        QCOMPARE(Call("SetOutputMask", {"00110"}).type(), QDBusMessage::ReplyMessage);
        QVERIFY(WaitUntil([&] { return !changes.isEmpty(); }));
        Settle(100);
        QVariantMap last = changes.last().at(1).toMap();
        QCOMPARE(changes.last().at(0).toString(), QString(BusInterfaceName));
        QCOMPARE(last.value("OutputMask").toString(), QString("00110"));
        // The operator's action: the outputs off, and a delay entered.
        changes.clear();
        QVERIFY(Panel->Model().SwitchAllOutputsOff(Operator).Done());
        Panel->Model().EditEntry(PanelEntry::Laser1Delay, "1.5");
        QVERIFY(PressEnterIn(Panel->Model(), PanelEntry::Laser1Delay).Done());
        QVERIFY(WaitUntil([&] { return !changes.isEmpty(); }));
        Settle(100);
        QCOMPARE(changes.size(), 1); // one event-loop turn, one signal
        last = changes.last().at(1).toMap();
        QCOMPARE(last.value("OutputMask").toString(), QString("00000"));
        QCOMPARE(qdbus_cast<QList<qlonglong>>(last.value("Delays")).value(1), 15000);
        QCOMPARE(last.value("DelayTexts").toStringList().value(1), QString("1.5"));
        QVERIFY(!last.contains("Connection")); // only what changed
        // The connection.
        changes.clear();
        Panel->Model().Disconnect();
        QVERIFY(WaitUntil([&] { return !changes.isEmpty(); }));
        QCOMPARE(changes.last().at(1).toMap().value("Connection").toString(),
                 QString("not connected"));
    }

    // A client written as lab scripts are (python3-dbus with the GLib main loop) follows the
    // outputs and the delays, whoever changes them.
    void PythonClientFollows() {
        QProcess python;
        python.setProgram("/usr/bin/python3");
        python.setArguments({KR7_FOLLOW_PROPERTIES, "3", "20"});
        python.start();
        QVERIFY(python.waitForStarted());
        QByteArray out;
        QVERIFY(WaitUntil(
            [&] {
                out += python.readAllStandardOutput();
                return out.contains("ready") || python.state() == QProcess::NotRunning;
            },
            20000));
        QVERIFY2(out.contains("OutputMask 00000 at start"), out.constData());
        // A script switches outputs on, the operator enters a delay and switches them off.
        QCOMPARE(Call("SetOutputMask", {"00110"}).type(), QDBusMessage::ReplyMessage);
        Panel->Model().EditEntry(PanelEntry::Laser1Delay, "1.5");
        QVERIFY(PressEnterIn(Panel->Model(), PanelEntry::Laser1Delay).Done());
        QVERIFY(Panel->Model().SwitchAllOutputsOff(Operator).Done());
        QVERIFY(WaitUntil([&] { return python.state() == QProcess::NotRunning; }, 30000));
        out += python.readAllStandardOutput();
        QVERIFY2(python.exitCode() == 0, (out + python.readAllStandardError()).constData());
        const int on = out.indexOf("OutputMask 00110\n");
        QVERIFY2(on > 0, out.constData());
        QVERIFY2(out.indexOf("Delays 1000,15000,15000,20000,25000\n", on) > on, out.constData());
        QVERIFY2(out.indexOf("OutputMask 00000\n", on) > on, out.constData());
    }

    // The standard interfaces are served and listed, as tools and client libraries expect.
    void StandardInterfaces() {
        QDBusMessage call = QDBusMessage::createMethodCall(
            BusServiceName, BusObjectPath, "org.freedesktop.DBus.Introspectable", "Introspect");
        QDBusPendingCall pending = Client.asyncCall(call, 10000);
        QVERIFY(WaitUntil([&] { return pending.isFinished(); }));
        const QString served = pending.reply().arguments().value(0).toString();
        for (const char *interface :
             {"org.freedesktop.DBus.Properties", "org.freedesktop.DBus.Introspectable",
              "org.freedesktop.DBus.Peer"})
            QVERIFY2(served.contains(QString("<interface name=\"%1\">").arg(interface)), interface);
        QVERIFY(served.contains("EmitsChangedSignal\" value=\"true\""));
        QDBusMessage ping = QDBusMessage::createMethodCall(BusServiceName, BusObjectPath,
                                                           "org.freedesktop.DBus.Peer", "Ping");
        QDBusPendingCall pinged = Client.asyncCall(ping, 10000);
        QVERIFY(WaitUntil([&] { return pinged.isFinished(); }));
        QCOMPARE(pinged.reply().type(), QDBusMessage::ReplyMessage);
    }

    // A script's action names its program (from the bus) for the window and the history; the
    // call in flight and the calls waiting when the panel closes are answered Closing.
    void CallerNamedAndClosingAnswered() {
        std::vector<ActionOrigin> origins;
        connect(&Panel->Model(), &PanelModel::ScriptActed, this,
                [&origins](const ActionOrigin &origin, ScriptActionKind, const QString &) {
                    origins.push_back(origin);
                });
        QStringList history;
        connect(&Panel->Model(), &PanelModel::SendHistoryLine, this,
                [&history](const std::string &line) { history << FromSjis(line); });
        QCOMPARE(Call("SetOutputMask", {"00001"}).type(), QDBusMessage::ReplyMessage);
        QFile comm("/proc/self/comm");
        QVERIFY(comm.open(QIODevice::ReadOnly));
        const std::string self = comm.readAll().trimmed().toStdString();
        QCOMPARE(origins.size(), size_t{1});
        QCOMPARE(origins[0].Program, self);
        QCOMPARE(origins[0].ProcessId, int64_t(QCoreApplication::applicationPid()));
        QVERIFY2(history.value(0).startsWith(U("[スクリプト ") + QString::fromStdString(self)),
                 qPrintable(history.value(0)));

        // A pulse on laser 2 awaits its echo, two on laser 1 wait behind it.
        Panel->Link().Sim.SetSilent(true);
        Panel->Model().PauseCountdowns();
        QDBusMessage pulse = QDBusMessage::createMethodCall(BusServiceName, BusObjectPath,
                                                            BusInterfaceName, "SetPulse");
        pulse.setArguments({2u, "1.6", "ms", "25", "us"});
        QDBusPendingCall inFlight = Client.asyncCall(pulse, 15000);
        pulse.setArguments({1u, "1", "ms", "10", "us"});
        QDBusPendingCall first = Client.asyncCall(pulse, 15000);
        QDBusPendingCall waiting = Client.asyncCall(pulse, 15000);
        QVERIFY(WaitUntil(
            [this] { return Panel->Link().Sim.Received().find("S2 ") != std::string::npos; }));
        // The calls of one connection are taken in order: the two behind it wait by now.
        QVERIFY(PanelProperty(Client, BusServiceName, "Connection").isValid());
        QVERIFY(!inFlight.isFinished() && !first.isFinished() && !waiting.isFinished());
        Service->SetClosing(true);
        QVERIFY(WaitUntil(
            [&] { return inFlight.isFinished() && first.isFinished() && waiting.isFinished(); }));
        QCOMPARE(inFlight.reply().errorName(), QString(BusError::Closing));
        QCOMPARE(first.reply().errorName(), QString(BusError::Closing));
        QCOMPARE(waiting.reply().errorName(), QString(BusError::Closing));
        QCOMPARE(CallPanel(Client, BusServiceName, "AllOutputsOff").errorName(),
                 QString(BusError::Closing));
        QVERIFY(Panel->Link().Sim.Received().find("S1 ") == std::string::npos);
    }

    // A line of the operator still awaiting its echo is answered first; the call's reply holds
    // only its own lines, also when it mismatches.
    void CallWaitsForEarlierEchoes() {
        Panel->Link().Sim.SetReplyDelayMs(150);
        QVERIFY(Panel->Model().SwitchOutput(0, true, Operator).Done());
        QSignalSpy mismatch(this, &PanelBusTest::EchoMismatch);
        QVERIFY(Client.connect(BusServiceName, BusObjectPath, BusInterfaceName, "EchoMismatch",
                               this, SIGNAL(EchoMismatch(QByteArray, QByteArray))));
        Panel->Link().Sim.SetCorruptAll(true);
        const BusExchanges lines = ExchangesOf(Call("SetFrequency", {"50", "Hz"}));
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines[0].Sent, QByteArray("F 50.00\r"));
        QVERIFY(!lines[0].Match);
        QVERIFY(WaitUntil([&] { return mismatch.count() >= 1; }));
    }

    // Each echo is told to the call whose line it answers, also when a switch-off acts while
    // another call still awaits its echoes: the controller holds its echoes (it reads nothing)
    // until every call has been taken, and each reply then holds its own lines and their echoes
    // only. A call that waited keeps its turn after the switch-off.
    void EchoesGoToTheirCalls_data() {
        // The calls in order; "the operator's PIV mode" (on), and "closing and staying": the
        // panel about to close, then staying.
        QTest::addColumn<QStringList>("steps");
        // Per call: its lines, or the error's name (and "|" and words of its message).
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<Lines>("wire");
        const QString pulse1 = "S1 12500/E1 12600\r", pulse2 = "S2 16000/E2 16300\r",
                      off = "O 00000\r";
        QTest::newRow("a pulse in flight, then every output off")
            << QStringList{"pulse 1", "all off"} << QStringList{pulse1, off}
            << Lines{pulse1.toLatin1(), off.toLatin1()};
        QTest::newRow("a pulse waiting goes after the switch-off")
            << QStringList{"pulse 1", "pulse 2", "all off"} << QStringList{pulse1, pulse2, off}
            << Lines{pulse1.toLatin1(), off.toLatin1(), pulse2.toLatin1()};
        QTest::newRow("the panel stays after closing: the echo outstanding is its line's")
            << QStringList{"pulse 1", "closing and staying", "all off"}
            << QStringList{BusError::Closing, off} << Lines{pulse1.toLatin1(), off.toLatin1()};
        // Laser 1 asked for before the abort would go on after it: it never reaches the wire.
        const QString overtaken = QString(BusError::Refused) + "|overtaken by switching";
        QTest::newRow("a switch-on waiting is overtaken by every output off")
            << QStringList{"pulse 1", "laser 1 on", "all off"}
            << QStringList{pulse1, overtaken, off} << Lines{pulse1.toLatin1(), off.toLatin1()};
        QTest::newRow("a switch-on waiting is overtaken by outputs that only go off")
            << QStringList{"laser 2 on", "laser 1 on", "none on"}
            << QStringList{"S2 15000/E2 15200/O 00100\r", overtaken, off}
            << Lines{"S2 15000/E2 15200/O 00100\r", off.toLatin1()};
        QTest::newRow("a malformed switch-off overtakes nothing")
            << QStringList{"pulse 1", "laser 1 on", "all off with an argument"}
            << QStringList{pulse1, "S1 12500/E1 12600/O 00010\r",
                           "org.freedesktop.DBus.Error.InvalidArgs"}
            << Lines{pulse1.toLatin1(), "S1 12500/E1 12600/O 00010\r"};
        // PIV mode sends nothing, but the PIV timing waiting before it needs it on.
        QTest::newRow("PIV mode off waits its turn")
            << QStringList{"the operator's PIV mode", "camera pulse", "delta t", "PIV mode off"}
            << QStringList{"S0 2000/E0 2500\r", "S2 16000/E2 16200\rS4 26000/E4 26400\r", ""}
            << Lines{"S0 2000/E0 2500\r", "S2 16000/E2 16200\r", "S4 26000/E4 26400\r"};
    }
    void EchoesGoToTheirCalls() {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, answers);
        QFETCH(Lines, wire);
        const QHash<QString, std::pair<QString, QVariantList>> calls = {
            {"pulse 1", {"SetPulse", {1u, "1.25", "ms", "10", "us"}}},
            {"pulse 2", {"SetPulse", {2u, "1600", "us", "0.03", "ms"}}},
            {"laser 1 on", {"SetOutputMask", {"00010"}}},
            {"laser 2 on", {"SetOutputs", {QStringList{"laser2"}}}},
            {"none on", {"SetOutputs", {QStringList{}}}},
            {"all off", {"AllOutputsOff", {}}},
            {"all off with an argument", {"AllOutputsOff", {true}}},
            {"camera pulse", {"SetPulse", {0u, "0.2", "ms", "50", "us"}}},
            {"delta t", {"SetPivTiming", {"", "", "", "0.6", "ms"}}},
            {"PIV mode off", {"SetPivMode", {false}}}};
        Panel->Model().PauseCountdowns(); // the echoes are awaited as long as the test holds them
        Panel->Link().Sim.SetReadPaused(true);
        // The calls of one connection are taken in order: once a property is read, every call
        // sent before it has been taken.
        const auto taken = [this] {
            return PanelProperty(Client, BusServiceName, "Connection").isValid();
        };
        QList<QDBusPendingCall> pending;
        for (const QString &step : steps) {
            if (step == "the operator's PIV mode") {
                QVERIFY(Panel->Model().SetPivMode(true, Operator).Done());
                continue;
            }
            if (step == "closing and staying") {
                QVERIFY(taken());
                Service->SetClosing(true);
                Service->SetClosing(false);
                continue;
            }
            QDBusMessage call = QDBusMessage::createMethodCall(BusServiceName, BusObjectPath,
                                                               BusInterfaceName, calls[step].first);
            call.setArguments(calls[step].second);
            pending << Client.asyncCall(call, 15000);
        }
        QVERIFY(taken());
        Panel->Link().Sim.SetReadPaused(false);
        QVERIFY(WaitUntil([&] {
            return std::all_of(pending.cbegin(), pending.cend(),
                               [](const QDBusPendingCall &call) { return call.isFinished(); });
        }));
        QCOMPARE(pending.size(), answers.size());
        for (qsizetype i = 0; i < pending.size(); ++i) {
            const QDBusMessage reply = pending[i].reply();
            if (answers[i].contains(".Error.")) {
                const QStringList error = answers[i].split('|');
                QCOMPARE(reply.errorName(), error[0]);
                QVERIFY2(reply.errorMessage().contains(error.value(1)),
                         qPrintable(reply.errorMessage()));
                continue;
            }
            QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
            const BusExchanges exchanges = ExchangesOf(reply);
            QCOMPARE(SentOf(exchanges).join(), answers[i].toLatin1());
            for (const BusExchange &e : exchanges) {
                QVERIFY(e.Match);
                // The simulator's echo of this very line: its blanks become '='.
                QCOMPARE(e.Reply, QByteArray(e.Sent).replace(' ', '='));
            }
        }
        QCOMPARE(QByteArray::fromStdString(Panel->Wire()), wire.join());
    }

    // The panel going away while a call awaits its echo answers the call; nothing hangs.
    void PanelClosingDuringCall() {
        Panel->Link().Sim.SetSilent(true);
        Panel->Model().PauseCountdowns(); // the echo is awaited as long as the panel runs
        QDBusMessage call = QDBusMessage::createMethodCall(BusServiceName, BusObjectPath,
                                                           BusInterfaceName, "AllOutputsOff");
        QDBusPendingCall pending = Client.asyncCall(call, 15000);
        QVERIFY(WaitUntil([this] {
            return Panel->Link().Sim.Received().find("O 00000\r") != std::string::npos;
        }));
        QVERIFY(!pending.isFinished());
        Panel.reset();
        QVERIFY(WaitUntil([&] { return pending.isFinished(); }, 10000));
        QCOMPARE(pending.reply().errorName(), QString(BusError::Closing));
        QVERIFY(!Client.interface()->isServiceRegistered(BusServiceName).value());
    }

    // A second panel, on another device, takes the next name; each acts on its own controller.
    void TwoPanels() {
        ModelWire second;
        PanelBusService *other = new PanelBusService(second.Model(), &second.Model());
        QVERIFY(other->Start());
        const QString secondName = BusServiceNameOf(2);
        QCOMPARE(other->ServiceName(), secondName);
        QVERIFY(PanelProperty(Client, BusServiceName, "Device") !=
                PanelProperty(Client, secondName, "Device"));
        QCOMPARE(CallPanel(Client, secondName, "AllOutputsOff").type(), QDBusMessage::ReplyMessage);
        QCOMPARE(second.Wire(), std::string("O 00000\r"));
        QCOMPARE(Panel->Wire(), std::string());
    }

    // The interface served is the one kept in the repository.
    void IntrospectionIsTheContract() {
        QDBusMessage call = QDBusMessage::createMethodCall(
            BusServiceName, BusObjectPath, "org.freedesktop.DBus.Introspectable", "Introspect");
        QDBusPendingCall pending = Client.asyncCall(call, 10000);
        QVERIFY(WaitUntil([&] { return pending.isFinished(); }));
        const QString served = pending.reply().arguments().value(0).toString();
        QFile contract(KR7_BUS_XML);
        QVERIFY(contract.open(QIODevice::ReadOnly));
        const QString xml = QString::fromUtf8(contract.readAll());
        const QString interface = xml.mid(xml.indexOf("<interface "));
        QVERIFY2(served.contains(interface.left(interface.indexOf("</interface>"))),
                 qPrintable(served));
    }

    // The README's Python example runs against the panel (python3-dbus), and the README shows it
    // as it is.
    void PythonExample() {
        QFile example(KR7_BUS_EXAMPLE), readme(KR7_README);
        QVERIFY(example.open(QIODevice::ReadOnly) && readme.open(QIODevice::ReadOnly));
        QVERIFY(readme.readAll().contains("```python\n" + example.readAll() + "```\n"));
        QProcess python;
        python.setProgram("/usr/bin/python3");
        python.setArguments({KR7_BUS_EXAMPLE});
        python.start();
        QVERIFY(python.waitForStarted());
        QVERIFY(WaitUntil([&] { return python.state() == QProcess::NotRunning; }, 30000));
        const QByteArray out = python.readAllStandardOutput();
        QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
        QVERIFY2(out.contains("connected"), out.constData());
        QVERIFY2(out.contains("S1 15000/E1 15100"), out.constData());
        QCOMPARE(Panel->Wire(), std::string("S1 15000/E1 15100\r"));
    }

  signals:
    void TimingChanged();
    void PropertiesChanged(const QString &interface, const QVariantMap &changed,
                           const QStringList &invalidated);
    void ConnectionChanged(const QString &state, const QString &cause);
    void EchoMismatch(const QByteArray &sent, const QByteArray &reply);

  public slots:
    void NoteConnection(const QString &state, const QString &cause) {
        emit ConnectionChanged(state, cause);
    }
    void NoteProperties(const QString &interface, const QVariantMap &changed,
                        const QStringList &invalidated) {
        emit PropertiesChanged(interface, changed, invalidated);
    }
};

QTEST_GUILESS_MAIN(PanelBusTest)
#include "tst_panelbus.moc"
