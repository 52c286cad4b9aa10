// The pulse widths dialog of the real main window: its form, its keys, the widths it shows, and
// closing it (by its button or the close box alike) handing its texts to the panel model.
#include "tests/support/TestSupport.h"
#include "tests/support/WireSupport.h"
#include "timing/TimingRules.h"
#include "window/MainWindow.h"
#include "window/PulseWidthDialog.h"
#include "window/ToggleButton.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <limits>

class PulseWidthDialogTest : public QObject {
    Q_OBJECT
    WireSession Session;
    Form F;

    QString Wire() { return QString::fromStdString(Session.Wire(F.get())); }

    // Opens the dialog from the menu; `edit` runs inside it and must close it. The dialog is
    // the same widget at every opening, so it is watched for here rather than by WhenModal.
    void OpenDialog(std::function<void(PulseWidthDialog *)> edit) {
        bool ran = false;
        QTimer poll;
        poll.setInterval(5);
        connect(&poll, &QTimer::timeout, this, [&] {
            auto *modal = qobject_cast<PulseWidthDialog *>(QApplication::activeModalWidget());
            if (!modal || !modal->isVisible() || modal->objectName() != "PulsWidthForm") return;
            poll.stop();
            ran = true;
            edit(modal);
        });
        poll.start();
        F->PulseWidthsAction->trigger();
        QVERIFY(ran);
    }

    // The operator types `text` over the entry's contents.
    static void Type(QLineEdit *entry, const QString &text) {
        FocusOn(entry);
        entry->selectAll();
        QTest::keyClicks(entry, text);
    }

    // Opens the dialog, types the texts given (by channel; null keeps the entry) and closes it
    // with its button.
    void EditWidths(const std::array<const char *, ChannelCount> &texts) {
        OpenDialog([texts](PulseWidthDialog *d) {
            for (size_t ch = 0; ch < ChannelCount; ++ch)
                if (texts[ch]) Type(d->WidthEntries[ch], QString::fromUtf8(texts[ch]));
            QTest::mouseClick(d->CloseButton, Qt::LeftButton);
        });
    }

  private slots:
    void initTestCase() { SetUpApplication(); }
    void init() {
        F = Session.Start();
        QVERIFY(SessionOf(F->Model()).IsIdentified());
    }
    void cleanup() { Session.Stop(F); }

