// The file menu's open and save commands and the settings files of start-up and closing, on the
// real window with its modal dialogs answered: the file lists, the title input box, the save
// dialog and its refusals, the closing warning and the question after a failed closing save. The
// all-off line of the open command goes to the controller simulator.
#include "platform/Paths.h"
#include "platform/Sjis.h"
#include "protocol/DisplayText.h"
#include "tests/settings/SettingsTestFiles.h"
#include "tests/support/ModelSupport.h"
#include "tests/support/SimSupport.h"
#include "tests/support/TestSupport.h"
#include "window/MainWindow.h"
#include "window/Memo.h"
#include "window/SettingsFileList.h"
#include "window/ToggleButton.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <optional>

namespace {

// Answers the file list: selects `name`, or presses "新規" when it is empty; reports the prompt.
void AnswerList(const QString &name, QString *prompt = nullptr,
                std::function<void()> whileShown = {}) {
    WhenModal([=](QWidget *w) {
        auto *list = qobject_cast<SettingsFileList *>(w);
        QVERIFY2(list, "expected the file list");
        if (prompt) *prompt = list->PromptLabel->text();
        if (whileShown) whileShown();
        if (name.isEmpty()) {
            list->NewButton->click();
            return;
        }
        for (int row = 1; row < list->FileGrid->rowCount(); ++row)
            if (list->FileGrid->item(row, 0)->text() == name)
                list->FileGrid->setCurrentCell(row, 0);
        QCOMPARE(list->FileGrid->item(list->FileGrid->currentRow(), 0)->text(), name);
        list->SelectButton->click();
    });
}

struct TitleBox {
    QString Caption, Prompt, Proposed;
};

// Answers the title input box by typing `text` and Enter, or cancels it.
void AnswerTitle(std::optional<QString> text, TitleBox *seen = nullptr) {
    WhenModal([=](QWidget *w) {
        auto *box = qobject_cast<QDialog *>(w);
        QVERIFY2(box && box->objectName() == "InputQuery", "expected the title input box");
        auto *edit = box->findChild<QLineEdit *>("InputQueryEdit");
        if (seen) *seen = {box->windowTitle(), box->findChild<QLabel *>()->text(), edit->text()};
        if (!text) {
            box->reject();
            return;
        }
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        // One key event with the whole text, as an input method gives Japanese text.
        if (!text->isEmpty())
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, *text, Qt::NoModifier);
        QTest::keyClick(edit, Qt::Key_Return); // OK is the default button
    });
}

void AnswerSaveDialog(std::function<void(QFileDialog *)> action) {
    WhenModal([action](QWidget *w) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        QVERIFY2(dialog && dialog->objectName() == "SaveDialog1", "expected the save dialog");
        action(dialog);
    });
}

void SaveAs(QFileDialog *dialog, const QString &file) {
    // Typed into the name box, as the operator does (selectFile leaves a focused box alone).
    auto *name = dialog->findChild<QLineEdit *>("fileNameEdit");
    QVERIFY(name);
    name->setText(file);
    static_cast<QDialog *>(dialog)->accept(); // as the dialog's own button does
}

QByteArray Record(const QByteArray &name) {
    return name + '\0';
}

void Click(ToggleButton *button) {
    QTest::mouseClick(button, Qt::LeftButton);
}

// Every output button of both sets, up or down.
QString ButtonsDown(const WindowControls *f) {
    QString down;
    for (ToggleButton *b : f->OutputButtons)
        down += b->Down() ? '1' : '0';
    down += ' ';
    for (size_t ch = 1; ch < ChannelCount; ++ch)
        down += f->PivOutputButtons[ch]->Down() ? '1' : '0';
    return down;
}

} // namespace

class OpenSaveTest : public QObject {
    Q_OBJECT
    TempSettingsFolder *Folder = nullptr;

    QString File(const QString &name) const { return Folder->File(name); }

  private slots:
    void initTestCase() { SetUpApplication(); }
    void init() { Folder = new TempSettingsFolder; }
    void cleanup() {
        EmptyFolder(Folder->Path());
        delete Folder;
        QVERIFY(NoModalPending());
        ClearModalAnswers();
    }

