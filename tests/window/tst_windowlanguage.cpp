// The window's texts in the language the user's settings choose. The test is run once for each
// language setting (CTest gives the environment); KR7_TEST_LANGUAGE says what the run expects:
// "en" no Japanese in any text the operator meets, "ja" every text as window-texts-ja.txt
// holds it, byte for byte (the texts as they were before the window could speak English).
// KR7_DUMP_TEXTS=FILE writes the texts collected to FILE instead of comparing them, to renew
// that file after a deliberate change of a text. KR7_SCREENSHOTS=FOLDER saves a picture of each
// window, menu, dialog and box as met there, to look at the texts in the fixed layout.
#include "panel/PanelModel.h"
#include "platform/Paths.h"
#include "platform/UiLanguage.h"
#include "tests/settings/SettingsTestFiles.h"
#include "tests/support/ModelSupport.h"
#include "tests/support/SimSupport.h"
#include "tests/support/TestSupport.h"
#include "window/ErrorReportingApplication.h"
#include "window/MainWindow.h"
#include "window/PulseWidthDialog.h"
#include "window/SettingsFileList.h"
#include "window/TimingChart.h"
#include "window/TimingChartTexts.h"
#include "window/ToggleButton.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFontDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>

namespace {

// Kana, kanji and the full-width forms: what no English text holds.
bool HoldsJapanese(const QString &text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x3000 && u <= 0x30FF) || (u >= 0x3400 && u <= 0x4DBF) ||
            (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0xF900 && u <= 0xFAFF) ||
            (u >= 0xFF00 && u <= 0xFFEF))
            return true;
    }
    return false;
}

QString ExpectedLanguage() {
    return qEnvironmentVariable("KR7_TEST_LANGUAGE");
}

// How much of a widget tree counts: the panel's own windows whole; of Qt's own dialogs (the
// save dialog, the font dialog) only what does not depend on the machine (their folders, files
// and font families do), and in Japanese only what the panel sets itself.
enum class Scope { Own, QtDialog };

// The texts the operator meets, each as "where<TAB>text" in the order met.
class Texts {
  public:
    void Add(const QString &where, const QString &text) {
        if (text.isEmpty()) return;
        QString shown = text;
        if (!FolderPath.isEmpty()) shown.replace(FolderPath, "<folder>/");
        shown.replace('\n', "\\n");
        Lines << where + '\t' + shown;
    }

    void Widget(QWidget *root, const QString &where, Scope scope = Scope::Own) {
        Picture(root, where);
        const bool japaneseQtDialog = scope == Scope::QtDialog && ExpectedLanguage() != "en";
        Add(where + ":title", root->windowTitle());
        if (japaneseQtDialog) {
            if (auto *files = qobject_cast<QFileDialog *>(root))
                Add(where + ":filters", files->nameFilters().join('|'));
            return;
        }
        QList<QWidget *> widgets{root};
        widgets += root->findChildren<QWidget *>();
        for (QWidget *w : widgets) {
            const QString at = where + '/' + w->objectName() + ':' + w->metaObject()->className();
            // Each window on its own: the dialogs and menus that belong to this one are met
            // when they open (the menus through the menu bar's actions).
            if (w->window() != root) continue;
            Add(at + ":tip", w->toolTip());
            if (auto *label = qobject_cast<QLabel *>(w)) Add(at, label->text());
            if (auto *button = qobject_cast<QAbstractButton *>(w)) Add(at, button->text());
            if (auto *group = qobject_cast<QGroupBox *>(w)) Add(at, group->title());
            if (auto *edit = qobject_cast<QLineEdit *>(w)) {
                if (scope == Scope::Own) Add(at, edit->text());
                Add(at + ":hint", edit->placeholderText());
            }
            if (auto *list = qobject_cast<QComboBox *>(w); list && scope == Scope::Own)
                for (int i = 0; i < list->count(); ++i)
                    Add(at + ":item", list->itemText(i));
            if (auto *grid = qobject_cast<QTableWidget *>(w)) {
                for (int column = 0; column < grid->columnCount(); ++column)
                    if (QTableWidgetItem *header = grid->horizontalHeaderItem(column))
                        Add(at + ":header", header->text());
                for (int row = 0; row < grid->rowCount(); ++row)
                    for (int column = 0; column < grid->columnCount(); ++column)
                        if (QTableWidgetItem *cell = grid->item(row, column)) {
                            Add(at + ":cell", cell->text());
                            Add(at + ":cell-tip", cell->toolTip());
                        }
            }
            if (auto *menu = qobject_cast<QMenu *>(w)) Actions(menu->actions(), at);
            if (auto *bar = qobject_cast<QMenuBar *>(w)) Actions(bar->actions(), at);
            // The histories' lines are the wire's; what the panel writes there itself is
            // checked in English only (their order follows the wire's timing).
            if (auto *memo = qobject_cast<QPlainTextEdit *>(w); memo && ExpectedLanguage() == "en")
                Add(at, memo->toPlainText());
        }
    }

