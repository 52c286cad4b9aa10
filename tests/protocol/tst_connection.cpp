// The main window against the controller simulator over a pseudo-terminal: identification,
// the command lines of the timing actions, echo checking, time-outs, dropping and reconnecting
// by hand. "自動再接続" is off here (the settings file says so), so that nothing connects
// unasked; tst_hotplug has the automatic reconnect.
#include "app/Form1Unit.h"
#include "link/RsComm_FT.h"
#include "link/TtyDriver.h"
#include "platform/Memo.h"
#include "platform/SpeedButton.h"
#include "protocol/EchoCheck.h"
#include "tests/support/SimSupport.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>
#include <functional>
#include <system_error>

namespace {

QString U(const char *utf8) {
    return QString::fromUtf8(utf8);
}

const char *NotConnected = "  KR7usb未接続   ";

// Processes events for a while, for checks that something does NOT happen.
void Settle(int ms = 300) {
    WaitUntil([] { return false; }, ms);
}

// Counts the hand-overs of the link's lines to the window's controller session (its receive
// thread rings the session's bell, a socket notifier, for each batch) and runs `before` just
// before the first one runs.
class HandOverWatch : public QObject {
  public:
    HandOverWatch(QObject *receiver, std::function<void()> before)
        : Receiver(receiver), Before(std::move(before)) {
        Receiver->installEventFilter(this);
    }
    ~HandOverWatch() override { Receiver->removeEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == Receiver && event->type() == QEvent::SockAct && Seen++ == 0) Before();
        return false;
    }
    int Seen = 0;

  private:
    QObject *Receiver;
    std::function<void()> Before;
};

QStringList MemoLines(const QPlainTextEdit *memo) {
    QStringList lines;
    for (int i = 0; i < MemoLineCount(memo); ++i)
        lines << MemoLine(memo, i);
    return lines;
}

} // namespace

class ConnectionTest : public QObject {
    Q_OBJECT
    TempSettingsFolder *Folder = nullptr;
    SimFixture *Fixture = nullptr;
    std::unique_ptr<TForm1> F;
    ControllerSim &Sim() { return Fixture->Sim; }

    // Hz, every delay in msec, the delimiter CR: what a fresh settings file gives.
    void Defaults() {
        F->RadioButton1->setChecked(true);
        for (QRadioButton *r : F->MsecRadios)
            r->setChecked(true);
        F->Edit1->setText("59.94");
        for (QLineEdit *e : F->DelayEdits)
            e->setText("0");
        F->DelimiterCode->setCurrentIndex(1);
        F->DelimiterTextExit(F->DelimiterCode);
        F->RefreshTimingValues();
    }
    void StartConnected(const QStringList &args = {"ext"}) {
        F = StartConnectedForm(args);
        QCOMPARE(F->ConnectState(), 1);
        Defaults();
        Sim().ClearReceived();
    }
    // Chooses "Hz" as the operator does, coming from "kHz".
    void ChooseHz() {
        F->RadioButton2->setChecked(true);
        F->RadioButton1->click();
    }
    void EnterIn(QLineEdit *entry, const QString &text) {
        FocusOn(entry);
        entry->setText(text);
        PressEnter();
    }
    // Until every echo has been handled.
    bool EchoesHandled() {
        TForm1 *f = F.get();
        return WaitUntil([f] { return f->PendingCommands().empty(); }, 3000);
    }

  private slots:
    void initTestCase() { SetUpApplication(); }
    void init() {
        Folder = new TempSettingsFolder;
        Fixture = new SimFixture;
        QFile initSet(Folder->File("INITSET.DAT"));
        QVERIFY(initSet.open(QIODevice::WriteOnly));
        initSet.write("AutoReconnect=0\r\n");
    }
    void cleanup() {
        if (F) F->DropConnection(); // closing must not ask about outputs
        F.reset();
        delete Fixture;
        delete Folder;
        ClearModalAnswers();
    }

