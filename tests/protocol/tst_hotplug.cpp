// The main window when its controller's converter is unplugged and plugged in again, against
// the controller simulator on a pseudo-terminal reached through a symbolic link (the --device
// path), re-pointed to a fresh simulator as a converter plugged in again: the drop at once, the
// automatic reconnect that switches every output off, "自動再接続" off, what the status says and
// where it stands, a device that does not identify itself, the window never acting unasked, and
// the settings in the settings files.
#include "app/Form1Unit.h"
#include "link/RsComm_FT.h"
#include "link/TtyDriver.h"
#include "platform/SpeedButton.h"
#include "protocol/ConnectionStatus.h"
#include "tests/support/SimSupport.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

QString U(const char *utf8) {
    return QString::fromUtf8(utf8);
}

const char *const Removed = "  KR7usbが取り外されました  ";
const char *const NotConnected = "  KR7usb未接続   ";

void Settle(int ms) {
    WaitUntil([] { return false; }, ms);
}

QByteArray Wire(const ControllerSim &sim) {
    return QByteArray::fromStdString(sim.Received());
}

// The lines of a settings file whose name starts so (any letter case), trimmed.
QList<QByteArray> LinesOf(const QString &path, const QByteArray &name) {
    QFile file(path);
    QList<QByteArray> lines;
    if (!file.open(QIODevice::ReadOnly)) return lines;
    for (const QByteArray &l : file.readAll().split('\n'))
        if (l.toLower().startsWith(name.toLower())) lines << l.trimmed();
    return lines;
}

