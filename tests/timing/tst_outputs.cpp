// The output buttons on the real main window, with the lines they put on the wire as the
// controller simulator receives them.
#include "app/Form1Unit.h"
#include "platform/SpeedButton.h"
#include "tests/support/SimSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WireSupport.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {

// Switches outputs by clicking the form's buttons and compares the text the simulator then
// receives, or checks that a refused switch sends nothing. A test prepares entries and mode, calls
// Wire() to discard whatever that sent, clicks, then reads Wire() again. Where a refusal is
// expected, AnswerWarning() must be called before the click, because the modal box holds the click
// until it is closed. SeenBox carries what the box showed back to the test. Qt runs init() and
// cleanup() around each data row, so no row inherits buttons or entries from another.
struct SeenBox {
    bool Shown = false;
    QString Title, Text;
    QStringList Buttons;
    QPoint Pos;
};

// Answers the next message box with its only button, noting what it showed and where.
void AnswerWarning(SeenBox *seen) {
    // The lambda writes through the pointer later, so the SeenBox must outlive the click. A failed
    // check in here leaves only the lambda, not the test.
    WhenModal([seen](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        QVERIFY2(box, "expected a message box");
        seen->Shown = true;
        seen->Title = box->windowTitle();
        seen->Text = box->text();
        seen->Pos = box->pos();
        for (QAbstractButton *b : box->buttons())
            seen->Buttons << b->text();
        box->buttons().first()->click();
    });
}

} // namespace

class OutputsTest : public QObject {
    Q_OBJECT
    WireSession Session;
    // Declared after Session, so a form still held when the test object dies is destroyed before
    // the session it talks to.
    std::unique_ptr<TForm1> F;

    TSpeedButton *Button(const QString &name) { return F->findChild<TSpeedButton *>(name); }

    // The operator's click: only enabled buttons react, and the handler runs after the flip.
    void Click(const QString &name) {
        TSpeedButton *b = Button(name);
        // On a wrong name this leaves only Click(), before the null pointer is used; the calling
        // test runs on with the failure recorded.
        QVERIFY2(b, qPrintable(name));
        QTest::mouseClick(b, Qt::LeftButton);
    }

    std::string Wire() { return Session.Wire(F.get()); }

  private slots:
    void initTestCase() { SetUpApplication(); }
    void init() {
        F = Session.Start();
        QCOMPARE(F->ConnectState(), 1);
    }
    void cleanup() { Session.Stop(F); }

