// The main window when its controller's converter is unplugged and plugged in again, against
// the controller simulator on a pseudo-terminal reached through a symbolic link (the --device
// path), re-pointed to a fresh simulator as a converter plugged in again: the drop at once, the
// automatic reconnect that switches every output off, "自動再接続" off, a device that does not
// identify itself, and the setting in the settings files.
#include "app/Form1Unit.h"
#include "platform/SpeedButton.h"
#include "tests/support/SimSupport.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>

namespace {

QString U(const char *utf8) {
    return QString::fromUtf8(utf8);
}

const char *const Removed = "  KR7usbが取り外されました  ";
const char *const Reconnected = "KR7usbを再接続しました。出力はOFFです。";

void Settle(int ms) {
    WaitUntil([] { return false; }, ms);
}

QByteArray Wire(const ControllerSim &sim) {
    return QByteArray::fromStdString(sim.Received());
}

} // namespace

class HotplugTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TempSettingsFolder> Folder;
    std::unique_ptr<LinkedSims> Sims;
    std::unique_ptr<TForm1> F;

    // The window connected to a first simulator through the link.
    void StartConnected() {
        QVERIFY(Sims->StartNext());
        F = StartConnectedForm({"ext"});
        QCOMPARE(F->ConnectState(), 1);
        Sims->Latest().ClearReceived();
    }
    // Every output shown as on, as the operator may have left them.
    void OutputsShownOn() {
        for (TSpeedButton *b : F->OutputButtons)
            b->SetDown(true);
        for (size_t ch = 1; ch < 5; ++ch)
            F->PivButtons[ch]->SetDown(true);
    }
    int OutputsShownOnCount() const {
        int down = 0;
        for (TSpeedButton *b : F->OutputButtons)
            down += b->Down();
        for (size_t ch = 1; ch < 5; ++ch)
            down += F->PivButtons[ch]->Down();
        return down;
    }
    void Unplug() {
        Sims->Unplug();
        TForm1 *f = F.get();
        QVERIFY(WaitUntil([f] { return !f->PortOpen(); }, 3000));
    }

  private slots:
    void initTestCase() { SetUpApplication(); }
    void init() {
        Folder = std::make_unique<TempSettingsFolder>();
        Sims = std::make_unique<LinkedSims>();
    }
    void cleanup() {
        if (F) F->DropConnection(); // closing must not ask about outputs
        F.reset();
        Sims.reset();
        Folder.reset();
        ClearModalAnswers();
    }

    // Unplugged while idle: dropped at once, with "自動再接続" on or off. No countdown runs
    // meanwhile (Timer1 stopped), so only the device's hang-up can have dropped it.
    void UnpluggedWhileIdleDropsAtOnce_data() {
        QTest::addColumn<bool>("autoOn");
        QTest::newRow("自動再接続 on") << true;
        QTest::newRow("自動再接続 off") << false;
    }
    void UnpluggedWhileIdleDropsAtOnce() {
        QFETCH(bool, autoOn);
        StartConnected();
        QVERIFY(F->AutoReconnect1->isChecked()); // on by default
        if (!autoOn) F->AutoReconnect1->trigger();
        QCOMPARE(F->AutoReconnect1->isChecked(), autoOn);
        F->Timer1->stop();
        OutputsShownOn();
        Unplug();
        QVERIFY(!F->CommLink());
        QCOMPARE(F->ConnectState(), -1);
        QCOMPARE(F->Label12->text(), U(Removed));
        QVERIFY(!F->Label12->isHidden());
        QVERIFY(F->Label12->width() >= F->Label12->sizeHint().width());
        QCOMPARE(F->Label10->text(), U(Removed));
        QCOMPARE(F->Session->WaitingForDevice(), autoOn);
        QCOMPARE(OutputsShownOnCount(), 9); // a drop keeps them; the reconnect releases them
    }

    // Plugged in again (the link re-pointed to a fresh controller): identified, every output
    // off on both sides, and a note that says so until the operator's next action.
    void ReplugSwitchesEveryOutputOff() {
        StartConnected();
        OutputsShownOn();
        Unplug();
        ControllerSim *fresh = Sims->StartNext();
        QVERIFY(fresh);
        TForm1 *f = F.get();
        QVERIFY(WaitUntil([f] { return f->ConnectState() == 1; }, 5000));
        QVERIFY(WaitUntil([f] { return f->PendingCommands().empty(); }));
        QCOMPARE(Wire(*fresh), QByteArray("V\rO 00000\r"));
        QCOMPARE(OutputsShownOnCount(), 0);
        QCOMPARE(F->Label10->text(), U("KR7usbを確認しました。[接続中]"));
        QCOMPARE(F->Label12->text(), U(Reconnected));
        QVERIFY(!F->Label12->isHidden());
        // All of it shows, within the timing column.
        QVERIFY(F->Label12->height() >= F->Label12->heightForWidth(F->Label12->width()));
        QVERIFY(F->Label12->geometry().right() <= F->CameraGroup->geometry().right());
        QVERIFY(F->Label13->isHidden()); // the echo of O 00000 matched
        // Nothing else goes out, and the note stays while the operator does nothing.
        Settle(500);
        QCOMPARE(Wire(*fresh), QByteArray("V\rO 00000\r"));
        QVERIFY(!F->Label12->isHidden());
        const QSize noteSize = F->Label12->size();
        QTest::mouseClick(F->Edit2, Qt::LeftButton);
        QVERIFY(F->Label12->isHidden());
        QVERIFY(F->PortOpen());
        // The label is a one-line status again.
        QVERIFY(!F->Label12->wordWrap());
        QVERIFY(F->Label12->height() < noteSize.height());
    }

    // "自動再接続" off: the controller plugged in again stays unconnected until the operator
    // chooses "コントローラの再接続", which works as ever (V alone, the outputs as shown).
    void AutoReconnectOffReconnectsNothing() {
        StartConnected();
        F->AutoReconnect1->trigger();
        OutputsShownOn();
        Unplug();
        ControllerSim *fresh = Sims->StartNext();
        QVERIFY(fresh);
        Settle(2500);
        QVERIFY(!F->PortOpen());
        QVERIFY(Wire(*fresh).isEmpty());
        QCOMPARE(F->Label12->text(), U(Removed));
        F->KR7usb1->trigger();
        TForm1 *f = F.get();
        QVERIFY(WaitUntil([f] { return f->ConnectState() == 1; }));
        Settle(300);
        QCOMPARE(Wire(*fresh), QByteArray("V\r"));
        QCOMPARE(OutputsShownOnCount(), 9);
        QVERIFY(F->Label12->isHidden());
    }

    // A device that answers, but not as the controller: tried again no faster than every 2 s,
    // and meanwhile the panel is usable and sends nothing.
    void DeviceThatDoesNotIdentifyLeavesPanelUsable() {
        ControllerSim *odd = Sims->StartNext();
        QVERIFY(odd);
        odd->SetCorruptAll(true);
        int attempts = 0;
        F = StartForm({"ext"});
        connect(F->Session, &ControllerSession::Opened, this, [&attempts] { ++attempts; });
        QElapsedTimer clock;
        clock.start();
        const int window = 4500; // at most 3 attempts: at 0, 2 and 4 s after the first
        TForm1 *f = F.get();
        while (clock.elapsed() < window) {
            FocusOn(F->Edit2);
            F->Edit2->setText("1");
            PressEnter();
            Settle(250);
            QVERIFY(f->ConnectState() < 1);
        }
        QVERIFY2(attempts <= 2, qPrintable(QString::number(attempts))); // and the one at start
        QVERIFY(attempts >= 1);
        QVERIFY(F->PendingCommands().empty());
        const QByteArray wire = Wire(*odd);
        QCOMPARE(wire, QByteArray("V\r").repeated(wire.count("V\r")));
        QCOMPARE(F->Label12->text(), U("  KR7usb未接続   "));
        // Once it answers as the controller, the next attempt connects and agrees.
        odd->ClearReceived();
        odd->SetCorruptAll(false);
        QVERIFY(WaitUntil([f] { return f->ConnectState() == 1; }, 5000));
        QVERIFY(WaitUntil([f] { return f->PendingCommands().empty(); }));
        QCOMPARE(Wire(*odd), QByteArray("V\rO 00000\r"));
    }

    // The setting in a settings file: files without the key reconnect; the key is written when
    // the file has it or when the setting is off, so files of operators who never touch it
    // stay as they were.
    void AutoReconnectInSettingsFile_data() {
        QTest::addColumn<QByteArray>("line");  // the file's AutoReconnect line, if any
        QTest::addColumn<bool>("on");          // as loaded
        QTest::addColumn<bool>("flip");        // the operator changes it before the save
        QTest::addColumn<QByteArray>("saved"); // the line after the save; "" for none
        QTest::newRow("none: on, not written") << QByteArray() << true << false << QByteArray();
        QTest::newRow("none, switched off")
            << QByteArray() << true << true << QByteArray("AutoReconnect=0");
        QTest::newRow("0: off, kept")
            << QByteArray("AutoReconnect=0") << false << false << QByteArray("AutoReconnect=0");
        QTest::newRow("0, switched on")
            << QByteArray("AutoReconnect=0") << false << true << QByteArray("AutoReconnect=1");
        QTest::newRow("1: on, kept")
            << QByteArray("autoreconnect=1") << true << false << QByteArray("AutoReconnect=1");
        QTest::newRow("unreadable: on")
            << QByteArray("AutoReconnect=yes") << true << false << QByteArray("AutoReconnect=1");
    }
    void AutoReconnectInSettingsFile() {
        QFETCH(QByteArray, line);
        QFETCH(bool, on);
        QFETCH(bool, flip);
        QFETCH(QByteArray, saved);
        F = StartForm({});
        const QString path = Folder->File("A.CFG");
        // Written as a save of this window writes it, so an unchanged save changes no byte.
        F->SaveSettings(path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray content = file.readAll();
        file.close();
        QVERIFY(!content.contains("AutoReconnect"));
        if (!line.isEmpty()) content += line + "\r\n";
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();

        F->LoadSettings(path);
        QCOMPARE(F->AutoReconnect1->isChecked(), on);
        QCOMPARE(F->Session->AutoReconnect(), on);
        if (flip) F->AutoReconnect1->trigger();
        QCOMPARE(F->Session->AutoReconnect(), on != flip);
        F->SaveSettings(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QList<QByteArray> lines;
        for (const QByteArray &l : file.readAll().split('\n'))
            if (l.toLower().startsWith("autoreconnect")) lines << l.trimmed();
        QCOMPARE(lines, saved.isEmpty() ? QList<QByteArray>{} : QList<QByteArray>{saved});
    }

    void MenuItemBelowReconnect() {
        F = StartForm({});
        const QList<QAction *> items = F->N5->actions();
        const qsizetype reconnect = items.indexOf(F->KR7usb1);
        QVERIFY(reconnect >= 0 && reconnect + 1 < items.size());
        QCOMPARE(items[reconnect + 1], F->AutoReconnect1);
        QCOMPARE(F->AutoReconnect1->text(), U("自動再接続"));
        QVERIFY(F->AutoReconnect1->isCheckable());
        QVERIFY(F->AutoReconnect1->isChecked());
        QVERIFY(F->AutoReconnect1->isVisible());
    }
};

QTEST_MAIN(HotplugTest)
#include "tst_hotplug.moc"
