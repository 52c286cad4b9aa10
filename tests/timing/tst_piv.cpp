// PIV mode on the real main window: the four PIV entries turned into delays, the unit choice,
// switching the mode both ways, and the lines that Enter commits.
#include "app/Form1Unit.h"
#include "platform/RadioGroup.h"
#include "platform/SpeedButton.h"
#include "tests/support/CountText.h"
#include "tests/support/SimSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WireSupport.h"
#include "timing/EntryText.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

// Drives the PIV entries as an operator would and checks the channel delays, the colours and texts
// of the entries, and the lines sent. Entries become delays through ApplyPivValues(), which a test
// calls itself or reaches by leaving a changed entry or pressing Enter. In these tests only Enter
// and the output buttons put lines on the wire; changing the unit, the mode or the focus sends
// nothing. Delays are in counts of 0.1 us, so 1 ms is 10000.
class PivTest : public QObject {
    Q_OBJECT
    WireSession Session;
    std::unique_ptr<TForm1> F;

    std::string Wire() { return Session.Wire(F.get()); }

    // The operator types `text` over the entry's contents.
    void Type(QLineEdit *entry, const QString &text) {
        // Selecting everything makes the keys replace the old text. Typed keys also mark the entry
        // as modified, which setText() does not; leaving an entry depends on that mark.
        FocusOn(entry);
        entry->selectAll();
        QTest::keyClicks(entry, text);
    }

    // Texts go in the order Edit6, Edit8, Edit7, Edit9. Nothing is applied by this alone; callers
    // follow it with ApplyPivValues().
    void SetPivTexts(const QStringList &texts) {
        for (size_t i = 0; i < 4; ++i)
            F->PivEdits[i]->setText(texts[static_cast<qsizetype>(i)]);
    }

  private slots:
    void initTestCase() { SetUpApplication(); }
    void init() {
        F = Session.Start();
        QCOMPARE(F->ConnectState(), 1);
    }
    void cleanup() { Session.Stop(F); }

    // AUX 1 is Edit6, laser 1 is AUX 1 minus Edit8, AUX 2 is AUX 1 plus Edit9, and laser 2 is AUX
    // 2 minus Edit7. In the first row that gives 10000, 10000 - 100 = 9900, 10000 + 5000 = 15000
    // and 15000 - 100 = 14900.
    void EntriesGiveDelays_data() {
        QTest::addColumn<int>("unit");          // PIVunit item: 0 msec, 1 usec
        QTest::addColumn<QStringList>("piv");   // Edit6, Edit8, Edit7, Edit9
        QTest::addColumn<QList<qlonglong>>("delays"); // channels 1..4
        QTest::addColumn<QString>("redDelays"); // Edit2..Edit5
        QTest::addColumn<QString>("redPiv");    // Edit6, Edit8, Edit7, Edit9
        QTest::newRow("msec") << 0 << QStringList{"1.0000", "0.0100", "0.0100", "0.5000"}
                              << QList<qlonglong>{9900, 14900, 10000, 15000} << "0000"
                              << "0000";
        QTest::newRow("usec") << 1 << QStringList{"1000.0", "10", "10", "500"}
                              << QList<qlonglong>{9900, 14900, 10000, 15000} << "0000"
                              << "0000";
        // Laser 1 is 10000 - 15000 = -5000. Only the resulting delay is red, since each PIV entry
        // is valid by itself.
        QTest::newRow("laser 1 before the trigger")
            << 0 << QStringList{"1", "1.5", "0.01", "0.5"}
            << QList<qlonglong>{-5000, 14900, 10000, 15000} << "1000"
            << "0000";
        QTest::newRow("zero intervals are not red")
            << 0 << QStringList{"1", "0", "0", "0"} << QList<qlonglong>{10000, 10000, 10000, 10000}
            << "0000"
            << "0000";
        // -0.2 ms counts as -1999, not -2000, so AUX 2 is 8001 and laser 2 is 8001 - 1000 = 7001.
        // No delay is negative, so only Edit9 turns red.
        QTest::newRow("negative interval") << 0 << QStringList{"1", "0.5", "0.1", "-0.2"}
                                           << QList<qlonglong>{5000, 7001, 10000, 8001} << "0000"
                                           << "0001";
        // The unreadable Edit8 is taken as 50 in the chosen unit: 50 us is 500 counts, so laser 1
        // is 10000 - 500 = 9500. The entry is not red.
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
        F->PIVmodeBtn->click();
        // The unit comes before the texts, because changing it rewrites the PIV entries and would
        // convert texts already set.
        F->PIVunit->SetItemIndex(unit);
        SetPivTexts(piv);
        F->ApplyPivValues();
        // Starts at 1 because channel 0, the camera, has no PIV entry.
        for (size_t ch = 1; ch < 5; ++ch) {
            const auto i = static_cast<qsizetype>(ch - 1);
            QCOMPARE(F->ChannelDelay[ch], delays[i]);
            QCOMPARE(EntryIsRed(F->DelayEdits[ch]), redDelays[i] == '1');
            // Here the index is a place in PivEdits, not a channel: place 1 is Edit8, which sets
            // laser 1, while delay 1 in the row is laser 2's.
            QCOMPARE(EntryIsRed(F->PivEdits[ch - 1]), redPiv[i] == '1');
        }
    }