    // The expected line holds the whole text of one click. In the mask the camera is the rightmost
    // digit, laser 1 the second, laser 2 the third and AUX 2 the leftmost.
    void SwitchingSendsTimingAndMask_data() {
        QTest::addColumn<QStringList>("before"); // clicks and settings made first
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("down"); // the buttons down afterwards
        QTest::newRow("camera in Hz")
            << QStringList{} << "SpeedButton3"
            << "F 59.94/S0 1000/E0 1500/O 00001\r" << QStringList{"SpeedButton3"};
        // The camera's timing is not sent again, but the mask always states the full set: 00001
        // for the camera and 00100 for laser 2 give 00101.
        QTest::newRow("laser 2 while the camera is on")
            << QStringList{"SpeedButton3"} << "SpeedButton2"
            << "S2 15000/E2 15200/O 00101\r"
            << QStringList{"SpeedButton3", "SpeedButton2", "SpeedButton8"};
        // With the external clock the line opens with X in place of F; the camera's start and end
        // are unchanged.
        QTest::newRow("camera in Ext, divider index 4")
            << QStringList{"Ext4"} << "SpeedButton3"
            << "X -2/S0 1000/E0 1500/O 00001\r" << QStringList{"SpeedButton3"};
        QTest::newRow("AUX 2 with every output off")
            << QStringList{} << "SpeedButton5"
            << "S4 25000/E4 25400/O 10000\r" << QStringList{"SpeedButton5", "SpeedButton9"};
        QTest::newRow("laser 1 off sends the mask alone")
            << QStringList{"SpeedButton3", "SpeedButton1"} << "SpeedButton1"
            << "O 00001\r" << QStringList{"SpeedButton3"};
        // Outside the camera, each output has two buttons that must agree: 1 with 6, 2 with 8, 4
        // with 7 and 5 with 9.
        QTest::newRow("PIV laser 2 moves its output button")
            << QStringList{"PIV"} << "SpeedButton8"
            << "S2 15000/E2 15200/O 00100\r" << QStringList{"SpeedButton8", "SpeedButton2"};
        QTest::newRow("PIV AUX 1 off") << QStringList{"SpeedButton4", "PIV"} << "SpeedButton7"
                                       << "O 00000\r" << QStringList{};
    }
    void SwitchingSendsTimingAndMask() {
        QFETCH(QStringList, before);
        QFETCH(QString, button);
        QFETCH(QString, line);
        QFETCH(QStringList, down);
        for (const QString &step : before) {
            if (step == "Ext4") {
                // Set before the radio button is clicked, so the change to Ext already finds this
                // index.
                F->ExtClkDivIndex = 4;
                F->RadioButton3->click();
            } else if (step == "PIV") {
                F->PIVmodeBtn->click();
            } else {
                Click(step);
            }
        }
        // Drops what the preparing steps sent; otherwise the laser 2 row would also see the
        // camera's line.
        Wire();
        Click(button);
        QCOMPARE(QString::fromStdString(Wire()), line);
        // All nine buttons are checked, so one that is down without being listed fails as well.
        for (int i = 1; i <= 9; ++i) {
            QString name = QString("SpeedButton%1").arg(i);
            QVERIFY2(Button(name)->Down() == down.contains(name), qPrintable(name));
        }
        QVERIFY(NoModalPending());
    }

