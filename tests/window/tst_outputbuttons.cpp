// The output buttons of the real main window: a click reaches the panel model and both sets of
// buttons show the outputs; a refused switch-on shows the warning box where the window puts it.
#include "tests/support/SimSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WireSupport.h"
#include "window/MainWindow.h"
#include "window/ToggleButton.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace {

struct SeenBox {
    bool Shown = false;
    QString Title, Text;
    QStringList Buttons;
    QPoint Pos;
};

// Answers the next message box with its only button, noting what it showed and where.
void AnswerWarning(SeenBox *seen) {
    WhenModal([seen](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        QVERIFY2(box, "expected a message box");
        seen->Shown = true;
        seen->Title = box->windowTitle();
        seen->Text = box->text();
        seen->Pos = box->pos();
        for (QAbstractButton *b : box->buttons())
            seen->Buttons << b->text();
        box->buttons().first()->click();
    });
}

} // namespace

class OutputButtonsTest : public QObject {
    Q_OBJECT
    WireSession Session;
    Form F;

    ToggleButton *Button(const QString &name) { return F->findChild<ToggleButton *>(name); }

    // The operator's click: only enabled buttons react, and the click flips the button first.
    void Click(const QString &name) {
        ToggleButton *b = Button(name);
        QVERIFY2(b, qPrintable(name));
        QTest::mouseClick(b, Qt::LeftButton);
    }

    std::string Wire() { return Session.Wire(F.get()); }

  private slots:
    void initTestCase() { SetUpApplication(); }
    void init() {
        F = Session.Start();
        QVERIFY(SessionOf(F->Model()).IsIdentified());
    }
    void cleanup() { Session.Stop(F); }

    void ClickSwitchesBothSets_data() {
        QTest::addColumn<QStringList>("before"); // clicks made first ("PIV": the PIV button)
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("down"); // the buttons down afterwards
        QTest::newRow("camera") << QStringList{} << "SpeedButton3"
                                << "F 59.94/S0 1000/E0 1500/O 00001\r"
                                << QStringList{"SpeedButton3"};
        QTest::newRow("AUX 2 moves its PIV button")
            << QStringList{} << "SpeedButton5"
            << "S4 25000/E4 25400/O 10000\r" << QStringList{"SpeedButton5", "SpeedButton9"};
        QTest::newRow("laser 1 off") << QStringList{"SpeedButton1"} << "SpeedButton1"
                                     << "O 00000\r" << QStringList{};
        QTest::newRow("PIV laser 2 moves its output button")
            << QStringList{"PIV"} << "SpeedButton8"
            << "S2 15000/E2 15200/O 00100\r" << QStringList{"SpeedButton8", "SpeedButton2"};
        QTest::newRow("PIV AUX 1 off") << QStringList{"SpeedButton4", "PIV"} << "SpeedButton7"
                                       << "O 00000\r" << QStringList{};
    }
    void ClickSwitchesBothSets() {
        QFETCH(QStringList, before);
        QFETCH(QString, button);
        QFETCH(QString, line);
        QFETCH(QStringList, down);
        for (const QString &step : before) {
            if (step == "PIV")
                F->PivModeButton->click();
            else
                Click(step);
        }
        Wire();
        Click(button);
        QCOMPARE(QString::fromStdString(Wire()), line);
        for (int i = 1; i <= 9; ++i) {
            QString name = QString("SpeedButton%1").arg(i);
            QVERIFY2(Button(name)->Down() == down.contains(name), qPrintable(name));
        }
        QVERIFY(NoModalPending());
    }

    void RefusedSwitchOnShowsWarning_data() {
        QTest::addColumn<bool>("piv");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("mirror");
        // The output buttons take no focus, so an entry typed into is never left by the click.
        QTest::newRow("typed, never left") << false << "Edit4"
                                           << "-1"
                                           << "SpeedButton1"
                                           << "SpeedButton6";
        // Laser 1 before the trigger once the PIV entry is left (Tab).
        QTest::newRow("PIV button") << true << "Edit8"
                                    << "5\t"
                                    << "SpeedButton6"
                                    << "SpeedButton1";
    }
    void RefusedSwitchOnShowsWarning() {
        QFETCH(bool, piv);
        QFETCH(QString, entry);
        QFETCH(QString, text);
        QFETCH(QString, button);
        QFETCH(QString, mirror);
        if (piv) F->PivModeButton->click();
        auto *edit = F->findChild<QLineEdit *>(entry);
        FocusOn(edit);
        edit->selectAll();
        QTest::keyClicks(edit, text.chopped(text.endsWith('\t') ? 1 : 0));
        if (text.endsWith('\t')) QTest::keyClick(edit, Qt::Key_Tab);
        SeenBox seen;
        AnswerWarning(&seen);
        Click(button);
        QVERIFY(seen.Shown);
        QCOMPARE(seen.Title, QString::fromUtf8("警告"));
        QCOMPARE(seen.Text, QString::fromUtf8("設定値がマイナスです。\n修正してください。"));
        QCOMPARE(seen.Buttons, QStringList{"OK"});
        const QRect frame = F->frameGeometry();
        QCOMPARE(seen.Pos, QPoint(frame.left() + 100, frame.top() + frame.height() / 2));
        QVERIFY(!Button(button)->Down());
        QVERIFY(!Button(mirror)->Down());
        QCOMPARE(Wire(), std::string());
    }
};

QTEST_MAIN(OutputButtonsTest)
#include "tst_outputbuttons.moc"