    void StartUpIdentifiesTheController() {
        F = StartConnectedForm({"ext"});
        QCOMPARE(F->ConnectState(), 1);
        QVERIFY(F->PortOpen());
        QCOMPARE(F->Label10->text(), U("KR7usbを確認しました。[接続中]"));
        QVERIFY(F->Label12->isHidden());
        QVERIFY(F->Label13->isHidden());
        QCOMPARE(QByteArray::fromStdString(Sim().Received()), QByteArray("V\r"));
        // The receive history keeps only the identification reply; nothing was sent.
        QCOMPARE(MemoLines(F->Memo1), QStringList{"KR7usb Ver1.00"});
        QCOMPARE(MemoLineCount(F->Memo2), 0);
    }

    // The time-outs in ticks of Timer1, driven one by one: a controller that never answers V is
    // dropped on the third tick, a missing echo on the sixth.
    void TimeOutsCountTicks_data() {
        QTest::addColumn<bool>("echo");
        QTest::addColumn<int>("ticks");
        QTest::addColumn<QString>("status");
        QTest::newRow("identification") << false << 3 << U(NotConnected);
        QTest::newRow("echo") << true << 6 << U("  KR7usbの応答が無い(Closed) ");
    }
    void TimeOutsCountTicks() {
        QFETCH(bool, echo);
        QFETCH(int, ticks);
        QFETCH(QString, status);
        if (echo) {
            StartConnected();
            F->Timer1->stop();
            Sim().SkipEchoes(1);
            EnterIn(F->Edit2, "1");
            QVERIFY(Sim().WaitForReceived("S1 10000/E1 15000\r", 3000));
        } else {
            Sim().SetIgnoreV(true);
            F = StartForm({"ext"});
            // A connect of the test's own, with the timer stopped at once: the start-up one may
            // have counted ticks already.
            F->DropConnection();
            Sim().ClearReceived();
            QVERIFY(F->ConnectController());
            F->Timer1->stop();
            QCOMPARE(F->Label10->text(), U("!!上記のポートで確認中!!"));
            // The countdown runs from the moment V has gone out.
            QVERIFY(Sim().WaitForReceived("V\r", 3000));
        }
        for (int tick = 1; tick < ticks; ++tick) {
            F->Timer1Timer();
            QVERIFY2(F->PortOpen(), qPrintable(QString("dropped after %1 ticks").arg(tick)));
        }
        QCOMPARE(F->ConnectState(), echo ? 1 : 0);
        QCOMPARE(F->PendingCommands().size(), size_t{echo ? 1u : 0u});
        F->Timer1Timer();
        QVERIFY(!F->PortOpen());
        QCOMPARE(F->ConnectState(), -1);
        QVERIFY(!F->CommLink());
        QVERIFY(F->PendingCommands().empty());
        QCOMPARE(F->Label10->text(), U("KR7と接続されていません。"));
        QCOMPARE(F->Label12->text(), status);
        QVERIFY(!F->Label12->isHidden());
    }

    // A link whose threads cannot be created: the operator is told why, the window runs
    // unconnected, and the reconnect command tries again.
    void LinkWithoutThreadsIsReported() {
        FailLinkThreadStart(0);
        QString title, text;
        AnswerFileListNew();
        WhenModal([&title, &text](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            QVERIFY2(box, "expected a message box");
            title = box->windowTitle();
            text = box->text();
            box->buttons().constFirst()->click();
        });
        F = StartForm({"ext"}, false);
        FailLinkThreadStart(-1);
        QVERIFY(NoModalPending());
        QCOMPARE(title, U("タイミングコントローラ"));
        QCOMPARE(
            text,
            "std::system_error" +
                QString::fromStdString(
                    std::make_error_code(std::errc::resource_unavailable_try_again).message()));
        QVERIFY(!F->PortOpen());
        QVERIFY(!F->CommLink());
        QCOMPARE(F->ConnectState(), -1);
        QCOMPARE(F->Label12->text(), U(NotConnected));
        QVERIFY(!F->Label12->isHidden());
        F->KR7usb1->trigger();
        TForm1 *f = F.get();
        QVERIFY(WaitUntil([f] { return f->ConnectState() == 1; }));
    }

