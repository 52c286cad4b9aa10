// The settings file list dialog on real widgets: which files it lists, what each row shows, the
// preselection of the last saved file, select, new, delete and the keys.
#include "platform/Sjis.h"
#include "tests/settings/SettingsTestFiles.h"
#include "tests/support/TestSupport.h"
#include "window/SettingsFileList.h"

#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Starts at row 1 because row 0 holds the headers, so index i here is grid row i + 1. The tests
// add 1 to an indexOf result for that reason; a missing name gives -1 and so row 0, which is why
// they check row >= 1.
QStringList RowNames(const SettingsFileList &list) {
    QStringList names;
    for (int row = 1; row < list.FileGrid->rowCount(); ++row)
        names << list.FileGrid->item(row, 0)->text();
    return names;
}

// Joins columns 1 to 7 with six bars, leaving out the file name in column 0. An empty cell keeps
// its place: a row with text in column 7 alone reads "||||||text".
QString CellsOf(const SettingsFileList &list, int row) {
    QStringList cells;
    for (int column = 1; column < 8; ++column)
        cells << list.FileGrid->item(row, column)->text();
    return cells.join('|');
}

// The listed files in the order the folder gives them, found without the dialog.
QStringList FolderOrder(const QString &folder, const QStringList &names) {
    QStringList ordered;
    // The iterator promises no particular order, so the result is comparable with the dialog's
    // only while the folder stays unchanged between the two readings.
    for (const auto &entry : std::filesystem::directory_iterator(folder.toStdString())) {
        const QString name = QString::fromStdString(entry.path().filename().string());
        // Drops whatever the caller did not ask for. The iterator never yields "." and "..", so a
        // list from QDir::entryList, which has them, works here too.
        if (names.contains(name)) ordered << name;
    }
    return ordered;
}

} // namespace

// Each test gets its own settings folder from init. SettingsFileList takes no path and fills its
// grid when constructed, so a test puts its files and the LASTFNM.DAT record in place first and
// makes the dialog afterwards; later changes on disk do not show in an open list. Each answer to a
// message box is registered before the click that opens the box.
class FileListTest : public QObject {
    Q_OBJECT
    TempSettingsFolder *Folder = nullptr;

    void Put(const QString &name, const QByteArray &content = "TitleName=x\r\n") {
        PutFile(Folder->File(name), content);
    }

  private slots:
    void initTestCase() { SetUpApplication(); }
    void init() { Folder = new TempSettingsFolder; }
    void cleanup() {
        EmptyFolder(Folder->Path());
        delete Folder;
        // A failing QVERIFY returns from cleanup at once, so the folder is removed before this
        // check. The check catches a test that registered a modal answer which no dialog used up.
        QVERIFY(NoModalPending());
        ClearModalAnswers();
    }

    void ListsSettingsFilesOnly() {
        const QStringList listed = {"a.CFG", "b.cfg", "c.Cfg", "x.y.cfg"};
        for (const QString &name : listed)
            Put(name);
        // Near misses: a longer or shorter extension, another extension, no dot at all, and a
        // hidden name that does end in .cfg but starts with a dot.
        for (const char *name : {"d.cfg1", "e.bak", "cfg", ".g.cfg", "h.cf", "INITSET.DAT"})
            Put(name);
        // A folder and a link to nothing both carry a fitting name, so a match on the name alone
        // would list them wrongly.
        QVERIFY(QDir(Folder->Path()).mkdir("f.CFG"));
        QVERIFY(QFile::link(Folder->File("missing"), Folder->File("dangling.cfg")));
        SettingsFileList list;
        // Compares with the folder's own order, so sorting the rows in the dialog would fail here.
        QCOMPARE(RowNames(list), FolderOrder(Folder->Path(), listed));
        QCOMPARE(list.FileGrid->columnCount(), 8);
        // Row 0 holds the headers and is fixed above the file rows.
        QVERIFY(list.FileGrid->isRowHidden(0));
        QVERIFY(!list.FileGrid->horizontalHeader()->isHidden());
        QCOMPARE(list.FileGrid->item(0, 1)->text(), QString::fromUtf8("カメラFrq"));
        QCOMPARE(list.FileGrid->horizontalHeaderItem(7)->text(), QString::fromUtf8("タイトル"));
        QVERIFY(list.SelectedFileName.isEmpty());
    }

