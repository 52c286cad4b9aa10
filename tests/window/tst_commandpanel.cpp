// The command-line panel of the real main window: the histories with their trimming, the panel
// hidden, the two clear buttons, the identification clearing the histories, and its controls
// (separator, delimiter, manual send) reaching the panel model.
#include "platform/Sjis.h"
#include "tests/support/ModelSupport.h"
#include "tests/support/SimSupport.h"
#include "tests/support/TestSupport.h"
#include "window/MainWindow.h"
#include "window/Memo.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace {

QStringList MemoLines(const QPlainTextEdit *memo) {
    QStringList lines;
    for (int i = 0; i < MemoLineCount(memo); ++i)
        lines << MemoLine(memo, i);
    return lines;
}

// The operator types `text` over the entry's contents.
void Type(QLineEdit *entry, const QString &text) {
    FocusOn(entry);
    entry->selectAll();
    QTest::keyClicks(entry, text);
}

// The operator picks an item of a closed list with the keyboard, as the list reports it.
void ChooseItem(QComboBox *list, int item) {
    FocusOn(list);
    while (list->currentIndex() < item)
        QTest::keyClick(list, Qt::Key_Down);
    while (list->currentIndex() > item)
        QTest::keyClick(list, Qt::Key_Up);
}

} // namespace

class CommandPanelTest : public QObject {
    Q_OBJECT
    std::unique_ptr<SimFixture> Link;
    std::unique_ptr<TempSettingsFolder> Folder;
    Form F;

    // The model's history lines, as the session's sends and replies make it tell them.
    void Sent(const std::string &line) { emit F->Model().SendHistoryLine(line); }
    void Received(const std::string &line) { emit F->Model().ReceiveHistoryLine(line); }

    // The menu item as the operator uses it. Started with "ext" the panel is shown while its
    // item is not checked: the first use checks it (and shows the panel), the next hides it.
    void ShowCommandPanel(bool shown) {
        if (F->ShowCommandPanelAction->isChecked() == shown) F->ShowCommandPanelAction->trigger();
        F->ShowCommandPanelAction->trigger();
        QCOMPARE(MainWindow::PanelShown(F->CommandPanel), shown);
    }

  private slots:
    void initTestCase() { SetUpApplication(); }
    void init() {
        Link = std::make_unique<SimFixture>();
        Folder = std::make_unique<TempSettingsFolder>();
        F = StartConnectedForm({"ext"});
        QVERIFY(SessionOf(F->Model()).IsIdentified());
        F->Model().OpenChosenFile(WriteWireTestFile(*Folder));
        QVERIFY(MainWindow::PanelShown(F->CommandPanel));
        QCOMPARE(MemoLines(F->ReceiveHistory), QStringList{"KR7usb Ver1.00"});
        F->ReceiveHistory->clear();
        QCOMPARE(MemoLineCount(F->SendHistory), 0);
    }
    void cleanup() {
        F.reset();
        Folder.reset();
        Link.reset();
        ClearModalAnswers();
    }

    void SendHistoryIsTrimmedBeforeAppend() {
        for (int i = 0; i < 99; ++i)
            Sent(std::to_string(i));
        Sent("99");
        QCOMPARE(MemoLineCount(F->SendHistory), 100);
        Sent("100");
        QCOMPARE(MemoLineCount(F->SendHistory), 51);
        QCOMPARE(MemoLine(F->SendHistory, 0), QString("50"));
        QCOMPARE(MemoLine(F->SendHistory, 50), QString("100"));
    }

    void ReceiveHistoryIsTrimmedAfterADelivery() {
        for (int i = 0; i < 99; ++i)
            Received(std::to_string(i));
        emit F->Model().ReceiveDeliveryDone();
        QCOMPARE(MemoLineCount(F->ReceiveHistory), 99);
        Received("99");
        QCOMPARE(MemoLineCount(F->ReceiveHistory), 100);
        emit F->Model().ReceiveDeliveryDone();
        QCOMPARE(MemoLineCount(F->ReceiveHistory), 50);
        QCOMPARE(MemoLine(F->ReceiveHistory, 0), QString("50"));
    }

    void HistoryShowsCodePage932Text() {
        Sent(ToSjis(U("送信 テスト")));
        Received(ToSjis(U("受信 テスト")));
        QCOMPARE(MemoLines(F->SendHistory), QStringList{U("送信 テスト")});
        QCOMPARE(MemoLines(F->ReceiveHistory), QStringList{U("受信 テスト")});
    }