    void NoDeviceRunsUnconnected() {
        SetPreferredDevice(Folder->File("no-such-tty").toStdString());
        F = StartForm({"ext"});
        Defaults();
        QVERIFY(!F->PortOpen());
        QCOMPARE(F->ConnectState(), -1);
        QCOMPARE(F->Label12->text(), U(NotConnected));
        QVERIFY(!F->Label12->isHidden());
        // A failed connect releases every output button without running its click action.
        for (TSpeedButton *b : F->OutputButtons)
            b->SetDown(true);
        for (size_t ch = 1; ch < 5; ++ch)
            F->PivButtons[ch]->SetDown(true);
        F->KR7usb1->trigger();
        for (TSpeedButton *b : F->OutputButtons)
            QVERIFY(!b->Down());
        for (size_t ch = 1; ch < 5; ++ch)
            QVERIFY(!F->PivButtons[ch]->Down());
        // Settings changes send and record nothing.
        EnterIn(F->Edit2, "1");
        F->RadioButton2->click();
        QCOMPARE(MemoLineCount(F->Memo2), 0);
        QVERIFY(F->PendingCommands().empty());
        // The manual send tells that the port is closed.
        F->ManuSendBtn->click();
        QCOMPARE(MemoLines(F->Memo2), QStringList{U("ポートが開いていない")});
    }

    // Each action sends exactly these bytes (after the identification), echoes included back.
    void ActionsSendTheirLines_data() {
        QTest::addColumn<int>("action");
        QTest::addColumn<QByteArray>("wire");
        QTest::newRow("Enter in a delay entry") << 0 << QByteArray("S1 10000/E1 15000\r");
        QTest::newRow("camera delay 10 us") << 1 << QByteArray("S0 100/E0 5100\r");
        QTest::newRow("negative delay sends nothing") << 2 << QByteArray();
        QTest::newRow("delay too large sends nothing") << 3 << QByteArray();
        QTest::newRow("Enter in the frequency") << 4 << QByteArray("F 59.94\r");
        QTest::newRow("kHz chosen") << 5 << QByteArray("F 1000/S0 0/E0 5000\r");
        QTest::newRow("frequency too large sends nothing") << 6 << QByteArray();
        QTest::newRow("camera delay too large: F alone") << 7 << QByteArray("F 59940\r");
        QTest::newRow("Ext chosen") << 8 << QByteArray("X -2\r");
        QTest::newRow("menu divider in Hz, then Ext") << 9 << QByteArray("X 4\r");
        QTest::newRow("list item in Ext") << 10 << QByteArray("X 1\rX -1\r");
        QTest::newRow("menu divider in Ext") << 11 << QByteArray("X 1\rX -4\r");
        QTest::newRow("negative frequency has no sign test") << 12 << QByteArray("F -5.00\r");
        QTest::newRow("Hz line with a negative camera delay: F alone")
            << 13 << QByteArray("F 2.00\r");
        QTest::newRow("delay with its end beyond 32 bits sends nothing") << 14 << QByteArray();
        QTest::newRow("out of range stays so in another unit") << 15 << QByteArray();
    }
    void ActionsSendTheirLines() {
        QFETCH(int, action);
        QFETCH(QByteArray, wire);
        StartConnected();
        switch (action) {
        case 0:
            EnterIn(F->Edit2, "1");
            break;
        case 1:
            F->RadioButton13->click(); // camera in usec
            EnterIn(F->Edit10, "10");
            break;
        case 2:
            EnterIn(F->Edit5, "-1");
            break;
        case 3:
            EnterIn(F->Edit2, "999999");
            break;
        case 4:
            EnterIn(F->Edit1, "59.94");
            break;
        case 5:
            F->Edit1->setText("1");
            F->RadioButton2->click();
            break;
        case 6:
            F->Edit1->setText("3000");
            F->RadioButton2->click();
            break;
        case 7:
            F->Edit10->setText("999999");
            F->RadioButton2->click();
            break;
        case 8:
            F->ExtClkDivIndex = 4;
            F->RadioButton3->click();
            break;
        case 9:
            F->N141->trigger();
            QVERIFY(F->PendingCommands().empty());
            F->RadioButton3->click();
            break;
        case 10:
            F->RadioButton3->click();
            F->ComboBox2->setCurrentIndex(3);
            emit F->ComboBox2->activated(3);
            break;
        case 11:
            F->RadioButton3->click();
            F->N142->trigger();
            break;
        case 12:
            EnterIn(F->Edit1, "-4.999");
            break;
        case 13:
            F->RadioButton13->click();
            F->Edit10->setText("-0.2");
            F->Edit1->setText("2");
            ChooseHz();
            break;
        case 14:
            EnterIn(F->Edit2, "214748.3647"); // + 500 us of width
            break;
        case 15:
            FocusOn(F->Edit2);
            F->Edit2->setText("300000");
            FocusOn(F->RadioButton5); // leaving the entry reads it
            F->RadioButton5->click(); // usec: 300000000.0
            QCOMPARE(F->Edit2->text(), QString("300000000.0"));
            EnterIn(F->Edit2, F->Edit2->text());
            break;
        }
        if (wire.isEmpty()) {
            Settle();
        } else {
            QVERIFY(Sim().WaitForReceived(wire.toStdString(), 3000));
            QVERIFY(EchoesHandled());
        }
        QCOMPARE(QByteArray::fromStdString(Sim().Received()), wire);
        QVERIFY(F->Label13->isHidden()); // every echo matched
        QCOMPARE(F->ConnectState(), 1);
    }

