// The timing entries on the real main window: counts, units, the external clock choice and Enter.
#include "app/Form1Unit.h"
#include "platform/RadioGroup.h"
#include "tests/support/CountText.h"
#include "tests/support/TestSupport.h"
#include "timing/EntryText.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

// Checks how the main window turns its timing entries into counts. A typical test sets entry text
// and unit buttons, has the values refreshed, and compares the stored count, the tidied text and
// the red colour. A delay counts 10000 to the msec and 10 to the usec; the frequency is held in
// mHz. A unit set with setChecked is followed by an explicit refresh, while a click or leaving an
// entry brings the count up to date by itself. Tests start from Hz and msec, so they set only what
// differs.
class TimingEntryTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TForm1> F;
    // Made before the form and deleted after it, so the form does not outlive the settings folder
    // it was started with.
    TempSettingsFolder *Folder = nullptr;

    // Hz with every delay in msec, as a fresh settings file gives.
    void Defaults() {
        F->RadioButton1->setChecked(true);
        for (QRadioButton *r : F->MsecRadios) r->setChecked(true);
        F->RefreshTimingValues();
    }

  private slots:
    void initTestCase() { SetUpApplication(); }
    void init() {
        Folder = new TempSettingsFolder;
        F = StartForm();
        Defaults();
    }
    void cleanup() {
        F->DropConnection(); // closing must not ask about outputs
        F.reset();
        delete Folder;
        ClearModalAnswers();
    }

    void CountsAndColours_data() {
        QTest::addColumn<int>("channel");
        QTest::addColumn<bool>("msec");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<qlonglong>("count");
        QTest::addColumn<bool>("red");
        QTest::newRow("0.12 ms") << 1 << true << "0.12" << 5000 << 1200LL << false;
        QTest::newRow("1.25 us") << 2 << false << "1.25" << 5000 << 12LL << false;
        QTest::newRow("-1.25 us red") << 3 << false << "-1.25" << 5000 << -12LL << true;
        // The count is cut to 0 and the colour follows the count, so a minus sign alone does not
        // make the entry red.
        QTest::newRow("-0.1 us shows normal") << 4 << false << "-0.1" << 5000 << 0LL << false;
        QTest::newRow("-0.2 us") << 0 << false << "-0.2" << 5000 << -1LL << true;
        // An empty entry is read as 50 in the chosen unit: 50 us is 500 counts.
        QTest::newRow("empty us counts 50") << 1 << false << "" << 5000 << 500LL << false;
        QTest::newRow("too large keeps its value")
            << 1 << true << "999999" << 5000 << 9999990000LL << true;
        // The end, delay + width, must fit in 32 bits too.
        QTest::newRow("end too large") << 2 << true << "214748.3647" << 1 << 2147483647LL << true;
        QTest::newRow("end just fits") << 3 << true << "214748.3647" << 0 << 2147483647LL << false;
        QTest::newRow("negative width ends in range")
            << 4 << true << "214748.3647" << -5000 << 2147483647LL << false;
    }
    void CountsAndColours() {
        QFETCH(int, channel);
        QFETCH(bool, msec);
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(qlonglong, count);
        QFETCH(bool, red);
        auto ch = static_cast<size_t>(channel);
        // Set before the refresh, because the colour judges delay plus width and not the delay
        // alone.
        F->PulsWidth[ch] = width;
        if (msec)
            F->MsecRadios[ch]->setChecked(true);
        else
            F->MsecRadios[ch]->parentWidget()->findChildren<QRadioButton *>()[1]->setChecked(true);
        F->DelayEdits[ch]->setText(text);
        F->RefreshTimingValues();
        QCOMPARE(F->ChannelDelay[ch], count);
        QCOMPARE(EntryIsRed(F->DelayEdits[ch]), red);
    }

    void FrequencyModes() {
        F->RadioButton1->click(); // clicking the chosen mode keeps it chosen
        QVERIFY(F->RadioButton1->isChecked());
        F->RadioButton12->click();
        QVERIFY(F->RadioButton12->isChecked());
        F->Edit1->setText("2");
        F->RefreshTimingValues();
        QCOMPARE(F->CameraFreqMilliHz, 2000);
        F->RadioButton2->click(); // kHz reads the same number in the new unit
        QCOMPARE(F->Edit1->text(), QString("2"));
        QCOMPARE(F->CameraFreqMilliHz, 2000000);
        F->Edit1->setText("3000");
        F->RefreshTimingValues();
        QVERIFY(EntryIsRed(F->Edit1)); // does not fit in 32 bits

        // Set before Ext is chosen, because the list takes its position from this index at that
        // moment.
        F->ExtClkDivIndex = 4;
        F->RadioButton3->click();
        QCOMPARE(F->CameraFreqMilliHz, 0);
        // isHidden tells whether the widget itself was hidden, whatever the state of its parents;
        // isVisible would also depend on the window.
        QVERIFY(F->Edit1->isHidden());
        QVERIFY(!F->ComboBox2->isHidden());
        QCOMPARE(F->ComboBox2->currentIndex(), 4);

        F->RadioButton1->click();
        QVERIFY(!F->Edit1->isHidden());
        QVERIFY(F->ComboBox2->isHidden());
    }

    void ExternalClockChoicesKeepInStep() {
        // A menu choice while Hz is chosen only remembers the index.
        const int listBefore = F->ComboBox2->currentIndex();
        F->N122->trigger();
        QCOMPARE(F->ExtClkDivIndex, 4);
        QVERIFY(F->N122->isChecked());
        QCOMPARE(F->ComboBox2->currentIndex(), listBefore);
        // Choosing Ext is what carries the remembered index into the list.
        F->RadioButton3->click();
        QCOMPARE(F->ComboBox2->currentIndex(), 4);
        // In Ext the menu moves the list, and the list moves the menu.
        F->N141->trigger();
        QCOMPARE(F->ComboBox2->currentIndex(), 2);
        F->ComboBox2->setCurrentIndex(3);
        // setCurrentIndex does not emit activated, which Qt keeps for a choice by the user, so the
        // test emits it to reach the handler.
        emit F->ComboBox2->activated(3);
        QCOMPARE(F->ExtClkDivIndex, 3);
        QVERIFY(F->N112->isChecked());
        QVERIFY(!F->N141->isChecked());
    }

    void UnitChangeKeepsCount_data() {
        QTest::addColumn<QString>("text"); // laser 1's delay in msec
        QTest::addColumn<qlonglong>("count");
        QTest::addColumn<QString>("usec");
        QTest::addColumn<QString>("msec"); // back in msec, normalised by the refresh
        QTest::addColumn<bool>("red");
        QTest::newRow("1.5 ms") << "1.5" << 15000LL << "1500.0"
                                << "1.5000" << false;
        // Out of range stays out of range, shown with its true value in either unit.
        QTest::newRow("beyond 32 bits") << "300000" << 3000000000LL << "300000000.0"
                                        << "300000.0000" << true;
    }
    void UnitChangeKeepsCount() {
        QFETCH(QString, text);
        QFETCH(qlonglong, count);
        QFETCH(QString, usec);
        QFETCH(QString, msec);
        QFETCH(bool, red);
        F->Edit2->setText(text);
        F->RefreshTimingValues();
        QCOMPARE(F->ChannelDelay[1], count);
        QCOMPARE(EntryIsRed(F->Edit2), red);
        // The click rewrites the text so that the count stays: 1.5 ms becomes 1500.0 us, both
        // 15000. Reading the old text as usec would give 15.
        F->RadioButton5->click();
        QCOMPARE(F->Edit2->text(), usec);
        QCOMPARE(F->ChannelDelay[1], count);
        QCOMPARE(EntryIsRed(F->Edit2), red);
        // HasNegativeEntry answers for out-of-range delays too: 300000 ms is positive, yet it
        // makes this true.
        QCOMPARE(F->HasNegativeEntry(), red);
        F->RadioButton4->click();
        QCOMPARE(F->Edit2->text(), msec);
        QCOMPARE(F->ChannelDelay[1], count);
        QCOMPARE(EntryIsRed(F->Edit2), red);
    }

    void LeavingAnEntryNormalises() {
        FocusOn(F->Edit2);
        F->Edit2->setText("12abc");
        // Moving the focus away runs the exit handling, which cuts the text at the first letter
        // and counts what is left: 12 ms is 120000.
        FocusOn(F->Edit3);
        QCOMPARE(F->Edit2->text(), QString("12"));
        QCOMPARE(F->ChannelDelay[1], 120000);
        // A click made from code does not take the focus, so Edit3 still has it and is left by the
        // FocusOn below.
        F->RadioButton7->click(); // laser 2 in usec
        F->Edit3->setText("abc");
        FocusOn(F->Edit4);
        // Nothing of abc is kept, and the empty entry then counts as 50 us.
        QCOMPARE(F->Edit3->text(), QString());
        QCOMPARE(F->ChannelDelay[2], 500);
    }

    void PivDisplayFollowsDelays() {
        F->Edit2->setText("1");
        F->Edit3->setText("2");
        F->Edit4->setText("3");
        F->Edit5->setText("3");
        F->RefreshTimingValues();
        QCOMPARE(F->PIVunit->ItemIndex(), 0);
        QCOMPARE(F->Edit6->text(), QString(" 3.0000"));
        QCOMPARE(F->Edit8->text(), QString(" 2.0000"));
        QCOMPARE(F->Edit7->text(), QString(" 1.0000"));
        QCOMPARE(F->Edit9->text(), QString(" 0.0000"));
        QVERIFY(!EntryIsRed(F->Edit8));
        QVERIFY(EntryIsRed(F->Edit9)); // a zero interval is red here
        F->RadioButton11->setChecked(true); // AUX 2 in usec: the view turns to usec
        // 3000 us is the same delay as 3 ms, so the intervals stay as they were and are merely
        // shown in the other unit.
        F->Edit5->setText("3000");
        F->RefreshTimingValues();
        QCOMPARE(F->PIVunit->ItemIndex(), 1);
        QCOMPARE(F->Edit6->text(), QString("3000.0"));
        QCOMPARE(F->Edit9->text(), QString("   0.0"));
    }

    void EnterMovesFocus_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("camera to laser 1") << "Edit10" << "Edit2";
        QTest::newRow("laser 1 to laser 2") << "Edit2" << "Edit3";
        QTest::newRow("AUX 1 to AUX 2") << "Edit4" << "Edit5";
        // The ring closes on laser 1; the camera entry, Edit10, leads into it but is not where it
        // returns.
        QTest::newRow("AUX 2 back to laser 1") << "Edit5" << "Edit2";
        QTest::newRow("frequency to laser 1") << "Edit1" << "Edit2";
        QTest::newRow("radio button keeps focus") << "RadioButton4" << "RadioButton4";
    }
    void EnterMovesFocus() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        FocusOn(F->findChild<QWidget *>(from));
        PressEnter();
        QCOMPARE(QApplication::focusWidget()->objectName(), to);
    }

    void NothingChangesBeforeFirstShow() {
        // Constructed without StartForm and not shown, so its handlers must leave text and counts
        // alone even when called directly.
        TForm1 fresh;
        fresh.Edit2->setText("12abc");
        fresh.RadioButton5->setChecked(true);
        fresh.Edit1Exit(fresh.Edit2);
        // The exit handler is given entries and radio buttons alike, so both kinds of sender are
        // tried.
        fresh.Edit1Exit(fresh.RadioButton5);
        fresh.RefreshTimingValues();
        QCOMPARE(fresh.Edit2->text(), QString("12abc"));
        QCOMPARE(fresh.ChannelDelay[1], 0);
    }
};

QTEST_MAIN(TimingEntryTest)
#include "tst_timingentry.moc"
