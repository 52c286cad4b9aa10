// Switching the outputs on the panel model, with the lines it puts on the wire as the controller
// simulator receives them; no window.
#include "panel/PanelModel.h"
#include "tests/support/ModelSupport.h"

#include <QTest>

namespace {

// One step of the operator's: "on N" / "off N" switches output N, "piv" toggles PIV mode,
// "ext N" chooses the external clock with menu item N, "type ENTRY TEXT" types into an entry
// (by its index in PanelEntry), "leave ENTRY" leaves it (a PIV entry typed into recomputes the
// delays shown).
void Do(PanelModel &model, const QString &step) {
    // The words are read by position, so a step needs exactly one space between them; a missing
    // argument would index past the end of the list.
    const QStringList words = step.split(' ');
    if (words[0] == "on" || words[0] == "off") {
        // The result is dropped here: a refused switch in a preparing step shows only in the later
        // checks of the wire or the outputs.
        model.SwitchOutput(words[1].toInt(), words[0] == "on", Operator);
    } else if (words[0] == "piv") {
        model.SetPivMode(!model.PivMode(), Operator);
    } else if (words[0] == "ext") {
        // The menu item only sets the divider; the unit has to go to Ext as well before switching
        // the camera on sends an X field in place of F.
        model.SelectExternalClock(words[1].toInt(), Operator);
        model.SetFrequencyUnit(FrequencyMode::Ext, Operator);
    } else if (words[0] == "type") {
        model.EditEntry(static_cast<PanelEntry>(words[1].toInt()), words[2].toStdString());
    } else if (words[0] == "leave") {
        model.LeaveEntry(static_cast<PanelEntry>(words[1].toInt()));
    } else {
        // QFAIL returns from Do alone. The test is marked failed, but its remaining steps still
        // run.
        QFAIL(qPrintable("unknown step " + step));
    }
}

// Builds a step for Do, which takes only the word after the index as the text, so the text must
// hold no space: "-5ms" arrives whole, "-5 ms" would lose its unit.
QString Type(PanelEntry entry, const QString &text) {
    return QString("type %1 %2").arg(static_cast<int>(entry)).arg(text);
}

QString Leave(PanelEntry entry) {
    return QString("leave %1").arg(static_cast<int>(entry));
}

} // namespace

