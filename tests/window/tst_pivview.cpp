// The PIV view of the real main window: what switching PIV mode shows (colours, caption, which
// group and which set of output buttons is enabled, the entries' backgrounds), the unit choice
// and typing reaching the panel model, and Enter's ring through the four PIV entries.
#include "tests/support/TestSupport.h"
#include "tests/support/WireSupport.h"
#include "window/MainWindow.h"
#include "window/RadioGroup.h"
#include "window/ToggleButton.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

// Drives the real main window with simulated clicks and keys, then checks three results: what the
// widgets show, what the panel model holds and what text went out on the wire. Each test function
// and data row gets a fresh window from init() and hands it back in cleanup(), so the expected
// numbers rest on the same starting delays. Delays count 10000 to the millisecond. AUX 1's delay
// is the reference: laser 1 is placed before it, AUX 2 after it, and laser 2 before AUX 2.
class PivViewTest : public QObject {
    Q_OBJECT
    WireSession Session;
    Form F;

    // Reading also empties: a second call gives just what was sent since the first, so a call
    // whose result is dropped discards earlier traffic.
    QString Wire() { return QString::fromStdString(Session.Wire(F.get())); }
    QLineEdit *Entry(const QString &name) { return F->findChild<QLineEdit *>(name); }
    void Click(QWidget *w) { QTest::mouseClick(w, Qt::LeftButton); }

    // The operator types `text` over the entry's contents.
    static void Type(QLineEdit *entry, const QString &text) {
        FocusOn(entry);
        // With everything selected, the first key replaces the old contents; otherwise the text
        // would be inserted into them. Enter and leaving the entry are left to the caller.
        entry->selectAll();
        QTest::keyClicks(entry, text);
    }

  private slots:
    void initTestCase() { SetUpApplication(); }
    void init() {
        F = Session.Start();
        // When a check fails in init(), Qt Test skips the test function, so no test runs on a
        // session that is not identified.
        QVERIFY(SessionOf(F->Model()).IsIdentified());
    }
    void cleanup() { Session.Stop(F); }

    void SwitchingModeBothWays() {
        const QColor cream(255, 251, 240), maroon(128, 0, 0);
        const QColor buttonFace = QApplication::palette().color(QPalette::Button);
        const QColor window = QApplication::palette().color(QPalette::Base);
        Click(F->OutputButtons[1]); // laser 1 on
        Click(F->UsecChoices[2]);   // laser 2 in usec
        // Drops what the two clicks above sent, so that the empty result expected below speaks for
        // the mode switch alone.
        Wire();

        Click(F->PivModeButton);
        QVERIFY(F->Model().PivMode());
        QVERIFY(F->PivGroup->isEnabled());
        QCOMPARE(F->PivGroup->palette().color(QPalette::Window), cream);
        QCOMPARE(F->PivModeButton->palette().color(QPalette::ButtonText), maroon);
        QVERIFY(F->PivModeButton->font().bold());
        QVERIFY(F->PivOutputButtons[1]->Down());
        QVERIFY(F->OutputButtons[0]->isEnabled());
        QVERIFY(F->CameraGroup->isEnabled());
        // Starts at 1 because the camera, channel 0, stays usable in PIV mode. The four PIV
        // entries are indexed from 0, hence ch - 1.
        for (size_t ch = 1; ch < ChannelCount; ++ch) {
            QVERIFY(F->PivOutputButtons[ch]->isEnabled());
            QVERIFY(!F->OutputButtons[ch]->isEnabled());
            QVERIFY(!F->ChannelGroups[ch]->isEnabled());
            QVERIFY(!F->DelayEntries[ch]->isEnabled());
            QCOMPARE(F->DelayEntries[ch]->palette().color(QPalette::Base), buttonFace);
            QCOMPARE(F->PivEntries[ch - 1]->palette().color(QPalette::Base), window);
        }
        // The unit follows the delays' units; the entries show the model's texts.
        QCOMPARE(F->PivUnitChoice->ItemIndex(), 1);
        QCOMPARE(Entry("Edit6")->text(), QString("2000.0"));
        QCOMPARE(Entry("Edit3")->text(), QString("1500.0"));
        QCOMPARE(Wire(), QString());

        Click(F->PivOutputButtons[4]); // AUX 2 on from the PIV group
        // The end is the start plus the width: 25000 + 400 = 25400. The O digits run from channel
        // 4 down to channel 0, so 10010 means AUX 2 and laser 1 are on.
        QCOMPARE(Wire(), QString("S4 25000/E4 25400/O 10010\r"));
        Click(F->PivModeButton);
        QVERIFY(!F->Model().PivMode());
        QVERIFY(!F->PivGroup->isEnabled());
        QCOMPARE(F->PivGroup->palette().color(QPalette::Window), buttonFace);
        QCOMPARE(F->PivModeButton->palette().color(QPalette::ButtonText), QColor(Qt::black));
        QVERIFY(!F->PivModeButton->font().bold());
        // Both sets of buttons show one output state: AUX 2, switched on in the PIV group, is down
        // here too.
        QVERIFY(F->OutputButtons[4]->Down());
        QVERIFY(F->OutputButtons[1]->Down());
        for (size_t ch = 1; ch < ChannelCount; ++ch) {
            QVERIFY(!F->PivOutputButtons[ch]->isEnabled());
            QVERIFY(F->OutputButtons[ch]->isEnabled());
            QVERIFY(F->DelayEntries[ch]->isEnabled());
            QCOMPARE(F->DelayEntries[ch]->palette().color(QPalette::Base), window);
            QCOMPARE(F->PivEntries[ch - 1]->palette().color(QPalette::Base), buttonFace);
        }
        QCOMPARE(Wire(), QString());
    }