    void Actions(const QList<QAction *> &actions, const QString &where) {
        for (QAction *a : actions) {
            Add(where + '/' + a->objectName() + ":action", a->text());
            if (QMenu *sub = a->menu()) {
                sub->adjustSize();
                Picture(sub, where + '/' + sub->objectName());
                Actions(sub->actions(), where + '/' + sub->objectName());
            }
        }
    }

    static void Picture(QWidget *shown, QString where) {
        const QString folder = qEnvironmentVariable("KR7_SCREENSHOTS");
        if (folder.isEmpty()) return;
        static int count = 0;
        where.replace(QRegularExpression("[^A-Za-z0-9]+"), "-");
        shown->grab().save(
            QString("%1/%2-%3.png").arg(folder).arg(++count, 2, 10, QChar('0')).arg(where));
    }

    QString FolderPath; // written as <folder>/
    QStringList Lines;
};

// Answers a message box with the button of `role`, after collecting it.
void AnswerBox(Texts &texts, const QString &where, QMessageBox::ButtonRole role) {
    WhenModal([&texts, where, role](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        QVERIFY2(box, qPrintable("expected a message box: " + where));
        texts.Widget(box, where);
        for (QAbstractButton *b : box->buttons())
            if (box->buttonRole(b) == role) {
                b->click();
                return;
            }
        QFAIL(qPrintable("no button of that role: " + where));
    });
}

// The two places that tell the connection's state (the rest of the window is walked elsewhere).
void Statuses(Texts &texts, MainWindow *window, const QString &where) {
    Texts::Picture(window, where);
    for (const char *name : {"Label12", "Label10"}) { // beside the PIV mode button; the link's
        auto *label = window->findChild<QLabel *>(name);
        Texts::Picture(label, where + '/' + name); // the port panel may be hidden
        texts.Add(where + '/' + name, label->text());
    }
}

void ScriptNote(Texts &texts, MainWindow *window) {
    auto *note = window->findChild<QLabel *>("ScriptNote");
    Texts::Picture(note, "script note");
    texts.Add("script note", note->text());
}

void Click(QWidget *button) {
    QTest::mouseClick(button, Qt::LeftButton);
}

void Type(QLineEdit *edit, const QString &text) {
    FocusOn(edit);
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

QString ReferenceFile() {
    return QStringLiteral(KR7_SOURCE_DIR "/tests/window/window-texts-ja.txt");
}

} // namespace

class WindowLanguageTest : public QObject {
    Q_OBJECT
    TempSettingsFolder *Folder = nullptr;

  private slots:
    void initTestCase() {
        QVERIFY2(ExpectedLanguage() == "en" || ExpectedLanguage() == "ja",
                 "KR7_TEST_LANGUAGE must say en or ja");
        SetUpApplication();
    }
    void init() { Folder = new TempSettingsFolder; }
    void cleanup() {
        delete Folder;
        QVERIFY(NoModalPending());
        ClearModalAnswers();
    }

