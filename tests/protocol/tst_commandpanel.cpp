// The command-line panel on the real main window: the histories with their trimming, the two
// clear buttons and the delimiter built from its controls.
#include "app/Form1Unit.h"
#include "platform/Memo.h"
#include "platform/Sjis.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace {

QString U(const char *utf8) {
    return QString::fromUtf8(utf8);
}

// Chooses an item of the code list as the operator does.
void ChooseCode(QComboBox *list, int item) {
    list->setCurrentIndex(item);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so
    // the signal is sent by hand.
    emit list->activated(item);
}

} // namespace

class CommandPanelTest : public QObject {
    Q_OBJECT
    TempSettingsFolder *Folder = nullptr;
    // Made after Folder and released before it, so that the form does not outlive the settings
    // folder it was started with.
    std::unique_ptr<TForm1> F;

  private slots:
    void initTestCase() { SetUpApplication(); }
    void init() {
        Folder = new TempSettingsFolder;
        F = StartForm({"ext"});
    }
    // This runs after each test, failed ones included. The form goes first, then its folder, and
    // the last call leaves no prepared answer for the next test.
    void cleanup() {
        F.reset();
        delete Folder;
        ClearModalAnswers();
    }

    // The limit is checked before the new line goes in. The 100th line still fits; at the 101st
    // the history is cut to its newest 50, "50" to "99", and "100" is added, which makes 51 lines.
    void SendHistoryIsTrimmedBeforeAppend() {
        for (int i = 0; i < 99; ++i)
            F->AddSendHistory(std::to_string(i));
        F->AddSendHistory("99");
        QCOMPARE(MemoLineCount(F->Memo2), 100);
        F->AddSendHistory("100");
        QCOMPARE(MemoLineCount(F->Memo2), 51);
        QCOMPARE(MemoLine(F->Memo2, 0), QString("50"));
        QCOMPARE(MemoLine(F->Memo2, 50), QString("100"));
    }

    void HistoryShowsCodePage932Text() {
        // The history takes the bytes as they are sent, in code page 932, and has to decode them
        // for display.
        F->AddSendHistory(ToSjis(U("送信 テスト")));
        QCOMPARE(MemoLine(F->Memo2, 0), U("送信 テスト"));
    }

    void HiddenPanelKeepsWhatItHad() {
        F->AddSendHistory("before");
        F->EnableMemoBox->trigger(); // shows the panel (checked)
        F->EnableMemoBox->trigger(); // hides it
        QVERIFY(!TForm1::PanelShown(F->GroupBox6));
        // This line is dropped, not held back: after the panel is shown again the history still
        // has one line.
        F->AddSendHistory("while hidden");
        F->Button2Click(F->Button2); // the clear buttons do nothing while hidden
        F->Button3Click(F->Button3);
        F->EnableMemoBox->trigger();
        QVERIFY(TForm1::PanelShown(F->GroupBox6));
        QCOMPARE(MemoLineCount(F->Memo2), 1);
        QCOMPARE(MemoLine(F->Memo2, 0), QString("before"));
    }

    void ClearButtonsEmptyTheirHistoryOnly() {
        F->AddSendHistory("sent");
        MemoAppendLine(F->Memo1, "received");
        // The numbers are crossed: Button3 empties Memo1, the received text, and Button2 empties
        // Memo2, the sent text.
        F->Button3->click();
        QCOMPARE(MemoLineCount(F->Memo1), 0);
        QCOMPARE(MemoLineCount(F->Memo2), 1);
        F->Button2->click();
        QCOMPARE(MemoLineCount(F->Memo2), 0);
    }

