// The panel model's actions as whole intents, asked for by the operator (the window) and by a
// script (the session bus, kr7ctl through a panel), with the lines each puts on the wire as the
// controller simulator receives them; no window. Each action carries its rules: the PIV lock,
// the value rule, a modal box and the operator's typing for scripts, and the save target.
#include "panel/PanelModel.h"
#include "tests/support/ModelSupport.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(ActionRefusal)

namespace {

bool Msec(const QString &unit) {
    return unit == "ms";
}

FrequencyMode ModeOf(const QString &unit) {
    return unit == "kHz"   ? FrequencyMode::KHz
           : unit == "ext" ? FrequencyMode::Ext
                           : FrequencyMode::Hz;
}

// One step before the action: "piv" (PIV mode on), "ext" (the external clock chosen), "on CH"
// (an output on), "modal" (a box open in the window), "type ENTRY TEXT" and "leave ENTRY" (the
// operator's typing in an entry, by its index in PanelEntry).
void Prepare(PanelModel &model, const QString &step) {
    const QStringList w = step.split(' ');
    if (w[0] == "piv") {
        model.SetPivMode(true, Operator);
    } else if (w[0] == "ext") {
        model.UseExternalClock(std::nullopt, Operator);
    } else if (w[0] == "on") {
        QVERIFY(model.SwitchOutput(w[1].toInt(), true, Operator).Done());
    } else if (w[0] == "modal") {
        model.SetModalBoxOpen(true);
    } else if (w[0] == "type") {
        model.EditEntry(static_cast<PanelEntry>(w[1].toInt()), w[2].toStdString());
    } else if (w[0] == "leave") {
        model.LeaveEntry(static_cast<PanelEntry>(w[1].toInt()));
    } else if (w[0] == "enter") {
        PressEnterIn(model, static_cast<PanelEntry>(w[1].toInt()));
    } else {
        QFAIL(qPrintable("unknown step " + step));
    }
}

// The action: "delay CH TEXT UNIT", "unit CH UNIT" (a delay's unit), "freq TEXT UNIT",
// "frequnit UNIT", "ext INDEX" (the external clock with a divider), "select INDEX" (a divider
// kept or sent), "pulse CH DELAY UNIT WIDTH UNIT", "outputs MASK" (channel order), "off" (every
// output), "pivmode on|off", "pivvalue INDEX TEXT", "pivunit INDEX", "width CH TEXT UNIT".
ActionResult Act(PanelModel &model, const QString &action, const ActionOrigin &origin) {
    const QStringList w = action.split(' ');
    const auto text = [&w](int i) { return w[i].toStdString(); };
    if (w[0] == "delay") return model.SetDelay(w[1].toInt(), text(2), Msec(w[3]), origin);
    if (w[0] == "unit") return model.SetDelayUnit(w[1].toInt(), Msec(w[2]), origin);
    if (w[0] == "freq") return model.SetFrequency(text(1), ModeOf(w[2]), origin);
    if (w[0] == "frequnit") return model.SetFrequencyUnit(ModeOf(w[1]), origin);
    if (w[0] == "ext") return model.UseExternalClock(w[1].toInt(), origin);
    if (w[0] == "select") return model.SelectExternalClock(w[1].toInt(), origin);
    if (w[0] == "pulse")
        return model.SetPulse(w[1].toInt(), text(2), Msec(w[3]), text(4), Msec(w[5]), origin);
    if (w[0] == "outputs") {
        std::array<bool, ChannelCount> on{};
        for (int ch = 0; ch < ChannelCount; ++ch)
            on[static_cast<size_t>(ch)] = w[1][ch] == '1';
        return model.SetOutputs(on, origin);
    }
    if (w[0] == "off") return model.SwitchAllOutputsOff(origin);
    if (w[0] == "pivmode") return model.SetPivMode(w[1] == "on", origin);
    if (w[0] == "pivvalue") return model.SetPivValue(w[1].toInt(), text(2), origin);
    if (w[0] == "pivunit") return model.SetPivUnit(w[1].toInt(), origin);
    if (w[0] == "width") return model.SetWidth(w[1].toInt(), text(2), Msec(w[3]), origin);
    qFatal("unknown action");
}

QString Entry(PanelEntry entry) {
    return QString::number(static_cast<int>(entry));
}

} // namespace

class PanelIntentsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ModelWire> W;
    PanelModel &Model() { return W->Model(); }
    QString Wire() { return QString::fromStdString(W->Wire()); }

  private slots:
    void init() {
        W = std::make_unique<ModelWire>();
        QVERIFY(SessionOf(Model()).IsIdentified());
    }
    void cleanup() { W.reset(); }

    // The wire test file: 59.94 Hz; delays in ms: camera 0.1, laser 1 1, laser 2 1.5, AUX 1 2,
    // AUX 2 2.5; widths 50, 10, 20, 30, 40 us.
    void ActionsSendTheirLines_data() {
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("operatorWire");
        QTest::addColumn<ActionRefusal>("operatorRefusal");
        QTest::addColumn<QString>("scriptWire");
        QTest::addColumn<ActionRefusal>("scriptRefusal");
        const auto none = ActionRefusal::None;
        const auto refused = ActionRefusal::Refused;
        const auto row = [](const char *name, QStringList setup, const char *action,
                            const char *wire, ActionRefusal refusal = ActionRefusal::None) {
            QTest::newRow(name) << setup << action << wire << refusal << wire << refusal;
        };
        row("delay", {}, "delay 1 1.25 ms", "S1 12500/E1 12600\r");
        row("delay in the other unit", {}, "delay 2 1600 us", "S2 16000/E2 16200\r");
        row("negative delay", {}, "delay 3 -1 ms", "", refused);
        row("delay beyond 32 bits", {}, "delay 1 999999 ms", "", refused);
        row("PIV lock: laser 1", {"piv"}, "delay 1 1 ms", "", refused);
        row("PIV lock: AUX 2", {"piv"}, "delay 4 1 ms", "", refused);
        row("PIV mode leaves the camera", {"piv"}, "delay 0 0.2 ms", "S0 2000/E0 2500\r");
        row("a delay's unit sends nothing", {}, "unit 1 us", "");
        row("frequency", {}, "freq 50 Hz", "F 50.00\r");
        row("frequency in the other unit", {}, "freq 2.5 kHz", "F 2500/S0 1000/E0 1500\r");
        row("frequency from the external clock", {"ext"}, "freq 50 Hz",
            "F 59.94/S0 1000/E0 1500\rF 50.00\r");
        // The operator's panel has no sign test for the frequency; a script's request does.
        QTest::newRow("negative frequency") << QStringList{} << "freq -5 Hz"
                                            << "F -5.00\r" << none << "" << refused;
        // From the external clock the unit goes first with the hidden entry's number: with an
        // output on, a number no output could be switched on with holds the whole request back.
        row("frequency from the external clock, the hidden number refused, an output on",
            {"type " + Entry(PanelEntry::Frequency) + " -5",
             "enter " + Entry(PanelEntry::Frequency), "ext", "on 0"},
            "freq 50 Hz", "", refused);
        row("frequency unit", {}, "frequnit kHz", "F 59940/S0 1000/E0 1500\r");
        row("external clock", {}, "ext 5", "X -4\r");
        row("divider kept outside the external clock", {}, "select 2", "");
        row("divider sent with the external clock", {"ext"}, "select 2", "X 4\r");
        row("divider beyond the list", {"ext"}, "select 6", "", ActionRefusal::BadArgument);
        row("pulse", {}, "pulse 2 1.6 ms 20 us", "S2 16000/E2 16200\r");
        row("pulse with its width in ms", {}, "pulse 1 1 ms 0.005 ms", "S1 10000/E1 10050\r");
        row("pulse with a negative width", {}, "pulse 1 1 ms -1 us", "", refused);
        row("pulse width that is no number", {}, "pulse 1 1 ms abc us", "",
            ActionRefusal::BadArgument);
        row("pulse in PIV mode", {"piv"}, "pulse 3 1 ms 10 us", "", refused);
        row("outputs, off before on", {"on 1"}, "outputs 10001",
            "O 00000\rF 59.94/S0 1000/E0 1500/O 00001\rS4 25000/E4 25400/O 10001\r");
        row("every output off", {"on 3"}, "off", "O 00000\r");
        // A refused value the operator entered is taken: no one switches on then. One typed and
        // not entered is the operator's: a script switching its channel on is told so.
        row("outputs refused by an entry entered",
            {"type " + Entry(PanelEntry::Aux1Delay) + " -1",
             "enter " + Entry(PanelEntry::Aux1Delay)},
            "outputs 00010", "", refused);
        QTest::newRow("outputs with an entry being typed")
            << QStringList{"type " + Entry(PanelEntry::Aux1Delay) + " -1"} << "outputs 00010"
            << "" << refused << "" << ActionRefusal::OperatorEditing;
        row("switching off while an entry is refused",
            {"on 1", "type " + Entry(PanelEntry::Aux1Delay) + " -1"}, "outputs 00000", "O 00000\r");
        row("PIV mode sends nothing", {}, "pivmode on", "");
        // The PIV picture is drawn from the delay entries as shown: a script does not draw it
        // from a delay the operator is typing.
        QTest::newRow("PIV mode with a delay being typed")
            << QStringList{"type " + Entry(PanelEntry::Laser1Delay) + " 2",
                           "leave " + Entry(PanelEntry::Laser1Delay)}
            << "pivmode on"
            << "" << none << "" << ActionRefusal::OperatorEditing;
        row("PIV interval: laser 2, then AUX 2", {"piv"}, "pivvalue 3 0.6",
            "S2 16000/E2 16200\rS4 26000/E4 26400\r");
        row("PIV reference: all four", {"piv"}, "pivvalue 0 3",
            "S1 20000/E1 20100\rS2 25000/E2 25200\rS3 30000/E3 30300\rS4 35000/E4 35400\r");
        row("PIV value outside PIV mode", {}, "pivvalue 3 0.6", "", refused);
        row("PIV value giving a negative delay", {"piv"}, "pivvalue 1 3", "");
        row("PIV unit sends nothing", {"piv"}, "pivunit 1", "");
        // A box open in the window: the operator answers it; a script waits.
        QTest::newRow("a box open")
            << QStringList{"modal"} << "delay 1 1.25 ms"
            << "S1 12500/E1 12600\r" << none << "" << ActionRefusal::ModalBox;
        // What the operator typed and left is theirs: the operator's next action takes it, a
        // script's does not.
        QTest::newRow("the operator's typing")
            << QStringList{"type " + Entry(PanelEntry::Laser2Delay) + " 2",
                           "leave " + Entry(PanelEntry::Laser2Delay)}
            << "outputs 00100"
            << "S2 20000/E2 20200/O 00100\r" << none << "" << ActionRefusal::OperatorEditing;
        QTest::newRow("another channel while the operator types")
            << QStringList{"type " + Entry(PanelEntry::Laser2Delay) + " 2",
                           "leave " + Entry(PanelEntry::Laser2Delay)}
            << "outputs 01000"
            << "S1 10000/E1 10100/O 00010\r" << none << "S1 10000/E1 10100/O 00010\r" << none;
        // Switching off is never held up by a box or the operator's typing.
        QTest::newRow("switching off under a box")
            << QStringList{"on 1", "modal", "type " + Entry(PanelEntry::Laser1Delay) + " 2"}
            << "off"
            << "O 00000\r" << none << "O 00000\r" << none;
        QTest::newRow("outputs that only go off under a box")
            << QStringList{"on 1", "on 2", "modal"} << "outputs 00100"
            << "O 00100\r" << none << "O 00100\r" << none;
        QTest::newRow("switching on under a box")
            << QStringList{"modal"} << "outputs 01000"
            << "S1 10000/E1 10100/O 00010\r" << none << "" << ActionRefusal::ModalBox;
    }
    void ActionsSendTheirLines() {
        QFETCH(QStringList, setup);
        QFETCH(QString, action);
        for (const bool script : {false, true}) {
            W = std::make_unique<ModelWire>();
            for (const QString &step : setup)
                Prepare(Model(), step);
            Wire();
            const ActionResult result = Act(Model(), action, script ? Script : Operator);
            const QString wire = Wire();
            if (script) {
                QFETCH(QString, scriptWire);
                QFETCH(ActionRefusal, scriptRefusal);
                QCOMPARE(wire, scriptWire);
                QCOMPARE(result.Refusal, scriptRefusal);
                // A script is told why in English; the operator sees the window.
                QCOMPARE(result.Message.empty(), result.Done());
            } else {
                QFETCH(QString, operatorWire);
                QFETCH(ActionRefusal, operatorRefusal);
                QCOMPARE(wire, operatorWire);
                QCOMPARE(result.Refusal, operatorRefusal);
            }
        }
    }

    // A refused action changes nothing the panel shows or has taken.
    void RefusalChangesNothing_data() {
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<QString>("action");
        QTest::newRow("PIV lock") << QStringList{"piv"} << "delay 2 3 ms";
        QTest::newRow("negative delay") << QStringList{} << "delay 2 -3 ms";
        QTest::newRow("negative width") << QStringList{} << "pulse 2 3 ms -2 us";
        QTest::newRow("a box open") << QStringList{"modal"} << "freq 5 kHz";
        // A value the operator entered and the commit rule holds back keeps every commit from
        // going out while an output is on: a script's width is not kept either.
        QTest::newRow("a width while a value is held back")
            << QStringList{"on 1", "type " + Entry(PanelEntry::Aux1Delay) + " -1",
                           "enter " + Entry(PanelEntry::Aux1Delay)}
            << "width 1 20 us";
        QTest::newRow("a frequency from the external clock, the hidden number refused")
            << QStringList{"type " + Entry(PanelEntry::Frequency) + " -5",
                           "enter " + Entry(PanelEntry::Frequency), "ext", "on 0"}
            << "freq 50 Hz";
    }
    void RefusalChangesNothing() {
        QFETCH(QStringList, setup);
        QFETCH(QString, action);
        for (const QString &step : setup)
            Prepare(Model(), step);
        Wire();
        const TimingValues before = Model().CurrentTiming();
        const std::string laser2 = Model().EntryText(PanelEntry::Laser2Delay);
        const std::string frequency = Model().EntryText(PanelEntry::Frequency);
        QVERIFY(!Act(Model(), action, Script).Done());
        QCOMPARE(Model().CurrentTiming(), before);
        QCOMPARE(Model().EntryText(PanelEntry::Laser2Delay), laser2);
        QCOMPARE(Model().EntryText(PanelEntry::Frequency), frequency);
        QCOMPARE(Wire(), QString());
    }

    // A settings file whose framing cannot carry a line (a delimiter without a line end, a
    // separator holding one) never makes the panel unsendable: a script's request is refused
    // before anything changes, the file menu opens the file but keeps the framing in use and
    // tells the window.
    void FileFramingThatCannotCarryALine_data() {
        QTest::addColumn<QByteArray>("framing");
        QTest::newRow("delimiter without a line end") << QByteArray("CommadSepaStr=41\r\n");
        QTest::newRow("empty delimiter") << QByteArray("CommadSepaStr=\r\n");
        QTest::newRow("separator with an ETX") << QByteArray("Separater=/\x03\r\n");
    }
    void FileFramingThatCannotCarryALine() {
        QFETCH(QByteArray, framing);
        QFile file(W->Folder().File("BAD.CFG"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("CameraFreq=15\r\nCameraFUnit=0\r\n" + framing);
        file.close();
        const ActionResult scripted = Model().ApplySettingsFile("BAD.CFG", Script);
        QCOMPARE(scripted.Refusal, ActionRefusal::FileFailed);
        QCOMPARE(Wire(), QString());
        QCOMPARE(Model().EntryText(PanelEntry::Frequency), std::string("59.94"));

        QStringList told;
        connect(&Model(), &PanelModel::FramingRefused, this,
                [&told](const QString &reason) { told << reason; });
        Model().BeginOpeningFile(Operator);
        Model().OpenChosenFile("BAD.CFG");
        QCOMPARE(told.size(), 1);
        QCOMPARE(Model().Delimiter(), std::string("\r"));
        QCOMPARE(Model().Separator(), std::string("/"));
        QVERIFY(PressEnterIn(Model(), PanelEntry::Frequency).Done());
        QCOMPARE(Wire(), QString("O 00000\rF 15.00\r"));
    }

    // The entries a front end may let the operator type into.
    void EditableEntries() {
        const auto editable = [this] {
            QString shown;
            for (int i = 0; i < PanelEntryCount; ++i)
                shown += Model().EntryEditable(static_cast<PanelEntry>(i)) ? '1' : '0';
            return shown;
        };
        QCOMPARE(editable(), QString("1111110000"));
        Model().SetPivMode(true, Operator);
        QCOMPARE(editable(), QString("1100001111"));
        Model().UseExternalClock(std::nullopt, Operator);
        QCOMPARE(editable(), QString("0100001111"));
    }

    // Why a file cannot be saved to, in the window's words and in a script's.
    void SaveTargetRefusal_data() {
        QTest::addColumn<QString>("target"); // <dir> is a folder of the test's own
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("script");
        QTest::newRow("a new file") << "<dir>/A.CFG"
                                    << ""
                                    << "";
        QTest::newRow("a missing folder") << "<dir>/none/A.CFG"
                                          << "<dir>/none\nフォルダが存在しません。"
                                          << "the folder <dir>/none does not exist";
        QTest::newRow("a read-only file") << "<dir>/RO.CFG"
                                          << "<dir>/RO.CFG\nこのファイルは読み取り専用です。"
                                          << "the file is read-only";
    }
    void SaveTargetRefusal() {
        QFETCH(QString, target);
        QFETCH(QString, window);
        QFETCH(QString, script);
        QTemporaryDir dir;
        QFile readOnly(dir.filePath("RO.CFG"));
        QVERIFY(readOnly.open(QIODevice::WriteOnly));
        readOnly.close();
        QVERIFY(readOnly.setPermissions(QFile::ReadOwner));
        const auto place = [&dir](QString text) { return text.replace("<dir>", dir.path()); };
        if (target.contains("RO") && QFileInfo(place(target)).isWritable())
            QSKIP("the user may write read-only files (root)");
        QCOMPARE(QString::fromStdString(
                     PanelModel::SaveTargetRefusal(place(target), PanelModel::Wording::Window)),
                 place(window));
        QCOMPARE(QString::fromStdString(
                     PanelModel::SaveTargetRefusal(place(target), PanelModel::Wording::Script)),
                 place(script));
    }
};

QTEST_GUILESS_MAIN(PanelIntentsTest)
#include "tst_panelintents.moc"
