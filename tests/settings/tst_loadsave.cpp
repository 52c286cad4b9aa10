// Loading a settings file into the main window and merging the window's settings into a file:
// defaults, lenient reading, the caption, byte-for-byte round trips of odd files, the merge,
// backups, the last-file record and failed saves.
#include "app/Form1Unit.h"
#include "platform/Sjis.h"
#include "settings/SettingsLines.h"
#include "settings/SettingsValues.h"
#include "tests/settings/SettingsTestFiles.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

namespace {

// What a load left in the window, one aspect at a time, as text.
QString Probe(TForm1 *f, const QString &what) {
    // The order is left, top, width, height, as SetOuterGeometry takes them, while the file lists
    // the top first. A file with MainFormTop=50 therefore shows 50 as the second number.
    if (what == "geometry") {
        const QRect g = f->OuterGeometry();
        return QString("%1 %2 %3 %4").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height());
    }
    if (what == "freq") return f->Edit1->text();
    if (what == "funit") {
        // The radio buttons are tested one by one, so a load that leaves none of them checked
        // shows as "none" instead of passing for one of the units.
        const QString unit = f->RadioButton1->isChecked()   ? "Hz"
                             : f->RadioButton2->isChecked() ? "kHz"
                             : f->RadioButton3->isChecked() ? "Ext"
                                                            : "none";
        // isHidden tells whether the widget itself was hidden, whether or not the window is on
        // screen. Edit1 and ComboBox2 take turns in the same role, so equal states, both shown or
        // both hidden, give "both", which no test expects.
        const QString shown = f->Edit1->isHidden() == f->ComboBox2->isHidden() ? "both"
                              : f->Edit1->isHidden()                           ? "list"
                                                                               : "entry";
        return unit + " " + shown;
    }
    if (what == "delays") {
        // These must stay in the channel order of DelayEdits and MsecRadios, since one index picks
        // from all three: camera, laser 1, laser 2, aux 1, aux 2. A swapped entry would report
        // another channel's unit.
        const QRadioButton *usec[5] = {f->RadioButton13, f->RadioButton5, f->RadioButton7,
                                       f->RadioButton9, f->RadioButton11};
        QStringList delays;
        // Text and unit are joined without a blank, so an empty delay in msec reads "msec" and the
        // text "abc" reads "abcmsec".
        for (size_t ch = 0; ch < 5; ++ch)
            delays << f->DelayEdits[ch]->text() + (f->MsecRadios[ch]->isChecked() ? "msec"
                                                   : usec[ch]->isChecked()        ? "usec"
                                                                                  : "none");
        return delays.join(' ');
    }
    if (what == "extdiv") {
        // The divider is held in three places: the index, the checked menu item and the list. All
        // three are reported so that a load which updates just some of them fails. Listing every
        // checked item also reveals two checked at once.
        QStringList checked;
        for (QAction *a : f->ExtClkMenuItems)
            if (a->isChecked()) checked << a->objectName();
        return QString("%1 %2 %3")
            .arg(f->ExtClkDivIndex)
            .arg(checked.join(','))
            .arg(f->ComboBox2->currentIndex());
    }
    if (what == "widths") {
        QStringList widths;
        for (int32_t w : f->PulsWidth)
            widths << QString::number(w);
        return widths.join(' ');
    }
    // The stored port name comes first and the box's text second, because the two can differ: a
    // port without an item in the box is still kept as a name.
    if (what == "serial")
        return QStringList{FromSjis(f->SerialPortName), f->ComPortSelect->currentText(),
                           f->ComboBox1->currentText(), f->ComboBox4->currentText(),
                           f->ComboBox5->currentText(), f->ComboBox6->currentText()}
            .join('|');
    // The delimiter's bytes are shown beside the two boxes that display it. The boxes can lag
    // behind the bytes, as the defaults test shows with "0D|q|LF".
    if (what == "delimiter")
        return QStringList{QString::fromStdString(EncodeDelimiterHex(f->CommandDelimiter)),
                           f->DelimiterText->text(), f->DelimiterCode->currentText()}
            .join('|');
    if (what == "separator") return f->SeparaterText->text();
    if (what == "title")
        return QStringList{FromSjis(f->SettingsTitle), f->windowTitle(), f->SettingsFileName}.join(
            '|');
    // A misspelled probe name in a data row aborts the run here. qFatal does not return, so the
    // function needs no value after it.
    qFatal("unknown probe %s", qPrintable(what));
}