    void RowCells_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("cells");
        // The leading and trailing bars let a row put the frequency in front and the title behind:
        // "59.94Hz" + defaults makes all seven cells, the last one empty. The five times are the
        // camera delay, then laser 1, laser 2, AUX 1 and AUX 2.
        const QString defaults = "|0msec|10msec|10msec|10msec|10msec|";
        QTest::newRow("no keys") << QByteArray() << "59.94Hz" + defaults;
        QTest::newRow("kHz") << QByteArray("CameraFreq=1.5\r\nCameraFUnit=1")
                             << "1.5kHz" + defaults;
        QTest::newRow("unit 0") << QByteArray("CameraFreq=1.5\r\nCameraFUnit=0")
                                << "1.5Hz" + defaults;
        // Unit 1 means kHz and unit 2 the external clock; 0 and an unknown number such as 5 both
        // read as Hz.
        QTest::newRow("unit 5") << QByteArray("CameraFreq=1.5\r\nCameraFUnit=5")
                                << "1.5Hz" + defaults;
        const char *ext[] = {"EXT 1/1 ↑+1", "EXT 1/2 ↑+2", "EXT 1/4 ↑+4",
                             "EXT 1/1 ↓-1", "EXT 1/2 ↓-2", "EXT 1/4 ↓-4"};
        // ExtClkDiv is the index into ext, and the clock text takes the place of the frequency in
        // the first cell.
        for (int i = 0; i < 6; ++i)
            QTest::newRow(qPrintable(QString("external clock %1").arg(i)))
                << QByteArray("CameraFUnit=2\r\nExtClkDiv=") + QByteArray::number(i)
                << QString::fromUtf8(ext[i]) + defaults;
        // A divider outside 0 to 5 falls back to the text for 0.
        QTest::newRow("external clock 9")
            << QByteArray("CameraFUnit=2\r\nExtClkDiv=9") << QString::fromUtf8(ext[0]) + defaults;
        // The units 1, 2 and -1 all give μsec, while a missing unit (laser 1) and one that is no
        // number (AUX 1) give msec. Numbers are shown as written, sign and fraction included.
        QTest::newRow("delays and units")
            << QByteArray("CameraDelay=1\r\nCameraDlyUnit=1\r\nLaser1Delay=2\r\nLaser2Delay=3\r\n"
                          "Laser2Unit=2\r\nAux1Delay=-4\r\nAux1Unit=abc\r\nAux2Delay=5.5\r\n"
                          "Aux2Unit=-1\r\nTitleName=t")
            << QString::fromUtf8("59.94Hz|1μsec|2msec|3μsec|-4msec|5.5μsec|t");
        // A key with nothing after the equals sign is not a missing key: its number stays empty
        // and only the unit is shown, whereas the absent laser and AUX keys get their 10msec.
        QTest::newRow("present but empty")
            << QByteArray("CameraFreq=\r\nCameraDelay=\r\nTitleName=")
            << QString("Hz|msec|10msec|10msec|10msec|10msec|");
        // Also mixes line ends: a lone \n and a lone \r each end a line, and the last line counts
        // without any.
        QTest::newRow("case-insensitive names, first line wins")
            << QByteArray("titlename=first\nTITLENAME=second\rCAMERAFREQ=7")
            << QString("7Hz|0msec|10msec|10msec|10msec|10msec|first");
        QTest::newRow("Japanese title") << QByteArray("TitleName=\x83\x65\x83\x58\x83\x67")
                                        << "59.94Hz" + defaults + QString::fromUtf8("テスト");
        // 0xFF is no valid byte here and 0x81 is a lead byte with nothing after it; each becomes
        // one replacement character instead of spoiling the whole title.
        QTest::newRow("bytes that are not code page 932")
            << QByteArray("TitleName=a\xFF\x81")
            << "59.94Hz" + defaults + QString::fromUtf8("a\uFFFD\uFFFD");
    }
    void RowCells() {
        QFETCH(QByteArray, content);
        QFETCH(QString, cells);
        Put("x.CFG", content);
        SettingsFileList list;
        QCOMPARE(list.FileGrid->rowCount(), 2);
        QCOMPARE(CellsOf(list, 1), cells);
    }

    // Still listed, so that it can be deleted, with a note instead of values.
    void UnreadableFileIsListed() {
        Put("a.CFG");
        PutUnreadableFile(Folder->File("big.CFG"));
        SettingsFileList list;
        const int row = RowNames(list).indexOf("big.CFG") + 1;
        QVERIFY(row >= 1);
        QCOMPARE(CellsOf(list, row), QString::fromUtf8("||||||(読み出しできません)"));
        QVERIFY(list.FileGrid->item(row, 7)->toolTip().contains("big.CFG"));
        // Delete works on the current row, so the unreadable file has to be made current first.
        list.FileGrid->setCurrentCell(row, 0);
        // Registered before the click because the message box is modal: click() does not return
        // until the box has been answered.
        AnswerMessageBox(QString::fromUtf8("はい"));
        list.DeleteButton->click();
        QCOMPARE(RowNames(list), QStringList{"a.CFG"});
        QVERIFY(!QFile::exists(Folder->File("big.CFG")));
    }

    void Preselection_data() {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("current"); // "" for the first file row
        // The explicit size 6 counts the five letters and the NUL; without it QByteArray would
        // stop before the NUL.
        QTest::newRow("names b.cfg")
            << QStringList{"a.CFG", "b.cfg", "c.Cfg"} << QByteArray("b.cfg\0", 6) << "b.cfg";
        // The record is compared with letter case, and a record that matches no file leaves the
        // first file row current.
        QTest::newRow("B.CFG is not b.cfg")
            << QStringList{"a.CFG", "B.CFG"} << QByteArray("b.cfg\0", 6) << "";
        QTest::newRow("record without NUL")
            << QStringList{"a.CFG", "c.Cfg"} << QByteArray("c.Cfg") << "c.Cfg";
        QTest::newRow("bytes after the NUL are ignored")
            << QStringList{"a.CFG", "c.Cfg"} << QByteArray("c.Cfg\0zz", 8) << "c.Cfg";
        QTest::newRow("no record") << QStringList{"a.CFG", "c.Cfg"} << QByteArray() << "";
    }
    void Preselection() {
        QFETCH(QStringList, files);
        QFETCH(QByteArray, record);
        QFETCH(QString, current);
        for (const QString &name : files)
            Put(name);
        // A null array stands for no record, so LASTFNM.DAT is not written at all, which differs
        // from an empty one.
        if (!record.isNull()) PutFile(Folder->File("LASTFNM.DAT"), record);
        SettingsFileList list;
        const int row = list.FileGrid->currentRow();
        // The row depends on the folder's order, so it is looked up by name instead of being
        // written into the data.
        QCOMPARE(row, current.isEmpty() ? 1 : RowNames(list).indexOf(current) + 1);
    }

    // A name that is not UTF-8 (code page 932 bytes from a Windows installation) is shown
    // decoded, preselected by the record's bytes, and selected as its bytes.
    void Cp932NameShownAndSelected() {
        // The path is put together as bytes, since the name below is not valid UTF-8 and could be
        // altered on its way through a QString.
        const std::string folder = FileNameBytes(Folder->Path());
        const std::string cp932 = "\x93\xFA\x96\x7B\x8C\xEA.CFG"; // 日本語.CFG
        PutFileAt(folder + cp932, "TitleName=\x83\x65\r\n");
        // Names in plain UTF-8 stand beside the other one: decoding must be settled for each name,
        // not once for the folder.
        for (const char *name : {"a.CFG", "設定.CFG", "b.CFG"})
            Put(QString::fromUtf8(name));
        PutFile(Folder->File("LASTFNM.DAT"), QByteArray::fromStdString(cp932) + '\0');
        SettingsFileList list;
        const QStringList names = RowNames(list);
        QVERIFY2(names.contains(QString::fromUtf8("設定.CFG")), qPrintable(names.join(',')));
        const int row = names.indexOf(QString::fromUtf8("日本語.CFG")) + 1;
        QVERIFY2(row >= 1, qPrintable(names.join(',')));
        QCOMPARE(list.FileGrid->currentRow(), row);
        QCOMPARE(list.FileGrid->item(row, 7)->text(), QString::fromUtf8("テ"));
        list.SelectButton->click();
        // The chosen name must turn back into the very bytes on disk, or the file could not be
        // opened; the decoded text alone would name another file.
        QCOMPARE(FileNameBytes(list.SelectedFileName), cp932);
    }

    // Listing the folder removes what killed saves left behind, never a running save's file.
    void ListingRemovesStaleTemporaries() {
        const pid_t child = fork();
        // _exit skips the exit handlers and buffer flushing that the child inherited from the
        // test. The parent must then wait for it, as an ended child keeps its process id until it
        // is reaped.
        if (child == 0) _exit(0);
        waitpid(child, nullptr, 0); // its id now names no process
        const QString stale = QString(".A.CFG.tmp-%1-0").arg(child);
        // The parent process is certain to be alive while the test runs and is not the test
        // itself, so its temporary must count as in use.
        const QString running = QString(".A.CFG.tmp-%1-0").arg(getppid());
        Put(stale);
        Put(running);
        SettingsFileList list;
        QVERIFY(!QFile::exists(Folder->File(stale)));
        QVERIFY(QFile::exists(Folder->File(running)));
    }

    void PreselectedRowScrollsToTop() {
        for (int i = 0; i < 20; ++i)
            Put(QString("f%1.CFG").arg(i, 2, 10, QChar('0')));
        // Index 8 is grid row 9. The record is written only afterwards, so LASTFNM.DAT cannot be
        // among the names picked from.
        const QString wanted = FolderOrder(Folder->Path(), QDir(Folder->Path()).entryList())[8];
        PutFile(Folder->File("LASTFNM.DAT"), QFile::encodeName(wanted) + '\0');
        SettingsFileList list;
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        // Retried because the scroll position may settle only after the window has been laid out.
        // rowAt(0) is the row at the top edge of the visible area.
        QTRY_COMPARE(list.FileGrid->rowAt(0), 9);
        QCOMPARE(list.FileGrid->item(9, 0)->text(), wanted);
        QCOMPARE(list.FileGrid->currentRow(), 9);
    }

    void NoFiles() {
        SettingsFileList list;
        QCOMPARE(list.FileGrid->rowCount(), 1);
        QVERIFY(!list.FileGrid->isRowHidden(0)); // alone, row 0 is an ordinary row
        QCOMPARE(list.FileGrid->currentRow(), 0);
        list.SelectButton->click();
        QVERIFY(list.SelectedFileName.isEmpty());
    }

    void SelectNewAndClose() {
        Put("a.CFG");
        Put("b.cfg");
        // A throwaway dialog tells which file comes second, as the folder's order is not known
        // beforehand. Index 1 is grid row 2, the row used below.
        const QString second = RowNames(SettingsFileList())[1];
        {
            SettingsFileList list;
            // Column 3 is deliberate: the row decides, and the result is still the name from
            // column 0.
            list.FileGrid->setCurrentCell(2, 3);
            list.SelectButton->click();
            QCOMPARE(list.SelectedFileName, second);
            QCOMPARE(list.result(), int(QDialog::Accepted));
        }
        {
            SettingsFileList list;
            list.NewButton->click();
            QVERIFY(list.SelectedFileName.isEmpty());
        }
        {
            SettingsFileList list;
            list.show();
            QVERIFY(QTest::qWaitForWindowExposed(&list));
            QVERIFY(list.close()); // the close box gives an empty result
            QVERIFY(list.SelectedFileName.isEmpty());
        }
        {
            SettingsFileList list;
            list.show();
            QVERIFY(QTest::qWaitForWindowExposed(&list));
            // visualItemRect is in viewport coordinates, so the mouse events go to the viewport
            // and not to the grid.
            const QRect cell = list.FileGrid->visualItemRect(list.FileGrid->item(2, 4));
            QWidget *viewport = list.FileGrid->viewport();
            QTest::mouseClick(viewport, Qt::LeftButton, {}, cell.center());
            QTest::mouseDClick(viewport, Qt::LeftButton, {}, cell.center());
            QTest::mouseRelease(viewport, Qt::LeftButton, {}, cell.center());
            QVERIFY(list.isHidden());
            QCOMPARE(list.SelectedFileName, second);
        }
    }

    void Keys() {
        Put("a.CFG");
        Put("b.cfg");
        SettingsFileList list;
        list.show();
        list.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&list));
        QCOMPARE(QApplication::focusWidget(), list.SelectButton);
        QVERIFY(list.SelectButton->isDefault());
        QTest::keyClick(list.SelectButton, Qt::Key_Escape); // no cancel button: nothing happens
        QVERIFY(list.isVisible());
        list.FileGrid->setFocus();
        // Without a record the first file row is current, so one step down reaches row 2.
        QTest::keyClick(list.FileGrid, Qt::Key_Down);
        QCOMPARE(list.FileGrid->currentRow(), 2);
        QTest::keyClick(list.FileGrid, Qt::Key_Return); // Enter selects
        QVERIFY(list.isHidden());
        QCOMPARE(list.SelectedFileName, list.FileGrid->item(2, 0)->text());
    }

    void DeleteAsksAndRemovesRow() {
        for (const char *name : {"a.CFG", "b.CFG", "c.CFG"})
            Put(name);
        SettingsFileList list;
        const QStringList names = RowNames(list);
        list.FileGrid->setCurrentCell(2, 0);
        QString title, text;
        QStringList buttons;
        // A QVERIFY that fails in here leaves only the lambda, not the test. The texts are
        // collected before a button is clicked, because the click closes the box.
        WhenModal([&](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            QVERIFY(box);
            title = box->windowTitle();
            text = box->text();
            for (QAbstractButton *b : box->buttons())
                buttons << b->text();
            for (QAbstractButton *b : box->buttons())
                if (b->text().contains(QString::fromUtf8("いいえ"))) b->click();
        });
        list.DeleteButton->click();
        QCOMPARE(title, QString::fromUtf8("警告"));
        QCOMPARE(text, names[1] + QString::fromUtf8(" を削除しますか?"));
        // The platform decides the order of the buttons in a box, so both sides are compared
        // sorted.
        buttons.sort();
        QCOMPARE(buttons,
                 QStringList({QString::fromUtf8("いいえ(&N)"), QString::fromUtf8("はい(&Y)")}));
        QCOMPARE(RowNames(list), names); // No changes nothing
        QVERIFY(QFile::exists(Folder->File(names[1])));

        // No new setCurrentCell is needed: answering No has left row 2 current.
        AnswerMessageBox(QString::fromUtf8("はい"));
        list.DeleteButton->click();
        QCOMPARE(RowNames(list), QStringList({names[0], names[2]}));
        QVERIFY(!QFile::exists(Folder->File(names[1])));
        QCOMPARE(list.FileGrid->currentRow(), 2); // the row below moved up into place
        QVERIFY(list.SelectedFileName.isEmpty());
    }

    void DeleteOnlyFile() {
        Put("a.CFG");
        SettingsFileList list;
        AnswerMessageBox(QString::fromUtf8("はい"));
        list.DeleteButton->click();
        QVERIFY(!QFile::exists(Folder->File("a.CFG")));
        // Back to the state of a dialog opened on an empty folder: row 0 alone, visible and
        // current, with the header hidden.
        QCOMPARE(list.FileGrid->rowCount(), 1);
        QVERIFY(!list.FileGrid->isRowHidden(0));
        QVERIFY(list.FileGrid->horizontalHeader()->isHidden());
        QCOMPARE(list.FileGrid->currentRow(), 0);
        // Now delete asks nothing and select gives an empty result.
        bool asked = false;
        // Should a box appear after all, this closes it, so the test fails at the check below
        // instead of hanging.
        WhenModal([&](QWidget *w) {
            asked = true;
            w->close();
        });
        list.DeleteButton->click();
        QCoreApplication::processEvents();
        QVERIFY(!asked);
        // The handler was rightly never used; left registered, it would make the check in cleanup
        // fail.
        ClearModalAnswers();
        list.SelectButton->click();
        QVERIFY(list.SelectedFileName.isEmpty());
    }

    // A file that goes away before its delete still leaves the list; one that cannot be
    // deleted is listed again next time.
    void DeleteOutcomeNotChecked() {
        Put("a.CFG");
        Put("b.CFG");
        SettingsFileList list;
        // Removed behind the open dialog, so the row still stands while its file is already gone.
        QFile::remove(Folder->File(list.FileGrid->item(1, 0)->text()));
        AnswerMessageBox(QString::fromUtf8("はい"));
        list.DeleteButton->click();
        // The header row and the one file left.
        QCOMPARE(list.FileGrid->rowCount(), 2);
    }

    void LayoutFollowsAnchors() {
        SettingsFileList list;
        QCOMPARE(list.windowTitle(), QString::fromUtf8("KR7usb 設定ファイルリスト"));
        QCOMPARE(list.HeadingLabel->text(), QString::fromUtf8("KR7usb　設定ファイルリスト"));
        QCOMPARE(list.FileGrid->columnWidth(0), 80);
        QCOMPARE(list.FileGrid->columnWidth(7), 150);
        QStringList tabOrder; // from the default button, which has the focus first
        // The focus chain is a ring, so the walk ends on coming back to the default button, which
        // is therefore not in the list itself.
        for (QWidget *w = list.SelectButton->nextInFocusChain(); w != list.SelectButton;
             w = w->nextInFocusChain())
            if (w->focusPolicy() & Qt::TabFocus && !w->objectName().isEmpty())
                tabOrder << w->objectName();
        QCOMPARE(tabOrder, QStringList({"StringGrid1", "Button1", "Button3"}));
        QCOMPARE(list.FileGrid->geometry(), QRect(12, 32, 669, 147));
        list.show(); // the outer size includes the frame
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QTRY_COMPARE(list.frameGeometry().size(), QSize(710, 257));
        const QRect grid = list.FileGrid->geometry();
        const QPoint select = list.SelectButton->pos(), fresh = list.NewButton->pos(),
                     remove = list.DeleteButton->pos();
        // QRect::bottom() is the last pixel inside, 32 + 147 - 1 = 178, hence the + 1. The
        // difference 179 - 190 = -11 puts the button 11 pixels below the grid.
        QCOMPARE(grid.bottom() + 1 - select.y(), 147 + 32 - 190);
        list.resize(list.width() + 100, list.height() + 50);
        // The grid keeps its top left corner and takes up the whole growth, from 669 x 147 to 769
        // x 197. Select and new follow the right and bottom edges, while delete follows only the
        // bottom one.
        QCOMPARE(list.FileGrid->geometry(), grid.adjusted(0, 0, 100, 50));
        QCOMPARE(list.SelectButton->pos(), select + QPoint(100, 50));
        QCOMPARE(list.NewButton->pos(), fresh + QPoint(100, 50));
        QCOMPARE(list.DeleteButton->pos(), remove + QPoint(0, 50));
    }
};

QTEST_MAIN(FileListTest)
#include "tst_filelist.moc"