    // Every window, menu, dialog and box the operator meets on the way through the panel.
    void EveryTextOfTheWindows() {
        Texts texts;
        texts.FolderPath = Folder->Path();
        PutFile(Folder->File("A.CFG"), "TitleName=a\r\nLaser1Delay=3\r\n");
        PutUnreadableFile(Folder->File("big.CFG"));
        SimFixture controller;

        // The start-up list, then the window with its service panels, connected.
        WhenModal([&texts](QWidget *w) {
            texts.Widget(w, "start list");
            w->findChild<QPushButton *>("Button3")->click();
        });
        ErrorReports errors;
        auto f = StartForm({"ext"}, false);
        MainWindow *p = f.get();
        QVERIFY(WaitUntil([p] { return p->Model().Connection() == ConnectionState::Connected; }));
        f->ShowCommandPanelAction->trigger(); // the window widened for both service panels
        texts.Widget(f.get(), "window");
        texts.Add("application title", ApplicationTitle());

        // A script's note, for every kind of action, with and without a program's name.
        for (int kind = 0; kind <= static_cast<int>(ScriptActionKind::SaveSettings); ++kind) {
            emit f->Model().ScriptActed(ActionOrigin::Script("acquire.py", 7),
                                        static_cast<ScriptActionKind>(kind), "1.5 ms");
            ScriptNote(texts, f.get());
        }
        emit f->Model().ScriptActed(ActionOrigin::Script(), ScriptActionKind::PivMode, "");
        ScriptNote(texts, f.get());
        // A script's line in the send history, marked with its program's name.
        QVERIFY(f->Model().SwitchAllOutputsOff(ActionOrigin::Script("acquire.py", 7)).Done());
        QVERIFY(WaitUntil([p] { return p->Model().LinesAwaitingEcho().empty(); }));

        // The pulse widths dialog.
        WhenModal([&texts](QWidget *w) {
            texts.Widget(w, "pulse widths");
            qobject_cast<PulseWidthDialog *>(w)->CloseButton->click();
        });
        f->PulseWidthsAction->trigger();

        // The font dialog with its warning about the size.
        WhenModal([&texts](QWidget *w) {
            auto *d = qobject_cast<QFontDialog *>(w);
            QVERIFY(d);
            texts.Widget(d, "font dialog", Scope::QtDialog);
            QFont big = d->currentFont();
            big.setPointSize(30);
            d->setCurrentFont(big);
            d->accept();
        });
        AnswerBox(texts, "font size box", QMessageBox::AcceptRole);
        WhenModal([](QWidget *w) { qobject_cast<QDialog *>(w)->reject(); });
        f->FontAction->trigger();

        // An output refused while an entry is negative.
        Type(f->DelayEntries[3], "-1");
        AnswerBox(texts, "refused output box", QMessageBox::AcceptRole);
        Click(f->OutputButtons[3]);
        Type(f->DelayEntries[3], "0");
        PressEnter();

        // Save: the list, the title, the save dialog and its refusal of a missing folder.
        WhenModal([&texts](QWidget *w) {
            texts.Widget(w, "save list");
            qobject_cast<SettingsFileList *>(w)->NewButton->click();
        });
        WhenModal([&texts](QWidget *w) {
            texts.Widget(w, "title box");
            auto *edit = w->findChild<QLineEdit *>("InputQueryEdit");
            edit->setText("t");
            QTest::keyClick(edit, Qt::Key_Return);
        });
        WhenModal([&texts](QWidget *w) {
            auto *d = qobject_cast<QFileDialog *>(w);
            QVERIFY(d);
            texts.Widget(d, "save dialog", Scope::QtDialog);
            d->findChild<QLineEdit *>("fileNameEdit")->setText("missing/Y");
            static_cast<QDialog *>(d)->accept();
        });
        AnswerBox(texts, "save refusal box", QMessageBox::AcceptRole);
        WhenModal([](QWidget *w) { qobject_cast<QDialog *>(w)->reject(); });
        f->SaveAsAction->trigger();

        // Open: the list with its unreadable file, the question before a file is deleted.
        WhenModal([&texts](QWidget *w) {
            auto *list = qobject_cast<SettingsFileList *>(w);
            texts.Widget(list, "open list");
            list->FileGrid->setCurrentCell(1, 0);
            list->DeleteButton->click();
        });
        AnswerBox(texts, "delete question", QMessageBox::NoRole);
        WhenModal([](QWidget *w) { qobject_cast<SettingsFileList *>(w)->NewButton->click(); });
        f->OpenAction->trigger();
        texts.Add("caption", f->windowTitle());

        // A file whose delimiter cannot end a line, and a file that cannot be read.
        PutFile(Folder->File("B.CFG"), "CommadSepaStr=21\r\n");
        AnswerBox(texts, "framing box", QMessageBox::AcceptRole);
        f->Model().LoadSettings(Folder->File("B.CFG"));
        QVERIFY(WaitUntil([] { return NoModalPending(); }));
        RunReportingErrors([&] { f->Model().LoadSettings(Folder->File("big.CFG")); });
        for (const QString &message : errors.Messages)
            texts.Add("error report", message);

        // The timing chart and its settings dialog with a figure it cannot take.
        f->TimingChartAction->trigger();
        auto *chart = f.get()->findChild<TimingChartWindow *>();
        QVERIFY(chart);
        texts.Widget(chart, "chart");
        WhenModal([&texts](QWidget *w) {
            auto *d = qobject_cast<ChartSettingsDialog *>(w);
            QVERIFY(d);
            texts.Widget(d, "chart settings");
            d->FramesShown->setChecked(true);
            d->Exposure1->setText("x");
            d->accept();
        });
        AnswerBox(texts, "chart settings box", QMessageBox::AcceptRole);
        WhenModal([](QWidget *w) { qobject_cast<QDialog *>(w)->reject(); });
        chart->EditOptions();
        chart->close();

        // An echo that does not match, and a line typed while nothing is connected.
        controller.Sim.CorruptEchoes(1);
        Type(f->DelayEntries[1], "2");
        PressEnter();
        QVERIFY(WaitUntil([p] { return p->Model().LinesAwaitingEcho().empty(); }));
        texts.Add("echo mismatch", f->EchoMismatchLabel->text());

        // The note of an automatic reconnect, and what the connection's every end shows.
        emit SessionOf(f->Model()).Reconnected();
        Statuses(texts, f.get(), "reconnected");
        QVERIFY(WaitUntil([p] { return p->Model().LinesAwaitingEcho().empty(); }));

        // Closing with an output on, and closing when the settings cannot be saved.
        Click(f->OutputButtons[1]);
        AnswerBox(texts, "outputs on at closing", QMessageBox::AcceptRole);
        QVERIFY(!f->close());
        Click(f->OutputButtons[1]);
        f->Model().Disconnect();
        Type(f->ManualCommandEntry, "V");
        Click(f->ManualSendButton);
        texts.Widget(f.get(), "window at the end");
        using Failure = ControllerSession::ConnectFailure;
        for (const auto &[cause, name] :
             {std::pair{Failure::Busy, "busy"}, std::pair{Failure::AccessDenied, "access denied"},
              std::pair{Failure::NotFound, "not found"}}) {
            emit SessionOf(f->Model()).ConnectFailed(cause);
            Statuses(texts, f.get(), QString("connect failed, ") + name);
        }
        using Drop = ControllerSession::DropCause;
        for (const auto &[cause, name] : {std::pair{Drop::EchoTimeout, "no answer"},
                                          std::pair{Drop::DeviceGone, "unplugged"}}) {
            emit SessionOf(f->Model()).Dropped(cause);
            Statuses(texts, f.get(), QString("dropped, ") + name);
        }
        PutFile(Folder->File("plain"), "a file, where no folder can be made");
        SetSettingsFolder(Folder->File("plain") + "/kr7panel");
        texts.FolderPath = Folder->Path();
        f->Model().ForgetSettingsFile();
        AnswerBox(texts, "closing save failed", QMessageBox::NoRole);
        QVERIFY(!f->close());

        CheckTexts(texts.Lines);
    }