    // The item picks the code put after the text: 0 none, 1 CR, 2 CR LF, 3 LF, 4 ETX. The whole
    // delimiter holds at most 31 bytes, counted in code page 932. When it is too long the text is
    // shortened and the code stays whole.
    void DelimiterFromTextAndCode_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("item");
        QTest::addColumn<QByteArray>("delimiter");
        QTest::addColumn<QString>("shown"); // DelimiterText afterwards
        QTest::newRow("(NULL), empty") << QString() << 0 << QByteArray() << QString();
        QTest::newRow("# and (NULL)") << "#" << 0 << QByteArray("#") << "#";
        QTest::newRow("CR") << QString() << 1 << QByteArray("\r") << QString();
        QTest::newRow("CR+LF") << QString() << 2 << QByteArray("\r\n") << QString();
        QTest::newRow("LF") << QString() << 3 << QByteArray("\n") << QString();
        QTest::newRow("ETX") << QString() << 4 << QByteArray("\x03") << QString();
        QTest::newRow("0D is two characters") << "0D" << 1 << QByteArray("0D\r") << "0D";
        QTest::newRow("Japanese text part")
            << U("終") << 2 << QByteArray("\x8f\x49\r\n") << U("終");
        QTest::newRow("31 bytes fit")
            << QString(30, 'a') << 1 << QByteArray(30, 'a') + "\r" << QString(30, 'a');
        // CR LF takes 2 of the 31 bytes, which leaves 29 for the text. The box is cut as well, so
        // that it shows what is really sent.
        QTest::newRow("cut to keep CR+LF") << QString(40, 'a') << 2 << QByteArray(29, 'a') + "\r\n"
                                           << QString(29, 'a');
        // 15 double-byte characters are 30 bytes: with CR LF only 14 of them fit.
        QTest::newRow("cut between characters")
            << QString(15, QChar(0x3042)) << 2
            << QByteArray::fromStdString(ToSjis(QString(14, QChar(0x3042)))) + "\r\n"
            << QString(14, QChar(0x3042));
    }
    void DelimiterFromTextAndCode() {
        QFETCH(QString, text);
        QFETCH(int, item);
        QFETCH(QByteArray, delimiter);
        QFETCH(QString, shown);
        // The box has to hold the focus first, or moving it on to ManuSendStr would not count as
        // leaving the box.
        FocusOn(F->DelimiterText);
        F->DelimiterText->setText(text);
        FocusOn(F->ManuSendStr); // leaving the box rebuilds
        ChooseCode(F->DelimiterCode, item);
        QCOMPARE(QByteArray::fromStdString(F->CommandDelimiter), delimiter);
        QVERIFY(F->CommandDelimiter.size() <= 31);
        QCOMPARE(F->DelimiterText->text(), shown);
    }

    void DelimiterChangesWhenItShould() {
        ChooseCode(F->DelimiterCode, 1);
        QCOMPARE(F->CommandDelimiter, std::string("\r"));
        FocusOn(F->DelimiterText);
        F->DelimiterText->setText("!");
        QCOMPARE(F->CommandDelimiter, std::string("\r")); // typing alone changes nothing
        // Moving the focus to another box is what applies the "!" typed above.
        FocusOn(F->SeparaterText);
        QCOMPARE(F->CommandDelimiter, std::string("!\r"));
        F->SeparaterText->setText(";");
        FocusOn(F->ManuSendStr); // leaving the separator rebuilds the delimiter only
        QCOMPARE(F->CommandDelimiter, std::string("!\r"));
        ChooseCode(F->DelimiterCode, 4); // a code takes effect at once
        QCOMPARE(F->CommandDelimiter, std::string("!\x03"));
    }

    void DelimiterWorksWithPanelHidden() {
        F->EnableMemoBox->trigger();
        F->EnableMemoBox->trigger();
        QVERIFY(!TForm1::PanelShown(F->GroupBox6));
        // Neither setting the text nor setting the index rebuilds the delimiter here: the focus
        // does not move and activated is not emitted. The handler is called directly instead. It
        // gets the code list as its sender and still reads both controls, giving "#" and LF.
        F->DelimiterText->setText("#");
        F->DelimiterCode->setCurrentIndex(3);
        F->DelimiterTextExit(F->DelimiterCode);
        QCOMPARE(F->CommandDelimiter, std::string("#\n"));
    }
};

QTEST_MAIN(CommandPanelTest)
#include "tst_commandpanel.moc"
