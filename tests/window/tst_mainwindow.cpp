// The main window's life: start-up with and without "ext", the panels and the width, the font
// change and the close warning.
#include "app/Form1Unit.h"
#include "link/TtyDriver.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/SpeedButton.h"
#include "tests/support/SimSupport.h"
#include "tests/support/TestSupport.h"
#include "timing/PulsWidthUnit.h"

#include <QAction>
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

QString U(const char *utf8) {
    return QString::fromUtf8(utf8);
}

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

    void ControlArraysByChannel() {
        TForm1 f;
        QStringList outputs, delays, pivs, radios, menu;
        for (auto *b : f.OutputButtons) outputs << b->objectName();
        for (auto *e : f.DelayEdits) delays << e->objectName();
        for (auto *e : f.PivEdits) pivs << e->objectName();
        for (auto *r : f.MsecRadios) radios << r->objectName();
        for (auto *a : f.ExtClkMenuItems) menu << a->objectName();
        QCOMPARE(outputs, QStringList({"SpeedButton3", "SpeedButton1", "SpeedButton2",
                                       "SpeedButton4", "SpeedButton5"}));
        QCOMPARE(f.PivButtons[0], nullptr);
        QCOMPARE(f.PivButtons[1]->objectName(), QString("SpeedButton6"));
        QCOMPARE(f.PivButtons[2]->objectName(), QString("SpeedButton8"));
        QCOMPARE(f.PivButtons[3]->objectName(), QString("SpeedButton7"));
        QCOMPARE(f.PivButtons[4]->objectName(), QString("SpeedButton9"));
        QCOMPARE(delays, QStringList({"Edit10", "Edit2", "Edit3", "Edit4", "Edit5"}));
        QCOMPARE(pivs, QStringList({"Edit6", "Edit8", "Edit7", "Edit9"}));
        QCOMPARE(radios, QStringList({"RadioButton12", "RadioButton4", "RadioButton6",
                                      "RadioButton8", "RadioButton10"}));
        QCOMPARE(menu, QStringList({"N111", "N121", "N141", "N112", "N122", "N142"}));
        QVERIFY(f.N111->isChecked());
        QVERIFY(!f.PIVGroup->isEnabled());
        QVERIFY(!f.SpeedButton6->isEnabled());
        QCOMPARE(f.Edit1->alignment() & Qt::AlignRight, Qt::AlignRight);
    }

    void ExtArgument_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("panels");
        QTest::newRow("none") << QStringList() << false;
        QTest::newRow("ext") << QStringList{"ext"} << true;
        QTest::newRow("EXT") << QStringList{"EXT"} << true;
        QTest::newRow("Ext after others") << QStringList{"--simulate", "Ext"} << true;
        QTest::newRow("leading dash") << QStringList{"-ext"} << false;
        QTest::newRow("trailing digit") << QStringList{"ext1"} << false;
    }
    void ExtArgument() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, panels);
        auto f = StartForm(arguments);
        QCOMPARE(f->OuterWidth(), 337);
        QCOMPARE(f->EnableCommBoxt->isVisible(), panels);
        QCOMPARE(f->EnableMemoBox->isVisible(), panels);
        QVERIFY(!f->EnableCommBoxt->isChecked() && !f->EnableMemoBox->isChecked());
        QCOMPARE(TForm1::PanelShown(f->GroupBox6), panels);
        QCOMPARE(TForm1::PanelShown(f->GroupBox7), panels);
        QVERIFY(f->FormReady);
        // Without "ext" the other menu shows only the font change, a separator, reconnect,
        // automatic reconnect and, after every specified item, the timing chart.
        QStringList shown;
        for (QAction *a : f->N5->actions())
            if (a->isVisible()) shown << a->objectName();
        const QStringList panelItems{"EnableCommBoxt", "EnableMemoBox"};
        QCOMPARE(shown, QStringList({"N6", "N8", "KR7usb1", "AutoReconnect1"}) +
                            (panels ? panelItems : QStringList()) + QStringList{"TimingChart1"});
    }

    void PanelsAndWidths() {
        auto f = StartForm({"ext"});
        auto state = [&] {
            return QString("%1 %2 %3 %4 %5")
                .arg(f->EnableCommBoxt->isChecked())
                .arg(f->EnableMemoBox->isChecked())
                .arg(TForm1::PanelShown(f->GroupBox7))
                .arg(TForm1::PanelShown(f->GroupBox6))
                .arg(f->OuterWidth());
        };
        QCOMPARE(state(), QString("0 0 1 1 337"));
        f->EnableCommBoxt->trigger(); // both panels were shown by "ext"
        QCOMPARE(state(), QString("1 0 1 1 865"));
        f->EnableCommBoxt->trigger();
        QCOMPARE(state(), QString("0 0 0 0 337"));
        f->EnableCommBoxt->trigger();
        QCOMPARE(state(), QString("1 0 1 0 573"));
        f->EnableMemoBox->trigger();
        QCOMPARE(state(), QString("1 1 1 1 865"));
        f->EnableMemoBox->trigger();
        QCOMPARE(state(), QString("1 0 1 0 573"));
        f->EnableMemoBox->trigger();
        f->EnableCommBoxt->trigger(); // unchecking the port panel also unchecks the memo item
        QCOMPARE(state(), QString("0 0 0 0 337"));
        // The rules read the panels' current geometry, not stored numbers.
        f->GroupBox6->move(600, 12);
        f->EnableMemoBox->trigger();
        QCOMPARE(f->OuterWidth(), 600 + 281 + 16);
    }

    void FontChangeFollowsOnlyWindowFontControls() {
        auto f = StartForm({"ext"});
        const QFont editBefore = f->Edit2->font();
        const QFont labelBefore = f->Label10->font();
        const QFont groupBefore = f->GroupBox1->font();
        QFont seen;
        WhenModal([&](QWidget *w) { // cancel changes nothing
            auto *d = qobject_cast<QFontDialog *>(w);
            QVERIFY(d);
            seen = d->currentFont();
            d->reject();
        });
        f->N6->trigger();
        QCOMPARE(seen.family(), QFontInfo(groupBefore).family());
        QCOMPARE(qRound(seen.pointSizeF()), 9); // 12 pixels at 96 dpi
        QCOMPARE(f->GroupBox1->font(), groupBefore);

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
        f->N6->trigger();
        QVERIFY(refusal.contains("24"));
        QCOMPARE(f->GroupBox1->font().pointSize(), 20);
        QCOMPARE(f->Memo1->font().pointSize(), 20);
        QCOMPARE(f->Edit2->font(), editBefore);
        QCOMPARE(f->Label10->font(), labelBefore);
        QVERIFY(f->menuBar()->font().pointSize() != 20);
    }

    void CloseWithoutLinkSavesAtOnce() {
        auto f = StartForm();
        f->SettingsFileName.clear(); // no current file: closing writes LASTSETA.DAT, no dialog
        QVERIFY(f->close());
        QVERIFY(QFile::exists(Folder->File("LASTSETA.DAT")));
    }

    void CloseWarningAnswers_data() {
        QTest::addColumn<bool>("pivButton");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("closes");
        QTest::newRow("channel on, OK stays") << false << "OK" << false;
        QTest::newRow("PIV button only, OK stays") << true << "OK" << false;
        QTest::newRow("Ignore closes") << false << "無視" << true;
    }
    void CloseWarningAnswers() {
        QFETCH(bool, pivButton);
        QFETCH(QString, answer);
        QFETCH(bool, closes);
        SimFixture controller; // the link is open
        auto f = StartForm();
        f->SettingsFileName.clear(); // a close saves LASTSETA.DAT without the save-as dialogs
        QVERIFY(f->PortOpen());
        (pivButton ? f->SpeedButton8 : f->SpeedButton1)->SetDown(true);
        QString text;
        AnswerMessageBox(answer, &text);
        QCOMPARE(f->close(), closes);
        QVERIFY(text.contains(QString::fromUtf8("出力が [ON] になっています。")));
        QCOMPARE(f->Timer1->isActive(), !closes);
        QCOMPARE(f->PortOpen(), !closes);
        f->DropConnection();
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
        QCOMPARE(f->ConnectState(), 1);
        f->SettingsFileName.clear(); // closing saves LASTSETA.DAT
        QVERIFY(QDir().mkdir(Folder->File("LASTSETA.DAT")));
        if (!controllerThere) SetPreferredDevice(Folder->File("gone").toStdString());
        link.Sim.ClearReceived();
        const uint64_t generation = f->LinkGeneration();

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
        QVERIFY(f->Timer1->isActive());
        QVERIFY(f->LinkGeneration() > generation);

        if (controllerThere) {
            TForm1 *p = f.get();
            QVERIFY(WaitUntil([p] { return p->ConnectState() == 1; }));
            QVERIFY(f->PortOpen());
            QVERIFY(link.Sim.WaitForReceived("V\r", 1000));
            QCOMPARE(f->Label10->text(), U("KR7usbを確認しました。[接続中]"));
            QVERIFY(f->Label12->isHidden());
            // A change reaches the controller and its echo is checked.
            FocusOn(f->Edit2);
            f->Edit2->setText("7");
            PressEnter();
            QVERIFY(link.Sim.WaitForReceived("S1 ", 3000));
            QVERIFY(WaitUntil([p] { return p->PendingCommands().empty(); }));
            QVERIFY(f->Label13->isHidden());
            QCOMPARE(f->ConnectState(), 1);
        } else {
            QVERIFY(!f->PortOpen());
            QVERIFY(!f->CommLink());
            QCOMPARE(f->ConnectState(), -1);
            QCOMPARE(f->Label10->text(), U("KR7と接続されていません。"));
            QCOMPARE(f->Label12->text(), U("  KR7usb未接続   "));
            QVERIFY(!f->Label12->isHidden());
        }
        f->DropConnection(); // the end of the test closes nothing
    }

    void WindowTitlesAreExact() {
        QString listTitle;
        WhenModal([&listTitle](QWidget *w) {
            listTitle = Shown(w);
            w->findChild<QPushButton *>("Button3")->click(); // "新規"
        });
        {
            TForm1 created;
            QCOMPARE(Shown(&created), U("　タイミングコントローラー"));
        }
        auto f = StartForm({}, false);
        QCOMPARE(listTitle, U("KR7usb 設定ファイルリスト"));
        QCOMPARE(Shown(f.get()), U("[]:INITSET.DAT"));
        std::ofstream(Folder->File("A.CFG").toStdString()) << "TitleName=abc\r\n";
        f->LoadSettings(Folder->File("A.CFG"));
        QCOMPARE(Shown(f.get()), U("[abc]:A.CFG"));

        auto pulsWidth = CreatePulsWidthForm();
        QCOMPARE(Shown(pulsWidth.get()), U("　パルス幅"));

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