    // "新規" without INITSET.DAT: the defaults, and INITSET.DAT becomes the current file, so
    // closing asks where to save instead of writing over it.
    void StartWithNewThenCloseRunsSaveAs() {
        auto f = StartForm();
        QCOMPARE(f->windowTitle(), QString("[]:INITSET.DAT"));
        QCOMPARE(f->Model().SettingsFileName(), QString("INITSET.DAT"));
        QCOMPARE(f->FrequencyEntry->text(), QString("59.94"));
        QVERIFY(f->Model().FrequencyMilliHz() == 59940); // recounted after the load
        QCOMPARE(f->DelayEntries[1]->text(), QString("10"));
        QCOMPARE(f->Model().PulseWidths()[4], 5000);
        QCOMPARE(f->Model().Delimiter(), std::string("\r"));

        QString prompt;
        TitleBox title;
        AnswerList("", &prompt);
        AnswerTitle("n", &title);
        QFileDialog seen; // the save dialog's settings, copied while it is open
        AnswerSaveDialog([&](QFileDialog *d) {
            seen.setWindowTitle(d->windowTitle());
            seen.setNameFilters(d->nameFilters());
            seen.setDefaultSuffix(d->defaultSuffix());
            seen.setAcceptMode(d->acceptMode());
            seen.setOptions(d->options());
            seen.setDirectory(d->directory());
            SaveAs(d, "N"); // typed without extension
        });
        QVERIFY(f->close());
        QCOMPARE(prompt, QString::fromUtf8("保存ファイルの選択または新規ファイル"));
        QCOMPARE(title.Caption, QString::fromUtf8("設定のタイトルの入力"));
        QCOMPARE(title.Prompt, QString::fromUtf8("この設定のタイトルを入力してください。（メモ)"));
        QCOMPARE(title.Proposed, QString());
        QCOMPARE(seen.windowTitle(), QString::fromUtf8("設定をファイルに保存"));
        QCOMPARE(seen.nameFilters(), QStringList(QString::fromUtf8("設定ファイル(.CFG) (*.CFG)")));
        QCOMPARE(seen.defaultSuffix(), QString("CFG"));
        QCOMPARE(seen.acceptMode(), QFileDialog::AcceptSave);
        QVERIFY(!seen.testOption(QFileDialog::DontConfirmOverwrite));
        QVERIFY(seen.testOption(QFileDialog::DontUseNativeDialog));
        QCOMPARE(QDir(seen.directory()), QDir(Folder->Path()));
        QVERIFY(FileBytes(File("N.CFG")).contains("\r\nTitleName=n\r\n"));
        QCOMPARE(FileBytes(File("LASTFNM.DAT")), Record("N.CFG"));
        QVERIFY(!QFile::exists(File("INITSET.DAT")));
    }

    void StartLoadsChosenFile() {
        const QByteArray content = "TitleName=t\r\nCameraFreq=1.5\r\nCameraFUnit=1\r\n";
        PutFile(File("A.CFG"), content);
        QString prompt;
        AnswerList("A.CFG", &prompt);
        auto f = StartForm({}, false);
        QCOMPARE(prompt, QString::fromUtf8("呼び出す設定ファイルの選択または[新規]"));
        QCOMPARE(f->windowTitle(), QString("[t]:A.CFG"));
        QCOMPARE(f->Model().SettingsFileName(), QString("A.CFG"));
        QVERIFY(f->Model().FrequencyMilliHz() == 1500000);
        QVERIFY(f->close()); // saved in place, no dialog
        QCOMPARE(FileBytes(File("A.BAK")), content);
        QVERIFY(FileBytes(File("A.CFG")).startsWith(content + "MainFormTop="));
    }