    void FormAsLaidOut() {
        PulseWidthDialog d;
        QCOMPARE(d.objectName(), QString("PulsWidthForm"));
        QCOMPARE(d.windowTitle(), QString::fromUtf8("　パルス幅"));
        QCOMPARE(d.minimumSize(), QSize(171, 231));
        QCOMPARE(d.maximumSize(), QSize(171, 231));
        QCOMPARE(d.pos(), QPoint(538, 298));
        const Qt::WindowFlags flags = d.windowFlags();
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QCOMPARE(d.font().pixelSize(), 12);
        const char *names[] = {"カメラ", "レーザー１", "レーザー２", "ＡＵＸ１", "ＡＵＸ２"};
        for (size_t ch = 0; ch < ChannelCount; ++ch) {
            QLineEdit *e = d.WidthEntries[ch];
            QCOMPARE(e->objectName(), QString("Edit%1").arg(ch + 1));
            QCOMPARE(e->text(), QString("500"));
            QVERIFY(e->font().bold());
            QCOMPARE(e->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
            QCOMPARE(e->geometry().left(), 72);
            QCOMPARE(d.ChannelLabels[ch], d.findChild<QLabel *>(QString("Label%1").arg(ch + 1)));
            QCOMPARE(d.UnitLabels[ch], d.findChild<QLabel *>(QString("Label%1").arg(ch + 6)));
            QCOMPARE(d.ChannelLabels[ch]->text(), QString::fromUtf8(names[ch]));
            QCOMPARE(d.UnitLabels[ch]->text(), QString::fromUtf8("μsec"));
        }
        QCOMPARE(d.CloseButton->objectName(), QString("Button1"));
        QCOMPARE(d.CloseButton->text(), QString::fromUtf8("閉じる"));
        QCOMPARE(d.CloseButton->geometry(), QRect(56, 192, 75, 25));
        // The keyboard order: the controls that Tab stops at, along the focus chain.
        QStringList order;
        for (QWidget *w = d.WidthEntries[0]; order.size() < 6; w = w->nextInFocusChain())
            if (w->focusPolicy() & Qt::TabFocus) order << w->objectName();
        QCOMPARE(order, (QStringList{"Edit1", "Edit2", "Edit3", "Edit4", "Edit5", "Button1"}));
    }

    void EnterRingEscapeAndClosing_data() {
        QTest::addColumn<bool>("closeBox");
        QTest::newRow("closed by the button") << false;
        QTest::newRow("closed by the close box") << true;
    }
    void EnterRingEscapeAndClosing() {
        QFETCH(bool, closeBox);
        QStringList visited;
        bool stillOpen = true;
        OpenDialog([&](PulseWidthDialog *d) {
            FocusOn(d->WidthEntries[0]);
            for (int i = 0; i < 5; ++i) {
                PressEnter();
                visited << QApplication::focusWidget()->objectName();
            }
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            FocusOn(d->CloseButton);
            PressEnter(); // consumed: the button is not pressed
            stillOpen = d->isVisible();
            Type(d->WidthEntries[1], "12.5");
            if (closeBox)
                d->close();
            else
                QTest::mouseClick(d->CloseButton, Qt::LeftButton);
        });
        QCOMPARE(visited, (QStringList{"Edit2", "Edit3", "Edit4", "Edit5", "Edit1"}));
        QVERIFY(stillOpen);
        QCOMPARE(F->Model().PulseWidths()[1], 125);
        QCOMPARE(Wire(), QString()); // laser 1 is off
    }

    void OpeningWritesWidthsInMicroseconds() {
        QStringList shown;
        OpenDialog([&](PulseWidthDialog *d) {
            for (QLineEdit *e : d->WidthEntries)
                shown << e->text();
            d->close();
        });
        QCOMPARE(shown, (QStringList{"  50.0", "  10.0", "  20.0", "  30.0", "  40.0"}));
        QCOMPARE(Wire(), QString());
    }

    void WrittenWidthsReadBackUnchanged_data() {
        QTest::addColumn<int>("count");
        for (int32_t count :
             {0, 1, 23, 5000, 12345, -7, 99999999, std::numeric_limits<int32_t>::max(),
              std::numeric_limits<int32_t>::min()})
            QTest::addRow("%d", count) << count;
    }
    void WrittenWidthsReadBackUnchanged() {
        // Whatever the dialog shows must read back as the same count, or merely opening it would
        // change widths.
        QFETCH(int, count);
        const std::string text = FormatWidth(count);
        EditWidths({text.c_str(), nullptr, nullptr, nullptr, nullptr});
        QCOMPARE(F->Model().PulseWidths()[0], count);
        QString shown;
        OpenDialog([&shown](PulseWidthDialog *d) {
            shown = d->WidthEntries[0]->text();
            QTest::mouseClick(d->CloseButton, Qt::LeftButton);
        });
        QCOMPARE(shown, QString::fromStdString(text));
        QCOMPARE(F->Model().PulseWidths()[0], count);
    }

    void ClosingSendsChangedWidthsOfOutputsThatAreOn() {
        QTest::mouseClick(F->OutputButtons[0], Qt::LeftButton); // camera on
        QTest::mouseClick(F->OutputButtons[3], Qt::LeftButton); // AUX 1 on
        Wire();
        EditWidths({"0.56", nullptr, "7", "abc", nullptr});
        QCOMPARE(F->Model().PulseWidths(), (std::array<int32_t, 5>{5, 100, 70, 5000, 400}));
        QCOMPARE(Wire(), QString("S0 1000/E0 1005\rS3 20000/E3 25000\r"));
    }

    void ClosingColoursTheDelayEntries() {
        // A width can move a delay's end beyond 32 bits: the entry turns red when the dialog
        // closes.
        FocusOn(F->DelayEntries[4]);
        F->DelayEntries[4]->selectAll();
        QTest::keyClicks(F->DelayEntries[4], "214748.3");
        QTest::keyClick(F->DelayEntries[4], Qt::Key_Tab);
        QCOMPARE(F->DelayEntries[4]->palette().color(QPalette::Text), QColor(Qt::black));
        EditWidths({nullptr, nullptr, nullptr, nullptr, "100"});
        QCOMPARE(F->DelayEntries[4]->palette().color(QPalette::Text), QColor(Qt::red));
    }

    void DialogLivesWithTheWindow() {
        const QList<PulseWidthDialog *> dialogs = F->findChildren<PulseWidthDialog *>();
        QCOMPARE(dialogs.size(), 1);
        QPointer<PulseWidthDialog> first = dialogs.first();
        PulseWidthDialog *seen = nullptr;
        OpenDialog([&seen](PulseWidthDialog *d) {
            seen = d;
            d->close();
        });
        QCOMPARE(seen, first.data());
        OpenDialog([&seen](PulseWidthDialog *d) {
            seen = d;
            d->close();
        });
        QCOMPARE(seen, first.data());
        F.reset();
        QVERIFY(first.isNull());
    }
};

QTEST_MAIN(PulseWidthDialogTest)
#include "tst_pulsewidthdialog.moc"