// A window state that differs from every default, so a load shows what it sets and what it
// leaves.
void SetNonDefaults(TForm1 *f) {
    // Expected geometry strings with 20, 20, 340 or 630 can then come only from the load, as none
    // of these four numbers is a default.
    f->SetOuterGeometry(100, 110, 400, 500);
    f->RadioButton2->setChecked(true);
    f->Edit1->setText("7");
    for (QLineEdit *e : f->DelayEdits)
        e->setText("1");
    for (QRadioButton *r :
         {f->RadioButton13, f->RadioButton5, f->RadioButton7, f->RadioButton9, f->RadioButton11})
        r->setChecked(true);
    // The menu item, the list and the index are each set, since the extdiv probe reads all three.
    f->N142->setChecked(true);
    f->ComboBox2->setCurrentIndex(5);
    f->ExtClkDivIndex = 5;
    f->PulsWidth = {1, 1, 1, 1, 1};
    f->SettingsTitle = "old";
    f->SerialPortName = "OLD";
    // The indices select COM4, 256Kbps, 7bits, ODDparity and 1.5StopBit. Loads without the serial
    // keys leave these selections, so the texts turn up in the expected serial strings; changing
    // an index here means changing those strings too.
    f->ComPortSelect->setCurrentIndex(3);
    f->ComboBox1->setCurrentIndex(0);
    f->ComboBox4->setCurrentIndex(1);
    f->ComboBox5->setCurrentIndex(2);
    f->ComboBox6->setCurrentIndex(2);
    f->SeparaterText->setText("s");
    // The text, the code (index 3 is LF) and the bytes "zz" disagree on purpose, so a test can
    // tell which of them a load has touched.
    f->DelimiterText->setText("q");
    f->DelimiterCode->setCurrentIndex(3);
    f->CommandDelimiter = "zz";
}

// Every key in the order a save appends them, with values that the window holds exactly as
// written, so that a load followed by a save gives the same bytes.
QByteArray FullFile(const QByteArray &title) {
    // The odd spellings (PulsWidth, Separater, CommadSepaStr) are the names the load looks for. A
    // corrected spelling would be a foreign line, and a save would append the real key after it.
    // PulsWidth5 holds the largest 32-bit signed value, so the round trip covers that limit as
    // well.
    return "MainFormTop=30\r\nMainFormLeft=40\r\nMainFormWidth=500\r\nMainFormHeight=600\r\n"
           "CameraFreq=1.5\r\nCameraFUnit=1\r\nCameraDelay=0.5\r\nCameraDlyUnit=1\r\n"
           "Laser1Delay=2\r\nLaser1Unit=0\r\nLaser2Delay=3\r\nLaser2Unit=1\r\n"
           "Aux1Delay=4\r\nAux1Unit=0\r\nAux2Delay=5\r\nAux2Unit=1\r\nExtClkDiv=3\r\n"
           "PulsWidth1=100\r\nPulsWidth2=200\r\nPulsWidth3=-300\r\nPulsWidth4=400\r\n"
           "PulsWidth5=2147483647\r\nTitleName=" +
           title +
           "\r\nSerialPortNo=COM2\r\nSerialBPS=38.4Kbps\r\nSerialBits=8bits\r\n"
           "SerialParity=NONparity\r\nSerialStopBit=1StopBit\r\nSeparater=/\r\n"
           "CommadSepaStr=2F0D\r\n";
}

// Five characters in ten bytes. The second bytes of the first four fall in the ASCII range (0x65,
// 0x58, 0x67, 0x40), so code that treats the title as single-byte text would split the characters.
const QByteArray JapaneseTitle = "\x83\x65\x83\x58\x83\x67\x81\x40\x8E\x9F"; // テスト　次

} // namespace

// One window and one folder serve all the tests. The files are cleared between tests but the
// window is not: it keeps what the previous test left, so a test first brings it to a known state
// with SetNonDefaults, a load, or both.
class LoadSaveTest : public QObject {
    Q_OBJECT
    TempSettingsFolder *Folder = nullptr;
    std::unique_ptr<TForm1> F;

    QString File(const QString &name) const { return Folder->File(name); }

  private slots:
    void initTestCase() {
        // The application is set up before the window is built, and the folder exists before the
        // window starts. Saves put their LASTFNM.DAT record in this folder, even when the saved
        // file lies elsewhere.
        SetUpApplication();
        Folder = new TempSettingsFolder;
        F = StartForm();
    }
    void cleanupTestCase() {
        // The window goes before the folder, the reverse of the order in which they were made, so
        // the folder is there for as long as the window is.
        F.reset();
        delete Folder;
    }
    // Qt Test calls init and cleanup around each data row, not just around each function, so files
    // of one row do not reach the next. Folders are not removed here: a test that puts a folder at
    // a settings path has to remove it itself.
    void init() {
        QDir folder(Folder->Path());
        for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
            folder.remove(name);
    }
    void cleanup() {
        // A dialog that is still pending fails the test that caused it, and clearing the answers
        // keeps leftovers from answering a dialog in a later test.
        QVERIFY(NoModalPending());
        ClearModalAnswers();
    }

    void DefaultsWithoutFile() {
        // Without this step the checks could pass on values that an earlier test left in the
        // window.
        SetNonDefaults(F.get());
        F->LoadSettings(File("NONE.CFG"));
        QCOMPARE(Probe(F.get(), "geometry"), QString("20 20 340 630"));
        QCOMPARE(Probe(F.get(), "freq"), QString("59.94"));
        QCOMPARE(Probe(F.get(), "funit"), QString("Hz entry"));
        QCOMPARE(Probe(F.get(), "delays"), QString("10msec 10msec 10msec 10msec 10msec"));
        QCOMPARE(Probe(F.get(), "extdiv"), QString("0 N111 0"));
        QCOMPARE(Probe(F.get(), "widths"), QString("5000 5000 5000 5000 5000"));
        // The three parts are the stored title, the caption and the file name. With an empty title
        // the caption still has its brackets, and the name of a file that does not exist is taken
        // over all the same.
        QCOMPARE(Probe(F.get(), "title"), QString("|[]:NONE.CFG|NONE.CFG"));
        // The serial boxes, DelimiterText and DelimiterCode keep their selections.
        QCOMPARE(Probe(F.get(), "serial"), QString("|COM4|256Kbps|7bits|ODDparity|1.5StopBit"));
        QCOMPARE(Probe(F.get(), "separator"), QString("/"));
        // The bytes go back to the default 0D although the two boxes still show "q" and LF.
        QCOMPARE(Probe(F.get(), "delimiter"), QString("0D|q|LF"));
    }

