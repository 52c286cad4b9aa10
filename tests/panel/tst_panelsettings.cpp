// Loading a settings file into the panel model and merging the model's settings into a file, no
// window: defaults, lenient reading, the caption, byte-for-byte round trips of odd files, the
// merge of what the operator changed, backups, the last-file record and failed loads and saves.
#include "panel/PanelModel.h"
#include "platform/Sjis.h"
#include "settings/SettingsLines.h"
#include "settings/SettingsValues.h"
#include "tests/settings/SettingsTestFiles.h"
#include "tests/support/ModelSupport.h"
#include "tests/support/SimFixture.h"
#include "timing/TimingRules.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

// Order is left, top, width, height, while the settings keys list Top before Left. "20 100 340
// 630" in a row below therefore means left 20 and top 100.
QString PlaceText(const PanelPlace &place) {
    return QString("%1 %2 %3 %4").arg(place.Left).arg(place.Top).arg(place.Width).arg(place.Height);
}

// The item of a serial settings list, as the port panel shows it; "" for none.
QString ItemText(const PanelModel &model, SerialList list) {
    // An index outside the list, below zero or past its end, gives an empty text. Thus a list
    // without a selection shows as an empty field between two bars in the "serial" probe.
    const int index = model.SerialListIndex(list);
    const std::vector<std::string> &items = SerialListItems(list);
    return index >= 0 && index < static_cast<int>(items.size())
               ? QString::fromStdString(items[static_cast<size_t>(index)])
               : QString();
}

// The delimiter's control codes as the command-line panel's list names them.
QString DelimiterCodeName(int index) {
    // The position is the index that CommitDelimiter takes as its second argument: 1 is CR, so
    // CommitDelimiter("/", 1) makes the bytes 2F 0D. A changed order here would rename the codes
    // in the expected texts.
    const char *const names[] = {"(NULL)", "CR", "CR+LF", "LF", "ETX"};
    return index >= 0 && index < 5 ? names[index] : "none";
}

// What a load left in the model, one aspect at a time, as text.
QString Probe(const PanelModel &m, const QString &what) {
    // The chain picks the aspect by name, and a name it does not know ends the program in qFatal.
    // A misspelt probe in a data row thus cannot pass as an empty result.
    if (what == "place") return PlaceText(m.WindowPlace());
    if (what == "freq") return QString::fromStdString(m.EntryText(PanelEntry::Frequency));
    if (what == "funit") {
        const QString mode = m.Mode() == FrequencyMode::Hz    ? "Hz"
                             : m.Mode() == FrequencyMode::KHz ? "kHz"
                                                              : "Ext";
        // The second word tells which control is in view, the entry or the external clock's list.
        // It is asked of the model separately from the mode, so the two are checked against each
        // other.
        return mode + (m.FrequencyEntryShown() ? " entry" : " list");
    }
    if (what == "delays") {
        // Text and unit are joined without a blank, and the channels with one. An empty entry in
        // msec therefore reads "msec", and "abc" in usec would read "abcusec".
        QStringList delays;
        for (int ch = 0; ch < ChannelCount; ++ch)
            delays << QString::fromStdString(m.EntryText(DelayEntryOf(ch))) +
                          (m.DelayInMsec(ch) ? "msec" : "usec");
        return delays.join(' ');
    }
    if (what == "extdiv") return QString::number(m.ExtClockIndex());
    if (what == "widths") {
        QStringList widths;
        for (int32_t w : m.PulseWidths())
            widths << QString::number(w);
        return widths.join(' ');
    }
    // The port appears twice: first the name the model holds, then the list item selected for it.
    // They can differ, as in "com3|COM3" for a name in another case, or "COM99|" followed by an
    // empty field for a port the list lacks.
    if (what == "serial")
        return QStringList{FromSjis(m.SerialPortName()),    ItemText(m, SerialList::Port),
                           ItemText(m, SerialList::Speed),  ItemText(m, SerialList::DataBits),
                           ItemText(m, SerialList::Parity), ItemText(m, SerialList::StopBits)}
            .join('|');
    // Three views of one setting: the bytes in use as hexadecimal, the text part and the selected
    // end code. They are probed apart because a load can change the bytes and leave the other two,
    // which gives "0D|q|LF" in DefaultsWithoutFile.
    if (what == "delimiter")
        return QStringList{QString::fromStdString(EncodeDelimiterHex(m.Delimiter())),
                           FromSjis(m.DelimiterText()), DelimiterCodeName(m.DelimiterCodeIndex())}
            .join('|');
    if (what == "separator") return FromSjis(m.Separator());
    if (what == "title")
        return QStringList{FromSjis(m.SettingsTitle()), m.Caption(), m.SettingsFileName()}.join(
            '|');
    // The chart window may have no place at all, so the optional is tested before it is read.
    if (what == "chart") return m.ChartPlace() ? PlaceText(*m.ChartPlace()) : "none";
    if (what == "reconnect") return m.AutoReconnect() ? "on" : "off";
    qFatal("unknown probe %s", qPrintable(what));
}

// A file whose every value differs from the defaults, so that a load after it shows what the
// load sets and what it leaves.
const QByteArray NonDefaults =
    "MainFormTop=110\r\nMainFormLeft=100\r\nMainFormWidth=400\r\nMainFormHeight=500\r\n"
    "CameraFreq=7\r\nCameraFUnit=1\r\n"
    "CameraDelay=1\r\nCameraDlyUnit=1\r\nLaser1Delay=1\r\nLaser1Unit=1\r\n"
    "Laser2Delay=1\r\nLaser2Unit=1\r\nAux1Delay=1\r\nAux1Unit=1\r\nAux2Delay=1\r\nAux2Unit=1\r\n"
    "ExtClkDiv=5\r\n"
    "PulsWidth1=1\r\nPulsWidth2=1\r\nPulsWidth3=1\r\nPulsWidth4=1\r\nPulsWidth5=1\r\n"
    "TitleName=old\r\n"
    "SerialPortNo=COM4\r\nSerialBPS=256Kbps\r\nSerialBits=7bits\r\nSerialParity=ODDparity\r\n"
    "SerialStopBit=1.5StopBit\r\n"
    "Separater=s\r\nCommadSepaStr=710A\r\n"
    "ChartFormTop=1\r\nChartFormLeft=2\r\nChartFormWidth=300\r\nChartFormHeight=200\r\n"
    "AutoReconnect=0\r\n";

