// A settings file seen through the real main window: the window placed where the file says and
// saved back from where it is, the controls showing the values loaded into the panel model, and
// the operator's changes in the controls reaching the file.
#include "tests/settings/SettingsTestFiles.h"
#include "tests/support/TestSupport.h"
#include "window/MainWindow.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

namespace {

// What the window shows of a load, one aspect at a time, as text.
QString Probe(const WindowControls *f, const QString &what) {
    if (what == "geometry") {
        const QRect g = f->OuterGeometry();
        return QString("%1 %2 %3 %4").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height());
    }
    if (what == "freq") return f->FrequencyEntry->text();
    if (what == "funit") {
        const QString unit = f->HzChoice->isChecked()    ? "Hz"
                             : f->KHzChoice->isChecked() ? "kHz"
                             : f->ExtChoice->isChecked() ? "Ext"
                                                         : "none";
        const QString shown = f->FrequencyEntry->isHidden() == f->ExtClockList->isHidden() ? "both"
                              : f->FrequencyEntry->isHidden()                              ? "list"
                                                              : "entry";
        return unit + " " + shown;
    }
    if (what == "delays") {
        QStringList delays;
        for (size_t ch = 0; ch < ChannelCount; ++ch)
            delays << f->DelayEntries[ch]->text() + (f->MsecChoices[ch]->isChecked()   ? "msec"
                                                     : f->UsecChoices[ch]->isChecked() ? "usec"
                                                                                       : "none");
        return delays.join(' ');
    }
    if (what == "extdiv") {
        QStringList checked;
        for (QAction *a : f->ExtClockActions)
            if (a->isChecked()) checked << a->objectName();
        return checked.join(',') + " " + QString::number(f->ExtClockList->currentIndex());
    }
    if (what == "serial") {
        QStringList texts;
        for (const char *name :
             {"ComPortSelect", "ComboBox1", "ComboBox4", "ComboBox5", "ComboBox6"})
            texts << f->findChild<QComboBox *>(name)->currentText();
        return texts.join('|');
    }
    if (what == "delimiter")
        return f->DelimiterTextEntry->text() + "|" + f->DelimiterCodeList->currentText();
    if (what == "separator") return f->SeparatorEntry->text();
    if (what == "title") return f->windowTitle();
    if (what == "reconnect") return f->AutoReconnectAction->isChecked() ? "on" : "off";
    qFatal("unknown probe %s", qPrintable(what));
}

// A file whose every value differs from the defaults, so that a load after it shows what the
// load sets and what it leaves.
const QByteArray NonDefaults =
    "MainFormTop=110\r\nMainFormLeft=100\r\nMainFormWidth=400\r\nMainFormHeight=500\r\n"
    "CameraFreq=7\r\nCameraFUnit=1\r\n"
    "CameraDelay=1\r\nCameraDlyUnit=1\r\nLaser1Delay=1\r\nLaser1Unit=1\r\n"
    "Laser2Delay=1\r\nLaser2Unit=1\r\nAux1Delay=1\r\nAux1Unit=1\r\nAux2Delay=1\r\nAux2Unit=1\r\n"
    "ExtClkDiv=5\r\nTitleName=old\r\n"
    "SerialPortNo=COM4\r\nSerialBPS=256Kbps\r\nSerialBits=7bits\r\nSerialParity=ODDparity\r\n"
    "SerialStopBit=1.5StopBit\r\n"
    "Separater=s\r\nCommadSepaStr=710A\r\nAutoReconnect=0\r\n";

// Every key in the order a save appends them, with values that the panel holds exactly as
// written, so that a load followed by a save gives the same bytes.
const QByteArray FullFile =
    "MainFormTop=30\r\nMainFormLeft=40\r\nMainFormWidth=500\r\nMainFormHeight=600\r\n"
    "CameraFreq=1.5\r\nCameraFUnit=1\r\nCameraDelay=0.5\r\nCameraDlyUnit=1\r\n"
    "Laser1Delay=2\r\nLaser1Unit=0\r\nLaser2Delay=3\r\nLaser2Unit=1\r\n"
    "Aux1Delay=4\r\nAux1Unit=0\r\nAux2Delay=5\r\nAux2Unit=1\r\nExtClkDiv=3\r\n"
    "PulsWidth1=100\r\nPulsWidth2=200\r\nPulsWidth3=-300\r\nPulsWidth4=400\r\n"
    "PulsWidth5=2147483647\r\nTitleName=t"
    "\r\nSerialPortNo=COM2\r\nSerialBPS=38.4Kbps\r\nSerialBits=8bits\r\n"
    "SerialParity=NONparity\r\nSerialStopBit=1StopBit\r\nSeparater=/\r\n"
    "CommadSepaStr=2F0D\r\n";

} // namespace