    void DelayEntriesShowTrueValuesInTheirOwnUnit() {
        F->RadioButton7->click(); // laser 2 in usec
        F->PIVmodeBtn->click();
        // Entering PIV mode took over usec from laser 2's own unit; the next line sets the PIV
        // entries back to msec without changing laser 2's unit.
        QCOMPARE(F->PIVunit->ItemIndex(), 1);
        F->PIVunit->SetItemIndex(0);
        SetPivTexts({"300000", "299999", "0.01", "0.5"});
        F->ApplyPivValues();
        // Short values are padded with a space in front, while longer ones, as in Edit4, are shown
        // whole.
        QCOMPARE(F->Edit2->text(), QString(" 1.0000"));
        QCOMPARE(F->Edit4->text(), QString("300000.0000"));
        // Laser 2 is 3000004900 counts, shown in usec by dividing by 10.
        QCOMPARE(F->Edit3->text(), QString("300000490.0"));
        QCOMPARE(F->Edit6->text(), QString("300000")); // normalised, as typed
    }

    // One decimal in usec and four in msec both resolve exactly one count, so going there and back
    // loses nothing.
    void UnitChangeRewritesEntriesAndKeepsDelays() {
        F->PIVmodeBtn->click();
        SetPivTexts({"1.0000", "0.0100", "0.0100", "0.5000"});
        F->ApplyPivValues();
        F->PIVunit->SetItemIndex(1);
        QCOMPARE(F->Edit6->text(), QString("1000.0"));
        QCOMPARE(F->Edit8->text(), QString("10.0"));
        QCOMPARE(F->Edit9->text(), QString("500.0"));
        F->PIVunit->SetItemIndex(0);
        QCOMPARE(F->Edit6->text(), QString("1.0000"));
        QCOMPARE(F->Edit7->text(), QString("0.0100"));
        QCOMPARE((std::array{F->ChannelDelay[1].Value(), F->ChannelDelay[2].Value(),
                             F->ChannelDelay[3].Value(), F->ChannelDelay[4].Value()}),
                 (std::array<int64_t, 4>{9900, 14900, 10000, 15000}));
        QCOMPARE(Wire(), std::string());
    }