    void SentLinesAreShown() {
        // A line the panel sends is shown as sent; a manual send is not, its reply is received.
        FocusOn(F->DelayEntries[1]);
        PressEnter();
        // The link takes one line at a time; the manual send is not tried again.
        QVERIFY(WaitUntil([this] { return SessionOf(F->Model()).PendingCommands().empty(); }));
        Type(F->ManualCommandEntry, "S1 50");
        QTest::mouseClick(F->ManualSendButton, Qt::LeftButton);
        QVERIFY(Link->Sim.WaitForReceived("S1 50\r", 5000));
        QVERIFY(WaitUntil([this] { return MemoLineCount(F->ReceiveHistory) == 2; }));
        QCOMPARE(MemoLines(F->SendHistory), QStringList{"S1 10000/E1 10100(CR)"});
        QCOMPARE(MemoLines(F->ReceiveHistory), (QStringList{"S1=10000/E1=10100", "S1=50"}));
    }

    void HiddenPanelKeepsWhatItHad() {
        Sent("before");
        Received("received before");
        ShowCommandPanel(false);
        Sent("while hidden");
        Received("received while hidden");
        // The clear buttons do nothing while the panel is hidden.
        F->ClearSendHistoryButton->click();
        F->ClearReceiveHistoryButton->click();
        ShowCommandPanel(true);
        QCOMPARE(MemoLines(F->SendHistory), QStringList{"before"});
        QCOMPARE(MemoLines(F->ReceiveHistory), QStringList{"received before"});
    }

    void ClearButtonsEmptyTheirHistoryOnly() {
        Sent("sent");
        Received("received");
        QTest::mouseClick(F->ClearReceiveHistoryButton, Qt::LeftButton);
        QCOMPARE(MemoLineCount(F->ReceiveHistory), 0);
        QCOMPARE(MemoLineCount(F->SendHistory), 1);
        QTest::mouseClick(F->ClearSendHistoryButton, Qt::LeftButton);
        QCOMPARE(MemoLineCount(F->SendHistory), 0);
    }

    void IdentificationClearsTheHistoriesWhenShown_data() {
        QTest::addColumn<bool>("shown");
        QTest::newRow("shown") << true;
        QTest::newRow("hidden") << false;
    }
    void IdentificationClearsTheHistoriesWhenShown() {
        QFETCH(bool, shown);
        Sent("a");
        Sent("b");
        Received("x");
        Received("y");
        if (!shown) ShowCommandPanel(false);
        F->Model().Disconnect();
        F->ReconnectAction->trigger();
        QVERIFY(WaitUntil([this] { return SessionOf(F->Model()).IsIdentified(); }));
        if (!shown) ShowCommandPanel(true);
        if (shown) {
            // The send history emptied, the receive history down to its last line: the
            // identification.
            QCOMPARE(MemoLineCount(F->SendHistory), 0);
            QCOMPARE(MemoLines(F->ReceiveHistory), QStringList{"KR7usb Ver1.00"});
        } else {
            QCOMPARE(MemoLines(F->SendHistory), (QStringList{"a", "b"}));
            QCOMPARE(MemoLines(F->ReceiveHistory), (QStringList{"x", "y"}));
        }
    }

    void DelimiterChangesWhenItShould() {
        ChooseItem(F->DelimiterCodeList, 1);
        QCOMPARE(F->Model().Delimiter(), std::string("\r"));
        Type(F->DelimiterTextEntry, "!");
        QCOMPARE(F->Model().Delimiter(), std::string("\r")); // typing alone changes nothing
        FocusOn(F->SeparatorEntry);
        QCOMPARE(F->Model().Delimiter(), std::string("!\r"));
        Type(F->SeparatorEntry, ";");
        QCOMPARE(F->Model().Separator(), std::string(";")); // read whenever commands are joined
        FocusOn(F->ManualCommandEntry); // leaving the separator rebuilds the delimiter only
        QCOMPARE(F->Model().Delimiter(), std::string("!\r"));
        ChooseItem(F->DelimiterCodeList, 4); // a code takes effect at once
        QCOMPARE(F->Model().Delimiter(), std::string("!\x03"));
    }

    void DelimiterCutIsShown() {
        Type(F->DelimiterTextEntry, QString(40, 'a'));
        ChooseItem(F->DelimiterCodeList, 2);
        QCOMPARE(F->DelimiterTextEntry->text(), QString(29, 'a'));
        QCOMPARE(F->Model().Delimiter(), std::string(29, 'a') + "\r\n");
    }

    void DelimiterWorksWithPanelHidden() {
        ChooseItem(F->DelimiterCodeList, 3);
        Type(F->DelimiterTextEntry, "#");
        // Hiding the panel takes the focus from the entry: what was typed is committed.
        ShowCommandPanel(false);
        QCOMPARE(F->Model().Delimiter(), std::string("#\n"));
        Link->Sim.ClearReceived();
        FocusOn(F->DelayEntries[1]);
        PressEnter();
        QVERIFY(Link->Sim.WaitForReceived("S1 10000/E1 10100#\n", 5000));
        QCOMPARE(MemoLineCount(F->SendHistory), 0); // the hidden panel records nothing
    }
};

QTEST_MAIN(CommandPanelTest)
#include "tst_commandpanel.moc"