void WriteFile(const QString &path, const QByteArray &content) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) qFatal("cannot write a file");
    file.write(content);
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
    bool Identified(int ms = 5000) {
        TForm1 *f = F.get();
        return WaitUntil([f] { return f->ConnectState() == 1; }, ms);
    }
    // Label12 shows all of its text, within the timing column, over no other control.
    void WarningStandsClear() {
        QLabel *label = F->Label12;
        QVERIFY(!label->isHidden());
        const QRect place = label->geometry();
        if (label->wordWrap())
            QVERIFY2(place.height() >= label->heightForWidth(place.width()),
                     qPrintable(label->text()));
        else
            QVERIFY2(place.width() >= label->sizeHint().width() &&
                         place.height() >= label->sizeHint().height(),
                     qPrintable(label->text()));
        QVERIFY(place.right() <= F->CameraGroup->geometry().right());
        for (QWidget *other : F->ClientArea->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (other != label && !other->isHidden())
                QVERIFY2(!place.intersects(other->geometry()),
                         qPrintable(label->text() + " over " + other->objectName()));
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
    // off on both sides, and a note that says so until the operator's next action. A command
    // that was still awaiting its echo when the converter went is forgotten with its link: the
    // echo of "O 00000" is checked against "O 00000", and nothing drops the new connection.
    void ReplugSwitchesEveryOutputOff_data() {
        QTest::addColumn<bool>("pending");
        QTest::newRow("unplugged while idle") << false;
        QTest::newRow("unplugged with a command awaiting its echo, back at once") << true;
    }
    void ReplugSwitchesEveryOutputOff() {
        QFETCH(bool, pending);
        StartConnected();
        OutputsShownOn();
        if (pending) {
            Sims->Latest().SkipEchoes(1);
            FocusOn(F->Edit2);
            F->Edit2->setText("1");
            PressEnter();
            QVERIFY(Sims->Latest().WaitForReceived("S1", 2000));
            QCOMPARE(F->PendingCommands().size(), size_t{1});
        }
        int opened = 0;
        connect(F->Session, &ControllerSession::Opened, this, [&opened] { ++opened; });
        Unplug();
        ControllerSim *fresh = Sims->StartNext();
        QVERIFY(fresh);
        TForm1 *f = F.get();
        QVERIFY(Identified());
        QVERIFY(WaitUntil([f] { return f->PendingCommands().empty(); }));
        QCOMPARE(Wire(*fresh), QByteArray("V\rO 00000\r"));
        QCOMPARE(OutputsShownOnCount(), 0);
        QCOMPARE(F->Label10->text(), U("KR7usbを確認しました。[接続中]"));
        QCOMPARE(F->Label12->text(), U(ReconnectNoteText));
        WarningStandsClear();
        QVERIFY(F->Label13->isHidden()); // the echo of O 00000 matched
        // Nothing else goes out, the connection stays past any echo countdown, and the note
        // stays while the operator does nothing.
        Settle(1000);
        QCOMPARE(Wire(*fresh), QByteArray("V\rO 00000\r"));
        QVERIFY(F->Label13->isHidden());
        QCOMPARE(F->ConnectState(), 1);
        QCOMPARE(opened, 1);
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
        QVERIFY(Identified());
        Settle(300);
        QCOMPARE(Wire(*fresh), QByteArray("V\r"));
        QCOMPARE(OutputsShownOnCount(), 9);
        QVERIFY(F->Label12->isHidden());
    }

    // "自動再接続" switched off while an automatic connect is identifying the controller that
    // came back: that connect is given up, so the late identification neither switches the
    // outputs off on the wire nor shows the note.
    void AutoReconnectOffWhileIdentifying() {
        StartConnected();
        OutputsShownOn();
        Unplug();
        F->Timer1->stop(); // the identification waits
        ControllerSim *fresh = Sims->StartNext(false);
        QVERIFY(fresh);
        fresh->SetIgnoreV(true);
        QVERIFY(Sims->PointAtLatest());
        TForm1 *f = F.get();
        QVERIFY(WaitUntil([f] { return f->PortOpen(); }));
        QVERIFY(fresh->WaitForReceived("V\r", 2000));
        F->AutoReconnect1->trigger();
        QVERIFY(!F->AutoReconnect1->isChecked());
        fresh->SendRaw("KR7usb Ver1.00\r");
        QVERIFY(fresh->WaitForSent("KR7usb Ver1.00\r", 2000));
        Settle(500);
        QVERIFY(!F->PortOpen());
        QCOMPARE(Wire(*fresh), QByteArray("V\r"));
        QVERIFY(F->Label12->text() != U(ReconnectNoteText));
        QCOMPARE(OutputsShownOnCount(), 9);
    }

    // A device that is there but does not identify itself is tried once and then left alone
    // (also once it answers properly), with the port panel's status standing still, while the
    // panel stays usable and sends nothing; plugged in again it is tried anew.
    void DeviceThatDoesNotIdentifyIsLeftAlone() {
        ControllerSim *odd = Sims->StartNext();
        QVERIFY(odd);
        odd->SetCorruptAll(true); // "V" gets "KR8usb Ver1.00"
        F = StartForm({"ext"});
        QStringList shown; // Label10's texts as they followed one another
        auto look = [&] {
            if (shown.isEmpty() || shown.last() != F->Label10->text()) shown << F->Label10->text();
        };
        QElapsedTimer clock;
        clock.start();
        bool answersAgain = false;
        while (clock.elapsed() < 4500) {
            FocusOn(F->Edit2);
            F->Edit2->setText("1");
            PressEnter();
            WaitUntil([&] { return look(), false; }, 250);
            QVERIFY(F->ConnectState() < 1);
            if (!answersAgain && clock.elapsed() > 2000) {
                odd->SetCorruptAll(false);
                answersAgain = true;
            }
        }
        QVERIFY(F->PendingCommands().empty());
        QCOMPARE(Wire(*odd), QByteArray("V\r"));
        QCOMPARE(F->Label12->text(), U(NotConnected));
        const QString dropped = U("KR7と接続されていません。");
        QVERIFY2(shown.endsWith(dropped) && shown.indexOf(dropped) == shown.size() - 1,
                 qPrintable(shown.join(" | ")));
        // Plugged in again: the new device is tried by itself. No controller had been
        // identified before, so it is no reconnect: nothing but V goes out.
        Sims->Unplug();
        ControllerSim *fresh = Sims->StartNext();
        QVERIFY(fresh);
        QVERIFY(Identified());
        Settle(300);
        QCOMPARE(Wire(*fresh), QByteArray("V\r"));
        QVERIFY(F->Label12->isHidden());
    }

    // Why the panel is not connected, in the labels where 未接続 stands, and that it then waits
    // for the operator: after a busy device, no permission or a controller that stopped
    // answering, nothing is sent by itself, also once the device is usable again.
    void StatusTellsWhyAndWaits_data() {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("warning"); // Label12
        QTest::addColumn<QString>("port");    // Label10
        QTest::addColumn<QByteArray>("wire"); // what the device got after the start
        QTest::newRow("not found")
            << "missing" << U(NotConnected) << U("------------------------------") << QByteArray();
        QTest::newRow("busy with another program")
            << "busy" << U("KR7usbは他のプログラムが使用中") << U("ポートは他のプログラムが使用中")
            << QByteArray();
        QTest::newRow("no permission")
            << "permission"
            << U("KR7usbを開く権限がありません。\ndialoutグループに追加し再ログイン")
            << U("ポートを開く権限がありません。") << QByteArray();
        QTest::newRow("no answer: the echoes stopped")
            << "echo" << U("  KR7usbの応答が無い(Closed) ") << U("KR7と接続されていません。")
            << QByteArray("S1 10000/E1 15000\r");
    }
    void StatusTellsWhyAndWaits() {
        QFETCH(QString, situation);
        QFETCH(QString, warning);
        QFETCH(QString, port);
        QFETCH(QByteArray, wire);
        ControllerSim *sim = nullptr;
        std::unique_ptr<TRsComm> holder;
        if (situation != "missing") {
            sim = Sims->StartNext();
            QVERIFY(sim);
        }
        if (situation == "busy") {
            holder = std::make_unique<TRsComm>(); // another program holds the device
            QCOMPARE(holder->Open(1), 1);
        }
        F = StartForm({"ext"});
        if (situation == "permission") {
            // The tests may run as root, where no permission is ever refused: the session's
            // report stands in for the refused open.
            QVERIFY(Identified());
            F->DropConnection();
            emit F->Session->ConnectFailed(ControllerSession::ConnectFailure::AccessDenied);
        }
        if (situation == "echo") {
            QVERIFY(Identified());
            sim->SkipEchoes(1);
            FocusOn(F->Edit2);
            F->Edit2->setText("1");
            PressEnter();
            TForm1 *f = F.get();
            QVERIFY(WaitUntil([f] { return !f->PortOpen(); }));
        }
        if (sim && situation != "echo") sim->ClearReceived();
        if (sim && situation == "echo") {
            // What went out after the identification.
            QVERIFY(Wire(*sim).startsWith("V\r"));
        }
        QCOMPARE(F->Label12->text(), warning);
        QCOMPARE(F->Label10->text(), port);
        WarningStandsClear();
        // Usable again: the other program lets go. Nothing is sent by itself meanwhile.
        holder.reset();
        Settle(2300);
        QVERIFY(!F->PortOpen());
        if (sim) QCOMPARE(Wire(*sim).mid(situation == "echo" ? 2 : 0), wire);
        QCOMPARE(F->Label12->text(), warning);
    }

    // Every status Label12 may show stands beside the PIV button without covering another
    // control, the long ones wrapped within the timing column.
    void WarningNeverCoversAControl_data() {
        QTest::addColumn<QString>("shown");
        QTest::newRow("not found") << "NotFound";
        QTest::newRow("busy") << "Busy";
        QTest::newRow("no permission") << "AccessDenied";
        QTest::newRow("removed") << "DeviceGone";
        QTest::newRow("no answer") << "EchoTimeout";
        QTest::newRow("the reconnect note") << "Reconnected";
    }
    void WarningNeverCoversAControl() {
        QFETCH(QString, shown);
        StartConnected();
        using S = ControllerSession;
        if (shown == "NotFound") emit F->Session->ConnectFailed(S::ConnectFailure::NotFound);
        if (shown == "Busy") emit F->Session->ConnectFailed(S::ConnectFailure::Busy);
        if (shown == "AccessDenied")
            emit F->Session->ConnectFailed(S::ConnectFailure::AccessDenied);
        if (shown == "DeviceGone") emit F->Session->Dropped(S::DropCause::DeviceGone);
        if (shown == "EchoTimeout") emit F->Session->Dropped(S::DropCause::EchoTimeout);
        if (shown == "Reconnected") emit F->Session->Reconnected();
        WarningStandsClear();
    }

    // The settings in a settings file: "自動再接続" (files without the key reconnect; the key
    // is written when the file has it or when the setting is off) and the controller's stable
    // name (written once the panel knows one; only a stable name is taken from a file), so files
    // of operators who never use them stay as they were.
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
        WriteFile(path, content);

        F->LoadSettings(path);
        QCOMPARE(F->AutoReconnect1->isChecked(), on);
        QCOMPARE(F->Session->AutoReconnect(), on);
        if (flip) F->AutoReconnect1->trigger();
        QCOMPARE(F->Session->AutoReconnect(), on != flip);
        F->SaveSettings(path);
        QCOMPARE(LinesOf(path, "autoreconnect"),
                 saved.isEmpty() ? QList<QByteArray>{} : QList<QByteArray>{saved});
    }

    // The controller's stable name (a link in the stable-name folder, here one of the test's
    // own): tried first at the start, after --device; written into the file only once the panel
    // knows one; a path outside that folder in a file is neither used nor changed.
    void StableNameInSettingsFile_data() {
        QTest::addColumn<QString>("links");    // where the stable name leads: "", "A", "B"
        QTest::addColumn<QByteArray>("line");  // ControllerDevice in INITSET.DAT; "S" the name
        QTest::addColumn<bool>("device");      // --device names controller A
        QTest::addColumn<QByteArray>("wireA"); // what A got
        QTest::addColumn<QByteArray>("wireB"); // what B got
        QTest::addColumn<QByteArray>("saved"); // the line after the save; "S" the name
        QTest::newRow("never used: not written")
            << "" << QByteArray() << true << QByteArray("V\r") << QByteArray() << QByteArray();
        QTest::newRow("a controller with a stable name connected: written")
            << "A" << QByteArray() << true << QByteArray("V\r") << QByteArray() << QByteArray("S");
        QTest::newRow("read: tried first, and kept")
            << "B" << QByteArray("S") << false << QByteArray() << QByteArray("V\r")
            << QByteArray("S");
        QTest::newRow("--device still first") << "B" << QByteArray("S") << true << QByteArray("V\r")
                                              << QByteArray() << QByteArray("S");
        QTest::newRow("a path outside the stable-name folder: ignored, kept as it was")
            << "B" << QByteArray("/dev/ttyS0") << true << QByteArray("V\r") << QByteArray()
            << QByteArray("/dev/ttyS0");
    }
    void StableNameInSettingsFile() {
        QFETCH(QString, links);
        QFETCH(QByteArray, line);
        QFETCH(bool, device);
        QFETCH(QByteArray, wireA);
        QFETCH(QByteArray, wireB);
        QFETCH(QByteArray, saved);
        QTemporaryDir byId;
        SetStableNameFolder(byId.path().toStdString());
        const QByteArray name = QFile::encodeName(byId.filePath("usb-FTDI_KR7usb_A1B2-if00-port0"));
        ControllerSim *a = Sims->StartNext(); // behind the --device link
        QVERIFY(a);
        ControllerSim b;
        QVERIFY(b.Start());
        if (!links.isEmpty())
            QCOMPARE(PointLink(name.toStdString(), (links == "A" ? *a : b).SlavePath()), 0);
        const QString initSet = Folder->File("INITSET.DAT");
        if (!line.isEmpty())
            WriteFile(initSet, "ControllerDevice=" + (line == "S" ? name : line) + "\r\n");
        if (!device) SetPreferredDevice("");
        F = StartForm({});
        QVERIFY(Identified());
        Settle(200);
        QCOMPARE(Wire(*a), wireA);
        QCOMPARE(Wire(b), wireB);
        F->SaveSettings(initSet);
        const QByteArray expected = saved == "S" ? name : saved;
        QCOMPARE(LinesOf(initSet, "ControllerDevice"),
                 expected.isEmpty() ? QList<QByteArray>{}
                                    : QList<QByteArray>{"ControllerDevice=" + expected});
        F->DropConnection();
        F.reset();
        b.Stop();
    }
};

QTEST_MAIN(HotplugTest)
#include "tst_hotplug.moc"