    void LeavingAnEntryAppliesOnlyAChange() {
        F->PIVmodeBtn->click();
        FocusOn(F->Edit6);
        F->Edit6->setText("3"); // written, not typed
        FocusOn(F->Edit8);
        // Still the 2 ms it started with: setText() leaves the entry unmodified, so leaving it
        // does not apply the 3.
        QCOMPARE(F->ChannelDelay[3], 20000);
        Type(F->Edit6, "4");
        FocusOn(F->Edit8);
        QCOMPARE(F->ChannelDelay[3], 40000);
        QCOMPARE(F->Edit4->text(), QString(" 4.0000"));
        QVERIFY(!F->Edit6->isModified()); // written back: a second exit applies nothing
        QCOMPARE(Wire(), std::string());

        // Outside PIV mode the PIV entries only show the delays.
        F->PIVmodeBtn->click();
        F->Edit6->setText("9");
        // Set by hand so that the mode is the only thing left that can stop the value from being
        // applied.
        F->Edit6->setModified(true);
        F->Edit6Exit(F->Edit6);
        // Had the 9 been applied, this would be 90000.
        QCOMPARE(F->ChannelDelay[3], 40000);
    }

    void SwitchingModeBothWays() {
        const QColor cream(255, 251, 240), maroon(128, 0, 0);
        // Taken from the application's palette, so the checks hold under whatever style the test
        // runs with.
        const QColor buttonFace = QApplication::palette().color(QPalette::Button);
        const QColor window = QApplication::palette().color(QPalette::Base);
        F->SpeedButton1->click(); // laser 1 on
        Wire();
        // setChecked() does not emit clicked(), so a handler on that signal has not run when the
        // mode changes.
        F->RadioButton7->setChecked(true); // laser 2 in usec, not yet seen by a refresh

        F->PIVmodeBtn->click();
        QVERIFY(F->PivMode);
        QVERIFY(F->PIVGroup->isEnabled());
        QCOMPARE(F->PIVGroup->palette().color(QPalette::Window), cream);
        QCOMPARE(F->PIVmodeBtn->palette().color(QPalette::ButtonText), maroon);
        QVERIFY(F->PIVmodeBtn->font().bold());
        // Laser 1 was switched on with its ordinary button, and its PIV button must show that.
        QVERIFY(F->SpeedButton6->Down());
        // The camera has no button in the PIV group, so its own stays usable.
        QVERIFY(F->SpeedButton3->isEnabled());
        // For the four other channels control moves to the PIV group: ordinary buttons and delay
        // entries lock and take the button colour, and the PIV entries turn to the normal
        // background.
        for (size_t ch = 1; ch < 5; ++ch) {
            QVERIFY(F->PivButtons[ch]->isEnabled());
            QVERIFY(!F->OutputButtons[ch]->isEnabled());
            QVERIFY(!F->DelayEdits[ch]->isEnabled());
            QCOMPARE(F->DelayEdits[ch]->palette().color(QPalette::Base), buttonFace);
            QCOMPARE(F->PivEdits[ch - 1]->palette().color(QPalette::Base), window);
        }
        // The unit choice changed, so the PIV entries were rewritten in usec and applied: the
        // delays stay, laser 2's entry now shows its delay in its own unit.
        QCOMPARE(F->PIVunit->ItemIndex(), 1);
        // AUX 1's 20000 counts in usec.
        QCOMPARE(F->Edit6->text(), QString("2000.0"));
        QCOMPARE(F->Edit3->text(), QString("1500.0"));
        QCOMPARE(F->ChannelDelay[2], 15000);
        QCOMPARE(Wire(), std::string());

        F->SpeedButton9->click(); // AUX 2 on from the PIV group
        Wire();
        F->PIVmodeBtn->click();
        QVERIFY(!F->PivMode);
        QVERIFY(!F->PIVGroup->isEnabled());
        QCOMPARE(F->PIVGroup->palette().color(QPalette::Window), buttonFace);
        QCOMPARE(F->PIVmodeBtn->palette().color(QPalette::ButtonText), QColor(Qt::black));
        QVERIFY(!F->PIVmodeBtn->font().bold());
        // AUX 2 was switched on inside PIV mode and laser 1 before it; both must survive the
        // return.
        QVERIFY(F->SpeedButton5->Down());
        QVERIFY(F->SpeedButton1->Down());
        for (size_t ch = 1; ch < 5; ++ch) {
            QVERIFY(!F->PivButtons[ch]->isEnabled());
            QVERIFY(F->OutputButtons[ch]->isEnabled());
            QVERIFY(F->DelayEdits[ch]->isEnabled());
            QCOMPARE(F->DelayEdits[ch]->palette().color(QPalette::Base), window);
            QCOMPARE(F->PivEdits[ch - 1]->palette().color(QPalette::Base), buttonFace);
        }
        // Neither output changed state, so leaving the mode has nothing to send.
        QCOMPARE(Wire(), std::string());
    }

