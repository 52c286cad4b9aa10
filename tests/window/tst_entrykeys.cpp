// The timing entries of the real main window: Enter moves the focus as the panel does and commits
// through the real key, typing and clicks reach the panel model, the external clock list and
// menu follow it, and the entries show what it tells (right-aligned, red text).
#include "tests/support/TestSupport.h"
#include "tests/support/WireSupport.h"
#include "window/EntryText.h"
#include "window/MainWindow.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

// Plays the operator on the timing entries with synthetic clicks and keys, then compares three
// views of the result: the panel model, the widgets, and the command text that reached the wire.
// Qt Test calls init() and cleanup() around every test function and every data row, so no typed
// text or chosen unit carries over to the next. Wire() is the shared state to watch, because
// reading it also empties it. The `_data` slots feed the slot of the same name, and most tests end
// with ShowsModel() to prove that no other entry drifted from the model.
class EntryKeysTest : public QObject {
    Q_OBJECT
    WireSession Session;
    Form F;

    // Hands over only what was sent since the previous call, so two calls in a row split the
    // traffic: after "X -2\r" has been read, the next menu choice yields just "X 4\r". A call
    // whose result is dropped clears the slate.
    QString Wire() { return QString::fromStdString(Session.Wire(F.get())); }
    // Searches by object name at every depth and accepts only a widget of type T, so a right name
    // on the wrong type ends here too. qFatal stops the program because QVERIFY contains a plain
    // `return;` and cannot stand in a function that returns a value.
    template <class T = QWidget> T *Child(const QString &name) {
        T *w = F->findChild<T *>(name);
        if (!w) qFatal("no control %s", qPrintable(name));
        return w;
    }

    // The operator types `text` over the entry's contents.
    static void Type(QLineEdit *entry, const QString &text) {
        FocusOn(entry);
        // With everything selected, the first key replaces the old contents. An empty `text` sends
        // no key and leaves the entry unchanged. Nothing is committed here; that is left to the
        // caller's Enter, Tab or click.
        entry->selectAll();
        QTest::keyClicks(entry, text);
    }

    // The mode and each delay's unit as the model has them: "Hz 11111" (1 msec, 0 usec,
    // camera first).
    QString ModelChoices() {
        // The digits run in channel order from 0, so "Hz 10111" means that only channel 1, laser
        // 1, is in usec. Any mode other than Hz and kHz reads as "Ext ".
        const FrequencyMode mode = F->Model().Mode();
        QString text = mode == FrequencyMode::Hz    ? "Hz "
                       : mode == FrequencyMode::KHz ? "kHz "
                                                    : "Ext ";
        for (int ch = 0; ch < ChannelCount; ++ch)
            text += F->Model().DelayInMsec(ch) ? '1' : '0';
        return text;
    }

    // Every entry shows the model's text and colour.
    void ShowsModel() {
        // The cast needs the PanelEntry values to run from 0 without gaps. A failed check returns
        // from this helper only: the test is marked as failed, but its caller carries on with the
        // next statement.
        for (int i = 0; i < PanelEntryCount; ++i) {
            const auto entry = static_cast<PanelEntry>(i);
            QLineEdit *e = F->EntryWidget(entry);
            QCOMPARE(e->text(), QString::fromStdString(F->Model().EntryText(entry)));
            QVERIFY2(EntryIsRed(e) == F->Model().EntryRed(entry), qPrintable(e->objectName()));
        }
    }

  private slots:
    void initTestCase() { SetUpApplication(); }
    void init() {
        F = Session.Start();
        // A failure here keeps the test function from running, so the tests may take an identified
        // controller for granted.
        QVERIFY(SessionOf(F->Model()).IsIdentified());
    }
    void cleanup() { Session.Stop(F); }