    // The findings in English, each time in the unit that suits it: the timing rules' wording
    // without a view's unit, in the translation the chart's findings take (a plan words them
    // again in its view's unit).
    void FindingsInEnglish_data() {
        QTest::addColumn<QList<qlonglong>>("delays");
        QTest::addColumn<QList<qlonglong>>("widths");
        QTest::addColumn<QString>("on");
        QTest::addColumn<qlonglong>("milliHz");
        QTest::addColumn<QList<qlonglong>>("frames"); // exposure 1, interframe, light delay
        QTest::addColumn<QStringList>("findings");
        const QList<qlonglong> widths{600, 50, 50, 5000, 0};
        QTest::newRow("refused channel, pulse past the trigger, no width")
            << QList<qlonglong>{9500, 1000, 900, -3, 5000} << widths << "00001" << 1000000LL
            << QList<qlonglong>()
            << QStringList{"AUX1: negative delay. It cannot be sent to the controller. The "
                           "controller keeps the timing last sent.",
                           "Camera: the pulse ends (1.01 ms) at or after the next trigger "
                           "(period 1 ms). [output OFF: Camera]",
                           "AUX2: the output is ON, but with a pulse width of 0 µs no pulse "
                           "comes out."};
        QTest::newRow("dt below zero while on, lights outside their frames")
            << QList<qlonglong>{0, 1000, 900, 3000, 2950}
            << QList<qlonglong>{600, 50, 50, 5000, 100} << "11111" << 1000000LL
            << QList<qlonglong>{2000, 1000, 0}
            << QStringList{"AUX2 comes before AUX1 (Δt = -5 µs). Not sent while an output is "
                           "ON. The controller keeps the timing last sent.",
                           "Light pulse 1 (AUX1 300 µs) is outside frame 1 (0 µs – 200 µs). "
                           "The image pair is lost.",
                           "Light pulse 2 (AUX2 295 µs) is outside frame 2 (from 300 µs). The "
                           "image pair is lost."};
        QTest::newRow("dt below zero, every output off")
            << QList<qlonglong>{0, 1000, 900, 3000, 2950}
            << QList<qlonglong>{600, 50, 50, 5000, 100} << "00000" << 1000000LL
            << QList<qlonglong>()
            << QStringList{"AUX2 comes before AUX1 (Δt = -5 µs). No output can be switched ON."};
        QTest::newRow("0 Hz sent, light with its lamp")
            << QList<qlonglong>{0, 1000, 3500, 3000, 3500}
            << QList<qlonglong>{600, 50, 50, 5000, 100} << "11011" << 4LL << QList<qlonglong>()
            << QStringList{"The internal trigger frequency is 0 Hz (sent F 0.00). Without a "
                           "trigger no pulse comes out.",
                           "PIV mode: the light of AUX2 comes with the lamp of Laser 2 "
                           "(lamp→light 0 µs). [output OFF: Laser 2]"};
        QTest::newRow("lights together")
            << QList<qlonglong>{0, 1000, 900, 3000, 3000} << QList<qlonglong>{600, 50, 50, 50, 50}
            << "11111" << 15000LL << QList<qlonglong>()
            << QStringList{"PIV mode: Δt = 0 µs: the two light pulses (AUX1, AUX2) come "
                           "together."};
        QTest::newRow("light near the end of its frame, after the light delay")
            << QList<qlonglong>{11000, 10000, 11000, 11800, 12800}
            << QList<qlonglong>{5000, 5000, 5000, 5000, 5000} << "11111" << 15000LL
            << QList<qlonglong>{806, 2, 5}
            << QStringList{"Light pulse 1 (AUX1 + light delay 0.5 µs = 1.1805 ms) is only "
                           "0.1 µs before the end of frame 1 (1.1806 ms), less than the margin "
                           "of 1 µs."};
        QTest::newRow("light near the start of its frame")
            << QList<qlonglong>{0, 500, 1500, 1000, 3005} << QList<qlonglong>{5000, 50, 50, 50, 50}
            << "11111" << 15000LL << QList<qlonglong>{2000, 1000, 0}
            << QStringList{"Light pulse 2 (AUX2 300.5 µs) is only 0.5 µs after the start of "
                           "frame 2 (300 µs), less than the margin of 1 µs."};
    }
    void FindingsInEnglish() {
        if (ExpectedLanguage() != "en") QSKIP("the English findings: the English runs only");
        QFETCH(QList<qlonglong>, delays);
        QFETCH(QList<qlonglong>, widths);
        QFETCH(QString, on);
        QFETCH(qlonglong, milliHz);
        QFETCH(QList<qlonglong>, frames);
        QFETCH(QStringList, findings);
        TimingValues values;
        values.CameraFreqMilliHz = TimingCount(milliHz);
        for (size_t ch = 0; ch < 5; ++ch) {
            values.ChannelDelay[ch] = TimingCount(delays[qsizetype(ch)]);
            values.PulseWidth[ch] = TimingCount(widths[qsizetype(ch)]);
            values.OutputOn[ch] = on[qsizetype(ch)] == '1';
        }
        values.PivMode = true;
        ChartOptions options;
        if (!frames.isEmpty()) {
            options.Frames = CameraFrames{"", frames[0], frames[1]};
            if (frames[2]) options.LightDelayCounts = frames[2];
        }
        QStringList texts;
        for (const TimingWarning &w :
             TimingWarningsOf(values, options, std::nullopt, TranslatedText))
            texts << QString::fromStdString(w.Text);
        QCOMPARE(texts, findings);
    }