    void UnitClickReachesModel() {
        Click(F->PivModeButton);
        Click(F->PivUnitChoice->Item(1));
        QCOMPARE(F->Model().PivUnitIndex(), 1);
        QCOMPARE(Entry("Edit6")->text(), QString("2000.0"));
        // Laser 1's lead on AUX 1: 20000 - 10000 = 10000 counts, which is 1000.0 usec.
        QCOMPARE(Entry("Edit8")->text(), QString("1000.0"));
        Click(F->PivUnitChoice->Item(0));
        QCOMPARE(F->Model().PivUnitIndex(), 0);
        QCOMPARE(Entry("Edit6")->text(), QString("2.0000"));
        // Changing the unit rewrites the texts but leaves the count alone: 2000.0 usec and 2.0000
        // msec are both 20000.
        QCOMPARE(F->Model().Delay(3), 20000);
        QCOMPARE(Wire(), QString());
    }

    void TypedEntryShowsWhenLeft() {
        Click(F->PivModeButton);
        // Read after the mode switch, so the comparison below sees the effect of typing alone.
        const QString before = Entry("Edit4")->text();
        Type(Entry("Edit6"), "4");
        QCOMPARE(Entry("Edit4")->text(), before); // typing alone shows nothing
        QTest::keyClick(Entry("Edit6"), Qt::Key_Tab);
        QCOMPARE(Entry("Edit4")->text(), QString(" 4.0000"));
        QCOMPARE(Entry("Edit6")->text(), QString("4"));
        QCOMPARE(F->Model().Delay(3), 20000); // shown, not taken yet
        Click(F->PivModeButton);              // the operator's next action takes it
        // 4 msec at 10000 counts each.
        QCOMPARE(F->Model().Delay(3), 40000);
        QCOMPARE(Wire(), QString());
    }

    void EnterRing_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("typed"); // empty: Enter without a change
        QTest::addColumn<QString>("next");
        QTest::addColumn<QString>("lines");
        // AUX 1's delay is the reference for the others, so Enter here sends all four channels
        // even when nothing was changed.
        QTest::newRow("Edit6: all four")
            << "Edit6"
            << ""
            << "Edit8"
            << "S1 10000/E1 10100\rS2 15000/E2 15200\rS3 20000/E3 20300\rS4 25000/E4 25400\r";
        QTest::newRow("Edit8: laser 1") << "Edit8"
                                        << ""
                                        << "Edit7"
                                        << "S1 10000/E1 10100\r";
        // Laser 2 is placed before AUX 2 by this entry: 25000 - 2000 = 23000. AUX 2 itself does
        // not move, so one line is enough.
        QTest::newRow("Edit7: laser 2") << "Edit7"
                                        << "0.2"
                                        << "Edit9"
                                        << "S2 23000/E2 23200\r";
        // This interval places AUX 2 after AUX 1, 20000 + 5000 = 25000, and laser 2 keeps its lead
        // on AUX 2, 25000 - 10000 = 15000, so both are sent.
        QTest::newRow("Edit9: laser 2, then AUX 2") << "Edit9"
                                                    << ""
                                                    << "Edit6"
                                                    << "S2 15000/E2 15200\rS4 25000/E4 25400\r";
        // 20000 - 30000 = -10000 for laser 1, so nothing is sent, yet the focus still moves on.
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
        // The trailing letter is dropped and 0.5 msec gives 5000, ending at 5000 + 500.
        QTest::newRow("Edit10: untidied camera delay") << "Edit10"
                                                       << "0.5x"
                                                       << "Edit10"
                                                       << "S0 5000/E0 5500\r";
        // AUX 1 moves to 5000, which puts laser 1 at 5000 - 10000 = -5000 and leaves it out. The
        // rest still go: AUX 2 at 5000 + 5000 = 10000 and laser 2 at 10000 - 10000 = 0, which
        // counts as sendable.
        QTest::newRow("Edit6: negative laser 1 skipped")
            << "Edit6"
            << "0.5"
            << "Edit8"
            << "S2 0/E2 200\rS3 5000/E3 5300\rS4 10000/E4 10400\r";
    }
    void EnterRing() {
        QFETCH(QString, entry);
        QFETCH(QString, typed);
        QFETCH(QString, next);
        QFETCH(QString, lines);
        Click(F->PivModeButton);
        QLineEdit *e = Entry(entry);
        if (typed.isEmpty())
            FocusOn(e);
        else
            Type(e, typed);
        PressEnter();
        QCOMPARE(QApplication::focusWidget()->objectName(), next);
        // Nothing was read from the wire earlier in this test, so this also proves that switching
        // the mode and typing sent nothing.
        QCOMPARE(Wire(), lines);
    }

    void EnterGoesRoundTheRing() {
        Click(F->PivModeButton);
        FocusOn(Entry("Edit6"));
        QStringList visited;
        // Four presses for four entries: the last must land on the starting entry, which shows
        // that the ring closes.
        for (int i = 0; i < 4; ++i) {
            PressEnter();
            visited << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(visited, (QStringList{"Edit8", "Edit7", "Edit9", "Edit6"}));
    }
};

QTEST_MAIN(PivViewTest)
#include "tst_pivview.moc"
