// The main window's life: start-up with and without "ext", the panels and the width, the font
// change and the close warning.
#include "link/TtyDriver.h"
#include "tests/support/ModelSupport.h"
#include "tests/support/SimSupport.h"
#include "tests/support/TestSupport.h"
#include "window/Dialogs.h"
#include "window/ErrorReportingApplication.h"
#include "window/MainWindow.h"
#include "window/PulseWidthDialog.h"
#include "window/ToggleButton.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontDialog>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <qpa/qplatformwindow.h>

namespace {

// A caption as the window system shows it: Qt's platform windows (X11, Wayland) append the
// application display name to every title that does not already end with it.
struct TitleAsShown : QPlatformWindow {
    using QPlatformWindow::formatWindowTitle;
};
QString Shown(const QWidget *w) {
    return TitleAsShown::formatWindowTitle(w->windowTitle(), U(" \u2014 "));
}

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT
    TempSettingsFolder *Folder = nullptr;

  private slots:
    void initTestCase() { SetUpApplication(); }
    void init() { Folder = new TempSettingsFolder; }
    void cleanup() {
        delete Folder;
        QVERIFY(NoModalPending());
        ClearModalAnswers();
    }

    // The controls by channel, each under its design name, and every entry the model has
    // shown by the entry of that name.
    void ControlsByChannel() {
        PanelModel model;
        MainWindow window(model);
        const WindowControls f(&window);
        QStringList groups, outputs, delays, pivs, msec, usec, menu, pivOutputs, lists;
        for (auto *g : f.ChannelGroups)
            groups << g->objectName();
        for (auto *b : f.OutputButtons)
            outputs << b->objectName();
        for (auto *e : f.DelayEntries)
            delays << e->objectName();
        for (auto *e : f.PivEntries)
            pivs << e->objectName();
        for (auto *r : f.MsecChoices)
            msec << r->objectName();
        for (auto *r : f.UsecChoices)
            usec << r->objectName();
        for (auto *a : f.ExtClockActions)
            menu << a->objectName();
        for (size_t ch = 1; ch < ChannelCount; ++ch)
            pivOutputs << f.PivOutputButtons[ch]->objectName();
        for (auto *l : f.SerialLists)
            lists << l->objectName();
        QCOMPARE(groups,
                 QStringList({"CameraGroup", "GroupBox1", "GroupBox2", "GroupBox3", "GroupBox4"}));
        QCOMPARE(outputs, QStringList({"SpeedButton3", "SpeedButton1", "SpeedButton2",
                                       "SpeedButton4", "SpeedButton5"}));
        QCOMPARE(f.PivOutputButtons[0], nullptr);
        // The PIV view has output buttons for laser 1 to AUX 2 only.
        QCOMPARE(f.PivGroup->findChildren<ToggleButton *>().size(), qsizetype(4));
        QCOMPARE(pivOutputs,
                 QStringList({"SpeedButton6", "SpeedButton8", "SpeedButton7", "SpeedButton9"}));
        QCOMPARE(delays, QStringList({"Edit10", "Edit2", "Edit3", "Edit4", "Edit5"}));
        QCOMPARE(pivs, QStringList({"Edit6", "Edit8", "Edit7", "Edit9"}));
        QCOMPARE(msec, QStringList({"RadioButton12", "RadioButton4", "RadioButton6", "RadioButton8",
                                    "RadioButton10"}));
        QCOMPARE(usec, QStringList({"RadioButton13", "RadioButton5", "RadioButton7", "RadioButton9",
                                    "RadioButton11"}));
        QCOMPARE(menu, QStringList({"N111", "N121", "N141", "N112", "N122", "N142"}));
        QCOMPARE(lists, QStringList(
                            {"ComboBox1", "ComPortSelect", "ComboBox4", "ComboBox5", "ComboBox6"}));
        QCOMPARE(f.SerialLists[0]->currentText(), QString("38.4Kbps"));
        QCOMPARE(f.SerialLists[1]->currentText(), QString("COM2"));
        QCOMPARE(f.SerialLists[0]->count(), 14);
        QCOMPARE(f.EntryWidget(PanelEntry::Frequency)->objectName(), QString("Edit1"));
        for (int i = 0; i < PanelEntryCount; ++i) {
            const auto entry = static_cast<PanelEntry>(i);
            QCOMPARE(f.EntryWidget(entry)->text(),
                     QString::fromStdString(f.Model().EntryText(entry)));
        }
        QVERIFY(f.ExtClockActions[0]->isChecked());
        QVERIFY(!f.PivGroup->isEnabled());
        QVERIFY(!f.PivOutputButtons[1]->isEnabled());
        QCOMPARE(f.FrequencyEntry->alignment() & Qt::AlignRight, Qt::AlignRight);
    }