// Qt Test runs init and cleanup around every data row, so each row starts from a fresh model and
// simulator and no output or entry carries over.
class PanelOutputsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ModelWire> W;
    PanelModel &Model() { return W->Model(); }
    // Reading takes the lines away: each call gives what arrived since the previous one. A bare
    // call therefore discards the traffic of the preparing steps.
    QString Wire() { return QString::fromStdString(W->Wire()); }
    // Channel 0 comes first here, but last in the mask of the O line: with only the camera on this
    // gives "10000" while the wire carries "O 00001".
    QString OutputsOn() {
        QString on;
        for (int ch = 0; ch < ChannelCount; ++ch)
            on += Model().OutputOn(ch) ? '1' : '0';
        return on;
    }

  private slots:
    void init() {
        W = std::make_unique<ModelWire>();
        // Without an identified controller switching sends nothing, so the wire checks would mean
        // nothing. A failure here makes Qt Test skip the test function.
        QVERIFY(SessionOf(Model()).IsIdentified());
    }
    void cleanup() { W.reset(); }

    void SwitchingSendsTimingAndMask_data() {
        QTest::addColumn<QStringList>("before"); // steps taken first
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("on"); // the outputs on afterwards, camera first
        // Times on the wire are counts of 10000 to the millisecond: S0 is the camera's start at
        // 0.1 ms and E0 its end, 500 counts later. The mask comes last, after the timing it relies
        // on.
        QTest::newRow("camera in Hz") << QStringList{} << "on 0"
                                      << "F 59.94/S0 1000/E0 1500/O 00001\r"
                                      << "10000";
        // Only the output being switched on sends its timing, and the frequency goes along with
        // the camera alone. The mask still names both outputs, since it replaces the whole state.
        QTest::newRow("laser 2 while the camera is on") << QStringList{"on 0"} << "on 2"
                                                        << "S2 15000/E2 15200/O 00101\r"
                                                        << "10100";
        QTest::newRow("camera in Ext, divider index 4") << QStringList{"ext 4"} << "on 0"
                                                        << "X -2/S0 1000/E0 1500/O 00001\r"
                                                        << "10000";
        QTest::newRow("AUX 2 with every output off") << QStringList{} << "on 4"
                                                     << "S4 25000/E4 25400/O 10000\r"
                                                     << "00001";
        QTest::newRow("laser 1 off sends the mask alone") << QStringList{"on 0", "on 1"} << "off 1"
                                                          << "O 00001\r"
                                                          << "10000";
        QTest::newRow("PIV laser 2") << QStringList{"piv"} << "on 2"
                                     << "S2 15000/E2 15200/O 00100\r"
                                     << "00100";
        // AUX 1 goes on before PIV mode is entered and must still be switched off from within it.
        QTest::newRow("PIV AUX 1 off") << QStringList{"on 3", "piv"} << "off 3"
                                       << "O 00000\r"
                                       << "00000";
    }
    void SwitchingSendsTimingAndMask() {
        QFETCH(QStringList, before);
        QFETCH(QString, step);
        QFETCH(QString, line);
        QFETCH(QString, on);
        for (const QString &s : before)
            Do(Model(), s);
        // Drops the lines of the preparing steps, so that the comparison sees the tested step
        // alone.
        Wire();
        Do(Model(), step);
        QCOMPARE(Wire(), line);
        QCOMPARE(OutputsOn(), on);
    }

    void UnsendableEntryRefusesSwitchOn_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("channel");
        // The faulty entry belongs to AUX 1 but laser 1 is switched: one bad entry refuses the
        // other outputs too.
        QTest::newRow("AUX 1 delay, laser 1")
            << QStringList{Type(PanelEntry::Aux1Delay, "-1")} << 1;
        // -0.00001 ms is a tenth of a count, which would round to zero; the sign alone has to
        // refuse it.
        QTest::newRow("camera delay negative below one count")
            << QStringList{Type(PanelEntry::CameraDelay, "-0.00001")} << 4;
        QTest::newRow("frequency") << QStringList{Type(PanelEntry::Frequency, "-5")} << 0;
        // 300000 ms is 3000000000 counts, above the signed 32-bit limit of 2147483647.
        QTest::newRow("delay beyond 32 bits")
            << QStringList{Type(PanelEntry::Laser2Delay, "300000")} << 2;
        // The entry is never left: its text counts as it will be tidied.
        QTest::newRow("untidied negative delay")
            << QStringList{Type(PanelEntry::Laser1Delay, "-5ms")} << 1;
        // The start is exactly 2147483647 counts and still fits; adding laser 1's width of 100
        // counts pushes the end over the limit.
        QTest::newRow("end beyond 32 bits")
            << QStringList{Type(PanelEntry::Laser1Delay, "214748.3647")} << 1;
        // The start is 2147483600 counts, 47 below the limit, so the camera's 500 counts of width
        // overflow it.
        QTest::newRow("camera end beyond 32 bits, another output")
            << QStringList{Type(PanelEntry::CameraDelay, "214748.36")} << 3;
        // The steps never switch to PIV mode, yet a negative PIV entry refuses the output all the
        // same.
        QTest::newRow("PIV interval") << QStringList{Type(PanelEntry::PivLaser2Lead, "-0.5")} << 3;
        // Laser 1 at 2 ms and AUX 1 at 1 ms: AUX 1 minus laser 1 is negative, outside PIV mode
        // too.
        for (int ch = 0; ch < ChannelCount; ++ch)
            QTest::addRow("AUX 1 before laser 1, output %d", ch)
                << QStringList{Type(PanelEntry::Laser1Delay, "2"), Type(PanelEntry::Aux1Delay, "1"),
                               Leave(PanelEntry::Aux1Delay)}
                << ch;
        QTest::newRow("PIV laser 1 before the trigger")
            << QStringList{"piv", Type(PanelEntry::PivLaser1Lead, "5"),
                           Leave(PanelEntry::PivLaser1Lead)}
            << 1;
    }
    void UnsendableEntryRefusesSwitchOn() {
        QFETCH(QStringList, steps);
        QFETCH(int, channel);
        for (const QString &s : steps)
            Do(Model(), s);
        QVERIFY(Model().AnyEntryRefusesOutputs());
        QVERIFY(!Model().SwitchOutput(channel, true, Operator).Done());
        QVERIFY(!Model().OutputOn(channel));
        // Nothing was drained beforehand, so this also shows that typing, leaving and changing the
        // PIV mode send nothing.
        QCOMPARE(Wire(), QString());
    }

    void SwitchingOffIsNeverRefused() {
        // An output must not stay on at the controller while the panel shows it off.
        Do(Model(), "on 1");
        // Both outputs have to be on before the bad entry is typed, as switching on would be
        // refused afterwards.
        Do(Model(), "piv");
        Do(Model(), "on 4");
        Wire();
        Do(Model(), Type(PanelEntry::PivAux1Delay, "-1"));
        Do(Model(), Leave(PanelEntry::PivAux1Delay));
        QVERIFY(Model().AnyEntryRefusesOutputs());
        QVERIFY(Model().SwitchOutput(1, false, Operator).Done());
        QVERIFY(!Model().OutputOn(1));
        // AUX 2 stays on in the mask, so switching laser 1 off leaves the other output alone.
        QCOMPARE(Wire(), QString("O 10000\r"));
        Do(Model(), "piv");
        Do(Model(), "off 4");
        // The single line shows that leaving PIV mode sent nothing itself, even with an output on.
        QCOMPARE(Wire(), QString("O 00000\r"));
    }

    void HiddenFrequencyDoesNotBlock() {
        // In Ext the frequency entry is hidden and carries nothing.
        Do(Model(), Type(PanelEntry::Frequency, "-5"));
        // The same -5 refuses the camera in the test above; choosing Ext afterwards is what lifts
        // the refusal.
        Do(Model(), "ext 0");
        QVERIFY(!Model().FrequencyEntryShown());
        Wire();
        Do(Model(), "on 1");
        QVERIFY(Model().OutputOn(1));
        QCOMPARE(Wire(), QString("S1 10000/E1 10100/O 00010\r"));
    }

    void SwitchAllOffReleasesEveryOutput() {
        for (const char *step : {"on 0", "on 2", "on 4"})
            Do(Model(), step);
        Wire();
        Model().SwitchAllOutputsOff(Operator);
        QCOMPARE(OutputsOn(), QString("00000"));
        // One line clears all three outputs together; switching them off one by one would have
        // sent three masks.
        QCOMPARE(Wire(), QString("O 00000\r"));
    }
};

// Runs without a GUI application, so no display is needed. The moc include below is required
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(PanelOutputsTest)
#include "tst_paneloutputs.moc"