    void EnterMovesFocusAndCommits_data() {
        QTest::addColumn<bool>("piv");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("typed"); // empty: Enter without a change
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("line");
        // One millisecond is 10000 on the wire, so 0.5 becomes S0 5000. The E value is the start
        // plus an amount that differs by channel: 500 for the camera (5500), 100 for laser 1
        // (30100), 200 for laser 2 (15200).
        QTest::newRow("camera to laser 1") << false << "Edit10"
                                           << "0.5"
                                           << "Edit2"
                                           << "S0 5000/E0 5500\r";
        QTest::newRow("laser 1 to laser 2") << false << "Edit2"
                                            << "3"
                                            << "Edit3"
                                            << "S1 30000/E1 30100\r";
        // With nothing typed, Enter still sends the delay the entry shows.
        QTest::newRow("laser 2 to AUX 1") << false << "Edit3"
                                          << ""
                                          << "Edit4"
                                          << "S2 15000/E2 15200\r";
        QTest::newRow("AUX 1 to AUX 2") << false << "Edit4"
                                        << ""
                                        << "Edit5"
                                        << "S3 20000/E3 20300\r";
        QTest::newRow("AUX 2 back to laser 1") << false << "Edit5"
                                               << ""
                                               << "Edit2"
                                               << "S4 25000/E4 25400\r";
        QTest::newRow("refused delay moves on, sends nothing") << false << "Edit4"
                                                               << "-1"
                                                               << "Edit5"
                                                               << "";
        QTest::newRow("frequency to laser 1") << false << "Edit1"
                                              << "50"
                                              << "Edit2"
                                              << "F 50.00\r";
        QTest::newRow("frequency in PIV mode to AUX 1's PIV entry") << true << "Edit1"
                                                                    << ""
                                                                    << "Edit6"
                                                                    << "F 59.94\r";
        // Laser 1's entry is locked in PIV mode: the focus stays.
        QTest::newRow("camera in PIV mode stays") << true << "Edit10"
                                                  << "0.5x"
                                                  << "Edit10"
                                                  << "S0 5000/E0 5500\r";
        // Enter never reaches a control: the radio button keeps the focus and is not chosen.
        QTest::newRow("radio button swallows Enter") << false << "RadioButton5"
                                                     << ""
                                                     << "RadioButton5"
                                                     << "";
    }
    void EnterMovesFocusAndCommits() {
        QFETCH(bool, piv);
        QFETCH(QString, from);
        QFETCH(QString, typed);
        QFETCH(QString, to);
        QFETCH(QString, line);
        if (piv) QTest::mouseClick(F->PivModeButton, Qt::LeftButton);
        QVERIFY(F->Model().PivMode() == piv);
        // Drops whatever the PIV click sent, so the comparison below sees the effect of Enter
        // alone.
        Wire();
        // Looked up as a plain QWidget because one row starts on a radio button. A row that types
        // must start on an entry, or the cast to QLineEdit below gives null.
        auto *start = Child(from);
        if (typed.isEmpty())
            FocusOn(start);
        else
            Type(qobject_cast<QLineEdit *>(start), typed);
        PressEnter();
        QCOMPARE(QApplication::focusWidget()->objectName(), to);
        QCOMPARE(Wire(), line);
        // Enter must leave mode and units alone. Had it pressed RadioButton5, laser 1 would be in
        // usec and this would read "Hz 10111".
        QCOMPARE(ModelChoices(), QString("Hz 11111"));
        QVERIFY(F->MsecChoices[1]->isChecked());
        ShowsModel();
    }