// Every key in the order a save appends them, with values that the model holds exactly as
// written, so that a load followed by a save gives the same bytes.
QByteArray FullFile(const QByteArray &title) {
    // The title goes in as raw bytes, so a test can pass code page 932 text or bytes that are no
    // valid text. The chart and AutoReconnect keys are left out: a save writes them under
    // conditions, and the tests that need them append them. PulsWidth5 holds the largest signed
    // 32-bit value and PulsWidth3 a negative one.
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

// Several second bytes lie in the ASCII range (65, 58, 67 and 40 are "e", "X", "g" and "@"). Code
// that changed case or split the line byte by byte without regard to the pairs would damage this
// title.
const QByteArray JapaneseTitle = "\x83\x65\x83\x58\x83\x67\x81\x40\x8E\x9F"; // テスト　次

// Turns an expected text into the bytes the file holds. The rows of SaveWritesWhatChanged are
// written as QString and need this before they are searched for in a file's content.
QByteArray Sjis(const QString &text) {
    return QByteArray::fromStdString(ToSjis(text));
}

// Fails with the first differing bytes, not megabytes of them.
void CompareBytes(const QByteArray &saved, const QByteArray &expected) {
    // Walks to the first difference and shows up to 40 bytes of both sides from there,
    // percent-encoded so that control codes and non-ASCII bytes stay readable. If one side is the
    // start of the other, the walk stops at the shorter length and that side prints as empty.
    // QFAIL returns from this helper alone, so the calling test runs on after a failure.
    if (saved == expected) return;
    qsizetype at = 0;
    while (at < saved.size() && at < expected.size() && saved[at] == expected[at])
        ++at;
    QFAIL(qPrintable(QString("differs at byte %1: saved \"%2\", expected \"%3\"")
                         .arg(QString::number(at),
                              QString::fromLatin1(saved.mid(at, 40).toPercentEncoding()),
                              QString::fromLatin1(expected.mid(at, 40).toPercentEncoding()))));
}

// The text a file-operation failure carries, or "<no error>".
template <class Action> QString ErrorOf(Action &&action) {
    // Turns an expected exception into a text that QCOMPARE can show. Success has a text of its
    // own, so a test can demand that nothing was thrown. What does not derive from std::exception
    // passes through to the test framework.
    try {
        action();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return "<no error>";
}

} // namespace

// Qt Test runs the private slots as tests, and a slot whose name ends in _data supplies the rows
// of the test before the suffix. The helpers stand above "private slots" so that they are not run
// as tests themselves.
class PanelSettingsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<SimFixture> Link; // made by the tests that connect
    std::unique_ptr<TempSettingsFolder> Folder;
    // A panel as after start-up (ready), not connected: loads and saves send nothing.
    std::unique_ptr<PanelModel> M;

    QString File(const QString &name) const { return Folder->File(name); }

    // Loads the non-default values from their own file, so the current file is "Before.CFG".
    void LoadNonDefaults() {
        // The file is written anew at each call, so a test may call this at any point. After it, a
        // value from NonDefaults that shows up later was left alone by the load under test, and a
        // default was set by that load. A failed QCOMPARE here returns from the helper, not from
        // the test.
        PutFile(File("Before.CFG"), NonDefaults);
        M->LoadSettings(File("Before.CFG"));
        QCOMPARE(M->SettingsFileName(), QString("Before.CFG"));
    }

  private slots:
    // Runs before each test and before each data row, so no row sees the model or the files of the
    // one before it.
    void init() {
        Folder = std::make_unique<TempSettingsFolder>();
        M = std::make_unique<PanelModel>();
        M->StartConnected(); // with no controller to find
    }
    // Runs after a failed test too. The folder is emptied while Folder still exists, since the
    // path comes from it.
    void cleanup() {
        M.reset(); // the link goes before the simulator
        Link.reset();
        EmptyFolder(Folder->Path());
        Folder.reset();
    }

    void DefaultsWithoutFile() {
        // Without this step the checks below would also pass if the load did nothing, because the
        // model could still hold its start values.
        LoadNonDefaults();
        M->LoadSettings(File("NONE.CFG"));
        QCOMPARE(Probe(*M, "place"), QString("20 20 340 630"));
        QCOMPARE(Probe(*M, "freq"), QString("59.94"));
        QCOMPARE(Probe(*M, "funit"), QString("Hz entry"));
        QCOMPARE(Probe(*M, "delays"), QString("10msec 10msec 10msec 10msec 10msec"));
        QCOMPARE(Probe(*M, "extdiv"), QString("0"));
        QCOMPARE(Probe(*M, "widths"), QString("5000 5000 5000 5000 5000"));
        // The name is taken over although no such file exists: title empty, caption "[]:NONE.CFG",
        // file name NONE.CFG. A later save can therefore start from a file that is not there yet.
        QCOMPARE(Probe(*M, "title"), QString("|[]:NONE.CFG|NONE.CFG"));
        // The serial lists and the delimiter's text and code keep their selections.
        QCOMPARE(Probe(*M, "serial"), QString("|COM4|256Kbps|7bits|ODDparity|1.5StopBit"));
        QCOMPARE(Probe(*M, "separator"), QString("/"));
        // NonDefaults holds 710A, that is "q" and LF. The missing file puts the bytes in use back
        // to the default 0D, while the text "q" and the choice LF stay selected, so the three
        // fields disagree on purpose.
        QCOMPARE(Probe(*M, "delimiter"), QString("0D|q|LF"));
        QCOMPARE(Probe(*M, "chart"), QString("none"));
        QCOMPARE(Probe(*M, "reconnect"), QString("on"));
    }

    // Expected values have three sources: the row's own content, the default, or the value left
    // over from NonDefaults. Which of the last two applies to a missing or unusable key differs
    // from key to key, and that is what many rows pin down.
    void LoadCases_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("probe");
        QTest::addColumn<QString>("expected");
        // The content is a QByteArray, not a C string, because one row carries a NUL and another
        // code page 932 bytes.
        auto row = [](const char *name, const QByteArray &content, const char *probe,
                      const QString &expected) {
            QTest::newRow(name) << content << QString(probe) << expected;
        };
        // A number that cannot be read gives the default, 20, and not the 110 loaded before. The
        // same holds for the three rows after this one.
        row("top empty", "MainFormTop=\r\n", "place", "20 20 340 630");
        row("top not a number", "MainFormTop=abc", "place", "20 20 340 630");
        row("top trailing text", "MainFormTop=12x", "place", "20 20 340 630");
        // 2147483648 is one more than a signed 32-bit number holds, so it counts as unreadable and
        // gives 20. The largest value that fits, 2147483647, is read and then limited to 32767, as
        // the row on huge geometry shows.
        row("top out of range", "MainFormTop=2147483648", "place", "20 20 340 630");
        row("name in lower case", "mainformtop=100", "place", "20 100 340 630");
        // The name runs up to the "=", so this line sets a key called "MainFormTop " with a blank
        // at its end, and the real key counts as missing. SaveMergesIntoForeignFile relies on the
        // same rule.
        row("blank belongs to the name", "MainFormTop =100", "place", "20 20 340 630");
        row("first line of a name wins", "MainFormTop=50\r\nMAINFORMTOP=60", "place",
            "20 50 340 630");
        // $64 is 100 and -0x10 is -16; a plus sign and blanks before the number are accepted. The
        // three lines end in LF, in CR and at the end of the file, so each kind of line end is
        // read here too.
        row("hexadecimal and blanks", "MainFormTop=$64\nMainFormLeft=  -0x10\rMainFormWidth=+500",
            "place", "-16 100 500 630");
        // The left edge after the NUL is not read and stays at its default of 20, while the top
        // before it counts.
        row("NUL ends the file",
            QByteArray("MainFormTop=50\r\n") + QByteArray(1, '\0') + "MainFormLeft=60\r\n", "place",
            "20 50 340 630");
        row("huge geometry is kept within bounds",
            "MainFormLeft=2147483647\r\nMainFormWidth=2147483647", "place", "32767 20 32767 630");
        // Positions and sizes have different lower bounds: the left edge stops at -32768, but the
        // height of -5 becomes 1, so that a window keeps at least one pixel.
        row("negative geometry is kept within bounds",
            "MainFormLeft=-2147483648\r\nMainFormHeight=-5", "place", "-32768 20 340 1");
        // For a text key, empty and missing are different things: an empty value is kept as an
        // empty entry, and a missing key gives 59.94. A number key such as MainFormTop gives its
        // default in both cases.
        row("frequency present but empty", "CameraFreq=", "freq", "");
        row("frequency missing", "Other=1", "freq", "59.94");
        // The first "=" splits the line. What follows is the value as it stands, with its blanks
        // and any further "=".
        row("value keeps '=' and blanks", "CameraFreq= 1=2 ", "freq", " 1=2 ");
        row("frequency unit 7 is Hz", "CameraFUnit=7", "funit", "Hz entry");
        row("frequency unit 1 is kHz", "CameraFUnit=1", "funit", "kHz entry");
        row("frequency unit 2 shows the list", "CameraFUnit=2", "funit", "Ext list");
        // In channel order: the camera's "abc" and AUX 2's empty text are kept unread, laser 1's
        // unit 2 counts as msec, and laser 2's unit 1 is usec. The texts that are missing become
        // 10.
        row("unit 2 is msec, 1 usec; texts stay as read",
            "Laser1Unit=2\r\nLaser2Unit=1\r\nCameraDelay=abc\r\nAux2Delay=", "delays",
            "abcmsec 10msec 10usec 10msec msec");
        // NonDefaults sets 5, so 0 shows that a divider outside the list is neither left over nor
        // moved to the nearest valid one.
        row("divider 6 gives 0", "ExtClkDiv=6", "extdiv", "0");
        row("divider -1 gives 0", "ExtClkDiv=-1", "extdiv", "0");
        row("divider 3", "ExtClkDiv=3", "extdiv", "3");
        // The "x" of channel 5 gives the default 5000, but -4 is a readable number and is kept: a
        // load does not judge the sign of a width.
        row("pulse widths", "PulsWidth3=77\r\nPulsWidth5=x\r\nPulsWidth1=-4", "widths",
            "-4 5000 77 5000 5000");
        // The port name keeps the file's spelling, com3, while the list finds its item COM3.
        // Parity and stop bit are missing from the file and keep the selection from NonDefaults.
        row("serial items ignore case",
            "SerialPortNo=com3\r\nSerialBPS=19200BPS\r\nSerialBits=7BITS", "serial",
            "com3|COM3|19200bps|7bits|ODDparity|1.5StopBit");
        // A value that matches no item clears the selection, unlike a missing key, which keeps it.
        // The name COM99 is still held, so it is not lost for want of a list item.
        row("serial values without an item", "SerialPortNo=COM99\r\nSerialParity=none", "serial",
            "COM99||256Kbps|7bits||1.5StopBit");
        // An empty separator is a valid choice and must not turn into the default "/".
        row("separator empty", "Separater=", "separator", "");
        row("separator kept", "Separater=;;", "separator", ";;");
        // The value is a row of hexadecimal pairs. The end code is taken from the end and what
        // stands before it is the text: 2F0D is "/" and CR, 410D is "A" and CR, and 0D0A is one
        // code, CR+LF, without text.
        row("delimiter 0D0A", "CommadSepaStr=0D0A", "delimiter", "0D0A||CR+LF");
        row("delimiter 2F0D", "CommadSepaStr=2F0D", "delimiter", "2F0D|/|CR");
        row("delimiter 03", "CommadSepaStr=03", "delimiter", "03||ETX");
        // A last digit without a partner is dropped, so 0D0 counts as 0D.
        row("delimiter 0D0", "CommadSepaStr=0D0", "delimiter", "0D||CR");
        // A delimiter that cannot end a line is not taken: the framing in use stays (the
        // non-default file's "q" and LF).
        row("delimiter ZZ0D (empty) refused", "CommadSepaStr=ZZ0D", "delimiter", "710A|q|LF");
        row("delimiter empty refused", "CommadSepaStr=", "delimiter", "710A|q|LF");
        // 4142 is "AB" with no end code behind it, so 710A stays in use. In the row after it, 4109
        // is "A" and a tab, and a tab is not one of the end codes.
        row("delimiter of text only refused", "CommadSepaStr= 4142 ", "delimiter", "710A|q|LF");
        row("delimiter ending in a tab refused", "CommadSepaStr=4109", "delimiter", "710A|q|LF");
        row("delimiter of 40 pairs refused", "CommadSepaStr=" + QByteArray(80, '4'), "delimiter",
            "710A|q|LF");
        row("delimiter of text and a line end", "CommadSepaStr=410D", "delimiter", "410D|A|CR");
        row("title", "TitleName=t", "title", "t|[t]:A.CFG|A.CFG");
        row("Japanese title", "TitleName=" + JapaneseTitle, "title",
            QString::fromUtf8("テスト　次|[テスト　次]:A.CFG|A.CFG"));
        row("chart place",
            "ChartFormTop=10\r\nChartFormLeft=20\r\nChartFormWidth=300\r\n"
            "ChartFormHeight=200",
            "chart", "20 10 300 200");
        // The place counts as a whole: without the height there is none. The chart place from
        // NonDefaults is not kept either, nor is a missing number filled in from it.
        row("chart place of three numbers is none",
            "ChartFormTop=10\r\nChartFormLeft=20\r\nChartFormWidth=300", "chart", "none");
        // The same bounds as for the main window: positions from -32768 to 32767, sizes from 1 to
        // 32767. A width of 0 thus becomes 1, and a height of 99999 becomes 32767.
        row("chart place kept within bounds",
            "ChartFormTop=-2147483648\r\nChartFormLeft=2147483647\r\nChartFormWidth=0\r\n"
            "ChartFormHeight=99999",
            "chart", "32767 -32768 1 32767");
        row("automatic reconnect off", "AutoReconnect=0", "reconnect", "off");
        row("automatic reconnect 2 is on", "AutoReconnect=2", "reconnect", "on");
        // NonDefaults switches it off, so "on" here comes from the load of a file without the key.
        row("automatic reconnect missing is on", "Other=1", "reconnect", "on");
    }
    void LoadCases() {
        QFETCH(QByteArray, content);
        QFETCH(QString, probe);
        QFETCH(QString, expected);
        // Two loads in a row: first the non-default file, then the row's own, so that the probe
        // can tell a default from a value left alone.
        PutFile(File("A.CFG"), content);
        LoadNonDefaults();
        M->LoadSettings(File("A.CFG"));
        QCOMPARE(Probe(*M, probe), expected);
    }

    // A load runs none of the operator's actions: nothing is sent, nothing recounted, and the
    // session follows the file's automatic reconnect.
    void LoadSendsAndCountsNothing() {
        // The simulator has to stand before StartConnected looks for a controller. The panel made
        // in init started without one, so it is replaced by a new one.
        Link = std::make_unique<SimFixture>();
        M = std::make_unique<PanelModel>();
        M->StartConnected();
        QVERIFY(WaitUntil([this] { return SessionOf(*M).IsIdentified(); }));
        // The exchange that identified the controller is dropped here. Whatever the simulator
        // holds at the end of the test was sent by the load.
        Link->Sim.ClearReceived();
        // The file about to be loaded has other numbers throughout, such as 1.5 kHz in place of
        // the default 59.94 Hz. Equal counts afterwards therefore mean that the load changed the
        // texts but did not count them.
        const TimingCount frequency = M->FrequencyMilliHz();
        std::array<TimingCount, ChannelCount> delays;
        for (int ch = 0; ch < ChannelCount; ++ch)
            delays[static_cast<size_t>(ch)] = M->Delay(ch);
        PutFile(File("A.CFG"), FullFile("t") + "AutoReconnect=0\r\n");
        QSignalSpy sent(M.get(), &PanelModel::SendHistoryLine);
        M->LoadSettings(File("A.CFG"));
        QVERIFY(M->FrequencyMilliHz() == frequency);
        for (int ch = 0; ch < ChannelCount; ++ch)
            QVERIFY(M->Delay(ch) == delays[static_cast<size_t>(ch)]);
        QVERIFY(!SessionOf(*M).AutoReconnect());
        // Runs the event loop for a while, so that a line sent late or from a queued call would
        // still reach the spy and the simulator before they are checked.
        QTest::qWait(300);
        QCOMPARE(sent.count(), 0);
        QCOMPARE(QByteArray::fromStdString(Link->Sim.Received()), QByteArray());
    }

    // A file's counts are the same whether the panel loads it or a tool reads it
    // (TimingValuesOf, which kr7ctl's apply sends).
    void CountsAsToolsCountThem_data() {
        QTest::addColumn<QByteArray>("content");
        // With LoadNonDefaults run first, a file without keys must bring the default counts, not
        // those of the file before it.
        QTest::newRow("no keys") << QByteArray();
        // Laser 1's 1.25 usec lies halfway between 12 and 13 counts of 0.1 usec, so both ways must
        // round alike. The texts "12abc" and "" check that they also agree on what is not a
        // number.
        QTest::newRow("mixed units and odd texts")
            << QByteArray("CameraFreq=59.94\r\nCameraDelay=0.1\r\nLaser1Delay=1.25\r\n"
                          "Laser1Unit=1\r\nLaser2Delay=-0.1\r\nLaser2Unit=1\r\n"
                          "Aux1Delay=12abc\r\nAux2Delay=\r\nPulsWidth2=-7\r\n");
        // 3000 kHz is 3,000,000,000 mHz, and 214748.3648 msec is 2,147,483,648 counts of 0.1 usec,
        // one more than a signed 32-bit number holds. Both must come through whole.
        QTest::newRow("kHz beyond 32 bits") << QByteArray("CameraFreq=3000\r\nCameraFUnit=1\r\n"
                                                          "Aux2Delay=214748.3648\r\n");
        QTest::newRow("external clock") << QByteArray("CameraFreq=5\r\nCameraFUnit=2\r\n"
                                                      "ExtClkDiv=5\r\nCameraDlyUnit=1\r\n");
    }
    void CountsAsToolsCountThem() {
        QFETCH(QByteArray, content);
        PutFile(File("A.CFG"), content);
        LoadNonDefaults();
        // OpenChosenFile recounts the timing after the load. LoadSettings alone would leave the
        // earlier counts, and the comparison would then fail.
        M->OpenChosenFile("A.CFG");
        QVERIFY(M->CurrentTiming() ==
                TimingValuesOf(ReadSettingsValues(SettingsLines::Parse(content.toStdString()))));
    }

    void CaptionAndFileName_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("fileName");
        const QString fresh = QString::fromUtf8("KR7usb 新規ファイル");
        // These three paths give the caption of a new file and an empty file name. INITSET.DAT
        // counts as such when it is the whole path and spelt exactly so; with a folder in front or
        // in lower case it is a file like another.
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
        LoadNonDefaults();
        QSignalSpy told(M.get(), &PanelModel::CaptionChanged);
        // "<folder>" is replaced by the folder's path, which has to end in "/" because the rows
        // put the name straight after it. None of these files exists, so the title is empty and
        // the captions begin with "[]:".
        M->LoadSettings(path.replace("<folder>", Folder->Path()));
        QCOMPARE(M->Caption(), caption);
        QCOMPARE(M->SettingsFileName(), fileName);
        // The spy was made after LoadNonDefaults, so it counts this load alone: one signal,
        // carrying the same text that Caption returns.
        QCOMPARE(told.count(), 1);
        QCOMPARE(told.at(0).at(0).toString(), caption);
    }

    // A file that exists but cannot be read: the error names it, and nothing changed or was
    // told.
    void UnreadableFileChangesNothing() {
        PutUnreadableFile(File("BIG.CFG"));
        LoadNonDefaults();
        // The three spies start after LoadNonDefaults, whose own signals would otherwise be
        // counted.
        QSignalSpy written(M.get(), &PanelModel::EntryWritten);
        QSignalSpy placed(M.get(), &PanelModel::WindowPlaceLoaded);
        QSignalSpy captioned(M.get(), &PanelModel::CaptionChanged);
        // The message has three lines: what failed, the full path and the reason.
        QCOMPARE(ErrorOf([&] { M->LoadSettings(File("BIG.CFG")); }),
                 QString::fromUtf8("設定ファイルを読み出せません。\n") + File("BIG.CFG") +
                     QString::fromUtf8("\nファイルが大きすぎます。"));
        QCOMPARE(Probe(*M, "freq"), QString("7"));
        // Title, caption and file name still belong to Before.CFG. The current file must not
        // change with a failed load, or the caption would name a file whose values are not in the
        // panel.
        QCOMPARE(Probe(*M, "title"), QString("old|[old]:Before.CFG|Before.CFG"));
        QCOMPARE(Probe(*M, "place"), QString("100 110 400 500"));
        QCOMPARE(written.count() + placed.count() + captioned.count(), 0);
    }

    // A folder standing at a settings path holds no settings: the defaults, as for a missing
    // file, and no error.
    void FolderAtPathLoadsDefaults() {
        QVERIFY(QDir(Folder->Path()).mkdir("INITSET.DAT"));
        LoadNonDefaults();
        QCOMPARE(ErrorOf([&] { M->LoadSettings(File("INITSET.DAT")); }), QString("<no error>"));
        QCOMPARE(Probe(*M, "place"), QString("20 20 340 630"));
        QCOMPARE(Probe(*M, "delays"), QString("10msec 10msec 10msec 10msec 10msec"));
        QCOMPARE(Probe(*M, "title"), QString("|[]:INITSET.DAT|INITSET.DAT"));
    }

    // A name in code page 932 bytes, as files copied from a Windows installation have: the
    // load reads that file, the caption shows the name decoded, and the save writes the same
    // file, its backup of the same bytes and the record of them.
    void Cp932NameKeepsItsBytes() {
        const std::string name = "\x93\xFA\x96\x7B\x8C\xEA.CFG"; // 日本語.CFG
        // File names are handled as plain bytes here, because these are not valid UTF-8.
        // FileNameFromBytes and FileNameBytes carry them into a QString and back without loss,
        // which the check of SettingsFileName confirms.
        const std::string folder = FileNameBytes(Folder->Path());
        const QByteArray old = "TitleName=t\r\nLaser1Delay=3\r\n";
        PutFileAt(folder + name, old);
        const QString path = FileNameFromBytes(folder + name);
        M->LoadSettings(path);
        QCOMPARE(M->Caption(), QString::fromUtf8("[t]:日本語.CFG"));
        QCOMPARE(M->EntryText(PanelEntry::Laser1Delay), std::string("3"));
        QCOMPARE(FileNameBytes(M->SettingsFileName()), name);
        M->SaveSettings(path);
        QCOMPARE(FileBytesAt(folder + "\x93\xFA\x96\x7B\x8C\xEA.BAK"), old);
        // The two lines the file had stay in front unchanged, and the keys it lacked follow,
        // beginning with MainFormTop.
        QVERIFY(FileBytesAt(folder + name).startsWith(old + "MainFormTop="));
        // The record is the bare name without its folder, closed by one NUL.
        QCOMPARE(FileBytes(File("LASTFNM.DAT")), QByteArray::fromStdString(name) + '\0');
        std::vector<std::string> entries; // the file, its backup, the record: nothing else
        for (const auto &entry : std::filesystem::directory_iterator(folder))
            entries.push_back(entry.path().filename().native());
        // The directory gives its entries in no fixed order. std::string compares bytes as
        // unsigned, so "L" sorts before 93, and BAK before CFG.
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
        // In code page 932, 81 and 82 open a two-byte character. Here 81 is followed by a blank,
        // which cannot complete it, and 82 by the line's own CR. A load that decoded the title and
        // a save that encoded it again could not give these bytes back.
        QByteArray invalid = FullFile("\x81\x20\xFF\xA0\x82");
        invalid.replace("CameraFreq=1.5", "CameraFreq=1\x85\x01x");
        // The lone 82 stands right before the CR, so a reader that paired bytes before looking for
        // line ends would run into the next line.
        invalid.replace("Separater=/", "Separater=\x82");
        QTest::newRow("bytes that are not code page 932") << invalid;
        // For the load the file ends at the NUL, but the save has to carry the rest along,
        // including a line that looks like a known key.
        QTest::newRow("NUL and bytes after it")
            << FullFile("t") + QByteArray(1, '\0') + "garbage\r\nMainFormTop=1\xFF";
        // Foreign text is kept whatever its length or form: a long value, a line without "=", and
        // a value made of "=" alone.
        QTest::newRow("very long lines")
            << "Foreign=" + QByteArray(200000, 'x') + "\r\n" + QByteArray(100000, '\x82') + "\r\n" +
                   FullFile("t") + "Tail=" + QByteArray(300000, '=') + "\r\n";
        // 60000 lines of about 105 bytes make some 6 MB, with the known keys in front of them.
        QByteArray large = FullFile("t");
        for (int i = 0; i < 60000; ++i)
            large += "Foreign" + QByteArray::number(i) + "=" + QByteArray(90, char('a' + i % 26)) +
                     "\r\n";
        QTest::newRow("several megabytes") << large;
        // On is the default, and a save adds no AutoReconnect line to a file without one, as the
        // rows above show. A line already there must stay all the same.
        QTest::newRow("chart place and automatic reconnect")
            << FullFile("t") + "ChartFormTop=1\r\nChartFormLeft=2\r\nChartFormWidth=300\r\n"
                               "ChartFormHeight=200\r\nAutoReconnect=1\r\n";
    }
    void RoundTripKeepsBytes() {
        QFETCH(QByteArray, content);
        PutFile(File("A.CFG"), content);
        // No place source is set in this test, so the save has the window places from the load to
        // write. That is why the geometry lines come back unchanged.
        M->LoadSettings(File("A.CFG"));
        M->SaveSettings(File("A.CFG"));
        CompareBytes(FileBytes(File("A.CFG")), content);
        QCOMPARE(FileBytes(File("A.BAK")), content);
    }

    // The front end tells where its windows are when a file is saved.
    void SaveMergesIntoForeignFile() {
        // Each line has a task: a name with a blank at its end is a foreign key, cameraFreq has
        // its case changed, TitleName appears twice, the line ends are mixed and the last line has
        // none.
        const QByteArray before = "; a line without equals\r\n"
                                  "MainFormTop =5\r\n"
                                  "Foreign=keep me\r\n"
                                  "cameraFreq=1\r\n"
                                  "TitleName=first\n"
                                  "Mixed\r"
                                  "TitleName=second\r\n"
                                  "MainFormWidth=1";
        PutFile(File("A.CFG"), before);
        LoadNonDefaults(); // the serial lists keep these through the load
        M->LoadSettings(File("NONE.CFG"));
        // Left 40 and top 30, in the order of PanelPlace. The chart has no place, so no ChartForm
        // line may appear in the result.
        M->SetPlaceSource([] { return PanelModel::Places{{40, 30, 500, 600}, std::nullopt}; });
        M->SetSettingsTitle("t");
        // Text "/" and code 1, CR, give 2F0D. After the load of the missing file the bytes in use
        // were 0D.
        M->CommitDelimiter("/", 1);
        M->SaveSettings(File("A.CFG"));
        // Known keys are rewritten where they stand, in the usual spelling, and of two TitleName
        // lines the first is changed. Missing keys follow at the end in the order of FullFile, and
        // all line ends become CR LF. SerialPortNo is empty because the missing file cleared the
        // name, while the other serial lists kept their selections.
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
        // The backup is the old file itself, with its mixed line ends, not a tidied form of it.
        QCOMPARE(FileBytes(File("A.BAK")), before);
    }

    // The file opened as the open command opens it (recounted), one action of the operator's,
    // then saved: the lines that action changed are the only difference.
    void SaveWritesWhatChanged_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("replaced"); // pairs: the line before, the line after
        QTest::newRow("nothing") << "" << QStringList{};
        QTest::newRow("a delay typed and left")
            << "laser 1 delay" << QStringList{"Laser1Delay=2\r\n", "Laser1Delay=2.5\r\n"};
        // A unit change shows every delay again from its count.
        QTest::newRow("AUX 1 in usec")
            << "AUX 1 usec"
            << QStringList{"Laser1Delay=2\r\n",         "Laser1Delay=2.0000\r\n",
                           "Laser2Delay=3\r\n",         "Laser2Delay=3.0\r\n",
                           "Aux1Delay=4\r\nAux1Unit=0", "Aux1Delay=4000.0\r\nAux1Unit=1",
                           "Aux2Delay=5\r\n",           "Aux2Delay=5.0\r\n"};
        QTest::newRow("frequency in Hz") << "Hz" << QStringList{"CameraFUnit=1", "CameraFUnit=0"};
        QTest::newRow("external clock menu item 2")
            << "divider" << QStringList{"ExtClkDiv=3", "ExtClkDiv=2"};
        // The typed "12.3" is stored as 123: the file counts widths in tenths of the unit shown.
        QTest::newRow("pulse width") << "width" << QStringList{"PulsWidth1=100", "PulsWidth1=123"};
        QTest::newRow("delimiter CR")
            << "delimiter" << QStringList{"CommadSepaStr=2F0D", "CommadSepaStr=0D"};
        QTest::newRow("separator") << "separator" << QStringList{"Separater=/", "Separater=;"};
        QTest::newRow("title") << "title"
                               << QStringList{"TitleName=t", QString::fromUtf8("TitleName=別")};
        // A new line goes to the end of the file, so the pair names the last line and repeats it
        // with the addition behind it. The chart place in the next row is written the same way.
        QTest::newRow("automatic reconnect off")
            << "no reconnect"
            << QStringList{"CommadSepaStr=2F0D\r\n", "CommadSepaStr=2F0D\r\nAutoReconnect=0\r\n"};
        QTest::newRow("windows moved")
            << "moved"
            << QStringList{"MainFormTop=30\r\nMainFormLeft=40", "MainFormTop=31\r\nMainFormLeft=41",
                           "CommadSepaStr=2F0D\r\n",
                           "CommadSepaStr=2F0D\r\nChartFormTop=5\r\nChartFormLeft=6\r\n"
                           "ChartFormWidth=700\r\nChartFormHeight=400\r\n"};
    }
    void SaveWritesWhatChanged() {
        QFETCH(QString, action);
        QFETCH(QStringList, replaced);
        PutFile(File("A.CFG"), FullFile("t"));
        // Opening counts the timing but must leave the entries as read. If it rewrote laser 1's
        // "2" as "2.0000", even the row in which nothing is done would differ.
        M->OpenChosenFile("A.CFG");
        // The name has to match the row's text exactly. One that matches no branch does nothing,
        // which is how the first row works; in the other rows the comparison then fails.
        if (action == "laser 1 delay") {
            // The text is saved as typed, 2.5 and not 2.5000, because leaving an entry does not
            // pad it.
            M->EditEntry(PanelEntry::Laser1Delay, "2.5");
            M->LeaveEntry(PanelEntry::Laser1Delay);
        } else if (action == "AUX 1 usec") {
            // Channel 3 is AUX 1, and false means usec. Its 4 msec become 4000.0. The other delays
            // are shown anew with four decimals in msec and one in usec; the camera's 0.5 usec
            // already has that form, so it has no pair in the row.
            M->SetDelayUnit(3, false, Operator);
        } else if (action == "Hz") {
            M->SetFrequencyUnit(FrequencyMode::Hz, Operator);
        } else if (action == "divider") {
            M->SelectExternalClock(2, Operator);
            QCOMPARE(M->ExtClockIndex(), 2);
        } else if (action == "width") {
            // The call takes all five texts at once. The other four are formatted from the current
            // widths and must come back as the same numbers, including -300 and 2147483647.
            std::array<std::string, ChannelCount> texts;
            for (size_t ch = 0; ch < ChannelCount; ++ch)
                texts[ch] = FormatWidth(M->PulseWidths()[ch]);
            texts[0] = "12.3";
            M->SetPulseWidthTexts(texts, Operator);
        } else if (action == "delimiter") {
            M->CommitDelimiter("", 1);
        } else if (action == "separator") {
            M->EditSeparator(";");
        } else if (action == "title") {
            M->SetSettingsTitle(QString::fromUtf8("別"));
        } else if (action == "no reconnect") {
            M->SetAutoReconnect(false);
        } else if (action == "moved") {
            // Left 41 and top 31 for the main window, left 6 and top 5 for the chart. The file
            // lists the top first, so the expected lines show the numbers in the other order.
            M->SetPlaceSource([] {
                return PanelModel::Places{{41, 31, 500, 600}, PanelPlace{6, 5, 700, 400}};
            });
        }
        M->SaveSettings(File("A.CFG"));
        QByteArray expected = FullFile("t");
        for (int i = 0; i + 1 < replaced.size(); i += 2) {
            // QByteArray::replace does nothing when it finds no match, so a mistyped pair would go
            // unnoticed without this check.
            QVERIFY2(expected.contains(Sjis(replaced[i])), qPrintable(replaced[i]));
            expected.replace(Sjis(replaced[i]), Sjis(replaced[i + 1]));
        }
        CompareBytes(FileBytes(File("A.CFG")), expected);
    }

    // An empty title is saved in two ways: a TitleName line already in the file is removed, and a
    // file without one gets an empty line at the end.
    void EmptyTitle_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<bool>("lineAfter");
        QTest::newRow("line removed") << QByteArray("A=1\r\nTitleName=x\r\nB=2\r\n") << false;
        QTest::newRow("line appended") << QByteArray("A=1\r\nB=2\r\n") << true;
    }
    void EmptyTitle() {
        QFETCH(QByteArray, before);
        QFETCH(bool, lineAfter);
        PutFile(File("A.CFG"), before);
        M->LoadSettings(File("NONE.CFG"));
        M->SaveSettings(File("A.CFG"));
        const QByteArray after = FileBytes(File("A.CFG"));
        QVERIFY(after.startsWith("A=1\r\nB=2\r\n"));
        QCOMPARE(after.contains("\r\nTitleName=\r\n"), lineAfter);
        QVERIFY(!after.contains("TitleName=x"));
        // A title is set before the load, so the empty one afterwards must come from the file.
        // Both forms, no line and an empty line, have to load as no title.
        M->SetSettingsTitle("x");
        M->LoadSettings(File("A.CFG"));
        QCOMPARE(Probe(*M, "title"), QString("|[]:A.CFG|A.CFG"));
    }

    // The extension starts at the last dot of the name and is replaced by BAK; without a dot, BAK
    // is appended. In "v1.2:x" that last part is "2:x", which leaves "v1".
    void Backups_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("backup");
        QTest::newRow("A.CFG") << "A.CFG"
                               << "A.BAK";
        QTest::newRow("no extension") << "B"
                                      << "B.BAK";
        QTest::newRow("dot in the name") << "c.d.cfg"
                                         << "c.d.BAK";
        QTest::newRow("colon is part of the extension") << "v1.2:x"
                                                        << "v1.BAK";
    }
    void Backups() {
        QFETCH(QString, name);
        QFETCH(QString, backup);
        PutFile(File(name), "Old=1\r\n");
        // A backup from before is there already and must be replaced. The second save then puts
        // the result of the first into the backup, so one generation is kept.
        PutFile(File(backup), "Older=1\r\n");
        M->LoadSettings(File("NONE.CFG"));
        M->SaveSettings(File(name));
        QCOMPARE(FileBytes(File(backup)), QByteArray("Old=1\r\n"));
        QVERIFY(FileBytes(File(name)).startsWith("Old=1\r\nMainFormTop="));
        M->SaveSettings(File(name));
        QVERIFY(FileBytes(File(backup)).startsWith("Old=1\r\nMainFormTop="));
    }

    void LastFileRecord() {
        M->LoadSettings(File("NONE.CFG"));
        const QString other = QDir(Folder->Path()).filePath("sub");
        QVERIFY(QDir().mkpath(other));
        M->SaveSettings(other + "/A.CFG"); // the record names the file, wherever it is
        // The length is given because a QByteArray made from a C string would stop before the NUL.
        // The record lies in the settings folder, not in "sub" beside the saved file.
        QCOMPARE(FileBytes(File("LASTFNM.DAT")), QByteArray("A.CFG\0", 6));
        M->SaveSettings(File("INITSET.DAT"));
        // Saving INITSET.DAT leaves the record as it was, so it still names A.CFG.
        QCOMPARE(FileBytes(File("LASTFNM.DAT")), QByteArray("A.CFG\0", 6));
        M->SaveSettings(File("initset.dat")); // only the exact name is left out
        QCOMPARE(FileBytes(File("LASTFNM.DAT")), QByteArray("initset.dat\0", 12));
        M->SaveSettings(File("a:b.CFG")); // the whole name: ':' separates nothing
        QCOMPARE(FileBytes(File("LASTFNM.DAT")), QByteArray("a:b.CFG\0", 8));
    }

    // A save that cannot write leaves the old file as it was, tells why in the panel's words and
    // leaves no stray file behind.
    void FailedSaveKeepsOldFile_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("diskFull");
        QTest::addColumn<QString>("reason");
        // The full disk is imitated by a limit on the file size, so the reason expected is that
        // the file is too large.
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
        // More than the 1000 bytes allowed below. A save keeps foreign lines, so the new content
        // goes over the limit as well.
        const QByteArray old = "Foreign=" + QByteArray(5000, 'x') + "\r\n";
        if (name == "D.CFG") QVERIFY(QDir(Folder->Path()).mkdir(name));
        if (diskFull) PutFile(File(name), old);
        PutFile(File("LASTFNM.DAT"), QByteArray("X.CFG\0", 6));
        // Hidden entries are listed too, so that a temporary file with a dot in front would be
        // found.
        const QStringList before =
            QDir(Folder->Path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        QString error;
        {
            // The limit ends with this block, before the files are read and any failure is
            // reported. The rows without a full disk run with no limit.
            FileSizeLimit limit(diskFull ? 1000 : RLIM_INFINITY);
            error = ErrorOf([&] { M->SaveSettings(File(name)); });
        }
        QCOMPARE(error, QString::fromUtf8("設定ファイルを保存できません。\n") + File(name) + "\n" +
                            reason);
        // The other two rows had no file at this path beforehand, so there is nothing to compare.
        if (diskFull) QCOMPARE(FileBytes(File(name)), old);
        QCOMPARE(
            QDir(Folder->Path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            before);
    }
};

// Makes a main with a QCoreApplication, so the tests run without a display. The moc file has to be
// included below because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(PanelSettingsTest)
#include "tst_panelsettings.moc"