    // Each row writes its content to A.CFG, loads it over the non-default window and compares a
    // single probe. Settings that the content does not name show their default there, or the
    // SetNonDefaults selection for the boxes that a load leaves alone.
    void LoadCases_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("probe");
        QTest::addColumn<QString>("expected");
        auto row = [](const char *name, const QByteArray &content, const char *probe,
                      const QString &expected) {
            QTest::newRow(name) << content << QString(probe) << expected;
        };
        // In these four rows the whole value has to be a number within 32 bits. Otherwise the
        // default 20 is used: "12x" does not count as 12, and 2147483648 is one more than the
        // largest signed value.
        row("top empty", "MainFormTop=\r\n", "geometry", "20 20 340 630");
        row("top not a number", "MainFormTop=abc", "geometry", "20 20 340 630");
        row("top trailing text", "MainFormTop=12x", "geometry", "20 20 340 630");
        row("top out of range", "MainFormTop=2147483648", "geometry", "20 20 340 630");
        row("name in lower case", "mainformtop=100", "geometry", "20 100 340 630");
        // The name is everything before the '=', so "MainFormTop " with its blank is a different
        // name and the top stays at 20.
        row("blank belongs to the name", "MainFormTop =100", "geometry", "20 20 340 630");
        row("first line of a name wins", "MainFormTop=50\r\nMAINFORMTOP=60", "geometry",
            "20 50 340 630");
        // $64 is 100 and -0x10 is -16; leading blanks and a plus sign are accepted. The content
        // also ends one line with LF alone and another with CR alone, and both count as line ends.
        row("hexadecimal and blanks", "MainFormTop=$64\nMainFormLeft=  -0x10\rMainFormWidth=+500",
            "geometry", "-16 100 500 630");
        // The NUL is added as a separate one-byte array, because a string literal converted to
        // QByteArray would stop at it. The left edge stays at 20, which shows that the line after
        // the NUL was not read.
        row("NUL ends the file",
            QByteArray("MainFormTop=50\r\n") + QByteArray(1, '\0') + "MainFormLeft=60\r\n",
            "geometry", "20 50 340 630");
        // These values are valid 32-bit numbers, so they do not fall back to the defaults but are
        // cut to 32767.
        row("huge geometry is kept within bounds",
            "MainFormLeft=2147483647\r\nMainFormWidth=2147483647", "geometry",
            "32767 20 32767 630");
        // An empty text setting is a value and stays empty; the default 59.94 is for a missing
        // key. The numeric keys differ: an empty MainFormTop gives the default.
        row("frequency present but empty", "CameraFreq=", "freq", "");
        row("frequency missing", "Other=1", "freq", "59.94");
        // The line is split at its first '=', and nothing is trimmed from the text that follows.
        row("value keeps '=' and blanks", "CameraFreq= 1=2 ", "freq", " 1=2 ");
        row("frequency unit 7 is Hz", "CameraFUnit=7", "funit", "Hz entry");
        row("frequency unit 1 is kHz", "CameraFUnit=1", "funit", "kHz entry");
        row("frequency unit 2 shows the list", "CameraFUnit=2", "funit", "Ext list");
        // Unit 1 selects usec, and 2 gives msec just as a missing key does. The delay texts are
        // not checked while loading, so "abc" and the empty text reach the window as they are.
        row("unit 2 is msec, 1 usec; texts stay as read",
            "Laser1Unit=2\r\nLaser2Unit=1\r\nCameraDelay=abc\r\nAux2Delay=", "delays",
            "abcmsec 10msec 10usec 10msec msec");
        // A divider outside the range becomes 0, not the nearest valid index, unlike the geometry,
        // which is cut to its bound.
        row("divider 6 gives 0", "ExtClkDiv=6", "extdiv", "0 N111 0");
        row("divider -1 gives 0", "ExtClkDiv=-1", "extdiv", "0 N111 0");
        row("divider 3", "ExtClkDiv=3", "extdiv", "3 N112 3");
        // Each width is judged alone: the unreadable PulsWidth5 falls back to 5000 without
        // affecting the others, and a negative width is accepted.
        row("pulse widths", "PulsWidth3=77\r\nPulsWidth5=x\r\nPulsWidth1=-4", "widths",
            "-4 5000 77 5000 5000");
        // The boxes show the item's own spelling, while the stored port name keeps the file's:
        // "com3" is stored and COM3 selected. Parity and stop bits have no key here, so their
        // boxes keep the earlier selection.
        row("serial items ignore case",
            "SerialPortNo=com3\r\nSerialBPS=19200BPS\r\nSerialBits=7BITS", "serial",
            "com3|COM3|19200bps|7bits|ODDparity|1.5StopBit");
        // A value that matches no item empties the box, whereas a missing key leaves the selection
        // alone. The port name COM99 is stored even so.
        row("serial values without an item", "SerialPortNo=COM99\r\nSerialParity=none", "serial",
            "COM99||256Kbps|7bits||1.5StopBit");
        row("separator empty", "Separater=", "separator", "");
        row("separator kept", "Separater=;;", "separator", ";;");
        // The code at the end of the delimiter goes to the list and the bytes before it to the
        // text box. 0D0A is all code, so the text is empty; 2F0D in the next row splits into "/"
        // and CR.
        row("delimiter 0D0A", "CommadSepaStr=0D0A", "delimiter", "0D0A||CR+LF");
        row("delimiter 2F0D", "CommadSepaStr=2F0D", "delimiter", "2F0D|/|CR");
        row("delimiter 03", "CommadSepaStr=03", "delimiter", "03||ETX");
        // A last digit without a partner is dropped, leaving 0D.
        row("delimiter 0D0", "CommadSepaStr=0D0", "delimiter", "0D||CR");
        // Decoding stops at the first pair that is not hexadecimal, so the valid 0D behind ZZ is
        // not used and the delimiter is empty.
        row("delimiter ZZ0D", "CommadSepaStr=ZZ0D", "delimiter", "||(NULL)");
        row("delimiter empty", "CommadSepaStr=", "delimiter", "||(NULL)");
        // Blanks around the digits are ignored. Neither byte is a code from the list, so both are
        // text and the list shows (NULL).
        row("delimiter of text only", "CommadSepaStr= 4142 ", "delimiter", "4142|AB|(NULL)");
        // 09 is neither shown as text nor found in the code list. The list therefore keeps the LF
        // that SetNonDefaults chose, while the bytes hold both 41 and 09.
        row("delimiter 4109 leaves the code list", "CommadSepaStr=4109", "delimiter", "4109|A|LF");
        // Eighty digits are 40 pairs of 44, the letter D. The first 31 are kept, which makes 62
        // digits and 31 letters; the rest is dropped.
        row("delimiter of 40 pairs keeps 31 bytes", "CommadSepaStr=" + QByteArray(80, '4'),
            "delimiter", QString(62, '4') + "|" + QString(31, 'D') + "|(NULL)");
        row("title", "TitleName=t", "title", "t|[t]:A.CFG|A.CFG");
        row("Japanese title", "TitleName=" + JapaneseTitle, "title",
            QString::fromUtf8("テスト　次|[テスト　次]:A.CFG|A.CFG"));
    }
    void LoadCases() {
        QFETCH(QByteArray, content);
        QFETCH(QString, probe);
        QFETCH(QString, expected);
        PutFile(File("A.CFG"), content);
        SetNonDefaults(F.get());
        F->LoadSettings(File("A.CFG"));
        QCOMPARE(Probe(F.get(), probe), expected);
    }

    // A file's counts are the same whether the window loads it or a tool reads it
    // (TimingValuesOf, which kr7ctl's apply sends).
    void CountsAsToolsCountThem_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("no keys") << QByteArray();
        // This row combines a negative delay, a delay with trailing letters, an empty one and a
        // negative pulse width, which both readers have to turn into the same counts.
        QTest::newRow("mixed units and odd texts")
            << QByteArray("CameraFreq=59.94\r\nCameraDelay=0.1\r\nLaser1Delay=1.25\r\n"
                          "Laser1Unit=1\r\nLaser2Delay=-0.1\r\nLaser2Unit=1\r\n"
                          "Aux1Delay=12abc\r\nAux2Delay=\r\nPulsWidth2=-7\r\n");
        QTest::newRow("kHz beyond 32 bits") << QByteArray("CameraFreq=3000\r\nCameraFUnit=1\r\n"
                                                          "Aux2Delay=214748.3648\r\n");
        QTest::newRow("external clock") << QByteArray("CameraFreq=5\r\nCameraFUnit=2\r\n"
                                                      "ExtClkDiv=5\r\nCameraDlyUnit=1\r\n");
    }
    void CountsAsToolsCountThem() {
        QFETCH(QByteArray, content);
        PutFile(File("A.CFG"), content);
        SetNonDefaults(F.get());
        F->LoadSettings(File("A.CFG"));
        F->RefreshTimingValues();
        // Both sides start from the same bytes. The left one goes through the window's boxes and
        // RefreshTimingValues, the right one through the parser and TimingValuesOf without a
        // window, so a difference in converting or rounding on either path shows up here.
        QVERIFY(F->CurrentTiming() ==
                TimingValuesOf(ReadSettingsValues(SettingsLines::Parse(content.toStdString()))));
    }

    void CaptionAndFileName_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("fileName");
        const QString fresh = QString::fromUtf8("KR7usb 新規ファイル");
        // The exact bare name, an empty path and a path of four characters all count as a new
        // file: a fixed caption and no file name. The rows below show that INITSET.DAT with a
        // folder before it, or in lower case, is treated as an ordinary file.
        QTest::newRow("INITSET.DAT exactly") << "INITSET.DAT" << fresh << "";
        QTest::newRow("empty path") << "" << fresh << "";
        QTest::newRow("four characters") << "a.cf" << fresh << "";
        QTest::newRow("INITSET.DAT in the folder") << "<folder>INITSET.DAT"
                                                   << "[]:INITSET.DAT"
                                                   << "INITSET.DAT";
        QTest::newRow("lower-case initset.dat") << "initset.dat"
                                                << "[]:initset.dat"
                                                << "initset.dat";
        QTest::newRow("a CFG file") << "<folder>B.CFG"
                                    << "[]:B.CFG"
                                    << "B.CFG";
        // Only '/' separates folder and name.
        QTest::newRow("colon in the name") << "<folder>a:b.CFG"
                                           << "[]:a:b.CFG"
                                           << "a:b.CFG";
        QTest::newRow("backslash in the name") << "<folder>x\\y.CFG"
                                               << "[]:x\\y.CFG"
                                               << "x\\y.CFG";
    }
    void CaptionAndFileName() {
        QFETCH(QString, path);
        QFETCH(QString, caption);
        QFETCH(QString, fileName);
        // Three rows expect an empty name, so the old one must not be empty, or a load that forgot
        // to clear it would pass.
        F->SettingsFileName = "before";
        // The folder's path ends in '/', so the name can follow the placeholder directly.
        F->LoadSettings(path.replace("<folder>", Folder->Path()));
        QCOMPARE(F->windowTitle(), caption);
        QCOMPARE(F->SettingsFileName, fileName);
    }

    void UnreadableFileChangesNothing() {
        PutUnreadableFile(File("BIG.CFG"));
        SetNonDefaults(F.get());
        F->SettingsFileName = "before";
        ErrorReports errors;
        RunReportingErrors([&] { F->LoadSettings(File("BIG.CFG")); });
        // A failing QCOMPARE returns from the test, so the count is checked before Messages[0] is
        // read.
        QCOMPARE(errors.Messages.size(), 1);
        QVERIFY2(errors.Messages[0].contains("BIG.CFG"), qPrintable(errors.Messages[0]));
        // The message has three lines: what failed, the full path and the reason. The reason is
        // the size, since the file is one byte over the limit.
        QCOMPARE(errors.Messages[0], QString::fromUtf8("設定ファイルを読み出せません。\n") +
                                         File("BIG.CFG") +
                                         QString::fromUtf8("\nファイルが大きすぎます。"));
        // The text box, the file name and the geometry still hold what was set before the load, so
        // the failure came before any of them was touched.
        QCOMPARE(F->Edit1->text(), QString("7"));
        QCOMPARE(F->SettingsFileName, QString("before"));
        QCOMPARE(Probe(F.get(), "geometry"), QString("100 110 400 500"));
    }

    // A folder standing at a settings path holds no settings: the defaults, as for a missing
    // file, and no error.
    void FolderAtPathLoadsDefaults() {
        QVERIFY(QDir(Folder->Path()).mkdir("INITSET.DAT"));
        SetNonDefaults(F.get());
        ErrorReports errors;
        RunReportingErrors([&] { F->LoadSettings(File("INITSET.DAT")); });
        QCOMPARE(errors.Messages, QStringList());
        QCOMPARE(Probe(F.get(), "geometry"), QString("20 20 340 630"));
        QCOMPARE(Probe(F.get(), "delays"), QString("10msec 10msec 10msec 10msec 10msec"));
        QCOMPARE(Probe(F.get(), "title"), QString("|[]:INITSET.DAT|INITSET.DAT"));
        // init removes files only, so this folder would otherwise stay at the path that later
        // tests save to.
        QVERIFY(QDir(Folder->Path()).rmdir("INITSET.DAT"));
    }

    // A name in code page 932 bytes, as files copied from a Windows installation have: the
    // load reads that file, the caption shows the name decoded, and the save writes the same
    // file, its backup of the same bytes and the record of them.
    void Cp932NameKeepsItsBytes() {
        // A C++ hexadecimal escape takes in every hex digit that follows it. The dot ends \xEA
        // here; an extension letter such as C directly after it would become part of the escape.
        const std::string name = "\x93\xFA\x96\x7B\x8C\xEA.CFG"; // 日本語.CFG
        // The folder is turned into bytes and joined to the name as bytes, so the name does not
        // pass through a text conversion before the file is created.
        const std::string folder = FileNameBytes(Folder->Path());
        const QByteArray old = "TitleName=t\r\nLaser1Delay=3\r\n";
        PutFileAt(folder + name, old);
        const QString path = FileNameFromBytes(folder + name);
        F->LoadSettings(path);
        QCOMPARE(F->windowTitle(), QString::fromUtf8("[t]:日本語.CFG"));
        QCOMPARE(F->Edit2->text(), QString("3"));
        // The window holds the name as a QString, yet it converts back to the original bytes. The
        // save depends on this to reach the same file.
        QCOMPARE(FileNameBytes(F->SettingsFileName), name);
        F->SaveSettings(path);
        QCOMPARE(FileBytesAt(folder + "\x93\xFA\x96\x7B\x8C\xEA.BAK"), old);
        // The two existing lines stay in front with their values, and the missing keys are
        // appended after them, beginning with MainFormTop.
        QVERIFY(FileBytesAt(folder + name).startsWith(old + "MainFormTop="));
        QCOMPARE(FileBytes(File("LASTFNM.DAT")), QByteArray::fromStdString(name) + '\0');
        std::vector<std::string> entries; // the file, its backup, the record: nothing else
        for (const auto &entry : std::filesystem::directory_iterator(folder))
            entries.push_back(entry.path().filename().native());
        // A directory iterator gives no fixed order. std::string compares its characters as
        // unsigned, so LASTFNM.DAT sorts before the names that begin with 0x93.
        std::sort(entries.begin(), entries.end());
        QVERIFY(entries == (std::vector<std::string>{"LASTFNM.DAT", "\x93\xFA\x96\x7B\x8C\xEA.BAK",
                                                     "\x93\xFA\x96\x7B\x8C\xEA.CFG"}));
    }

    // Whatever a file holds, a load followed by a save gives it back byte for byte when the
    // operator changed nothing: texts that are not valid code page 932, foreign lines of any
    // length, the bytes after a NUL. The previous content is in the backup.
    void RoundTripKeepsBytes_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("Japanese title") << FullFile(JapaneseTitle);
        // The title ends in 0x82, a first byte of a two-byte character, directly before the line
        // end. A reader that pairs it with the next byte would swallow the CR and join two lines.
        // The separator below ends the same way.
        QByteArray invalid = FullFile("\x81\x20\xFF\xA0\x82");
        invalid.replace("CameraFreq=1.5", "CameraFreq=1\x85\x01x");
        invalid.replace("Separater=/", "Separater=\x82");
        QTest::newRow("bytes that are not code page 932") << invalid;
        // The bytes after the NUL hold a second MainFormTop and an unfinished last line. The load
        // does not use them, but the save has to carry them over.
        QTest::newRow("NUL and bytes after it")
            << FullFile("t") + QByteArray(1, '\0') + "garbage\r\nMainFormTop=1\xFF";
        // The three long lines are a foreign key, a line without any '=' and a value made of
        // nothing but '='. FullFile supplies all the known keys, so the save has nothing to
        // append.
        QTest::newRow("very long lines")
            << "Foreign=" + QByteArray(200000, 'x') + "\r\n" + QByteArray(100000, '\x82') + "\r\n" +
                   FullFile("t") + "Tail=" + QByteArray(300000, '=') + "\r\n";
        QByteArray large = FullFile("t");
        // About 105 bytes a line make some 6.3 million bytes in all. The number and the changing
        // letter make each line differ from its neighbours, so a lost or moved line is noticed.
        for (int i = 0; i < 60000; ++i)
            large += "Foreign" + QByteArray::number(i) + "=" + QByteArray(90, char('a' + i % 26)) +
                     "\r\n";
        QTest::newRow("several megabytes") << large;
    }
    void RoundTripKeepsBytes() {
        QFETCH(QByteArray, content);
        PutFile(File("A.CFG"), content);
        F->LoadSettings(File("A.CFG"));
        F->SaveSettings(File("A.CFG"));
        const QByteArray saved = FileBytes(File("A.CFG"));
        if (saved != content) { // show where, not megabytes of bytes
            // The search ends at the first differing byte, or at the shorter length if one content
            // is the beginning of the other. Forty bytes from there are shown in percent form,
            // where 0x85 appears as %85.
            qsizetype at = 0;
            while (at < saved.size() && at < content.size() && saved[at] == content[at])
                ++at;
            QFAIL(
                qPrintable(QString("differs at byte %1: saved \"%2\", file \"%3\"")
                               .arg(QString::number(at),
                                    QString::fromLatin1(saved.mid(at, 40).toPercentEncoding()),
                                    QString::fromLatin1(content.mid(at, 40).toPercentEncoding()))));
        }
        QCOMPARE(FileBytes(File("A.BAK")), content);
    }

    void SaveMergesIntoForeignFile() {
        // The content mixes CRLF, LF alone, CR alone and a last line without an end. It also holds
        // a known key in other case, a name with a blank and a title given twice.
        const QByteArray before = "; a line without equals\r\n"
                                  "MainFormTop =5\r\n"
                                  "Foreign=keep me\r\n"
                                  "cameraFreq=1\r\n"
                                  "TitleName=first\n"
                                  "Mixed\r"
                                  "TitleName=second\r\n"
                                  "MainFormWidth=1";
        PutFile(File("A.CFG"), before);
        SetNonDefaults(F.get()); // the serial boxes keep these through the load
        // Loading a missing file puts the defaults into the window, and the next three lines
        // change a few of them. A.CFG itself is not loaded, so its values can reach the result
        // only through the merge.
        F->LoadSettings(File("NONE.CFG"));
        F->SetOuterGeometry(40, 30, 500, 600);
        F->SettingsTitle = "t";
        F->CommandDelimiter = "/\r";
        F->SaveSettings(File("A.CFG"));
        // Known keys are replaced where they stand and take the standard spelling, so cameraFreq
        // becomes CameraFreq. Only the first TitleName changes. "MainFormTop =5" is foreign, so a
        // real MainFormTop is appended with the other missing keys, and all lines now end in CRLF.
        // SerialPortNo is empty because the load cleared the stored name, although the box still
        // shows COM4.
        const QByteArray expected = "; a line without equals\r\n"
                                    "MainFormTop =5\r\n"
                                    "Foreign=keep me\r\n"
                                    "CameraFreq=59.94\r\n"
                                    "TitleName=t\r\n"
                                    "Mixed\r\n"
                                    "TitleName=second\r\n"
                                    "MainFormWidth=500\r\n"
                                    "MainFormTop=30\r\n"
                                    "MainFormLeft=40\r\n"
                                    "MainFormHeight=600\r\n"
                                    "CameraFUnit=0\r\n"
                                    "CameraDelay=10\r\nCameraDlyUnit=0\r\n"
                                    "Laser1Delay=10\r\nLaser1Unit=0\r\n"
                                    "Laser2Delay=10\r\nLaser2Unit=0\r\n"
                                    "Aux1Delay=10\r\nAux1Unit=0\r\n"
                                    "Aux2Delay=10\r\nAux2Unit=0\r\n"
                                    "ExtClkDiv=0\r\n"
                                    "PulsWidth1=5000\r\nPulsWidth2=5000\r\nPulsWidth3=5000\r\n"
                                    "PulsWidth4=5000\r\nPulsWidth5=5000\r\n"
                                    "SerialPortNo=\r\n"
                                    "SerialBPS=256Kbps\r\n"
                                    "SerialBits=7bits\r\n"
                                    "SerialParity=ODDparity\r\n"
                                    "SerialStopBit=1.5StopBit\r\n"
                                    "Separater=/\r\n"
                                    "CommadSepaStr=2F0D\r\n";
        QCOMPARE(FileBytes(File("A.CFG")), expected);
        // The backup is the old file unchanged, with its mixed line ends.
        QCOMPARE(FileBytes(File("A.BAK")), before);
    }

    void SaveWritesWhatChanged() {
        PutFile(File("A.CFG"), FullFile("t"));
        F->LoadSettings(File("A.CFG"));
        F->Edit2->setText("2.5");          // edited by the operator
        F->RadioButton9->setChecked(true); // Aux1 in usec
        F->N141->setChecked(true);         // divider index 2
        F->PulsWidth[0] = 123;
        F->CommandDelimiter = "\r";
        F->SaveSettings(File("A.CFG"));
        // The expected bytes are the loaded file with five values replaced, so a save that moved,
        // added or rewrote any other line would fail too.
        QByteArray expected = FullFile("t");
        expected.replace("Laser1Delay=2\r\n", "Laser1Delay=2.5\r\n");
        expected.replace("Aux1Unit=0", "Aux1Unit=1");
        expected.replace("ExtClkDiv=3", "ExtClkDiv=2");
        expected.replace("PulsWidth1=100", "PulsWidth1=123");
        expected.replace("CommadSepaStr=2F0D", "CommadSepaStr=0D");
        QCOMPARE(FileBytes(File("A.CFG")), expected);
        // The index was 3 after the load; it now agrees with the checked menu item, from which the
        // save takes the divider.
        QCOMPARE(F->ExtClkDivIndex, 2);
    }

    void SaveWithoutCheckedDividerLeavesKey() {
        PutFile(File("A.CFG"), "ExtClkDiv=9\r\n");
        F->LoadSettings(File("NONE.CFG"));
        for (QAction *a : F->ExtClkMenuItems)
            a->setChecked(false);
        // The index 4 differs from the 9 in the file. If a save fell back to the index when no
        // item is checked, the file would show 4.
        F->ExtClkDivIndex = 4;
        F->SaveSettings(File("A.CFG"));
        const SettingsLines lines = SettingsLines::Parse(FileBytes(File("A.CFG")).toStdString());
        QCOMPARE(QString::fromStdString(*lines.Find("ExtClkDiv")), QString("9"));
        QCOMPARE(F->ExtClkDivIndex, 4);
        // The window is shared, so a checked item is restored for the tests that follow.
        F->N111->setChecked(true);
    }

    void EmptyTitle_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<bool>("lineAfter");
        // An empty title removes a TitleName line that exists, but appends "TitleName=" when the
        // file has none. The second column tells which of the two is expected.
        QTest::newRow("line removed") << QByteArray("A=1\r\nTitleName=x\r\nB=2\r\n") << false;
        QTest::newRow("line appended") << QByteArray("A=1\r\nB=2\r\n") << true;
    }
    void EmptyTitle() {
        QFETCH(QByteArray, before);
        QFETCH(bool, lineAfter);
        PutFile(File("A.CFG"), before);
        F->LoadSettings(File("NONE.CFG"));
        F->SaveSettings(File("A.CFG"));
        const QByteArray after = FileBytes(File("A.CFG"));
        QVERIFY(after.startsWith("A=1\r\nB=2\r\n"));
        QCOMPARE(after.contains("\r\nTitleName=\r\n"), lineAfter);
        QVERIFY(!after.contains("TitleName=x"));
        // The load has to clear this title whether the key is missing, as in the first row, or
        // present with an empty value, as in the second.
        F->SettingsTitle = "x";
        F->LoadSettings(File("A.CFG"));
        QCOMPARE(Probe(F.get(), "title"), QString("|[]:A.CFG|A.CFG"));
    }

    void Backups_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("backup");
        QTest::newRow("A.CFG") << "A.CFG"
                               << "A.BAK";
        QTest::newRow("no extension") << "B"
                                      << "B.BAK";
        QTest::newRow("dot in the name") << "c.d.cfg"
                                         << "c.d.BAK";
        // The extension runs from the last dot to the end, colon included: ".2:x" is replaced and
        // "v1.BAK" remains.
        QTest::newRow("colon is part of the extension") << "v1.2:x"
                                                        << "v1.BAK";
    }
    void Backups() {
        QFETCH(QString, name);
        QFETCH(QString, backup);
        PutFile(File(name), "Old=1\r\n");
        // A backup from an earlier save is already there, so the save has to replace it.
        PutFile(File(backup), "Older=1\r\n");
        F->LoadSettings(File("NONE.CFG"));
        F->SaveSettings(File(name));
        QCOMPARE(FileBytes(File(backup)), QByteArray("Old=1\r\n"));
        QVERIFY(FileBytes(File(name)).startsWith("Old=1\r\nMainFormTop="));
        // Only one generation is kept: the second save overwrites the backup with the result of
        // the first.
        F->SaveSettings(File(name));
        QVERIFY(FileBytes(File(backup)).startsWith("Old=1\r\nMainFormTop="));
    }

    void LastFileRecord() {
        F->LoadSettings(File("NONE.CFG"));
        const QString other = QDir(Folder->Path()).filePath("sub");
        QVERIFY(QDir().mkpath(other));
        F->SaveSettings(other + "/A.CFG"); // the record names the file, wherever it is
        // The record holds the name without its folder, followed by a NUL. The length is given
        // because a plain literal would stop before that NUL: five characters and one NUL make 6.
        QCOMPARE(FileBytes(File("LASTFNM.DAT")), QByteArray("A.CFG\0", 6));
        F->SaveSettings(File("INITSET.DAT"));
        // Saving INITSET.DAT leaves the record as it was, so it still names A.CFG.
        QCOMPARE(FileBytes(File("LASTFNM.DAT")), QByteArray("A.CFG\0", 6));
        F->SaveSettings(File("initset.dat")); // only the exact name is left out
        QCOMPARE(FileBytes(File("LASTFNM.DAT")), QByteArray("initset.dat\0", 12));
        F->SaveSettings(File("a:b.CFG")); // the whole name: ':' separates nothing
        QCOMPARE(FileBytes(File("LASTFNM.DAT")), QByteArray("a:b.CFG\0", 8));
    }

    // A save that cannot write leaves the old file as it was, reports the error and leaves no
    // stray file behind.
    void FailedSaveKeepsOldFile_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("diskFull");
        QTest::addColumn<QString>("reason"); // as the window words it
        QTest::newRow("disk full")
            << "A.CFG" << true << QString::fromUtf8("ファイルが大きすぎます。");
        QTest::newRow("folder missing")
            << "missing/A.CFG" << false << QString::fromUtf8("フォルダが存在しません。");
        QTest::newRow("a folder in the way")
            << "D.CFG" << false << QString::fromUtf8("同じ名前のフォルダがあります。");
    }
    void FailedSaveKeepsOldFile() {
        QFETCH(QString, name);
        QFETCH(bool, diskFull);
        QFETCH(QString, reason);
        // The old file has 5010 bytes, and the merged one would be longer still because the
        // foreign line is kept. The limit of 1000 bytes therefore stops the save partway.
        const QByteArray old = "Foreign=" + QByteArray(5000, 'x') + "\r\n";
        if (name == "D.CFG") QVERIFY(QDir(Folder->Path()).mkdir(name));
        if (diskFull) PutFile(File(name), old);
        PutFile(File("LASTFNM.DAT"), QByteArray("X.CFG\0", 6));
        // The names are taken after all the preparations, so any difference after the save, such
        // as a left-over temporary file or a backup, comes from the save itself.
        const QStringList before =
            QDir(Folder->Path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        ErrorReports errors;
        {
            // The limit applies to every file this process writes, so the block ends it before the
            // checks and their output. The other two rows fail because of their paths and need no
            // limit.
            FileSizeLimit limit(diskFull ? 1000 : RLIM_INFINITY);
            RunReportingErrors([&] { F->SaveSettings(File(name)); });
        }
        QCOMPARE(errors.Messages.size(), 1);
        QVERIFY2(errors.Messages[0].contains("A.CFG") || errors.Messages[0].contains("D.CFG"),
                 qPrintable(errors.Messages[0]));
        QCOMPARE(errors.Messages[0], QString::fromUtf8("設定ファイルを保存できません。\n") +
                                         File(name) + "\n" + reason);
        if (diskFull) QCOMPARE(FileBytes(File(name)), old);
        QCOMPARE(
            QDir(Folder->Path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            before);
        if (name == "D.CFG") QVERIFY(QDir(Folder->Path()).rmdir(name));
    }
};

// The macro supplies main with an application object and runs the private slots. The class is
// defined in a .cpp file, so its generated moc code has to be included after it.
QTEST_MAIN(LoadSaveTest)
#include "tst_loadsave.moc"
