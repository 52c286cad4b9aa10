// The commit rule on the panel model, against the controller simulator: while any output is on,
// a value that gives a timing no output could be switched on with (a negative PIV interval, a
// delay before its lamp, a negative frequency) puts nothing on the wire, the controller keeps
// the timing it was last sent, and the action is refused; with every output off the same value
// goes out as it always did. No window.
#include "panel/PanelModel.h"
#include "tests/support/ModelSupport.h"
#include "timing/OutputRule.h"

#include <QTest>

Q_DECLARE_METATYPE(ActionRefusal)

namespace {

bool Msec(const QString &unit) {
    return unit == "ms";
}

// One step before the action: "piv" (PIV mode on), "on CH" (an output on), "type ENTRY TEXT"
// and "leave ENTRY" (the operator's typing, the entry by its index in PanelEntry).
void Prepare(PanelModel &model, const QString &step) {
    const QStringList w = step.split(' ');
    if (w[0] == "piv") {
        QVERIFY(model.SetPivMode(true, Operator).Done());
    } else if (w[0] == "on") {
        QVERIFY(model.SwitchOutput(w[1].toInt(), true, Operator).Done());
    } else if (w[0] == "type") {
        model.EditEntry(static_cast<PanelEntry>(w[1].toInt()), w[2].toStdString());
    } else if (w[0] == "leave") {
        model.LeaveEntry(static_cast<PanelEntry>(w[1].toInt()));
    } else {
        QFAIL(qPrintable("unknown step " + step));
    }
}

// The action: "delay CH TEXT UNIT", "pivvalue INDEX TEXT", "pulse CH DELAY UNIT WIDTH UNIT",
// "freq TEXT UNIT", "frequnit UNIT". For the operator, "delay" and "pivvalue" are typed into
// their entry and committed with Enter, as the window does.
ActionResult Act(PanelModel &model, const QString &action, const ActionOrigin &origin) {
    const QStringList w = action.split(' ');
    const auto text = [&w](int i) { return w[i].toStdString(); };
    const auto unitOf = [](const QString &unit) {
        return unit == "kHz" ? FrequencyMode::KHz : FrequencyMode::Hz;
    };
    if (w[0] == "delay") {
        if (!origin.IsOperator()) return model.SetDelay(w[1].toInt(), text(2), Msec(w[3]), origin);
        const PanelEntry entry = DelayEntryOf(w[1].toInt());
        if (model.DelayInMsec(w[1].toInt()) != Msec(w[3]))
            model.SetDelayUnit(w[1].toInt(), Msec(w[3]), Operator);
        model.EditEntry(entry, text(2));
        model.LeaveEntry(entry);
        return PressEnterIn(model, entry);
    }
    if (w[0] == "pivvalue") {
        if (!origin.IsOperator()) return model.SetPivValue(w[1].toInt(), text(2), origin);
        const PanelEntry entry = PivEntryOf(w[1].toInt());
        model.EditEntry(entry, text(2));
        model.LeaveEntry(entry);
        return PressEnterIn(model, entry);
    }
    if (w[0] == "pulse")
        return model.SetPulse(w[1].toInt(), text(2), Msec(w[3]), text(4), Msec(w[5]), origin);
    if (w[0] == "freq") return model.SetFrequency(text(1), unitOf(w[2]), origin);
    if (w[0] == "frequnit") return model.SetFrequencyUnit(unitOf(w[1]), origin);
    qFatal("unknown action");
}

// The PIV picture the controller runs, from the delays it was last sent: what the switch-on rule
// judges. Channels never sent count as 0.
SwitchOnCounts ControllerCounts(const SimTiming &timing) {
    TimingValues values;
    values.Mode = FrequencyMode::Ext; // the frequency is judged apart
    for (size_t ch = 0; ch < 5; ++ch) {
        values.ChannelDelay[ch] = TimingCount(timing.Start[ch].value_or(0));
        values.PulseWidth[ch] =
            TimingCount(timing.End[ch].value_or(0) - timing.Start[ch].value_or(0));
    }
    return SwitchOnCountsOf(values);
}

QString Entry(PanelEntry entry) {
    return QString::number(static_cast<int>(entry));
}

} // namespace

class PanelCommitRuleTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ModelWire> W;
    PanelModel &Model() { return W->Model(); }
    QString Wire() { return QString::fromStdString(W->Wire()); }

  private slots:
    void cleanup() { W.reset(); }

    // The wire test file: 59.94 Hz; delays in ms: camera 0.1, laser 1 1, laser 2 1.5, AUX 1 2,
    // AUX 2 2.5; widths 50, 10, 20, 30, 40 us. In PIV mode: AUX 1 2 ms, both leads 1 ms, dt
    // 0.5 ms (an entry below zero rounds towards zero: -0.02 ms is -199 counts).
    // Each row runs with every output off and with one on (the camera's, which carries
    // no PIV timing itself), for the operator (typed and Enter) and for a script.
    void CommitRule_data() {
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("offWire"); // as it always went out
        QTest::addColumn<ActionRefusal>("offRefusal");
        QTest::addColumn<bool>("heldWhileOn"); // the rule refuses it while an output is on
        const auto none = ActionRefusal::None, refused = ActionRefusal::Refused;
        const QStringList piv{"piv"};
        // PIV intervals below zero.
        QTest::newRow("dt below zero") << piv << "pivvalue 3 -0.02"
                                       << "S2 9801/E2 10001\rS4 19801/E4 20201\r" << none << true;
        QTest::newRow("laser 1's lamp after its light") << piv << "pivvalue 1 -0.001"
                                                        << "S1 20009/E1 20109\r" << none << true;
        QTest::newRow("laser 2's lamp after its light") << piv << "pivvalue 2 -0.01"
                                                        << "S2 25099/E2 25299\r" << none << true;
        // Negative delays from a PIV value: the channel itself never goes out; the others
        // moved with it do while every output is off.
        QTest::newRow("AUX 1 early enough to give laser 1 a negative delay")
            << piv << "pivvalue 0 0.5"
            << "S2 0/E2 200\rS3 5000/E3 5300\rS4 10000/E4 10400\r" << none << true;
        QTest::newRow("laser 1's lead longer than AUX 1's delay") << piv << "pivvalue 1 3"
                                                                  << "" << none << true;
        QTest::newRow("AUX 1's delay negative") << piv << "pivvalue 0 -1"
                                                << "" << none << true;
        // Values the rule takes.
        QTest::newRow("dt in range") << piv << "pivvalue 3 0.6"
                                     << "S2 16000/E2 16200\rS4 26000/E4 26400\r" << none << false;
        QTest::newRow("dt zero") << piv << "pivvalue 3 0"
                                 << "S2 10000/E2 10200\rS4 20000/E4 20400\r" << none << false;
        QTest::newRow("AUX 1's delay in range")
            << piv << "pivvalue 0 3"
            << "S1 20000/E1 20100\rS2 25000/E2 25200\rS3 30000/E3 30300\rS4 35000/E4 35400\r"
            << none << false;
        // Outside PIV mode the intervals are the delays' differences.
        QTest::newRow("AUX 1 before laser 1") << QStringList() << "delay 3 0.5 ms"
                                              << "S3 5000/E3 5300\r" << none << true;
        QTest::newRow("AUX 2 before laser 2") << QStringList() << "delay 4 1 ms"
                                              << "S4 10000/E4 10400\r" << none << true;
        QTest::newRow("AUX 2 before AUX 1") << QStringList() << "delay 4 1.9 ms"
                                            << "S4 19000/E4 19400\r" << none << true;
        QTest::newRow("laser 1 after AUX 1") << QStringList() << "delay 1 2500 us"
                                             << "S1 25000/E1 25100\r" << none << true;
        QTest::newRow("a pulse's delay before its lamp") << QStringList() << "pulse 3 0.5 ms 30 us"
                                                         << "S3 5000/E3 5300\r" << none << true;
        QTest::newRow("a delay in range") << QStringList() << "delay 2 1.6 ms"
                                          << "S2 16000/E2 16200\r" << none << false;
        // A negative delay is refused by the value rule in any case.
        QTest::newRow("negative delay") << QStringList() << "delay 3 -1 ms"
                                        << "" << refused << false;
    }
    void CommitRule() {
        QFETCH(QStringList, setup);
        QFETCH(QString, action);
        QFETCH(QString, offWire);
        QFETCH(ActionRefusal, offRefusal);
        QFETCH(bool, heldWhileOn);
        for (const bool script : {false, true}) {
            for (const bool on : {false, true}) {
                const QString what =
                    QString("%1, output %2").arg(script ? "script" : "operator", on ? "on" : "off");
                W = std::make_unique<ModelWire>();
                for (const QString &step : setup)
                    Prepare(Model(), step);
                if (on) Prepare(Model(), "on 0");
                Wire();
                const SimTiming before = W->Link().Sim.Timing();
                const TimingValues taken = Model().CurrentTiming();
                const ActionResult result = Act(Model(), action, script ? Script : Operator);
                const QString wire = Wire();
                if (on && heldWhileOn) {
                    QVERIFY2(wire.isEmpty(), qPrintable(what + ": " + wire));
                    QCOMPARE(result.Refusal, ActionRefusal::Refused);
                    QVERIFY2(QString::fromStdString(result.Message)
                                 .contains("the controller keeps the timing it was last sent"),
                             result.Message.c_str());
                    // The controller still runs what it was last sent.
                    QCOMPARE(W->Link().Sim.Timing().Start, before.Start);
                    QVERIFY(SwitchOnRefusalsOf(ControllerCounts(W->Link().Sim.Timing())).empty());
                    // A script's refusal changes nothing, nor does a pulse's (judged whole before
                    // anything changes); the operator's value stays, taken.
                    if (script || action.startsWith("pulse"))
                        QCOMPARE(Model().CurrentTiming(), taken);
                    else
                        QVERIFY(
                            !SwitchOnRefusalsOf(SwitchOnCountsOf(Model().CurrentTiming())).empty());
                } else {
                    QCOMPARE(wire, offWire);
                    QVERIFY2(result.Refusal == offRefusal, qPrintable(what));
                }
            }
        }
    }

    // The operator's value stays in its entry, red where the entry reads below zero, and the
    // chart's timing (what the entries show) holds it.
    void RefusedValueStaysInItsEntry() {
        W = std::make_unique<ModelWire>();
        Prepare(Model(), "piv");
        Prepare(Model(), "on 3");
        Wire();
        QCOMPARE(Act(Model(), "pivvalue 3 -0.02", Operator).Refusal, ActionRefusal::Refused);
        QCOMPARE(Wire(), QString());
        QCOMPARE(Model().EntryText(PanelEntry::PivLightInterval), std::string("-0.02"));
        QVERIFY(Model().EntryRed(PanelEntry::PivLightInterval));
        const TimingValues shown = Model().ShownTiming();
        QCOMPARE(shown.ChannelDelay[4] - shown.ChannelDelay[3], TimingCount(-199));
        // No output goes on meanwhile.
        QVERIFY(!Model().SwitchOutput(4, true, Operator).Done());
        QCOMPARE(Wire(), QString());
    }

    // The channels a refused commit held back go out with the next commit that is sent, even when
    // that value moves only one of them, so that the controller runs what the panel shows.
    void HeldBackChannelsGoOutWithTheNextCommit_data() {
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<QString>("refusedAction");
        QTest::addColumn<QString>("nextAction");
        QTest::addColumn<QString>("wire");
        // AUX 1 at 0.5 ms puts laser 1 at -0.5 ms; a lead of 0.4 ms mends it.
        QTest::newRow("PIV: AUX 1's delay, then laser 1's lead")
            << QStringList{"piv", "on 1"} << "pivvalue 0 0.5"
            << "pivvalue 1 0.4"
            << "S1 1000/E1 1100\rS2 0/E2 200\rS3 5000/E3 5300\rS4 10000/E4 10400\r";
        // AUX 1 at 0.5 ms before laser 1 at 1 ms; laser 1 moved to 0.2 ms mends it.
        QTest::newRow("AUX 1, then laser 1") << QStringList{"on 0"} << "delay 3 0.5 ms"
                                             << "delay 1 0.2 ms"
                                             << "S1 2000/E1 2100\rS3 5000/E3 5300\r";
        QTest::newRow("dt below zero, then dt mended")
            << QStringList{"piv", "on 4"} << "pivvalue 3 -0.1"
            << "pivvalue 3 0.1"
            << "S2 11000/E2 11200\rS4 21000/E4 21400\r";
    }
    void HeldBackChannelsGoOutWithTheNextCommit() {
        QFETCH(QStringList, setup);
        QFETCH(QString, refusedAction);
        QFETCH(QString, nextAction);
        QFETCH(QString, wire);
        W = std::make_unique<ModelWire>();
        for (const QString &step : setup)
            Prepare(Model(), step);
        Wire();
        QCOMPARE(Act(Model(), refusedAction, Operator).Refusal, ActionRefusal::Refused);
        QCOMPARE(Wire(), QString());
        QVERIFY(Act(Model(), nextAction, Operator).Done());
        QCOMPARE(Wire(), wire);
        // Every delay the controller was sent is the panel's.
        const SimTiming controller = W->Link().Sim.Timing();
        for (size_t ch = 0; ch < 5; ++ch)
            if (controller.Start[ch])
                QCOMPARE(TimingCount(*controller.Start[ch]),
                         Model().CurrentTiming().ChannelDelay[ch]);
    }

    // The pulse widths dialog closed while the timing is refused: the changed width waits too.
    void WidthHeldBack() {
        W = std::make_unique<ModelWire>();
        Prepare(Model(), "on 1");
        Prepare(Model(), "type " + Entry(PanelEntry::Aux1Delay) + " 0.5");
        Prepare(Model(), "leave " + Entry(PanelEntry::Aux1Delay));
        Wire();
        std::array<std::string, ChannelCount> widths = Model().PulseWidthTexts();
        widths[1] = "20.0";
        Model().SetPulseWidthTexts(widths, Operator);
        QCOMPARE(Wire(), QString());
        QCOMPARE(Model().PulseWidths()[1], 200);
        QCOMPARE(Act(Model(), "delay 3 2.5 ms", Operator).Refusal, ActionRefusal::None);
        QCOMPARE(Wire(), QString("S1 10000/E1 10200\rS3 25000/E3 25300\r"));
    }

    // The frequency's Enter and its unit: a frequency no output could be switched on with is not
    // sent while an output is on; the unit chosen before stays. (A script's negative frequency
    // is refused in any case.)
    void FrequencyCommitRule_data() {
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("offWire");
        QTest::addColumn<bool>("heldWhileOn");
        const QString frequency = Entry(PanelEntry::Frequency);
        QTest::newRow("negative frequency") << QStringList() << "freq -5 Hz"
                                            << "F -5.00\r" << true;
        QTest::newRow("a negative number read in kHz")
            << QStringList{"type " + frequency + " -5", "leave " + frequency} << "frequnit kHz"
            << "F -5000.00/S0 1000/E0 1500\r" << true;
        QTest::newRow("frequency in range") << QStringList() << "freq 15 Hz"
                                            << "F 15.00\r" << false;
        QTest::newRow("0 Hz is not refused") << QStringList() << "freq 0 Hz"
                                             << "F 0.00\r" << false;
    }
    void FrequencyCommitRule() {
        QFETCH(QStringList, setup);
        QFETCH(QString, action);
        QFETCH(QString, offWire);
        QFETCH(bool, heldWhileOn);
        for (const bool on : {false, true}) {
            W = std::make_unique<ModelWire>();
            if (on) Prepare(Model(), "on 2");
            for (const QString &step : setup)
                Prepare(Model(), step);
            Wire();
            const FrequencyMode mode = Model().Mode();
            const ActionResult result = Act(Model(), action, Operator);
            if (on && heldWhileOn) {
                QCOMPARE(Wire(), QString());
                QCOMPARE(result.Refusal, ActionRefusal::Refused);
                QCOMPARE(Model().Mode(), mode);
                QVERIFY(Model().EntryRed(PanelEntry::Frequency));
            } else {
                QCOMPARE(Wire(), offWire);
                QVERIFY(result.Done());
            }
        }
    }
};

QTEST_GUILESS_MAIN(PanelCommitRuleTest)
#include "tst_panelcommitrule.moc"