    // Entry and button often belong to different outputs: a bad value in AUX 1's entry also keeps
    // laser 1 from being switched on.
    void NegativeEntryRefusesSwitchOn_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("button");
        QTest::newRow("AUX 1 delay, laser 1") << "Edit4"
                                              << "-1"
                                              << "SpeedButton1";
        // One millisecond is 10000 counts, so this is -0.1 count. Rounded first it would be 0 and
        // pass; the sign has to be judged before rounding.
        QTest::newRow("camera delay negative below one count") << "Edit10"
                                                               << "-0.00001"
                                                               << "SpeedButton5";
        QTest::newRow("frequency") << "Edit1"
                                   << "-5"
                                   << "SpeedButton3";
        // 300000 ms is 3000000000 counts, above the 32-bit limit of 2147483647. It gets the same
        // warning as a negative value.
        QTest::newRow("delay beyond 32 bits") << "Edit3"
                                              << "300000"
                                              << "SpeedButton2";
        // The entry is never left (the output buttons take no focus): its text counts as it will
        // be tidied.
        QTest::newRow("untidied negative delay") << "Edit2"
                                                 << "-5ms"
                                                 << "SpeedButton1";
        // The delay is exactly 2147483647 counts and still fits; laser 1's end, 100 counts later,
        // does not.
        QTest::newRow("end beyond 32 bits") << "Edit2"
                                            << "214748.3647"
                                            << "SpeedButton1";
        // 2147483600 counts plus the camera's width of 500 is 2147484100, past the limit, and it
        // refuses AUX 1 too.
        QTest::newRow("camera end beyond 32 bits, another output") << "Edit10"
                                                                   << "214748.36"
                                                                   << "SpeedButton4";
        // The row never enters PIV mode, yet the PIV entry still counts.
        QTest::newRow("PIV interval") << "Edit7"
                                      << "-0.5"
                                      << "SpeedButton4";
    }
    void NegativeEntryRefusesSwitchOn() {
        QFETCH(QString, entry);
        QFETCH(QString, text);
        QFETCH(QString, button);
        // Only the text is set and no refresh is called, so the click itself has to take the new
        // text into account.
        F->findChild<QLineEdit *>(entry)->setText(text);
        SeenBox seen;
        AnswerWarning(&seen);
        Click(button);
        QVERIFY(seen.Shown);
        QCOMPARE(seen.Title, QString::fromUtf8("警告"));
        QCOMPARE(seen.Text, QString::fromUtf8("設定値がマイナスです。\n修正してください。"));
        QCOMPARE(seen.Buttons, QStringList{"OK"});
        const QRect frame = F->frameGeometry();
        // The box belongs 100 pixels right of the frame's left edge and half the frame's height
        // down, title bar included.
        QCOMPARE(seen.Pos, QPoint(frame.left() + 100, frame.top() + frame.height() / 2));
        // The click has already flipped the button down, so a refusal must raise it again.
        QVERIFY(!Button(button)->Down());
        QCOMPARE(Wire(), std::string());
    }

    void EveryOutputBlockedByNegativeInterval() {
        // Laser 1 at 2 ms and AUX 1 at 1 ms: AUX 1 minus laser 1 is negative.
        F->Edit2->setText("2");
        F->Edit4->setText("1");
        F->RefreshTimingValues();
        for (const char *name :
             {"SpeedButton3", "SpeedButton1", "SpeedButton2", "SpeedButton4", "SpeedButton5"}) {
            // A fresh record for each button, so an earlier warning cannot pass for this one.
            SeenBox seen;
            AnswerWarning(&seen);
            Click(name);
            QVERIFY2(seen.Shown, name);
            QVERIFY2(!Button(name)->Down(), name);
        }
        QCOMPARE(Wire(), std::string());
    }

    void RefusedPivButtonRaisesBoth() {
        F->PIVmodeBtn->click();
        // AUX 1 stands at 2 ms, so laser 1 comes to 2 - 5 = -3 ms.
        F->Edit8->setText("5"); // laser 1 before the trigger
        F->ApplyPivValues();
        SeenBox seen;
        AnswerWarning(&seen);
        Click("SpeedButton6");
        QVERIFY(seen.Shown);
        QVERIFY(!Button("SpeedButton6")->Down());
        // Laser 1's ordinary button must come up too, or the two would disagree after leaving PIV
        // mode.
        QVERIFY(!Button("SpeedButton1")->Down());
        QCOMPARE(Wire(), std::string());
    }

    void SwitchingOffIsNeverRefused() {
        // An output must not stay on at the controller while its button shows it off.
        Click("SpeedButton1");
        F->PIVmodeBtn->click();
        Click("SpeedButton9");
        Wire();
        // AUX 1 goes to -1 ms and the other three delays, derived from it, turn negative as well,
        // so switching on would be refused here.
        F->Edit6->setText("-1");
        F->ApplyPivValues();
        Click("SpeedButton6");
        QVERIFY(!Button("SpeedButton1")->Down());
        // Laser 1's digit is cleared, while AUX 2, still on, keeps its own.
        QCOMPARE(Wire(), std::string("O 10000\r"));
        F->PIVmodeBtn->click();
        Click("SpeedButton5");
        QVERIFY(!Button("SpeedButton9")->Down());
        QCOMPARE(Wire(), std::string("O 00000\r"));
        QVERIFY(NoModalPending());
    }

    // The same -5 refuses the camera in Hz mode; with the external clock the frequency entry is
    // not used and must not count.
    void HiddenFrequencyDoesNotBlock() {
        F->Edit1->setText("-5");
        F->ExtClkDivIndex = 0;
        F->RadioButton3->click();
        Wire();
        Click("SpeedButton1");
        QVERIFY(Button("SpeedButton1")->Down());
        QCOMPARE(QString::fromStdString(Wire()), QString("S1 10000/E1 10100/O 00010\r"));
    }
};

// Creates the QApplication that widgets and simulated clicks need. The .moc include below supplies
// the meta-object code for a Q_OBJECT class defined in a .cpp file.
QTEST_MAIN(OutputsTest)
#include "tst_outputs.moc"