    void SentLinesAreRecorded() {
        StartConnected();
        F->SeparaterText->setText("");
        EnterIn(F->Edit1, "59.94");
        F->SeparaterText->setText(U("\t区切"));
        F->Edit1->setText("1");
        ChooseHz();
        QVERIFY(EchoesHandled());
        QCOMPARE(MemoLines(F->Memo2),
                 (QStringList{"F 59.94(CR)", U("F 1.00(x09)区切S0 0(x09)区切E0 5000(CR)")}));
        QVERIFY(Sim().WaitForReceived("F 59.94\rF 1.00\t\x8b\xe6\x90\xd8S0 0\t\x8b\xe6\x90\xd8"
                                      "E0 5000\r",
                                      3000));
    }

    void EmptySeparatorRunsCommandsTogether() {
        StartConnected();
        F->SeparaterText->setText("");
        ChooseHz();
        QVERIFY(Sim().WaitForReceived("F 59.94S0 0E0 5000\r", 3000));
        QCOMPARE(MemoLines(F->Memo2), QStringList{"F 59.94S0 0E0 5000(CR)"});
    }

    void CorruptedEchoIsReportedAndConnectionStays() {
        StartConnected();
        Sim().CorruptEchoes(1);
        EnterIn(F->Edit2, "1");
        QVERIFY(EchoesHandled());
        QVERIFY(!F->Label13->isHidden());
        QVERIFY2(F->Label13->text().startsWith(U("応答不一致:S1 10000/E1 15000<>S1=")),
                 qPrintable(F->Label13->text()));
        QVERIFY(F->Label13->width() >= F->Label13->sizeHint().width()); // the whole text shows
        const QString note = MemoLine(F->Memo1, MemoLineCount(F->Memo1) - 1);
        QVERIFY2(note.startsWith(U("不一致 s:10000 r:")) && !note.endsWith(":10000"),
                 qPrintable(note));
        // The connection stays; the next good echo hides the note.
        Settle(800);
        QVERIFY(F->PortOpen());
        QCOMPARE(F->ConnectState(), 1);
        EnterIn(F->Edit3, "2");
        QVERIFY(EchoesHandled());
        QVERIFY(F->Label13->isHidden());
    }

    void EchoesAnswerTheirCommandsInOrder() {
        StartConnected();
        Sim().SetReplyDelayMs(200); // both lines go out before either echo
        EnterIn(F->Edit2, "1");
        EnterIn(F->Edit3, "2");
        QCOMPARE(F->PendingCommands().size(), size_t{2});
        QVERIFY(EchoesHandled());
        QVERIFY(F->Label13->isHidden());
        QCOMPARE(MemoLines(F->Memo1).mid(1),
                 (QStringList{"S1=10000/E1=15000", "S2=20000/E2=25000"}));
    }

