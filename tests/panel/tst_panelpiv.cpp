// PIV mode on the panel model, with the lines its actions put on the wire as the controller
// simulator receives them; no window. The four PIV entries turned into delays, their colours, the
// unit choice, switching the mode both ways, and the lines each PIV entry's commit sends.
#include "panel/PanelModel.h"
#include "tests/support/CountText.h"
#include "tests/support/ModelSupport.h"

#include <QTest>

namespace {

// The PIV entries in PanelEntry order: AUX 1's delay, laser 1's lead, laser 2's lead, the
// light interval.
void TypePivTexts(PanelModel &model, const QStringList &texts) {
    for (int i = 0; i < PivEntryCount; ++i)
        model.EditEntry(PivEntryOf(i), texts[i].toStdString());
}

} // namespace

class PanelPivTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ModelWire> W;
    PanelModel &Model() { return W->Model(); }
    QString Wire() { return QString::fromStdString(W->Wire()); }
    QString Text(PanelEntry entry) { return QString::fromStdString(Model().EntryText(entry)); }

  private slots:
    void init() {
        W = std::make_unique<ModelWire>();
        QVERIFY(SessionOf(Model()).IsIdentified());
    }
    void cleanup() { W.reset(); }

    void EntriesGiveDelays_data() {
        QTest::addColumn<int>("unit");                // 0 msec, 1 usec
        QTest::addColumn<QStringList>("piv");         // in PanelEntry order
        QTest::addColumn<QList<qlonglong>>("delays"); // channels 1..4
        QTest::addColumn<QString>("redDelays");       // channels 1..4
        QTest::addColumn<QString>("redPiv");          // in PanelEntry order
        QTest::newRow("msec") << 0 << QStringList{"1.0000", "0.0100", "0.0100", "0.5000"}
                              << QList<qlonglong>{9900, 14900, 10000, 15000} << "0000"
                              << "0000";
        QTest::newRow("usec") << 1 << QStringList{"1000.0", "10", "10", "500"}
                              << QList<qlonglong>{9900, 14900, 10000, 15000} << "0000"
                              << "0000";
        QTest::newRow("laser 1 before the trigger")
            << 0 << QStringList{"1", "1.5", "0.01", "0.5"}
            << QList<qlonglong>{-5000, 14900, 10000, 15000} << "1000"
            << "0000";
        QTest::newRow("zero intervals are not red")
            << 0 << QStringList{"1", "0", "0", "0"} << QList<qlonglong>{10000, 10000, 10000, 10000}
            << "0000"
            << "0000";
        QTest::newRow("negative interval") << 0 << QStringList{"1", "0.5", "0.1", "-0.2"}
                                           << QList<qlonglong>{5000, 7001, 10000, 8001} << "0000"
                                           << "0001";
        QTest::newRow("not a number counts 50")
            << 1 << QStringList{"1000", "abc", "10", "10"}
            << QList<qlonglong>{9500, 10000, 10000, 10100} << "0000"
            << "0000";
        // 300000 ms does not fit in 32 bits: AUX 1 and everything after it keep their true,
        // red value, while laser 1 comes out in range and exact.
        QTest::newRow("beyond 32 bits")
            << 0 << QStringList{"300000", "299999", "0.01", "0.5"}
            << QList<qlonglong>{10000, 3000004900, 3000000000, 3000005000} << "0111"
            << "1100";
    }
    void EntriesGiveDelays() {
        QFETCH(int, unit);
        QFETCH(QStringList, piv);
        QFETCH(QList<qlonglong>, delays);
        QFETCH(QString, redDelays);
        QFETCH(QString, redPiv);
        Model().SetPivMode(!Model().PivMode(), Operator);
        Model().SetPivUnit(unit, Operator);
        QCOMPARE(Model().PivUnitIndex(), unit);
        TypePivTexts(Model(), piv);
        // Leaving any PIV entry typed into shows the delays of all four; the operator's next
        // action (here the unit clicked again) takes them.
        Model().LeaveEntry(PanelEntry::PivLightInterval);
        QCOMPARE(Model().Delay(3), 20000);
        Model().SetPivUnit(unit, Operator);
        for (int ch = 1; ch < ChannelCount; ++ch) {
            const auto i = static_cast<qsizetype>(ch - 1);
            QCOMPARE(Model().Delay(ch), delays[i]);
            QCOMPARE(Model().EntryRed(DelayEntryOf(ch)), redDelays[i] == '1');
            QCOMPARE(Model().EntryRed(PivEntryOf(ch - 1)), redPiv[i] == '1');
        }
        QCOMPARE(Wire(), QString());
    }

    void DelayEntriesShowTrueValuesInTheirOwnUnit() {
        Model().SetDelayUnit(2, false, Operator); // laser 2 in usec
        Model().SetPivMode(!Model().PivMode(), Operator);
        QCOMPARE(Model().PivUnitIndex(), 1);
        Model().SetPivUnit(0, Operator);
        TypePivTexts(Model(), {"300000", "299999", "0.01", "0.5"});
        Model().LeaveEntry(PanelEntry::PivAux1Delay);
        QCOMPARE(Text(PanelEntry::Laser1Delay), QString(" 1.0000"));
        QCOMPARE(Text(PanelEntry::Aux1Delay), QString("300000.0000"));
        QCOMPARE(Text(PanelEntry::Laser2Delay), QString("300000490.0"));
        QCOMPARE(Text(PanelEntry::PivAux1Delay), QString("300000")); // tidied, as typed
    }

    void UnitChangeRewritesEntriesAndKeepsDelays() {
        Model().SetPivMode(!Model().PivMode(), Operator);
        TypePivTexts(Model(), {"1.0000", "0.0100", "0.0100", "0.5000"});
        Model().LeaveEntry(PanelEntry::PivAux1Delay);
        std::vector<int> units;
        connect(&Model(), &PanelModel::PivUnitChanged, this, [&](int i) { units.push_back(i); });
        Model().SetPivUnit(1, Operator);
        QCOMPARE(Text(PanelEntry::PivAux1Delay), QString("1000.0"));
        QCOMPARE(Text(PanelEntry::PivLaser1Lead), QString("10.0"));
        QCOMPARE(Text(PanelEntry::PivLightInterval), QString("500.0"));
        Model().SetPivUnit(0, Operator);
        QCOMPARE(Text(PanelEntry::PivAux1Delay), QString("1.0000"));
        QCOMPARE(Text(PanelEntry::PivLaser2Lead), QString("0.0100"));
        QCOMPARE(units, (std::vector<int>{1, 0}));
        QCOMPARE((std::array{Model().Delay(1).Value(), Model().Delay(2).Value(),
                             Model().Delay(3).Value(), Model().Delay(4).Value()}),
                 (std::array<int64_t, 4>{9900, 14900, 10000, 15000}));
        Model().SetPivUnit(0, Operator); // the unit chosen already: nothing is rewritten
        QCOMPARE(units, (std::vector<int>{1, 0}));
        QCOMPARE(Wire(), QString());
    }

    void LeavingAnEntryAppliesOnlyAChange() {
        Model().SetPivMode(!Model().PivMode(), Operator);
        int written = 0;
        connect(&Model(), &PanelModel::EntryWritten, this, [&written] { ++written; });
        Model().LeaveEntry(PanelEntry::PivAux1Delay); // nothing typed
        QCOMPARE(Model().Delay(3), 20000);
        QCOMPARE(written, 0);
        Model().EditEntry(PanelEntry::PivAux1Delay, "4");
        Model().LeaveEntry(PanelEntry::PivAux1Delay);
        QCOMPARE(Model().Delay(3), 20000); // shown, taken by the next action
        QCOMPARE(Text(PanelEntry::Aux1Delay), QString(" 4.0000"));
        // Written back: leaving again applies nothing.
        written = 0;
        Model().LeaveEntry(PanelEntry::PivAux1Delay);
        Model().LeaveEntry(PanelEntry::PivLaser1Lead);
        QCOMPARE(written, 0);
        QCOMPARE(Wire(), QString());

        // Outside PIV mode the PIV entries only show the delays.
        Model().SetPivMode(!Model().PivMode(), Operator);
        QCOMPARE(Model().Delay(3), 40000);
        written = 0;
        Model().EditEntry(PanelEntry::PivAux1Delay, "9");
        Model().LeaveEntry(PanelEntry::PivAux1Delay);
        QCOMPARE(Model().Delay(3), 40000);
        QCOMPARE(written, 0);
    }

    void SwitchingModeBothWays() {
        std::vector<bool> told;
        connect(&Model(), &PanelModel::PivModeChanged, this, [&](bool on) { told.push_back(on); });
        Model().SwitchOutput(1, true, Operator); // laser 1 on
        Wire();
        Model().SetDelayUnit(2, false, Operator); // laser 2 in usec

        Model().SetPivMode(!Model().PivMode(), Operator);
        QVERIFY(Model().PivMode());
        QCOMPARE(told, std::vector<bool>{true});
        QVERIFY(Model().OutputOn(1));
        // The unit choice changed, so the PIV entries were rewritten in usec and applied: the
        // delays stay, laser 2's entry shows its delay in its own unit.
        QCOMPARE(Model().PivUnitIndex(), 1);
        QCOMPARE(Text(PanelEntry::PivAux1Delay), QString("2000.0"));
        QCOMPARE(Text(PanelEntry::Laser2Delay), QString("1500.0"));
        QCOMPARE(Model().Delay(2), 15000);
        QCOMPARE(Wire(), QString()); // switching the mode sends nothing

        Model().SwitchOutput(4, true, Operator); // AUX 2 on from the PIV group
        QCOMPARE(Wire(), QString("S4 25000/E4 25400/O 10010\r"));
        Model().SetPivMode(!Model().PivMode(), Operator);
        QVERIFY(!Model().PivMode());
        QCOMPARE(told, (std::vector<bool>{true, false}));
        QVERIFY(Model().OutputOn(1));
        QVERIFY(Model().OutputOn(4));
        QCOMPARE((std::array{Model().Delay(1).Value(), Model().Delay(2).Value(),
                             Model().Delay(3).Value(), Model().Delay(4).Value()}),
                 (std::array<int64_t, 4>{10000, 15000, 20000, 25000}));
        QCOMPARE(Wire(), QString());
    }

    void CommitSendsChannels_data() {
        QTest::addColumn<int>("entry");     // PanelEntry
        QTest::addColumn<QString>("typed"); // empty: committed without a change
        QTest::addColumn<QString>("lines");
        const auto e = [](PanelEntry entry) { return static_cast<int>(entry); };
        QTest::newRow("AUX 1's delay: all four")
            << e(PanelEntry::PivAux1Delay) << ""
            << "S1 10000/E1 10100\rS2 15000/E2 15200\rS3 20000/E3 20300\rS4 25000/E4 25400\r";
        QTest::newRow("laser 1's lead: laser 1") << e(PanelEntry::PivLaser1Lead) << ""
                                                 << "S1 10000/E1 10100\r";
        QTest::newRow("laser 2's lead: laser 2") << e(PanelEntry::PivLaser2Lead) << "0.2"
                                                 << "S2 23000/E2 23200\r";
        QTest::newRow("interval: laser 2, then AUX 2") << e(PanelEntry::PivLightInterval) << ""
                                                       << "S2 15000/E2 15200\rS4 25000/E4 25400\r";
        QTest::newRow("interval moves laser 2 and AUX 2")
            << e(PanelEntry::PivLightInterval) << "1"
            << "S2 20000/E2 20200\rS4 30000/E4 30400\r";
        QTest::newRow("negative laser 1 is not sent") << e(PanelEntry::PivLaser1Lead) << "3"
                                                      << "";
        QTest::newRow("AUX 1's delay: negative laser 1 skipped")
            << e(PanelEntry::PivAux1Delay) << "0.5"
            << "S2 0/E2 200\rS3 5000/E3 5300\rS4 10000/E4 10400\r";
        // The camera's delay in PIV mode: committed without being left, its text counts as it
        // will be tidied.
        QTest::newRow("untidied negative camera delay") << e(PanelEntry::CameraDelay) << "-5x"
                                                        << "";
        QTest::newRow("untidied camera delay") << e(PanelEntry::CameraDelay) << "0.5x"
                                               << "S0 5000/E0 5500\r";
    }
    void CommitSendsChannels() {
        QFETCH(int, entry);
        QFETCH(QString, typed);
        QFETCH(QString, lines);
        Model().SetPivMode(!Model().PivMode(), Operator);
        const auto committed = static_cast<PanelEntry>(entry);
        if (!typed.isEmpty()) Model().EditEntry(committed, typed.toStdString());
        PressEnterIn(Model(), committed);
        QCOMPARE(Wire(), lines);
    }
};

QTEST_GUILESS_MAIN(PanelPivTest)
#include "tst_panelpiv.moc"
