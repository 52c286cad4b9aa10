// The pulse widths dialog: its form, its keys, reading the widths back, and what closing it sends
// for the outputs that are on.
#include "app/Form1Unit.h"
#include "platform/SpeedButton.h"
#include "tests/support/SimSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WireSupport.h"
#include "timing/EntryText.h"
#include "timing/PulsWidthUnit.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <limits>

// Drives the pulse widths dialog mostly through the connected main window: a test opens it from
// the menu, edits it inside its modal loop, closes it, then looks at the stored widths and at the
// text put on the wire. Widths are counts of 0.1 us, held by the window for channels 0 to 4, while
// the dialog shows them in microseconds. A fresh window is started for every row of test data and
// handed back to the session afterwards. Reading the wire also empties it, so a test reads it once
// just before the step it measures.
class PulsWidthTest : public QObject {
    Q_OBJECT
    WireSession Session;
    std::unique_ptr<TForm1> F;

    std::string Wire() { return Session.Wire(F.get()); }

    // Channels count from 0 but the entries from 1, so channel 0 is Edit1 and channel 4 is Edit5.
    static QLineEdit *Entry(QWidget *dialog, int channel) {
        return dialog->findChild<QLineEdit *>(QString("Edit%1").arg(channel + 1));
    }

    // Opens the dialog from the menu; `edit` runs inside it and must close it. The dialog is
    // the same widget at every opening, so it is watched for here rather than by WhenModal.
    void OpenDialog(std::function<void(QWidget *)> edit) {
        bool ran = false;
        QTimer poll;
        poll.setInterval(5);
        // The menu action below does not return while the dialog is modal, so this timer, firing
        // in the dialog's own event loop, is what gets the test inside.
        connect(&poll, &QTimer::timeout, this, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible() || modal->objectName() != "PulsWidthForm") return;
            // Stopped before the edit runs: an edit that processes events would otherwise let the
            // timer start it a second time.
            poll.stop();
            ran = true;
            edit(modal);
        });
        poll.start();
        F->N1->trigger();
        // Fails when the menu opened no such dialog. A failure here returns from this helper only,
        // and the calling test goes on.
        QVERIFY(ran);
    }

    // Opens the dialog, types the texts given (by channel; null keeps the entry) and closes it
    // with its button.
    void EditWidths(const std::array<const char *, 5> &texts) {
        OpenDialog([texts](QWidget *d) {
            for (int ch = 0; ch < 5; ++ch)
                if (texts[static_cast<size_t>(ch)]) {
                    Entry(d, ch)->setText(texts[static_cast<size_t>(ch)]);
                    // setText clears the modified flag of a QLineEdit, so it is set again to leave
                    // the entry as typing would.
                    Entry(d, ch)->setModified(true);
                }
            d->findChild<QPushButton *>("Button1")->click();
        });
    }

  private slots:
    void initTestCase() { SetUpApplication(); }
    void init() {
        F = Session.Start();
        QCOMPARE(F->ConnectState(), 1);
    }
    void cleanup() { Session.Stop(F); }

    void ReadBack_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        const int max = std::numeric_limits<int32_t>::max();
        const int min = std::numeric_limits<int32_t>::min();
        QTest::newRow("0.55 truncated") << "0.55" << 5;
        // A count is ten times the text, cut and not rounded: 0.56 gives 5.6 and so 5.
        QTest::newRow("0.56 truncated") << "0.56" << 5;
        QTest::newRow("12.5") << "12.5" << 125;
        QTest::newRow("as written") << "   2.3" << 23;
        // Text that is not wholly a number falls back to 500 us, 5000 counts; it does not keep the
        // previous width, as a number out of range does.
        QTest::newRow("not a number") << "abc" << 5000;
        QTest::newRow("number and text") << "12abc" << 5000;
        QTest::newRow("empty") << "" << 5000;
        QTest::newRow("negative kept") << "-3" << -30;
        QTest::newRow("negative truncated toward zero") << "-0.19" << -1;
        QTest::newRow("largest") << "214748364.7" << max;
        QTest::newRow("smallest") << "-214748364.8" << min;
        QTest::newRow("too large keeps the previous") << "214748364.8" << 777;
        QTest::newRow("far too large keeps the previous") << "1e300" << 777;
        QTest::newRow("too small keeps the previous") << "-999999999" << 777;
    }
    void ReadBack() {
        QFETCH(QString, text);
        QFETCH(int, count);
        // 777 is the width held before, a count that none of the texts yields.
        QCOMPARE(ReadPulsWidth(text.toStdString(), 777), count);
    }

    void WrittenWidthsReadBackUnchanged() {
        // Whatever the panel writes into an entry must read back as the same count, or merely
        // opening the dialog would change widths.
        for (int32_t count :
             {0, 1, 23, 5000, 12345, -7, 99999999, std::numeric_limits<int32_t>::max(),
              std::numeric_limits<int32_t>::min()}) {
            F->PulsWidth.fill(count);
            OpenDialog([](QWidget *d) { d->findChild<QPushButton *>("Button1")->click(); });
            QCOMPARE(F->PulsWidth[0], count);
        }
    }

    void FormAsLaidOut() {
        // Built directly and not through the menu, so the entries still hold the form's own text,
        // 500, and not the widths written at opening.
        TPulsWidthForm d;
        QCOMPARE(d.windowTitle(), QString::fromUtf8("　パルス幅"));
        QCOMPARE(d.minimumSize(), QSize(171, 231));
        QCOMPARE(d.maximumSize(), QSize(171, 231));
        QCOMPARE(d.pos(), QPoint(538, 298));
        const Qt::WindowFlags flags = d.windowFlags();
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QCOMPARE(d.font().pixelSize(), 12);
        const char *names[] = {"カメラ", "レーザー１", "レーザー２", "ＡＵＸ１", "ＡＵＸ２"};
        for (int ch = 0; ch < 5; ++ch) {
            QLineEdit *e = Entry(&d, ch);
            QCOMPARE(e->text(), QString("500"));
            QVERIFY(e->font().bold());
            QCOMPARE(e->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
            QCOMPARE(e->geometry().left(), 72);
            QCOMPARE(d.findChild<QLabel *>(QString("Label%1").arg(ch + 1))->text(),
                     QString::fromUtf8(names[ch]));
            QCOMPARE(d.findChild<QLabel *>(QString("Label%1").arg(ch + 6))->text(),
                     QString::fromUtf8("μsec"));
        }
        QCOMPARE(d.Button1->text(), QString::fromUtf8("閉じる"));
        QCOMPARE(d.Button1->geometry(), QRect(56, 192, 75, 25));
        QWidget *w = d.Edit1;
        QStringList order;
        // The focus chain holds every child widget, labels too, so the six must follow one another
        // in it with nothing between.
        for (int i = 0; i < 6; ++i, w = w->nextInFocusChain())
            order << w->objectName();
        QCOMPARE(order, (QStringList{"Edit1", "Edit2", "Edit3", "Edit4", "Edit5", "Button1"}));
    }

    void EnterRingEscapeAndClosing_data() {
        QTest::addColumn<bool>("closeBox");
        QTest::newRow("closed by the button") << false;
        QTest::newRow("closed by the close box") << true;
    }
    void EnterRingEscapeAndClosing() {
        QFETCH(bool, closeBox);
        // Results are noted inside the dialog and compared after it: a failed check in the lambda
        // would return before closing it, and the menu call would not end.
        QStringList visited;
        bool stillOpen = true;
        OpenDialog([&](QWidget *d) {
            FocusOn(Entry(d, 0));
            for (int i = 0; i < 5; ++i) {
                PressEnter();
                visited << QApplication::focusWidget()->objectName();
            }
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            FocusOn(d->findChild<QPushButton *>("Button1"));
            PressEnter(); // consumed: the button is not pressed
            stillOpen = d->isVisible();
            Entry(d, 1)->setText("12.5");
            if (closeBox)
                d->close();
            else
                d->findChild<QPushButton *>("Button1")->click();
        });
        QCOMPARE(visited, (QStringList{"Edit2", "Edit3", "Edit4", "Edit5", "Edit1"}));
        QVERIFY(stillOpen);
        QCOMPARE(F->PulsWidth[1], 125);
    }

    void OpeningWritesWidthsInMicroseconds() {
        QStringList shown;
        OpenDialog([&](QWidget *d) {
            for (int ch = 0; ch < 5; ++ch)
                shown << Entry(d, ch)->text();
            d->close();
        });
        // The starting widths are 500, 100, 200, 300 and 400 counts, here divided by ten and
        // padded to six characters.
        QCOMPARE(shown, (QStringList{"  50.0", "  10.0", "  20.0", "  30.0", "  40.0"}));
        QCOMPARE(Wire(), std::string());
    }

    void ChangedWidthsOfOutputsThatAreOnAreSent() {
        F->SpeedButton3->click(); // camera on
        F->SpeedButton4->click(); // AUX 1 on
        // Drops what the two clicks sent, so the next read holds just what closing the dialog
        // sends.
        Wire();
        EditWidths({"0.56", nullptr, "7", "abc", nullptr});
        // 0.56 is cut to 5 counts, 7 gives 70, abc falls back to 5000, and the null entries keep
        // 100 and 400.
        QCOMPARE(F->PulsWidth, (std::array<int32_t, 5>{5, 100, 70, 5000, 400}));
        // Laser 2 is off: its new width is kept and goes out when it is switched on.
        QCOMPARE(QString::fromStdString(Wire()), QString("S0 1000/E0 1005\rS3 20000/E3 25000\r"));
        F->SpeedButton2->click();
        // E is the start plus the width, 15000 + 70. The O digits run from channel 4 on the left
        // to channel 0 on the right: AUX 1, laser 2 and the camera are on.
        QCOMPARE(QString::fromStdString(Wire()), QString("S2 15000/E2 15070/O 01101\r"));
    }

    void UnchangedOrRefusedWidthsSendNothing() {
        // The outputs are switched on first, so that an empty wire means the widths were judged
        // unchanged and not that the outputs were off.
        for (TSpeedButton *b : F->OutputButtons)
            b->click();
        Wire();
        EditWidths({nullptr, nullptr, nullptr, nullptr, nullptr});
        EditWidths({nullptr, "1e12", nullptr, nullptr, nullptr});
        QCOMPARE(F->PulsWidth, (std::array<int32_t, 5>{500, 100, 200, 300, 400}));
        QCOMPARE(Wire(), std::string());
    }

    void RefusedDelayIsNotSent_data() {
        QTest::addColumn<QString>("delay"); // laser 1's, in msec, typed and not left
        QTest::addColumn<QString>("width");
        QTest::newRow("negative") << "-1"
                                  << "1";
        QTest::newRow("untidied negative") << "-5ms"
                                           << "1";
        // 214748.3 ms is 2147483000 counts: 100 us more is beyond 32 bits.
        QTest::newRow("end beyond 32 bits") << "214748.3"
                                            << "100";
    }
    void RefusedDelayIsNotSent() {
        QFETCH(QString, delay);
        QFETCH(QString, width);
        F->SpeedButton1->click();
        F->Edit2->setText(delay);
        Wire();
        // The temporary behind qPrintable lives until this call ends, and the dialog is closed by
        // then.
        EditWidths({nullptr, qPrintable(width), nullptr, nullptr, nullptr});
        // The width is stored even though the start and end it makes with this delay are refused.
        QCOMPARE(F->PulsWidth[1], int32_t(width.toDouble() * 10));
        QCOMPARE(Wire(), std::string());
        QVERIFY(EntryIsRed(F->Edit2));
    }

    void DialogMadeOnFirstUseLivesWithTheWindow() {
        QVERIFY(!PulsWidthForm);
        OpenDialog([](QWidget *d) { d->close(); });
        QVERIFY(PulsWidthForm);
        TPulsWidthForm *first = PulsWidthForm;
        OpenDialog([](QWidget *d) { d->close(); });
        QCOMPARE(PulsWidthForm, first);
        F.reset();
        QVERIFY(!PulsWidthForm);
    }
};

QTEST_MAIN(PulsWidthTest)
#include "tst_pulswidth.moc"
