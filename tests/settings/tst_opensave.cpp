// The file menu's open and save commands and the settings files of start-up and closing, on the
// real window with its modal dialogs answered; the all-off line of the open command goes to the
// controller simulator.
#include "app/Form1Unit.h"
#include "platform/Memo.h"
#include "platform/Sjis.h"
#include "platform/SpeedButton.h"
#include "protocol/DisplayText.h"
#include "settings/FileListUnit.h"
#include "tests/settings/SettingsTestFiles.h"
#include "tests/support/SimSupport.h"
#include "tests/support/TestSupport.h"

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
        auto *list = qobject_cast<TFileListForm *>(w);
        QVERIFY2(list, "expected the file list");
        if (prompt) *prompt = list->Label2->text();
        if (whileShown) whileShown();
        if (name.isEmpty()) {
            list->Button3->click();
            return;
        }
        for (int row = 1; row < list->StringGrid1->rowCount(); ++row)
            if (list->StringGrid1->item(row, 0)->text() == name)
                list->StringGrid1->setCurrentCell(row, 0);
        QCOMPARE(list->StringGrid1->item(list->StringGrid1->currentRow(), 0)->text(), name);
        list->Button2->click();
    });
}

struct TitleBox {
    QString Caption, Prompt, Proposed;
};

// Answers the title input box with `text`, or cancels it.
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
        edit->setText(*text);
        box->accept();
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

} // namespace

class OpenSaveTest : public QObject {
    Q_OBJECT
    TempSettingsFolder *Folder = nullptr;

    QString File(const QString &name) const { return Folder->File(name); }

  private slots:
    void initTestCase() { SetUpApplication(); }
    void init() { Folder = new TempSettingsFolder; }
    void cleanup() {
        delete Folder;
        QVERIFY(NoModalPending());
        ClearModalAnswers();
    }

    // "新規" without INITSET.DAT: the defaults, and INITSET.DAT becomes the current file, so
    // closing asks where to save instead of writing over it.
    void StartWithNewThenCloseRunsSaveAs() {
        auto f = StartForm();
        QCOMPARE(f->windowTitle(), QString("[]:INITSET.DAT"));
        QCOMPARE(f->SettingsFileName, QString("INITSET.DAT"));
        QCOMPARE(f->Edit1->text(), QString("59.94"));
        QCOMPARE(f->CameraFreqMilliHz, 59940); // refreshed after the load
        QCOMPARE(f->Edit2->text(), QString("10"));
        QCOMPARE(f->PulsWidth[4], 5000);
        QCOMPARE(f->CommandDelimiter, std::string("\r"));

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
        QCOMPARE(f->SettingsFileName, QString("A.CFG"));
        QCOMPARE(f->CameraFreqMilliHz, 1500000);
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
        QCOMPARE(f->Edit2->text(), QString("3"));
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
        f->SaveAs1->trigger();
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
        QVERIFY2(errors.Messages[0].contains("big.CFG"), qPrintable(errors.Messages[0]));
        QCOMPARE(f->windowTitle(), QString::fromUtf8("KR7usb 新規ファイル"));
        QCOMPARE(f->SettingsFileName, QString());
        QCOMPARE(f->Edit1->text(), QString("59.94"));
        QVERIFY(f->close());
        QVERIFY(QFile::exists(File("LASTSETA.DAT")));
        QCOMPARE(QFileInfo(File("big.CFG")).size(), qint64(MaxSettingsFileBytes + 1));
    }

    void OpenSwitchesOutputsOffWhenConnected() {
        SimFixture sim;
        auto f = StartConnectedForm({"ext"});
        QCOMPARE(f->ConnectState(), 1);
        PutFile(File("A.CFG"), "TitleName=t\r\nLaser1Delay=3\r\n");
        f->SpeedButton1->SetDown(true);
        f->SpeedButton9->SetDown(true);
        sim.Sim.ClearReceived();
        bool sentBeforeList = false;
        AnswerList("A.CFG", nullptr,
                   [&] { sentBeforeList = sim.Sim.WaitForReceived("O 00000\r", 3000); });
        f->Open1->trigger();
        QVERIFY(sentBeforeList);
        for (TSpeedButton *b : f->OutputButtons)
            QVERIFY(!b->Down());
        for (size_t ch = 1; ch < 5; ++ch)
            QVERIFY(!f->PivButtons[ch]->Down());
        QCOMPARE(MemoLine(f->Memo2, MemoLineCount(f->Memo2) - 1),
                 QString::fromStdString(ToDisplayText("O 00000\r")));
        QCOMPARE(f->windowTitle(), QString("[t]:A.CFG"));
        QCOMPARE(f->ChannelDelay[1], 30000); // refreshed
        // The loaded values are not sent.
        QTest::qWait(300);
        QCOMPARE(QByteArray::fromStdString(sim.Sim.Received()), QByteArray("O 00000\r"));
    }

    void OpenWithoutConnectionSendsNothing() {
        auto f = StartForm({"ext"});
        PutFile(File("INITSET.DAT"), "TitleName=init\r\n");
        for (TSpeedButton *b : f->OutputButtons)
            b->SetDown(true);
        f->SpeedButton6->SetDown(true);
        const int historyLines = MemoLineCount(f->Memo2);
        QString prompt;
        AnswerList("", &prompt);
        f->Open1->trigger();
        QCOMPARE(prompt, QString::fromUtf8("呼び出す設定ファイルの選択または[新規]"));
        for (TSpeedButton *b : f->OutputButtons)
            QVERIFY(!b->Down());
        QVERIFY(!f->SpeedButton6->Down());
        QCOMPARE(MemoLineCount(f->Memo2), historyLines);
        QCOMPARE(f->windowTitle(), QString("[init]:INITSET.DAT"));
        QCOMPARE(f->SettingsFileName, QString("INITSET.DAT"));
    }