    void MissingEchoDropsAndReconnectIdentifiesAgain() {
        StartConnected();
        Sim().SkipEchoes(1);
        EnterIn(F->Edit2, "1");
        TForm1 *f = F.get();
        QVERIFY(WaitUntil([f] { return !f->PortOpen(); }, 3000));
        QVERIFY(F->PendingCommands().empty());
        QCOMPARE(F->ConnectState(), -1);
        QVERIFY(!F->CommLink());
        QCOMPARE(F->Label10->text(), U("KR7と接続されていません。"));
        QCOMPARE(F->Label12->text(), U("  KR7usbの応答が無い(Closed) "));
        QVERIFY(!F->Label12->isHidden());
        QVERIFY(F->Label12->width() >= F->Label12->sizeHint().width());

        // Nothing is read or recorded while dropped, and commits are not sent.
        const QStringList before = MemoLines(F->Memo1);
        Sim().SendRaw("S1=10000/E1=15000\r");
        EnterIn(F->Edit3, "2");
        Settle();
        QCOMPARE(MemoLines(F->Memo1), before);
        QCOMPARE(QByteArray::fromStdString(Sim().Received()), QByteArray("S1 10000/E1 15000\r"));

        // The reconnect command makes a new link and identifies the controller anew.
        Sim().ClearReceived();
        const uint64_t generation = F->LinkGeneration();
        F->KR7usb1->trigger();
        QVERIFY(F->LinkGeneration() > generation);
        QVERIFY(WaitUntil([f] { return f->ConnectState() == 1; }));
        QVERIFY(Sim().WaitForReceived("V\r", 1000));
        QVERIFY(F->Label12->isHidden());
        EnterIn(F->Edit3, "2");
        QVERIFY(Sim().WaitForReceived("V\rS2 20000/E2 25000\r", 3000));
        QVERIFY(EchoesHandled());
        QVERIFY(F->PortOpen());
    }

    void ReconnectWhileConnectedDoesNothing() {
        StartConnected();
        const uint64_t generation = F->LinkGeneration();
        F->KR7usb1->trigger();
        F->Button6Click(F->Button6);
        Settle();
        QCOMPARE(F->LinkGeneration(), generation);
        QVERIFY(Sim().Received().empty());
        QCOMPARE(F->ConnectState(), 1);
    }

    // A line that the dropped link had already handed over must not reach the new connection,
    // even when the reconnect comes before the window thread runs the hand-over. The drop and
    // the reconnect happen as the hand-over reaches the window, just before it runs.
    void LateLineOfDroppedLinkIsIgnored() {
        StartConnected();
        Sim().SetIgnoreV(true);
        Sim().SkipEchoes(1); // a command waits for its echo
        F->SendCommand("S1 10000/E1 15000\r");
        QVERIFY(Sim().WaitForReceived("S1 10000/E1 15000\r", 2000));
        TForm1 *f = F.get();
        HandOverWatch watch(f->Session->findChild<QSocketNotifier *>(QStringLiteral("LinkBell")), [f] {
            f->DropConnection();
            f->Button6Click(f->Button6);
        });
        Sim().SendRaw("S1=99/E1=99\r");
        QVERIFY(WaitUntil([&watch] { return watch.Seen > 0; }));
        QVERIFY(F->PortOpen());
        Settle(150);
        QCOMPARE(watch.Seen, 1);
        QVERIFY(F->PendingCommands().empty()); // the new link does not answer for the old one
        QVERIFY(!MemoLines(F->Memo1).contains("S1=99/E1=99"));
        QVERIFY(F->Label13->isHidden());
    }

    void SecondIdentificationEmptiesSendHistory() {
        StartConnected();
        EnterIn(F->Edit2, "1");
        QVERIFY(EchoesHandled());
        QCOMPARE(MemoLineCount(F->Memo2), 1);
        F->Label13->show();
        Sim().SendRaw("xx KR7usb yy\r");
        TForm1 *f = F.get();
        QVERIFY(WaitUntil([f] { return MemoLineCount(f->Memo2) == 0; }));
        QCOMPARE(F->ConnectState(), 1);
        QVERIFY(F->Label13->isHidden());
        QCOMPARE(MemoLines(F->Memo1), QStringList{"xx KR7usb yy"});
    }