    // Enter sends the channels that depend on the entry: all four for Edit6, laser 1 for Edit8,
    // laser 2 for Edit7, laser 2 and AUX 2 for Edit9. Each end is the start plus that channel's
    // width, and no mask follows. The focus goes round from Edit6 to Edit8, Edit7, Edit9 and back.
    void EnterCommitsChannels_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("typed"); // empty: Enter without a change
        QTest::addColumn<QString>("next");
        QTest::addColumn<QString>("lines");
        QTest::newRow("Edit6: all four")
            << "Edit6"
            << ""
            << "Edit8"
            << "S1 10000/E1 10100\rS2 15000/E2 15200\rS3 20000/E3 20300\rS4 25000/E4 25400\r";
        QTest::newRow("Edit8: laser 1") << "Edit8"
                                        << ""
                                        << "Edit7"
                                        << "S1 10000/E1 10100\r";
        // AUX 2 stays at 25000, so laser 2 is 25000 - 2000 = 23000 and ends 200 later.
        QTest::newRow("Edit7: laser 2") << "Edit7"
                                        << "0.2"
                                        << "Edit9"
                                        << "S2 23000/E2 23200\r";
        QTest::newRow("Edit9: laser 2, then AUX 2") << "Edit9"
                                                    << ""
                                                    << "Edit6"
                                                    << "S2 15000/E2 15200\rS4 25000/E4 25400\r";
        // Laser 1 would be 20000 - 30000 = -10000. The line is left out, but the focus still moves
        // on.
        QTest::newRow("Edit8: negative laser 1 is not sent") << "Edit8"
                                                             << "3"
                                                             << "Edit7"
                                                             << "";
        // Laser 1's entry is locked, so the focus stays and the camera's entry is never left:
        // its text counts as it will be tidied.
        QTest::newRow("Edit10: untidied negative camera delay") << "Edit10"
                                                                << "-5x"
                                                                << "Edit10"
                                                                << "";
        // The trailing letter is dropped: 0.5 ms is 5000 counts, and the camera's width of 500
        // gives the end.
        QTest::newRow("Edit10: untidied camera delay") << "Edit10"
                                                       << "0.5x"
                                                       << "Edit10"
                                                       << "S0 5000/E0 5500\r";
        // AUX 1 is 5000, so laser 1 is 5000 - 10000 = -5000 and is skipped. AUX 2 is 5000 + 5000 =
        // 10000 and laser 2 is 10000 - 10000 = 0, which is still sent: zero is valid.
        QTest::newRow("Edit6: negative laser 1 skipped")
            << "Edit6"
            << "0.5"
            << "Edit8"
            << "S2 0/E2 200\rS3 5000/E3 5300\rS4 10000/E4 10400\r";
    }
    void EnterCommitsChannels() {
        QFETCH(QString, entry);
        QFETCH(QString, typed);
        QFETCH(QString, next);
        QFETCH(QString, lines);
        F->PIVmodeBtn->click();
        auto *e = F->findChild<QLineEdit *>(entry);
        // Without typing, the entry stays unmodified, which shows that Enter sends even when
        // nothing changed.
        if (typed.isEmpty())
            FocusOn(e);
        else
            Type(e, typed);
        PressEnter();
        QCOMPARE(QApplication::focusWidget()->objectName(), next);
        // The wire was not emptied first, since entering PIV mode sends nothing. The full text is
        // compared, so an extra line or another order fails.
        QCOMPARE(QString::fromStdString(Wire()), lines);
    }
};

QTEST_MAIN(PivTest)
#include "tst_piv.moc"