    void RadioClickReachesModel_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("choices"); // as ModelChoices gives them afterwards
        QTest::addColumn<QString>("line");
        // The entry's 59.94 is kept as text and read in the new unit: 59.94 kHz goes out as F
        // 59940, while in Hz it goes out as F 59.94. Both choices send the camera's S0 and E0
        // along.
        QTest::newRow("kHz") << "RadioButton2"
                             << "kHz 11111"
                             << "F 59940/S0 1000/E0 1500\r";
        QTest::newRow("Hz kept chosen, sent again") << "RadioButton1"
                                                    << "Hz 11111"
                                                    << "F 59.94/S0 1000/E0 1500\r";
        QTest::newRow("Ext") << "RadioButton3"
                             << "Ext 11111"
                             << "X 1\r";
        // A change of unit sends nothing by itself.
        QTest::newRow("laser 1 in usec") << "RadioButton5"
                                         << "Hz 10111"
                                         << "";
        QTest::newRow("camera in usec") << "RadioButton13"
                                        << "Hz 01111"
                                        << "";
        QTest::newRow("AUX 2 in msec kept") << "RadioButton10"
                                            << "Hz 11111"
                                            << "";
    }
    void RadioClickReachesModel() {
        QFETCH(QString, button);
        QFETCH(QString, choices);
        QFETCH(QString, line);
        auto *radio = Child<QRadioButton>(button);
        QTest::mouseClick(radio, Qt::LeftButton);
        QVERIFY(radio->isChecked());
        QCOMPARE(ModelChoices(), choices);
        QCOMPARE(Wire(), line);
        // The frequency entry and the divider list take turns.
        const bool ext = F->Model().Mode() == FrequencyMode::Ext;
        QCOMPARE(F->FrequencyEntry->isHidden(), ext);
        QCOMPARE(F->ExtClockList->isHidden(), !ext);
        // All channels are checked, not just the clicked one, so a click that disturbed another
        // channel's msec/usec pair would show.
        for (int ch = 0; ch < ChannelCount; ++ch) {
            const size_t i = static_cast<size_t>(ch);
            QCOMPARE(F->MsecChoices[i]->isChecked(), F->Model().DelayInMsec(ch));
            QCOMPARE(F->UsecChoices[i]->isChecked(), !F->Model().DelayInMsec(ch));
        }
        ShowsModel();
    }

    void TypingAndLeavingReachModel() {
        Type(F->DelayEntries[1], "12abc");
        // The model follows each keystroke, letters included; the text is cut to its leading
        // number only when the focus leaves.
        QCOMPARE(F->Model().EntryText(PanelEntry::Laser1Delay), std::string("12abc"));
        FocusOn(F->DelayEntries[2]);
        QCOMPARE(F->DelayEntries[1]->text(), QString("12"));
        QCOMPARE(F->Model().Delay(1), 10000); // leaving only tidies the text
        // The operator's next action takes what every entry shows.
        QTest::mouseClick(Child<QRadioButton>("RadioButton7"), Qt::LeftButton); // laser 2 usec
        // The click on laser 2's unit also commits laser 1's pending text: 12 msec is 120000,
        // where the delay had still been 10000.
        QCOMPARE(F->Model().Delay(1), 120000);
        Type(F->DelayEntries[2], "abc");
        QTest::keyClick(F->DelayEntries[2], Qt::Key_Tab);
        QCOMPARE(F->DelayEntries[2]->text(), QString());
        QTest::mouseClick(Child<QRadioButton>("RadioButton7"), Qt::LeftButton);
        // Laser 2's entry is empty by now, yet its delay after the action is 500 and not zero.
        QCOMPARE(F->Model().Delay(2), 500);
        // The first read in this test, so it covers every step above: typing, leaving and unit
        // clicks all stay off the wire.
        QCOMPARE(Wire(), QString());
        ShowsModel();
    }

    void ExternalClockListAndMenuFollowModel() {
        QAction *menu4 = Child<QAction>("N122"), *menu2 = Child<QAction>("N141"),
                *menu3 = Child<QAction>("N112");
        menu4->trigger(); // in Hz the menu only remembers its divider
        QCOMPARE(F->Model().ExtClockIndex(), 4);
        QVERIFY(menu4->isChecked());
        QCOMPARE(Wire(), QString());
        QTest::mouseClick(F->ExtChoice, Qt::LeftButton);
        QVERIFY(F->ExtClockList->isVisible());
        QCOMPARE(F->ExtClockList->currentIndex(), 4);
        // Choosing Ext sends the divider remembered from the menu. The list index is not the
        // number sent: index 4 gives X -2, index 2 gives X 4 and index 3 gives X -1.
        QCOMPARE(Wire(), QString("X -2\r"));
        // In Ext the menu moves the list, and the list moves the menu.
        menu2->trigger();
        QCOMPARE(F->ExtClockList->currentIndex(), 2);
        QCOMPARE(Wire(), QString("X 4\r"));
        FocusOn(F->ExtClockList);
        QTest::keyClick(F->ExtClockList, Qt::Key_Down); // the operator picks the next item
        QCOMPARE(F->ExtClockList->currentIndex(), 3);
        QCOMPARE(F->Model().ExtClockIndex(), 3);
        QVERIFY(menu3->isChecked());
        QVERIFY(!menu2->isChecked());
        QCOMPARE(Wire(), QString("X -1\r"));
        QTest::mouseClick(F->HzChoice, Qt::LeftButton);
        QVERIFY(F->FrequencyEntry->isVisible());
        QVERIFY(F->ExtClockList->isHidden());
    }

    void EntriesAreRightAligned() {
        for (int i = 0; i < PanelEntryCount; ++i) {
            QLineEdit *e = F->EntryWidget(static_cast<PanelEntry>(i));
            // The mask removes the vertical flags, which a QLineEdit's alignment also carries and
            // which would spoil a direct comparison.
            QVERIFY2((e->alignment() & Qt::AlignHorizontal_Mask) == Qt::AlignRight,
                     qPrintable(e->objectName()));
        }
    }

    void RedTextShown() {
        const QColor red(Qt::red), normal(Qt::black);
        // Reads the palette itself, as a check on ShowsModel(), which relies on EntryIsRed().
        const auto textColour = [](const QLineEdit *e) {
            return e->palette().color(QPalette::Text);
        };
        Type(F->DelayEntries[3], "-1");
        QTest::keyClick(F->DelayEntries[3], Qt::Key_Tab);
        QCOMPARE(textColour(F->DelayEntries[3]), red);
        QCOMPARE(textColour(Child<QLineEdit>("Edit8")), red); // AUX 1 before laser 1
        // Laser 1's own delay stays black: only the refused entry and the one that depends on it
        // turn red.
        QCOMPARE(textColour(F->DelayEntries[1]), normal);
        ShowsModel();
        // 2 msec puts AUX 1 after laser 1's 1 msec again, so both entries lose their red on
        // leaving, without Enter.
        Type(F->DelayEntries[3], "2");
        QTest::keyClick(F->DelayEntries[3], Qt::Key_Tab);
        QCOMPARE(textColour(F->DelayEntries[3]), normal);
        QCOMPARE(textColour(Child<QLineEdit>("Edit8")), normal);
        // kHz has to be chosen before typing, since the limit tested here applies in that unit.
        QTest::mouseClick(F->KHzChoice, Qt::LeftButton);
        Type(F->FrequencyEntry, "3000"); // beyond 32 bits in kHz
        QTest::keyClick(F->FrequencyEntry, Qt::Key_Tab);
        QCOMPARE(textColour(F->FrequencyEntry), red);
        ShowsModel();
    }
};

// Creates the application object and runs the private slots. The .moc include must follow the
// class, because a Q_OBJECT class defined in a .cpp file gets its meta-object code that way.
QTEST_MAIN(EntryKeysTest)
#include "tst_entrykeys.moc"