    // Only '/' separates folder and name, and a name keeps its bytes: the file chosen at start-up
    // is the one that closing writes back, with the backup and record of the same name.
    void ClosingWritesTheChosenFile_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("backup");
        QTest::addColumn<QString>("shown");
        QTest::newRow("colon") << QByteArray("a:b.CFG") << QByteArray("a:b.BAK")
                               << QString("a:b.CFG");
        QTest::newRow("backslash")
            << QByteArray("x\\y.CFG") << QByteArray("x\\y.BAK") << QString("x\\y.CFG");
        QTest::newRow("code page 932")
            << QByteArray("\x93\xFA\x96\x7B\x8C\xEA.CFG")
            << QByteArray("\x93\xFA\x96\x7B\x8C\xEA.BAK") << QString::fromUtf8("日本語.CFG");
    }
    void ClosingWritesTheChosenFile() {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, backup);
        QFETCH(QString, shown);
        const std::string folder = FileNameBytes(Folder->Path());
        const QByteArray content = "TitleName=t\r\nLaser1Delay=3\r\n";
        PutFileAt(folder + name.toStdString(), content);
        AnswerList(shown);
        auto f = StartForm({}, false);
        QCOMPARE(f->windowTitle(), "[t]:" + shown);
        QCOMPARE(f->DelayEntries[1]->text(), QString("3"));
        QVERIFY(f->close());
        QCOMPARE(FileBytesAt(folder + backup.toStdString()), content);
        QVERIFY(FileBytesAt(folder + name.toStdString()).startsWith(content + "MainFormTop="));
        QCOMPARE(FileBytes(File("LASTFNM.DAT")), Record(name));
        QStringList entries; // nothing else was written
        for (const auto &entry : std::filesystem::directory_iterator(folder))
            entries << QString::fromLatin1(entry.path().filename().native());
        entries.sort();
        QStringList expected{QString::fromLatin1(name), QString::fromLatin1(backup), "LASTFNM.DAT"};
        expected.sort();
        QCOMPARE(entries, expected);
    }

    // A file whose name is not UTF-8, picked in the save dialog (which gives its name back with
    // U+FFFD for the bytes it cannot show): the panel asks before replacing it, as the dialog
    // does for other names, and writes that file, not a new one with replacement characters.
    void SaveAsOverNameThatIsNotUtf8_data() {
        QTest::addColumn<bool>("replace");
        QTest::newRow("replaced") << true;
        QTest::newRow("kept") << false;
    }
    void SaveAsOverNameThatIsNotUtf8() {
        QFETCH(bool, replace);
        QTemporaryDir other;
        const QByteArray name = "\x93\xFA\x96\x7B\x8C\xEA.CFG"; // 日本語.CFG in code page 932
        const std::string folder = FileNameBytes(other.path()) + "/";
        const QByteArray old = "TitleName=old\r\n";
        PutFileAt(folder + name.toStdString(), old);
        auto f = StartForm();
        AnswerList("");
        AnswerTitle("new");
        AnswerSaveDialog(
            [&](QFileDialog *d) { SaveAs(d, other.filePath(QFile::decodeName(name))); });
        QString question;
        AnswerMessageBox(QString::fromUtf8(replace ? "はい" : "いいえ"), &question);
        if (!replace) AnswerSaveDialog([](QFileDialog *d) { d->reject(); });
        f->SaveAsAction->trigger();
        QVERIFY2(question.contains(QString::fromUtf8("日本語.CFG")), qPrintable(question));
        QStringList entries;
        for (const auto &entry : std::filesystem::directory_iterator(folder))
            entries << QString::fromLatin1(entry.path().filename().native());
        const QByteArray now = FileBytesAt(folder + name.toStdString());
        std::filesystem::remove_all(folder); // QTemporaryDir cannot name them
        if (replace) {
            QVERIFY(now.startsWith("TitleName=new\r\n"));
            QCOMPARE(f->windowTitle(), QString::fromUtf8("[new]:日本語.CFG"));
            QCOMPARE(entries.size(), 2); // the file and its backup
        } else {
            QCOMPARE(now, old);
            QCOMPARE(entries.size(), 1);
        }
    }

    // A chosen file that exists but cannot be read: the error is shown and the panel starts
    // from the defaults as a new file, so closing does not write over that file.
    void StartWithUnreadableFile() {
        PutUnreadableFile(File("big.CFG"));
        ErrorReports errors;
        AnswerList("big.CFG");
        auto f = StartForm({}, false);
        QCOMPARE(errors.Messages.size(), 1);
        QCOMPARE(errors.Messages[0], QString::fromUtf8("設定ファイルを読み出せません。\n") +
                                         File("big.CFG") +
                                         QString::fromUtf8("\nファイルが大きすぎます。"));
        QCOMPARE(f->windowTitle(), QString::fromUtf8("KR7usb 新規ファイル"));
        QCOMPARE(f->Model().SettingsFileName(), QString());
        QCOMPARE(f->FrequencyEntry->text(), QString("59.94"));
        QVERIFY(f->close());
        QVERIFY(QFile::exists(File("LASTSETA.DAT")));
        QCOMPARE(QFileInfo(File("big.CFG")).size(), qint64(MaxSettingsFileBytes + 1));
    }

    // The all-off line goes out before the file list shows; the buttons of both sets go up and
    // the send history shows the line; the file picked is not sent.
    void OpenSwitchesOutputsOffWhenConnected() {
        SimFixture sim;
        auto f = StartConnectedForm({"ext"});
        QVERIFY(SessionOf(f->Model()).IsIdentified());
        PutFile(File("A.CFG"), "TitleName=t\r\nLaser1Delay=3\r\n");
        Click(f->OutputButtons[1]);
        Click(f->OutputButtons[4]);
        QCOMPARE(ButtonsDown(f.Controls()), QString("01001 1001"));
        MainWindow *p = f.get();
        QVERIFY(WaitUntil([p] { return SessionOf(p->Model()).PendingCommands().empty(); }));
        sim.Sim.ClearReceived();
        bool sentBeforeList = false;
        AnswerList("A.CFG", nullptr,
                   [&] { sentBeforeList = sim.Sim.WaitForReceived("O 00000\r", 3000); });
        f->OpenAction->trigger();
        QVERIFY(sentBeforeList);
        QCOMPARE(ButtonsDown(f.Controls()), QString("00000 0000"));
        QCOMPARE(MemoLine(f->SendHistory, MemoLineCount(f->SendHistory) - 1),
                 QString::fromStdString(ToDisplayText("O 00000\r")));
        QCOMPARE(f->windowTitle(), QString("[t]:A.CFG"));
        QCOMPARE(f->DelayEntries[1]->text(), QString("3"));
        QVERIFY(f->Model().Delay(1) == 30000); // recounted
        // The loaded values are not sent.
        QTest::qWait(300);
        QCOMPARE(QByteArray::fromStdString(sim.Sim.Received()), QByteArray("O 00000\r"));
    }

    void OpenWithoutConnectionSendsNothing() {
        auto f = StartForm({"ext"});
        PutFile(File("INITSET.DAT"), "TitleName=init\r\n");
        for (ToggleButton *b : f->OutputButtons)
            Click(b);
        QCOMPARE(ButtonsDown(f.Controls()), QString("11111 1111"));
        const int historyLines = MemoLineCount(f->SendHistory);
        QString prompt;
        AnswerList("", &prompt);
        f->OpenAction->trigger();
        QCOMPARE(prompt, QString::fromUtf8("呼び出す設定ファイルの選択または[新規]"));
        QCOMPARE(ButtonsDown(f.Controls()), QString("00000 0000"));
        QCOMPARE(MemoLineCount(f->SendHistory), historyLines);
        QCOMPARE(f->windowTitle(), QString("[init]:INITSET.DAT"));
        QCOMPARE(f->Model().SettingsFileName(), QString("INITSET.DAT"));
    }

    void SaveToFileFromList() {
        const QByteArray old = "TitleName=old\r\nForeign=1\r\n";
        PutFile(File("A.CFG"), old);
        PutFile(File("P.CFG"), "TitleName=p\r\n");
        AnswerList("P.CFG");
        auto f = StartForm({}, false);
        QString prompt;
        TitleBox title;
        AnswerList("A.CFG", &prompt);
        AnswerTitle("t", &title);
        f->SaveAsAction->trigger();
        QCOMPARE(prompt, QString::fromUtf8("保存ファイルの選択または新規ファイル"));
        QCOMPARE(title.Proposed, QString("p"));
        QVERIFY(FileBytes(File("A.CFG")).startsWith("TitleName=t\r\nForeign=1\r\n"));
        QCOMPARE(FileBytes(File("A.BAK")), old);
        QCOMPARE(FileBytes(File("LASTFNM.DAT")), Record("A.CFG"));
        QCOMPARE(f->Model().SettingsFileName(), QString("A.CFG"));
        QCOMPARE(f->windowTitle(), QString("[t]:A.CFG"));
        QVERIFY(f->close()); // the current file is written back without a dialog
        QVERIFY(FileBytes(File("A.BAK")).startsWith("TitleName=t\r\n"));
        QCOMPARE(FileBytes(File("P.CFG")), QByteArray("TitleName=p\r\n"));
    }

    // Saved through the dialog into another folder; closing then writes the settings folder's
    // file of the same name.
    void SaveThroughDialogElsewhere() {
        QTemporaryDir other;
        auto f = StartForm();
        AnswerList("");
        AnswerTitle(QString::fromUtf8("別"));
        AnswerSaveDialog([&](QFileDialog *d) { SaveAs(d, other.filePath("X")); });
        f->SaveAsAction->trigger();
        const QString saved = other.filePath("X.CFG");
        QVERIFY(FileBytes(saved).contains("\r\nTitleName=\x95\xCA\r\n"));
        QCOMPARE(f->Model().SettingsFileName(), saved);
        QCOMPARE(f->windowTitle(), QString::fromUtf8("[別]:X.CFG"));
        QCOMPARE(FileBytes(File("LASTFNM.DAT")), Record("X.CFG"));
        QVERIFY(!QFile::exists(File("X.CFG")));
        QVERIFY(f->close());
        QVERIFY(FileBytes(File("X.CFG")).contains("\r\nTitleName=\x95\xCA\r\n"));
    }

    // The dialog refuses a folder that does not exist; after a cancel the caption names the
    // dialog's last confirmed file (none at first), and nothing is current.
    void SaveDialogRefusalAndCancel() {
        auto f = StartForm();
        QString refusal;
        AnswerList("");
        AnswerTitle("x");
        AnswerSaveDialog([](QFileDialog *d) { SaveAs(d, "missing/Y"); });
        AnswerMessageBox("OK", &refusal);
        AnswerSaveDialog([](QFileDialog *d) { d->reject(); });
        f->SaveAsAction->trigger();
        QVERIFY2(refusal.contains("missing"), qPrintable(refusal));
        QVERIFY2(refusal.endsWith(QString::fromUtf8("\nフォルダが存在しません。")),
                 qPrintable(refusal));
        QCOMPARE(f->windowTitle(), QString("[x]:"));
        QCOMPARE(f->Model().SettingsFileName(), QString());
        QCOMPARE(QDir(Folder->Path()).entryList(QDir::Files), QStringList());

        AnswerList("");
        AnswerTitle("y");
        AnswerSaveDialog([](QFileDialog *d) { SaveAs(d, "Z.CFG"); });
        f->SaveAsAction->trigger();
        QCOMPARE(f->windowTitle(), QString("[y]:Z.CFG"));
        AnswerList("");
        AnswerTitle("w");
        AnswerSaveDialog([](QFileDialog *d) { d->reject(); });
        f->SaveAsAction->trigger();
        QCOMPARE(f->windowTitle(), QString("[w]:Z.CFG"));
        QCOMPARE(f->Model().SettingsFileName(), QString());
        QVERIFY(f->close());
        QVERIFY(FileBytes(File("LASTSETA.DAT")).contains("\r\nTitleName=w\r\n"));
        QCOMPARE(FileBytes(File("LASTFNM.DAT")), Record("LASTSETA.DAT"));
    }

    void TitleCancelWritesNothing() {
        PutFile(File("A.CFG"), "TitleName=a\r\n");
        PutFile(File("K.CFG"), "TitleName=keep\r\n");
        AnswerList("K.CFG");
        auto f = StartForm({}, false);
        const QString caption = f->windowTitle();
        AnswerList("A.CFG");
        AnswerTitle(std::nullopt);
        f->SaveAsAction->trigger();
        QCOMPARE(FileBytes(File("A.CFG")), QByteArray("TitleName=a\r\n"));
        QVERIFY(!QFile::exists(File("A.BAK")));
        QCOMPARE(f->windowTitle(), caption);
        QCOMPARE(f->Model().SettingsTitle(), std::string("keep"));
        QCOMPARE(f->Model().SettingsFileName(), QString());
        QVERIFY(f->close());
        QVERIFY(FileBytes(File("LASTSETA.DAT")).contains("\r\nTitleName=keep\r\n"));
        QCOMPARE(FileBytes(File("LASTFNM.DAT")), Record("LASTSETA.DAT"));
        QCOMPARE(FileBytes(File("K.CFG")), QByteArray("TitleName=keep\r\n"));
    }

    // A failed save ends the command with the error report: the file stays as it was and the
    // caption is not updated.
    void FailedSaveFromList() {
        const QByteArray old = "Foreign=" + QByteArray(5000, 'x') + "\r\n";
        PutFile(File("A.CFG"), old);
        auto f = StartForm();
        const QString caption = f->windowTitle();
        ErrorReports errors;
        AnswerList("A.CFG");
        AnswerTitle("t");
        {
            FileSizeLimit limit(1000);
            RunReportingErrors([&] { f->SaveAsAction->trigger(); });
        }
        QCOMPARE(errors.Messages,
                 QStringList(QString::fromUtf8("設定ファイルを保存できません。\n") + File("A.CFG") +
                             QString::fromUtf8("\nファイルが大きすぎます。")));
        QCOMPARE(FileBytes(File("A.CFG")), old);
        QCOMPARE(f->windowTitle(), caption);
    }

    // The first showing, its file list and a save-as cancelled at the title make no settings
    // folder; closing makes it, the user's alone, with the closing save and the record in it.
    void SettingsFolderMadeByClosing() {
        const QString folder = Folder->Path() + "not/yet";
        SetSettingsFolder(folder);
        auto f = StartForm();
        AnswerList("");
        AnswerTitle(std::nullopt);
        f->SaveAsAction->trigger();
        QVERIFY(!QFileInfo::exists(Folder->Path() + "not"));
        QVERIFY(f->close());
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList({"LASTFNM.DAT", "LASTSETA.DAT"}));
        QCOMPARE(QFileInfo(folder).permissions() & 0x0077, QFileDevice::Permissions());
    }

    // Closing with an output on while the link is open: OK goes back to the panel, Ignore
    // closes.
    void CloseWarningAnswers_data() {
        QTest::addColumn<bool>("pivButton");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("closes");
        QTest::newRow("channel on, OK stays") << false << "OK" << false;
        QTest::newRow("on by the PIV button, OK stays") << true << "OK" << false;
        QTest::newRow("Ignore closes") << false << QString::fromUtf8("無視") << true;
    }
    void CloseWarningAnswers() {
        QFETCH(bool, pivButton);
        QFETCH(QString, answer);
        QFETCH(bool, closes);
        SimFixture controller;
        auto f = StartConnectedForm();
        f->Model().ForgetSettingsFile(); // closing saves LASTSETA.DAT without the save-as dialogs
        QVERIFY(SessionOf(f->Model()).PortOpen());
        if (pivButton) {
            f->PivModeButton->click();
            Click(f->PivOutputButtons[2]);
        } else {
            Click(f->OutputButtons[1]);
        }
        QString text;
        AnswerMessageBox(answer, &text);
        QCOMPARE(f->close(), closes);
        QCOMPARE(text, QString::fromUtf8(
                           " 出力が [ON] になっています。\n 全て [OFF] にして下さい。\n\n"
                           "[ON]のまま終了する場合は[無視]を押して下さい。\n[OK]で戻ります。"));
        QCOMPARE(f->Model().CountdownsRunning(), !closes);
        QCOMPARE(SessionOf(f->Model()).PortOpen(), !closes);
        QCOMPARE(QFile::exists(File("LASTSETA.DAT")), closes);
        f->Model().Disconnect();
    }

    // Closing when the settings cannot be written: the operator decides whether to close
    // without saving; staying keeps the panel as it was.
    void FailedSaveAtClosing_data() {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("told"); // a part of the question
        QTest::newRow("disk full")
            << "disk full"
            << "<folder>LASTSETA.DAT\n" + QString::fromUtf8("ファイルが大きすぎます。");
        QTest::newRow("settings folder cannot be made")
            << "folder" << QString::fromUtf8("設定フォルダを作成できません:\n<folder>\n");
    }
    void FailedSaveAtClosing() {
        QFETCH(QString, cause);
        QFETCH(QString, told);
        auto f = StartForm();
        QLineEdit *laser1 = f->DelayEntries[1];
        FocusOn(laser1);
        laser1->selectAll();
        QTest::keyClicks(laser1, "123");
        QTest::keyClick(laser1, Qt::Key_Tab);
        f->Model().ForgetSettingsFile(); // closing saves LASTSETA.DAT
        std::optional<FileSizeLimit> limit;
        if (cause == "disk full") {
            limit.emplace(100);
        } else {
            PutFile(File("plain"), "a file, where no folder can be made");
            SetSettingsFolder(File("plain") + "/kr7panel");
        }
        const QString folder = SettingsFolder();
        QString question;
        AnswerMessageBox(QString::fromUtf8("いいえ"), &question);
        QVERIFY(!f->close());
        QVERIFY2(question.contains(told.replace("<folder>", folder)), qPrintable(question));
        QVERIFY2(question.endsWith(QString::fromUtf8("\n\n設定を保存せずに終了しますか?")),
                 qPrintable(question));
        QVERIFY(f->isVisible());
        QVERIFY(f->Model().CountdownsRunning());
        QCOMPARE(laser1->text(), QString("123"));
        AnswerMessageBox(QString::fromUtf8("はい"));
        QVERIFY(f->close());
        limit.reset();
        QVERIFY(!QFile::exists(folder + "LASTSETA.DAT"));
        if (cause == "folder") QVERIFY(!QFileInfo::exists(folder));
    }
};

QTEST_MAIN(OpenSaveTest)
#include "tst_opensave.moc"