    void ReceivedLinesOfAnyShape() {
        StartConnected();
        TForm1 *f = F.get();
        // A line longer than the link's line buffer arrives whole; a bare CR is skipped.
        Sim().SendOverlongLine(600);
        Sim().SendRaw("\r");
        QVERIFY(WaitUntil([f] { return MemoLineCount(f->Memo1) == 2; }));
        QCOMPARE(MemoLine(F->Memo1, 1).size(), 599);
        // A reply split into single bytes is one line; garbage is recorded and changes nothing.
        Sim().SetByteByByte(true, 1);
        EnterIn(F->Edit2, "1");
        QVERIFY(EchoesHandled());
        QVERIFY(F->Label13->isHidden());
        Sim().SetByteByByte(false);
        Sim().SendGarbage();
        QVERIFY(WaitUntil([f] { return MemoLineCount(f->Memo1) == 4; }));
        QCOMPARE(F->ConnectState(), 1);
        // An echo with fewer parts than the command is a mismatch against an empty part.
        Sim().SkipEchoes(1);
        F->SendCommand("S1 100/E1 200\r");
        QVERIFY(Sim().WaitForReceived("S1 100/E1 200\r", 2000));
        Sim().SendRaw("S1=100\r");
        QVERIFY(EchoesHandled());
        QCOMPARE(F->Label13->text(), U("応答不一致:S1 100/E1 200<>S1=100"));
        QCOMPARE(MemoLine(F->Memo1, MemoLineCount(F->Memo1) - 1), U("不一致 s:E1 r:"));
        // A device that never ends its line: the line stops growing, and the next CR ends it.
        const int lines = MemoLineCount(F->Memo1);
        Sim().SendRaw(std::string(200000, 'z'));
        Sim().SendRaw("\rok\r");
        QVERIFY(WaitUntil([f, lines] { return MemoLineCount(f->Memo1) == lines + 2; }, 10000));
        const qsizetype kept = MemoLine(F->Memo1, lines).size();
        QVERIFY2(kept >= 64 * 1024 && kept < 65 * 1024, qPrintable(QString::number(kept)));
        QCOMPARE(MemoLine(F->Memo1, lines + 1), QString("ok"));
        QCOMPARE(F->ConnectState(), 1);
    }

    void ReceiveHistoryIsTrimmedAfterDelivery() {
        StartConnected();
        MemoDeleteFirstLines(F->Memo1, MemoLineCount(F->Memo1));
        for (int i = 0; i < 99; ++i)
            MemoAppendLine(F->Memo1, QString::number(i));
        Sim().SendRaw("abc\r");
        TForm1 *f = F.get();
        QVERIFY(WaitUntil([f] { return MemoLineCount(f->Memo1) != 99; }));
        QCOMPARE(MemoLineCount(F->Memo1), 50);
        QCOMPARE(MemoLine(F->Memo1, 49), QString("abc"));
        QCOMPARE(MemoLine(F->Memo1, 0), QString("50"));
    }

    void HiddenPanelRecordsNothing() {
        StartConnected({});
        EnterIn(F->Edit2, "1");
        Sim().SendRaw("hello\r");
        QVERIFY(Sim().WaitForReceived("S1 10000/E1 15000\r", 3000));
        QVERIFY(EchoesHandled());
        Settle(100);
        QCOMPARE(MemoLineCount(F->Memo1), 0);
        QCOMPARE(MemoLineCount(F->Memo2), 0);
    }

    void SendFailuresAreReported() {
        StartConnected();
        // A line longer than the link's send buffer is refused twice: reported, not tracked.
        F->SeparaterText->setText(QString(600, 'x'));
        const int32_t countdown = F->EchoCountdown();
        ChooseHz();
        QVERIFY(F->PendingCommands().empty());
        QCOMPARE(F->EchoCountdown(), countdown);
        QCOMPARE(MemoLine(F->Memo2, 0), U("送信エラーコード=FFFFFFFF"));
        QCOMPARE(MemoLineCount(F->Memo2), 2); // and the line itself, as for any transmission
        // The manual send goes out raw, untracked and unrecorded; too long, it is reported too.
        F->ManuSendStr->setText("O 00000");
        F->ManuSendBtn->click();
        QVERIFY(Sim().WaitForReceived("O 00000\r", 2000));
        QVERIFY(F->PendingCommands().empty());
        QCOMPARE(MemoLineCount(F->Memo2), 2);
        F->ManuSendStr->setText(QString(600, 'y'));
        F->ManuSendBtn->click();
        QCOMPARE(MemoLine(F->Memo2, 2), U("送信エラーコード=FFFFFFFF"));
    }
};

QTEST_MAIN(ConnectionTest)
#include "tst_connection.moc"