    // Every word of the chart (its window, menu, dialog and picture) in English.
    void ChartWordsInEnglish() {
        if (ExpectedLanguage() != "en") QSKIP("the English runs only");
        for (int word = 0; word <= static_cast<int>(ChartWord::FirstOfFindings); ++word) {
            const QString text = ChartWords(static_cast<ChartWord>(word));
            QVERIFY2(!text.isEmpty() && !HoldsJapanese(text), qPrintable(text));
        }
    }

  private:
    void CheckTexts(const QStringList &lines) {
        if (const QString dump = qEnvironmentVariable("KR7_DUMP_TEXTS"); !dump.isEmpty()) {
            QFile out(dump);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write((lines.join('\n') + '\n').toUtf8());
            return;
        }
        QVERIFY(lines.size() > 150);
        if (ExpectedLanguage() == "en") {
            for (const QString &line : lines)
                QVERIFY2(!HoldsJapanese(line), qPrintable("Japanese in English: " + line));
            return;
        }
        QFile reference(ReferenceFile());
        QVERIFY(reference.open(QIODevice::ReadOnly));
        const QStringList expected = QString::fromUtf8(reference.readAll()).split('\n');
        QStringList seen = lines;
        seen << QString();
        // Line by line, so that a failure names the first text that differs.
        for (qsizetype i = 0; i < std::min(expected.size(), seen.size()); ++i)
            QCOMPARE(seen[i], expected[i]);
        QCOMPARE(seen.size(), expected.size());
    }
};

QTEST_MAIN(WindowLanguageTest)
#include "tst_windowlanguage.moc"