    void SaveToFileFromList() {
        const QByteArray old = "TitleName=old\r\nForeign=1\r\n";
        PutFile(File("A.CFG"), old);
        auto f = StartForm();
        f->SettingsTitle = "p";
        QString prompt;
        TitleBox title;
        AnswerList("A.CFG", &prompt);
        AnswerTitle("t", &title);
        f->SaveAs1->trigger();
        QCOMPARE(prompt, QString::fromUtf8("保存ファイルの選択または新規ファイル"));
        QCOMPARE(title.Proposed, QString("p"));
        QVERIFY(FileBytes(File("A.CFG")).startsWith("TitleName=t\r\nForeign=1\r\n"));
        QCOMPARE(FileBytes(File("A.BAK")), old);
        QCOMPARE(FileBytes(File("LASTFNM.DAT")), Record("A.CFG"));
        QCOMPARE(f->SettingsFileName, QString("A.CFG"));
        QCOMPARE(f->windowTitle(), QString("[t]:A.CFG"));
        QVERIFY(f->close()); // the current file is written back without a dialog
        QVERIFY(FileBytes(File("A.BAK")).startsWith("TitleName=t\r\n"));
    }

    // Saved through the dialog into another folder; closing then writes the settings folder's
    // file of the same name.
    void SaveThroughDialogElsewhere() {
        QTemporaryDir other;
        auto f = StartForm();
        AnswerList("");
        AnswerTitle(QString::fromUtf8("別"));
        AnswerSaveDialog([&](QFileDialog *d) { SaveAs(d, other.filePath("X")); });
        f->SaveAs1->trigger();
        const QString saved = other.filePath("X.CFG");
        QVERIFY(FileBytes(saved).contains("\r\nTitleName=\x95\xCA\r\n"));
        QCOMPARE(f->SettingsFileName, saved);
        QCOMPARE(f->SaveDialogLastFile, saved);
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
        f->SaveAs1->trigger();
        QVERIFY2(refusal.contains("missing"), qPrintable(refusal));
        QCOMPARE(f->windowTitle(), QString("[x]:"));
        QCOMPARE(f->SettingsFileName, QString());
        QCOMPARE(QDir(Folder->Path()).entryList(QDir::Files), QStringList());

        AnswerList("");
        AnswerTitle("y");
        AnswerSaveDialog([](QFileDialog *d) { SaveAs(d, "Z.CFG"); });
        f->SaveAs1->trigger();
        QCOMPARE(f->windowTitle(), QString("[y]:Z.CFG"));
        AnswerList("");
        AnswerTitle("w");
        AnswerSaveDialog([](QFileDialog *d) { d->reject(); });
        f->SaveAs1->trigger();
        QCOMPARE(f->windowTitle(), QString("[w]:Z.CFG"));
        QCOMPARE(f->SettingsFileName, QString());
        QVERIFY(f->close());
        QVERIFY(FileBytes(File("LASTSETA.DAT")).contains("\r\nTitleName=w\r\n"));
        QCOMPARE(FileBytes(File("LASTFNM.DAT")), Record("LASTSETA.DAT"));
    }

    void TitleCancelWritesNothing() {
        PutFile(File("A.CFG"), "TitleName=a\r\n");
        auto f = StartForm();
        f->SettingsTitle = "keep";
        const QString caption = f->windowTitle();
        AnswerList("A.CFG");
        AnswerTitle(std::nullopt);
        f->SaveAs1->trigger();
        QCOMPARE(FileBytes(File("A.CFG")), QByteArray("TitleName=a\r\n"));
        QVERIFY(!QFile::exists(File("A.BAK")));
        QCOMPARE(f->windowTitle(), caption);
        QCOMPARE(f->SettingsTitle, std::string("keep"));
        QCOMPARE(f->SettingsFileName, QString());
        QVERIFY(f->close());
        QVERIFY(FileBytes(File("LASTSETA.DAT")).contains("\r\nTitleName=keep\r\n"));
        QCOMPARE(FileBytes(File("LASTFNM.DAT")), Record("LASTSETA.DAT"));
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
            RunReportingErrors([&] { f->SaveAs1Click(f->SaveAs1); });
        }
        QCOMPARE(errors.Messages.size(), 1);
        QCOMPARE(FileBytes(File("A.CFG")), old);
        QCOMPARE(f->windowTitle(), caption);
    }

    // Closing when the settings cannot be written: the operator decides whether to close
    // without saving.
    void FailedSaveAtClosing() {
        auto f = StartForm();
        f->SettingsFileName.clear();
        FileSizeLimit limit(100);
        QString question;
        AnswerMessageBox(QString::fromUtf8("いいえ"), &question);
        QVERIFY(!f->close());
        QVERIFY(question.contains("LASTSETA.DAT"));
        QVERIFY(f->Timer1->isActive());
        AnswerMessageBox(QString::fromUtf8("はい"));
        QVERIFY(f->close());
        QVERIFY(!QFile::exists(File("LASTSETA.DAT")));
    }
};

QTEST_MAIN(OpenSaveTest)
#include "tst_opensave.moc"