    // The item that allows scripts starts from the model's choice, which the program loads
    // before the window is made: a user who forbade scripts sees it unticked, and the first
    // click changes the choice.
    void ScriptsItemStartsFromTheModel_data() {
        QTest::addColumn<bool>("allowed");
        QTest::newRow("scripts forbidden") << false;
        QTest::newRow("scripts allowed") << true;
    }
    void ScriptsItemStartsFromTheModel() {
        QFETCH(bool, allowed);
        PanelModel model;
        model.SetScriptsAllowed(allowed);
        MainWindow window(model);
        const WindowControls f(&window);
        QCOMPARE(f.ScriptsAllowedAction->isChecked(), allowed);
        f.ScriptsAllowedAction->trigger();
        QCOMPARE(model.ScriptsAllowed(), !allowed);
        QCOMPARE(f.ScriptsAllowedAction->isChecked(), !allowed);
    }

    // The arguments as kr7panel reads them: "ext" in any letter case among the words opens the
    // service panels; any other word means nothing; a word with a dash that is no option of the
    // program is refused, and no window is made.
    void ExtArgument_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("started"); // false: kr7panel refuses the arguments
        QTest::addColumn<bool>("panels");
        QTest::newRow("none") << QStringList() << true << false;
        QTest::newRow("ext") << QStringList{"ext"} << true << true;
        QTest::newRow("EXT") << QStringList{"EXT"} << true << true;
        QTest::newRow("Ext after others") << QStringList{"--simulate", "Ext"} << true << true;
        QTest::newRow("leading dash") << QStringList{"-ext"} << false << false;
        QTest::newRow("trailing digit") << QStringList{"ext1"} << true << false;
    }
    void ExtArgument() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, started);
        QFETCH(bool, panels);
        auto f = StartForm(arguments);
        QCOMPARE(static_cast<bool>(f), started);
        if (!started) return;
        QCOMPARE(f->OuterWidth(), 337);
        QCOMPARE(f->ShowPortPanelAction->isVisible(), panels);
        QCOMPARE(f->ShowCommandPanelAction->isVisible(), panels);
        QVERIFY(!f->ShowPortPanelAction->isChecked() && !f->ShowCommandPanelAction->isChecked());
        QCOMPARE(MainWindow::PanelShown(f->CommandPanel), panels);
        QCOMPARE(MainWindow::PanelShown(f->PortPanel), panels);
        QVERIFY(f->Model().IsReady());
        // Without "ext" the other menu shows only the font change, a separator, reconnect,
        // automatic reconnect and, after every specified item, the timing chart.
        QStringList shown;
        for (QAction *a : f->OtherMenu->actions())
            if (a->isVisible()) shown << a->objectName();
        const QStringList panelItems{"EnableCommBoxt", "EnableMemoBox"};
        QCOMPARE(shown, QStringList({"N6", "N8", "KR7usb1", "AutoReconnect1"}) +
                            (panels ? panelItems : QStringList()) +
                            QStringList({"TimingChart1", "ScriptsAllowed1"}));
    }

    void PanelsAndWidths() {
        auto f = StartForm({"ext"});
        auto state = [&] {
            return QString("%1 %2 %3 %4 %5")
                .arg(f->ShowPortPanelAction->isChecked())
                .arg(f->ShowCommandPanelAction->isChecked())
                .arg(MainWindow::PanelShown(f->PortPanel))
                .arg(MainWindow::PanelShown(f->CommandPanel))
                .arg(f->OuterWidth());
        };
        QCOMPARE(state(), QString("0 0 1 1 337"));
        f->ShowPortPanelAction->trigger(); // both panels were shown by "ext"
        QCOMPARE(state(), QString("1 0 1 1 865"));
        f->ShowPortPanelAction->trigger();
        QCOMPARE(state(), QString("0 0 0 0 337"));
        f->ShowPortPanelAction->trigger();
        QCOMPARE(state(), QString("1 0 1 0 573"));
        f->ShowCommandPanelAction->trigger();
        QCOMPARE(state(), QString("1 1 1 1 865"));
        f->ShowCommandPanelAction->trigger();
        QCOMPARE(state(), QString("1 0 1 0 573"));
        f->ShowCommandPanelAction->trigger();
        f->ShowPortPanelAction->trigger(); // unchecking the port panel also unchecks the memo item
        QCOMPARE(state(), QString("0 0 0 0 337"));
        // The rules read the panels' current geometry, not stored numbers.
        f->CommandPanel->move(600, 12);
        f->ShowCommandPanelAction->trigger();
        QCOMPARE(f->OuterWidth(), 600 + 281 + 16);
    }

    void FontChangeFollowsOnlyWindowFontControls() {
        auto f = StartForm({"ext"});
        const QFont editBefore = f->DelayEntries[1]->font();
        const QFont labelBefore = f->LinkStateLabel->font();
        const QFont groupBefore = f->ChannelGroups[1]->font();
        QFont seen;
        WhenModal([&](QWidget *w) { // cancel changes nothing
            auto *d = qobject_cast<QFontDialog *>(w);
            QVERIFY(d);
            seen = d->currentFont();
            d->reject();
        });
        f->FontAction->trigger();
        QCOMPARE(seen.family(), QFontInfo(groupBefore).family());
        QCOMPARE(qRound(seen.pointSizeF()), 9); // 12 pixels at 96 dpi
        QCOMPARE(f->ChannelGroups[1]->font(), groupBefore);

        QString refusal;
        WhenModal([](QWidget *w) {
            auto *d = qobject_cast<QFontDialog *>(w);
            QFont big = d->currentFont();
            big.setPointSize(30);
            d->setCurrentFont(big);
            d->accept(); // refused: stays open with a message
        });
        AnswerMessageBox("OK", &refusal);
        WhenModal([](QWidget *w) {
            auto *d = qobject_cast<QFontDialog *>(w);
            QFont f20 = d->currentFont();
            f20.setPointSize(20);
            d->setCurrentFont(f20);
            d->accept();
        });
        f->FontAction->trigger();
        QVERIFY(refusal.contains("24"));
        QCOMPARE(f->ChannelGroups[1]->font().pointSize(), 20);
        QCOMPARE(f->ReceiveHistory->font().pointSize(), 20);
        QCOMPARE(f->DelayEntries[1]->font(), editBefore);
        QCOMPARE(f->LinkStateLabel->font(), labelBefore);
        QVERIFY(f->menuBar()->font().pointSize() != 20);
    }

    void CloseWithoutLinkSavesAtOnce() {
        auto f = StartForm();
        f->Model().ForgetSettingsFile(); // no current file: closing writes LASTSETA.DAT, no dialog
        QVERIFY(f->close());
        QVERIFY(QFile::exists(Folder->File("LASTSETA.DAT")));
    }

    // Closing saves where a folder stands, so the save fails; the operator stays with Enter.
    // The link went before the save: staying connects anew, or shows that nothing is connected.
    void FailedSaveThenStay_data() {
        QTest::addColumn<bool>("controllerThere");
        QTest::newRow("controller answers") << true;
        QTest::newRow("controller gone") << false;
    }
    void FailedSaveThenStay() {
        QFETCH(bool, controllerThere);
        SimFixture link;
        auto f = StartConnectedForm();
        QCOMPARE(SessionOf(f->Model()).ConnectState(), 1);
        f->Model().ForgetSettingsFile(); // closing saves LASTSETA.DAT
        QVERIFY(QDir().mkdir(Folder->File("LASTSETA.DAT")));
        if (!controllerThere) SetPreferredDevice(Folder->File("gone").toStdString());
        link.Sim.ClearReceived();
        const uint64_t generation = SessionOf(f->Model()).LinkGeneration();

        QString text, defaultButton;
        WhenModal([&](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            QVERIFY2(box, "expected the question");
            text = box->text();
            defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
            QTest::keyClick(box, Qt::Key_Return);
        });
        QVERIFY(!f->close());
        QVERIFY(NoModalPending());
        QVERIFY(text.endsWith(U("設定を保存せずに終了しますか?")));
        QCOMPARE(defaultButton, U("いいえ(&N)"));
        QVERIFY(f->isVisible());
        QVERIFY(f->Model().CountdownsRunning());
        QVERIFY(SessionOf(f->Model()).LinkGeneration() > generation);

        if (controllerThere) {
            MainWindow *p = f.get();
            QVERIFY(WaitUntil([p] { return SessionOf(p->Model()).IsIdentified(); }));
            QVERIFY(SessionOf(f->Model()).PortOpen());
            QVERIFY(link.Sim.WaitForReceived("V\r", 1000));
            QCOMPARE(f->LinkStateLabel->text(), U("KR7usbを確認しました。[接続中]"));
            QVERIFY(f->ConnectionStatusLabel->isHidden());
            // A change reaches the controller and its echo is checked.
            FocusOn(f->DelayEntries[1]);
            f->DelayEntries[1]->selectAll();
            QTest::keyClicks(f->DelayEntries[1], "7");
            PressEnter();
            QVERIFY(link.Sim.WaitForReceived("S1 ", 3000));
            QVERIFY(WaitUntil([p] { return SessionOf(p->Model()).PendingCommands().empty(); }));
            QVERIFY(f->EchoMismatchLabel->isHidden());
            QCOMPARE(SessionOf(f->Model()).ConnectState(), 1);
        } else {
            QVERIFY(!SessionOf(f->Model()).PortOpen());
            QVERIFY(!SessionOf(f->Model()).CommLink());
            QCOMPARE(SessionOf(f->Model()).ConnectState(), -1);
            QCOMPARE(f->LinkStateLabel->text(), U("KR7と接続されていません。"));
            QCOMPARE(f->ConnectionStatusLabel->text(), U("  KR7usb未接続   "));
            QVERIFY(!f->ConnectionStatusLabel->isHidden());
        }
        f->Model().Disconnect(); // the end of the test closes nothing
    }

    void WindowTitlesAreExact() {
        QString listTitle;
        WhenModal([&listTitle](QWidget *w) {
            listTitle = Shown(w);
            w->findChild<QPushButton *>("Button3")->click(); // "新規"
        });
        {
            PanelModel model;
            MainWindow created(model);
            QCOMPARE(Shown(&created), U("　タイミングコントローラー"));
        }
        auto f = StartForm({}, false);
        QCOMPARE(listTitle, U("KR7usb 設定ファイルリスト"));
        QCOMPARE(Shown(f.get()), U("[]:INITSET.DAT"));
        std::ofstream(Folder->File("A.CFG").toStdString()) << "TitleName=abc\r\n";
        f->Model().LoadSettings(Folder->File("A.CFG"));
        QCOMPARE(Shown(f.get()), U("[abc]:A.CFG"));

        PulseWidthDialog pulseWidths;
        QCOMPARE(Shown(&pulseWidths), U("　パルス幅"));

        QStringList boxTitles;
        const auto takeTitle = [&boxTitles](QWidget *w) {
            boxTitles << Shown(w);
            qobject_cast<QMessageBox *>(w)->buttons().constFirst()->click();
        };
        WhenModal(takeTitle);
        ShowWarningOk(f.get(), "x");
        WhenModal(takeTitle);
        ShowException("x"); // the standard error report
        WhenModal(takeTitle);
        ShowMessage(f.get(), "x");
        QCOMPARE(boxTitles, (QStringList{U("警告"), U("タイミングコントローラ"),
                                         U("タイミングコントローラ")}));
    }

    // Qt's own dialogs and standard buttons speak Japanese.
    void QtOwnTextsAreJapanese() {
        QMessageBox box(QMessageBox::Question, "t", "x",
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        QCOMPARE(box.button(QMessageBox::Yes)->text(), U("はい(&Y)"));
        QCOMPARE(box.button(QMessageBox::No)->text(), U("いいえ(&N)"));
        QCOMPARE(box.button(QMessageBox::Cancel)->text(), U("キャンセル"));

        QFileDialog dialog;
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        auto *buttons = dialog.findChild<QDialogButtonBox *>();
        QVERIFY(buttons);
        QStringList texts;
        for (QAbstractButton *b : buttons->buttons())
            texts << b->text();
        QCOMPARE(texts, (QStringList{U("保存(&S)"), U("キャンセル")}));
        auto *fileName = dialog.findChild<QLabel *>("fileNameLabel");
        QVERIFY(fileName);
        QCOMPARE(fileName->text(), U("ファイル名(&N):"));
    }
};

QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