class WindowSettingsTest : public QObject {
    Q_OBJECT
    TempSettingsFolder *Folder = nullptr;
    Form F;

    QString File(const QString &name) const { return Folder->File(name); }
    void Load(const QString &name) { F->Model().OpenChosenFile(name); }

  private slots:
    void initTestCase() {
        SetUpApplication();
        Folder = new TempSettingsFolder;
        F = StartForm({"ext"});
    }
    void cleanupTestCase() {
        F.reset();
        delete Folder;
    }
    void cleanup() {
        QVERIFY(NoModalPending());
        ClearModalAnswers();
    }

    void LoadedValuesShown_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("probe");
        QTest::addColumn<QString>("expected");
        auto row = [](const char *name, const QByteArray &content, const char *probe,
                      const QString &expected) {
            QTest::newRow(name) << content << QString(probe) << expected;
        };
        row("default geometry", "", "geometry", "20 20 340 630");
        row("geometry",
            "MainFormTop=30\r\nMainFormLeft=40\r\nMainFormWidth=500\r\n"
            "MainFormHeight=600",
            "geometry", "40 30 500 600");
        // A place off every screen comes back onto the nearest one.
        row("huge geometry is kept within bounds and on the screen",
            "MainFormLeft=2147483647\r\nMainFormWidth=2147483647", "geometry", "0 20 32767 630");
        row("a place off every screen", "MainFormLeft=-5000\r\nMainFormTop=-5000", "geometry",
            "0 0 340 630");
        row("a place partly off the screen stays", "MainFormLeft=-200\r\nMainFormTop=10",
            "geometry", "-200 10 340 630");
        row("frequency", "CameraFreq=1.5", "freq", "1.5");
        row("frequency missing", "Other=1", "freq", "59.94");
        row("frequency unit missing is Hz", "Other=1", "funit", "Hz entry");
        row("frequency unit 1 is kHz", "CameraFUnit=1", "funit", "kHz entry");
        row("frequency unit 2 shows the list", "CameraFUnit=2", "funit", "Ext list");
        row("delays and units",
            "Laser1Unit=2\r\nLaser2Unit=1\r\nCameraDelay=abc\r\nAux2Delay=", "delays",
            "msec 10msec 10usec 10msec msec"); // tidied as the panel shows a file
        row("divider missing gives 0", "Other=1", "extdiv", "N111 0");
        row("divider 3", "ExtClkDiv=3", "extdiv", "N112 3");
        row("divider 6 gives 0", "ExtClkDiv=6", "extdiv", "N111 0");
        row("serial items missing keep their selections", "", "serial",
            "COM4|256Kbps|7bits|ODDparity|1.5StopBit");
        row("serial items ignore case",
            "SerialPortNo=com3\r\nSerialBPS=19200BPS\r\nSerialBits=7BITS", "serial",
            "COM3|19200bps|7bits|ODDparity|1.5StopBit");
        row("serial values without an item", "SerialPortNo=COM99\r\nSerialParity=none", "serial",
            "|256Kbps|7bits||1.5StopBit");
        row("delimiter missing keeps text and code", "", "delimiter", "q|LF");
        row("delimiter 0D0A", "CommadSepaStr=0D0A", "delimiter", "|CR+LF");
        row("delimiter 2F0D", "CommadSepaStr=2F0D", "delimiter", "/|CR");
        // A delimiter that cannot end a line is not taken: the one in use stays.
        row("delimiter ZZ0D refused", "CommadSepaStr=ZZ0D", "delimiter", "q|LF");
        row("delimiter 4109 refused", "CommadSepaStr=4109", "delimiter", "q|LF");
        row("delimiter 410A leaves the code list", "CommadSepaStr=410A", "delimiter", "A|LF");
        row("separator default", "", "separator", "/");
        row("separator kept", "Separater=;;", "separator", ";;");
        row("Japanese separator", "Separater=\x95\xCA", "separator", QString::fromUtf8("別"));
        row("title", "TitleName=t", "title", "[t]:A.CFG");
        row("Japanese title", "TitleName=\x83\x65\x83\x58\x83\x67\x81\x40\x8E\x9F", "title",
            QString::fromUtf8("[テスト　次]:A.CFG"));
        row("automatic reconnect missing is on", "", "reconnect", "on");
        row("automatic reconnect off", "AutoReconnect=0", "reconnect", "off");
    }
    void LoadedValuesShown() {
        QFETCH(QByteArray, content);
        QFETCH(QString, probe);
        QFETCH(QString, expected);
        PutFile(File("Before.CFG"), NonDefaults);
        Load("Before.CFG");
        PutFile(File("A.CFG"), content);
        // A framing that cannot carry a line is not taken, and a box says why once the load is
        // done.
        const bool refused = QTest::currentDataTag() == QString("delimiter ZZ0D refused") ||
                             QTest::currentDataTag() == QString("delimiter 4109 refused");
        QString said;
        if (refused) AnswerMessageBox("OK", &said);
        Load("A.CFG");
        if (refused) {
            QVERIFY(WaitUntil([] { return NoModalPending(); }));
            QVERIFY2(said.contains(U("デリミタ")), qPrintable(said));
        }
        QCOMPARE(Probe(F.Controls(), probe), expected);
    }

    // The window stands where the file put it, so a save gives the file back byte for byte.
    void PlaceSavedBack() {
        PutFile(File("A.CFG"), FullFile);
        F->Model().LoadSettings(File("A.CFG"));
        QCOMPARE(Probe(F.Controls(), "geometry"), QString("40 30 500 600"));
        F->Model().SaveSettings(File("A.CFG"));
        QCOMPARE(FileBytes(File("A.CFG")), FullFile);
        F->move(F->pos() + QPoint(7, 9)); // the operator moves the window
        F->Model().SaveSettings(File("A.CFG"));
        QByteArray moved = FullFile;
        moved.replace("MainFormTop=30\r\nMainFormLeft=40", "MainFormTop=39\r\nMainFormLeft=47");
        QCOMPARE(FileBytes(File("A.CFG")), moved);
    }

    // What the operator changes in the controls is what the next save writes.
    void OperatorChangesReachTheFile() {
        PutFile(File("A.CFG"), FullFile);
        Load("A.CFG");
        QLineEdit *laser1 = F->findChild<QLineEdit *>("Edit2");
        FocusOn(laser1);
        laser1->selectAll();
        QTest::keyClicks(laser1, "2.5");
        QTest::keyClick(laser1, Qt::Key_Tab);
        QTest::mouseClick(F->findChild<QRadioButton *>("RadioButton1"), Qt::LeftButton); // Hz
        F->findChild<QAction *>("N141")->trigger(); // divider index 2
        QLineEdit *separator = F->findChild<QLineEdit *>("SeparaterText");
        FocusOn(separator);
        separator->selectAll();
        QTest::keyClicks(separator, ";");
        QLineEdit *delimiterText = F->findChild<QLineEdit *>("DelimiterText");
        FocusOn(delimiterText);
        delimiterText->selectAll();
        QTest::keyClick(delimiterText, Qt::Key_Delete);
        QTest::keyClick(delimiterText, Qt::Key_Tab); // the delimiter is built when left
        F->Model().SaveSettings(File("A.CFG"));
        QByteArray expected = FullFile;
        expected.replace("Laser1Delay=2\r\n", "Laser1Delay=2.5\r\n");
        expected.replace("CameraFUnit=1", "CameraFUnit=0");
        expected.replace("ExtClkDiv=3", "ExtClkDiv=2");
        expected.replace("Separater=/", "Separater=;");
        expected.replace("CommadSepaStr=2F0D", "CommadSepaStr=0D");
        QCOMPARE(FileBytes(File("A.CFG")), expected);
        QCOMPARE(F->Model().ExtClockIndex(), 2);
    }
};

QTEST_MAIN(WindowSettingsTest)
#include "tst_windowsettings.moc"
