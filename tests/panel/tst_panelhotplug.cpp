// The panel model when its controller's converter is unplugged and plugged in again, without a
// window, against the controller simulator on a pseudo-terminal reached through a symbolic link
// (the device path), re-pointed to a fresh simulator as a converter plugged in again: the drop
// at once, the automatic reconnect that switches every output off, "自動再接続" off, what the
// status says, a device that does not identify itself, the panel never acting unasked after a
// busy device, no permission or a controller that stopped answering, and the settings in the
// settings files.
#include "link/SerialLink.h"
#include "link/TtyDriver.h"
#include "panel/PanelModel.h"
#include "protocol/ConnectionStatus.h"
#include "tests/support/ModelSupport.h"
#include "tests/support/StatusTexts.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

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

class PanelHotplugTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TempSettingsFolder> Folder;
    std::unique_ptr<LinkedSims> Sims;
    std::unique_ptr<PanelModel> M;
    ControllerSession &Session() { return SessionOf(*M); }
    const PanelStatus &Status() const { return M->Status(); }

    // The model connected to a first simulator through the link.
    void StartConnected() {
        QVERIFY(Sims->StartNext());
        M = std::make_unique<PanelModel>();
        QVERIFY(StartConnectedModel(*M));
        QCOMPARE(Session().ConnectState(), 1);
        Sims->Latest().ClearReceived();
    }
    bool EchoesHandled() {
        return WaitUntil([this] { return Session().PendingCommands().empty(); }, 10000);
    }
    // Every output switched on, as the operator may have left them.
    void OutputsOn() {
        for (int ch = 0; ch < ChannelCount; ++ch)
            QVERIFY(M->SwitchOutput(ch, true, Operator).Done());
        QVERIFY(EchoesHandled());
        Sims->Latest().ClearReceived();
    }
    int OutputsOnCount() const {
        int on = 0;
        for (int ch = 0; ch < ChannelCount; ++ch)
            on += M->OutputOn(ch);
        return on;
    }
    // Enter in laser 1's delay entry after typing `text`.
    void EnterLaser1(const std::string &text) {
        M->EditEntry(PanelEntry::Laser1Delay, text);
        M->LeaveEntry(PanelEntry::Laser1Delay);
        PressEnterIn(*M, PanelEntry::Laser1Delay);
    }
    void Unplug() {
        Sims->Unplug();
        QVERIFY(WaitUntil([this] { return !Session().PortOpen(); }, 10000));
    }
    bool Identified(int ms = 10000) {
        return WaitUntil([this] { return Session().ConnectState() == 1; }, ms);
    }

  private slots:
    void init() {
        Folder = std::make_unique<TempSettingsFolder>();
        Sims = std::make_unique<LinkedSims>();
    }
    void cleanup() {
        M.reset(); // the link goes before the simulators
        Sims.reset();
        Folder.reset();
    }

    // Unplugged while idle: dropped at once, with "自動再接続" on or off. No countdown runs
    // meanwhile (the test holds them), so only the device's hang-up can have dropped it.
    void UnpluggedWhileIdleDropsAtOnce_data() {
        QTest::addColumn<bool>("autoOn");
        QTest::newRow("自動再接続 on") << true;
        QTest::newRow("自動再接続 off") << false;
    }
    void UnpluggedWhileIdleDropsAtOnce() {
        QFETCH(bool, autoOn);
        StartConnected();
        QVERIFY(M->AutoReconnect()); // on by default
        bool told = true;
        connect(M.get(), &PanelModel::AutoReconnectChanged, this, [&told](bool on) { told = on; });
        if (!autoOn) M->SetAutoReconnect(false);
        QCOMPARE(M->AutoReconnect(), autoOn);
        QCOMPARE(Session().AutoReconnect(), autoOn);
        QCOMPARE(told, autoOn);
        Session().SetTickedByOwner(true);
        OutputsOn();
        Unplug();
        QVERIFY(!Session().CommLink());
        QCOMPARE(Session().ConnectState(), -1);
        QCOMPARE(Status().ConnectionWarning, U(Removed));
        QVERIFY(Status().ConnectionWarningShown);
        QCOMPARE(Status().LinkState, U(Removed));
        QCOMPARE(Session().WaitingForDevice(), autoOn);
        QCOMPARE(OutputsOnCount(), ChannelCount); // a drop keeps them; the reconnect releases them
    }

    // Plugged in again (the link re-pointed to a fresh controller): identified, every output
    // off on both sides, and a note that says so until the operator's next action. A command
    // that was still awaiting its echo when the converter went is forgotten with its link: the
    // echo of "O 00000" is checked against "O 00000", and no echo countdown drops the new
    // connection. The switch-off is the panel's own: neither scripts forbidden by the operator
    // nor a box awaiting the operator hold it up, and it is not told as a script's action.
    void ReplugSwitchesEveryOutputOff_data() {
        QTest::addColumn<bool>("pending");
        QTest::addColumn<bool>("scriptsForbidden");
        QTest::addColumn<bool>("boxOpen");
        QTest::newRow("unplugged while idle") << false << false << false;
        QTest::newRow("unplugged with a command awaiting its echo, back at once")
            << true << false << false;
        QTest::newRow("scripts forbidden, a box open") << false << true << true;
    }
    void ReplugSwitchesEveryOutputOff() {
        QFETCH(bool, pending);
        QFETCH(bool, scriptsForbidden);
        QFETCH(bool, boxOpen);
        StartConnected();
        OutputsOn();
        M->SetScriptsAllowed(!scriptsForbidden);
        M->SetModalBoxOpen(boxOpen);
        int scriptNotes = 0;
        connect(M.get(), &PanelModel::ScriptActed, this, [&scriptNotes] { ++scriptNotes; });
        // The countdowns run only as the test ticks them.
        Session().SetTickedByOwner(true);
        if (pending) {
            Sims->Latest().SkipEchoes(1);
            EnterLaser1("1");
            QVERIFY(Sims->Latest().WaitForReceived("S1 10000/E1 15000\r", 5000));
            QCOMPARE(Session().PendingCommands().size(), size_t{1});
        }
        int opened = 0;
        connect(&Session(), &ControllerSession::Opened, this, [&opened] { ++opened; });
        QStringList outputsTold;
        connect(M.get(), &PanelModel::OutputChanged, this, [&outputsTold](int ch, bool on) {
            outputsTold << QString("%1 %2").arg(ch).arg(on);
        });
        Unplug();
        ControllerSim *fresh = Sims->StartNext();
        QVERIFY(fresh);
        QVERIFY(Identified());
        QVERIFY(EchoesHandled());
        QCOMPARE(Wire(*fresh), QByteArray("V\rO 00000\r"));
        QCOMPARE(OutputsOnCount(), 0);
        QCOMPARE(outputsTold, (QStringList{"0 0", "1 0", "2 0", "3 0", "4 0"}));
        QCOMPARE(Status().LinkState, U("KR7usbを確認しました。[接続中]"));
        QCOMPARE(Status().ConnectionWarning, U(ReconnectNoteText));
        QVERIFY(Status().ConnectionWarningShown);
        QVERIFY(Status().ReconnectNote);
        QVERIFY(!Status().EchoMismatchShown); // the echo of O 00000 matched
        QCOMPARE(scriptNotes, 0);
        // The connection outlives every countdown, nothing else goes out, and the note stays
        // while the operator does nothing.
        for (int tick = 0; tick < 2 * ControllerSession::EchoTicks; ++tick)
            Session().Tick();
        Settle(500);
        QCOMPARE(Wire(*fresh), QByteArray("V\rO 00000\r"));
        QVERIFY(!Status().EchoMismatchShown);
        QCOMPARE(Session().ConnectState(), 1);
        QCOMPARE(opened, 1);
        QVERIFY(Status().ConnectionWarningShown);
        QVERIFY(Status().ReconnectNote);
        // The operator acts: the note goes, the connection stays.
        M->EndReconnectNote();
        QVERIFY(!Status().ReconnectNote);
        QVERIFY(!Status().ConnectionWarningShown);
        QVERIFY(Session().PortOpen());
    }

    // "自動再接続" off: the controller plugged in again stays unconnected until the operator
    // chooses "コントローラの再接続", which works as ever (V alone, the outputs as they were).
    void AutoReconnectOffReconnectsNothing() {
        StartConnected();
        M->SetAutoReconnect(false);
        OutputsOn();
        Unplug();
        ControllerSim *fresh = Sims->StartNext();
        QVERIFY(fresh);
        Settle(2500);
        QVERIFY(!Session().PortOpen());
        QVERIFY(Wire(*fresh).isEmpty());
        QCOMPARE(Status().ConnectionWarning, U(Removed));
        M->Reconnect();
        QVERIFY(Identified());
        Settle(300);
        QCOMPARE(Wire(*fresh), QByteArray("V\r"));
        QCOMPARE(OutputsOnCount(), ChannelCount);
        QVERIFY(!Status().ConnectionWarningShown);
        QVERIFY(!Status().ReconnectNote);
    }

    // "自動再接続" switched off while an automatic connect is identifying the controller that
    // came back: that connect is given up, so the late identification neither switches the
    // outputs off on the wire nor shows the note.
    void AutoReconnectOffWhileIdentifying() {
        StartConnected();
        OutputsOn();
        Session().SetTickedByOwner(true); // the identification waits
        Unplug();
        ControllerSim *fresh = Sims->StartNext(false);
        QVERIFY(fresh);
        fresh->SetIgnoreV(true);
        QVERIFY(Sims->PointAtLatest());
        QVERIFY(WaitUntil([this] { return Session().PortOpen(); }, 10000));
        QVERIFY(fresh->WaitForReceived("V\r", 5000));
        M->SetAutoReconnect(false);
        QVERIFY(!M->AutoReconnect());
        fresh->SendRaw("KR7usb Ver1.00\r");
        QVERIFY(fresh->WaitForSent("KR7usb Ver1.00\r", 5000));
        Settle(500);
        QVERIFY(!Session().PortOpen());
        QCOMPARE(Wire(*fresh), QByteArray("V\r"));
        QVERIFY(!Status().ReconnectNote);
        QVERIFY(Status().ConnectionWarning != U(ReconnectNoteText));
        QCOMPARE(OutputsOnCount(), ChannelCount);
    }

    // A device that is there but does not identify itself is tried once and then left alone
    // (also once it answers properly), with the link state standing still, while the panel stays
    // usable and sends nothing; plugged in again it is tried anew.
    void DeviceThatDoesNotIdentifyIsLeftAlone() {
        ControllerSim *odd = Sims->StartNext();
        QVERIFY(odd);
        odd->SetCorruptAll(true); // "V" gets "KR8usb Ver1.00"
        M = std::make_unique<PanelModel>();
        QStringList shown; // the link states as they followed one another
        connect(M.get(), &PanelModel::StatusChanged, this, [&] {
            if (shown.isEmpty() || shown.last() != Status().LinkState) shown << Status().LinkState;
        });
        int received = 0;
        connect(M.get(), &PanelModel::ReceiveHistoryLine, this, [&received] { ++received; });
        // The identification's countdown is counted by the test.
        Session().SetTickedByOwner(true);
        StartModel(*M);
        QVERIFY(odd->WaitForReceived("V\r", 5000));
        QVERIFY(WaitUntil([&received] { return received == 1; }));
        for (int tick = 0; tick < ControllerSession::IdentifyTicks; ++tick)
            Session().Tick();
        QVERIFY(!Session().PortOpen());
        // Left alone for seconds, also once the device would answer; the operator's commits send
        // nothing.
        QElapsedTimer clock;
        clock.start();
        bool answersAgain = false;
        while (clock.elapsed() < 4500) {
            EnterLaser1("1");
            Settle(250);
            QVERIFY(Session().ConnectState() < 1);
            if (!answersAgain && clock.elapsed() > 2000) {
                odd->SetCorruptAll(false);
                answersAgain = true;
            }
        }
        QVERIFY(!Session().PortOpen());
        QVERIFY(Session().PendingCommands().empty());
        QCOMPARE(Wire(*odd), QByteArray("V\r"));
        QCOMPARE(Status().ConnectionWarning, U(NotConnected));
        QCOMPARE(shown, (QStringList{U("!!上記のポートで確認中!!"), U(NotConnectedPort)}));
        // Plugged in again: the new device is tried by itself. No controller had been
        // identified before, so it is no reconnect: nothing but V goes out.
        Sims->Unplug();
        ControllerSim *fresh = Sims->StartNext();
        QVERIFY(fresh);
        QVERIFY(Identified());
        Settle(300);
        QCOMPARE(Wire(*fresh), QByteArray("V\r"));
        QVERIFY(!Status().ConnectionWarningShown);
        QVERIFY(!Status().ReconnectNote);
    }

    // Why the panel is not connected, in the status where 未接続 stands, and that it then waits
    // for the operator: after a busy device, no permission or a controller that stopped
    // answering, nothing is sent by itself, also once the device is usable again.
    void StatusTellsWhyAndWaits_data() {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("warning");   // beside the PIV button
        QTest::addColumn<QString>("linkState"); // the port panel's
        QTest::addColumn<QByteArray>("wire");   // what the device got after the identification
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
            << "echo" << U("  KR7usbの応答が無い(Closed) ") << U(NotConnectedPort)
            << QByteArray("S1 10000/E1 15000\r");
    }
    void StatusTellsWhyAndWaits() {
        QFETCH(QString, situation);
        QFETCH(QString, warning);
        QFETCH(QString, linkState);
        QFETCH(QByteArray, wire);
        ControllerSim *sim = nullptr;
        std::unique_ptr<SerialLink> holder;
        if (situation != "missing") {
            sim = Sims->StartNext();
            QVERIFY(sim);
        }
        if (situation == "busy") {
            holder = std::make_unique<SerialLink>(); // another program holds the device
            QCOMPARE(holder->Open(1), 1);
        }
        M = std::make_unique<PanelModel>();
        StartModel(*M);
        QVERIFY(M->AutoReconnect());
        if (situation == "permission") {
            // The tests may run as root, where no permission is ever refused: the session's
            // report stands in for the refused open.
            QVERIFY(Identified());
            M->Disconnect();
            emit Session().ConnectFailed(ControllerSession::ConnectFailure::AccessDenied);
        }
        if (situation == "echo") {
            QVERIFY(Identified());
            sim->SkipEchoes(1);
            EnterLaser1("1");
            QVERIFY(WaitUntil([this] { return !Session().PortOpen(); }, 10000));
            QVERIFY(Wire(*sim).startsWith("V\r"));
        } else if (sim) {
            sim->ClearReceived();
        }
        QCOMPARE(Status().ConnectionWarning, warning);
        QVERIFY(Status().ConnectionWarningShown);
        QCOMPARE(Status().LinkState, linkState);
        // Usable again: the other program lets go. Nothing is sent by itself meanwhile.
        holder.reset();
        Settle(2300);
        QVERIFY(!Session().PortOpen());
        if (sim) QCOMPARE(Wire(*sim).mid(situation == "echo" ? 2 : 0), wire);
        QCOMPARE(Status().ConnectionWarning, warning);
        QCOMPARE(Status().LinkState, linkState);
    }

    // "自動再接続" in a settings file: files without the key reconnect; the key is written when
    // the file has it or when the setting is off, so files of operators who never use it stay as
    // they were.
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
        M = std::make_unique<PanelModel>();
        StartModel(*M);
        const QString path = Folder->File("A.CFG");
        // Written as a save of this panel writes it, so an unchanged save changes no byte.
        M->SaveSettings(path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray content = file.readAll();
        file.close();
        QVERIFY(!content.contains("AutoReconnect"));
        if (!line.isEmpty()) content += line + "\r\n";
        WriteFile(path, content);

        std::vector<bool> told;
        connect(M.get(), &PanelModel::AutoReconnectChanged, this,
                [&told](bool value) { told.push_back(value); });
        M->LoadSettings(path);
        QCOMPARE(M->AutoReconnect(), on);
        QCOMPARE(Session().AutoReconnect(), on);
        QVERIFY(!told.empty());
        QCOMPARE(told.back(), on);
        if (flip) M->SetAutoReconnect(!on);
        QCOMPARE(Session().AutoReconnect(), on != flip);
        QCOMPARE(told.back(), on != flip);
        M->SaveSettings(path);
        QCOMPARE(LinesOf(path, "autoreconnect"),
                 saved.isEmpty() ? QList<QByteArray>{} : QList<QByteArray>{saved});
    }

    // The controller's stable name (a link in the stable-name folder, here one of the test's
    // own): tried first at the start, after the device named to use; written into the file only
    // once the panel knows one; a path outside that folder in a file is neither used nor changed.
    void StableNameInSettingsFile_data() {
        QTest::addColumn<QString>("links");    // where the stable name leads: "", "A", "B"
        QTest::addColumn<QByteArray>("line");  // ControllerDevice in INITSET.DAT; "S" the name
        QTest::addColumn<bool>("device");      // the device named to use is controller A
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
        QTest::newRow("the device named still first")
            << "B" << QByteArray("S") << true << QByteArray("V\r") << QByteArray()
            << QByteArray("S");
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
        ControllerSim *a = Sims->StartNext(); // behind the device path's link
        QVERIFY(a);
        ControllerSim b;
        QVERIFY(b.Start());
        if (!links.isEmpty())
            QCOMPARE(PointLink(name.toStdString(), (links == "A" ? *a : b).SlavePath()), 0);
        const QString initSet = Folder->File("INITSET.DAT");
        if (!line.isEmpty())
            WriteFile(initSet, "ControllerDevice=" + (line == "S" ? name : line) + "\r\n");
        if (!device) SetPreferredDevice("");
        M = std::make_unique<PanelModel>();
        QVERIFY(StartConnectedModel(*M));
        Settle(200);
        QCOMPARE(Wire(*a), wireA);
        QCOMPARE(Wire(b), wireB);
        M->SaveSettings(initSet);
        const QByteArray expected = saved == "S" ? name : saved;
        QCOMPARE(LinesOf(initSet, "ControllerDevice"),
                 expected.isEmpty() ? QList<QByteArray>{}
                                    : QList<QByteArray>{"ControllerDevice=" + expected});
        M.reset();
        b.Stop();
    }
};

QTEST_GUILESS_MAIN(PanelHotplugTest)
#include "tst_panelhotplug.moc"
