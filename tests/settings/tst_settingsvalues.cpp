// A settings file's values as plain data: read with the defaults, merged back in key order, the
// values a merge leaves alone, and the new-file rule of the caption.
#include "settings/SettingsValues.h"

#include <QTest>

namespace {

// Every key in key order, with values that read back exactly as written.
const std::string FullFile =
    "MainFormTop=-30\r\nMainFormLeft=40\r\nMainFormWidth=500\r\nMainFormHeight=600\r\n"
    "CameraFreq=1.5\r\nCameraFUnit=2\r\nCameraDelay=0.5\r\nCameraDlyUnit=1\r\n"
    "Laser1Delay=2\r\nLaser1Unit=0\r\nLaser2Delay=\r\nLaser2Unit=1\r\n"
    "Aux1Delay=4\r\nAux1Unit=0\r\nAux2Delay=5\r\nAux2Unit=1\r\nExtClkDiv=3\r\n"
    "PulsWidth1=100\r\nPulsWidth2=200\r\nPulsWidth3=-300\r\nPulsWidth4=400\r\n"
    "PulsWidth5=2147483647\r\nTitleName=\x83\x65\x83\x58\x83\x67=1\r\n"
    "SerialPortNo=COM2\r\nSerialBPS=38.4Kbps\r\nSerialBits=\r\n"
    "SerialParity=NONparity\r\nSerialStopBit=1StopBit\r\nSeparater=;;\r\n"
    "CommadSepaStr=2F0D\r\nChartFormTop=100\r\nChartFormLeft=-200\r\nChartFormWidth=700\r\n"
    "ChartFormHeight=300\r\nChartCameraName=\x83\x4a\x83\x81\x83\x89 A\r\nChartExposure1=900\r\n"
    "ChartInterframe=2\r\nChartExtClock=15000\r\nChartPeriods=3\r\nChartExposureStart=5\r\n"
    "ChartLightDelay=0\r\nChartFrameMargin=20\r\n"
    "ControllerDevice=/dev/serial/by-id/usb-FTDI_KR7-if00-port0\r\n";

SettingsValues FullValues() {
    SettingsValues v;
    v.Top = -30;
    v.Left = 40;
    v.Width = 500;
    v.Height = 600;
    v.CameraFreq = "1.5";
    v.CameraFUnit = FrequencyUnit::ExternalClock;
    v.Delays = {DelayValue{"0.5", true}, DelayValue{"2", false}, DelayValue{"", true},
                DelayValue{"4", false}, DelayValue{"5", true}};
    v.ExtClkDiv = 3;
    v.PulseWidth = {100, 200, -300, 400, 2147483647};
    v.Title = "\x83\x65\x83\x58\x83\x67=1";
    v.SerialPortNo = "COM2";
    v.SerialBPS = "38.4Kbps";
    v.SerialBits = "";
    v.SerialParity = "NONparity";
    v.SerialStopBit = "1StopBit";
    v.Separator = ";;";
    v.Delimiter = "/\r";
    v.DelimiterText = "/";
    v.DelimiterCode = 1;
    v.ChartForm = {100, -200, 700, 300};
    v.ChartCamera = SettingsValues::ChartFrames{"\x83\x4a\x83\x81\x83\x89 A", 900, 2};
    v.ChartExtClock = 15000;
    v.ChartPeriods = 3;
    v.ChartExposureStart = 5;
    v.ChartLightDelay = 0;
    v.ChartFrameMargin = 20;
    v.ControllerDevice = "/dev/serial/by-id/usb-FTDI_KR7-if00-port0";
    return v;
}

} // namespace

class TestSettingsValues : public QObject {
    Q_OBJECT
  private slots:
    void FullFileBothWays() {
        const SettingsValues read = ReadSettingsValues(SettingsLines::Parse(FullFile));
        QVERIFY(read == FullValues());
        SettingsLines lines;
        MergeSettingsValues(read, lines);
        QCOMPARE(QByteArray::fromStdString(lines.Serialize()), QByteArray::fromStdString(FullFile));
    }

    void Defaults() {
        const SettingsValues v = ReadSettingsValues(SettingsLines());
        QCOMPARE((QList<int>{v.Top, v.Left, v.Width, v.Height}), (QList<int>{20, 20, 340, 630}));
        QCOMPARE(v.CameraFreq, std::string("59.94"));
        QVERIFY(v.CameraFUnit == FrequencyUnit::Hz);
        for (const DelayValue &delay : v.Delays) {
            QCOMPARE(delay.Text, std::string("10"));
            QVERIFY(!delay.Usec);
        }
        QCOMPARE(v.ExtClkDiv, std::optional<int32_t>(0));
        for (const int32_t width : v.PulseWidth)
            QCOMPARE(width, 5000);
        QCOMPARE(v.Title, std::string());
        // Missing: the port name is emptied, the lists and the delimiter's boxes keep theirs.
        QVERIFY(!v.SerialPortNo && !v.SerialBPS && !v.SerialBits && !v.SerialParity &&
                !v.SerialStopBit);
        QCOMPARE(v.Separator, std::string("/"));
        QCOMPARE(v.Delimiter, std::string("\r"));
        QVERIFY(!v.DelimiterText && !v.DelimiterCode);
        QVERIFY(!v.ChartForm && !v.ControllerDevice);
        QVERIFY(!v.ChartCamera && !v.ChartExtClock && !v.ChartPeriods);
        QVERIFY(!v.ChartExposureStart && !v.ChartLightDelay && !v.ChartFrameMargin);
    }

    // Without a checked divider, for serial values the window has not got, and for the keys
    // written only once used, a merge leaves the file's lines as they are and appends nothing.
    void MergeLeavesAbsentValues() {
        SettingsLines lines =
            SettingsLines::Parse("ExtClkDiv=9\r\nSerialBPS=x\r\nControllerDevice=\r\n");
        SettingsValues values;
        values.ExtClkDiv = std::nullopt;
        MergeSettingsValues(values, lines);
        const std::string merged = lines.Serialize();
        QVERIFY(merged.starts_with(
            "ExtClkDiv=9\r\nSerialBPS=x\r\nControllerDevice=\r\nMainFormTop=20\r\n"));
        // The empty stable name stays as it was, once.
        QCOMPARE(merged.find("ControllerDevice"), merged.rfind("ControllerDevice"));
        for (const char *key :
             {"\nExtClkDiv", "SerialPortNo", "SerialBits", "SerialParity", "SerialStopBit",
              "ChartForm", "AutoReconnect", "ChartCamera", "ChartExposure1", "ChartInterframe",
              "ChartExtClock", "ChartPeriods", "ChartExposureStart", "ChartLightDelay",
              "ChartFrameMargin"})
            QVERIFY2(merged.find(key) == std::string::npos, key);
        QVERIFY(merged.ends_with("TitleName=\r\nSeparater=/\r\nCommadSepaStr=0D\r\n"));
    }

    // A chart figure taken away goes from the file with its keys; keys that do not read as a
    // figure stay as they are.
    void MergeRemovesTakenAwayFigures() {
        SettingsLines lines =
            SettingsLines::Parse("ChartCameraName=A\r\nChartExposure1=900\r\nChartInterframe=2\r\n"
                                 "ChartExtClock=x\r\nChartPeriods=2\r\nChartExposureStart=5\r\n"
                                 "ChartLightDelay=-1\r\nChartFrameMargin=0\r\n");
        SettingsValues values;
        values.ExtClkDiv = std::nullopt;
        MergeSettingsValues(values, lines);
        const std::string merged = lines.Serialize();
        // A negative delay does not read as a figure: it stays.
        QVERIFY(merged.starts_with("ChartExtClock=x\r\nChartLightDelay=-1\r\nMainFormTop=20\r\n"));
        for (const char *key : {"ChartCamera", "ChartExposure1", "ChartInterframe", "ChartPeriods",
                                "ChartExposureStart", "ChartFrameMargin"})
            QVERIFY2(merged.find(key) == std::string::npos, key);
    }

    // The counts a file stands for, as the window's entries count them once it is loaded.
    void TimingOfFile_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("mode");
        QTest::addColumn<qlonglong>("milliHz");
        QTest::addColumn<int>("extClk");
        QTest::addColumn<QList<qlonglong>>("delays");
        QTest::addColumn<QList<qlonglong>>("widths");
        const QList<qlonglong> fiveK{5000, 5000, 5000, 5000, 5000};
        QTest::newRow("every key") << QByteArray::fromStdString(FullFile) << int(FrequencyMode::Ext)
                                   << 0LL << 3 << QList<qlonglong>{5, 20000, 500, 40000, 50}
                                   << QList<qlonglong>{100, 200, -300, 400, 2147483647};
        QTest::newRow("no file") << QByteArray() << int(FrequencyMode::Hz) << 59940LL << 0
                                 << QList<qlonglong>{100000, 100000, 100000, 100000, 100000}
                                 << fiveK;
        QTest::newRow("kHz, odd texts")
            << QByteArray("CameraFreq=2.5\r\nCameraFUnit=1\r\nCameraDelay=12abc\r\n"
                          "Laser1Delay=1.27\r\nLaser1Unit=1\r\nLaser2Delay=-0.1\r\n"
                          "Laser2Unit=1\r\nAux1Delay=214748.3648\r\nExtClkDiv=9\r\n")
            << int(FrequencyMode::KHz) << 2500000LL << 0
            << QList<qlonglong>{120000, 13, 0, 2147483648, 100000} << fiveK;
    }
    void TimingOfFile() {
        QFETCH(QByteArray, content);
        QFETCH(int, mode);
        QFETCH(qlonglong, milliHz);
        QFETCH(int, extClk);
        QFETCH(QList<qlonglong>, delays);
        QFETCH(QList<qlonglong>, widths);
        const TimingValues t =
            TimingValuesOf(ReadSettingsValues(SettingsLines::Parse(content.toStdString())));
        QCOMPARE(int(t.Mode), mode);
        QCOMPARE(t.CameraFreqMilliHz.Value(), milliHz);
        QCOMPARE(t.ExtClkDivIndex, extClk);
        for (size_t ch = 0; ch < 5; ++ch) {
            QCOMPARE(t.ChannelDelay[ch].Value(), delays[qsizetype(ch)]);
            QCOMPARE(t.PulseWidth[ch].Value(), widths[qsizetype(ch)]);
            QVERIFY(!t.OutputOn[ch]);
        }
        // -0.1 us rounds to 0 and is still refused as negative.
        if (QTest::currentDataTag() == QByteArray("kHz, odd texts"))
            QVERIFY(t.ChannelDelay[2].Negative());
        QVERIFY(!t.PivMode);
    }

    // A file is a settings file when one line is named by a key, whatever the others hold; a
    // list of commands or an empty file is not, and every key that a merge writes marks one.
    void SettingsFileMark_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("settings");
        QTest::newRow("every key") << QByteArray::fromStdString(FullFile) << true;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("commands") << QByteArray("pulse laser1 1ms 10us\noff\n") << false;
        QTest::newRow("one key, other case") << QByteArray("x\r\npulswidth3=5\r\n") << true;
        QTest::newRow("blank in the name") << QByteArray("Laser1Delay =5\r\n") << false;
        QTest::newRow("key without '='") << QByteArray("CameraFreq\r\n") << false;
        QTest::newRow("key after a NUL") << QByteArray("x\0CameraFreq=1\r\n", 18) << false;
    }
    void SettingsFileMark() {
        QFETCH(QByteArray, content);
        QFETCH(bool, settings);
        QCOMPARE(HoldsAnySettingsKey(SettingsLines::Parse(content.toStdString())), settings);
    }
    void EveryKeyMarksASettingsFile() {
        SettingsValues values = FullValues();
        values.AutoReconnect = false; // so that its key is written too
        SettingsLines lines;
        MergeSettingsValues(values, lines);
        QVERIFY(lines.Lines().size() >= 35);
        for (const std::string &line : lines.Lines())
            QVERIFY2(HoldsAnySettingsKey(SettingsLines::Parse(line)), line.c_str());
    }

    void NewFileRule_data() {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<bool>("newFile");
        QTest::newRow("bare INITSET.DAT") << QByteArray("INITSET.DAT") << true;
        QTest::newRow("empty") << QByteArray() << true;
        QTest::newRow("four bytes") << QByteArray("a.cf") << true;
        QTest::newRow("five bytes") << QByteArray("a.cfg") << false;
        QTest::newRow("lower-case initset.dat") << QByteArray("initset.dat") << false;
        QTest::newRow("INITSET.DAT in a folder") << QByteArray("/p/INITSET.DAT") << false;
    }
    void NewFileRule() {
        QFETCH(QByteArray, path);
        QFETCH(bool, newFile);
        QCOMPARE(LoadsAsNewFile(path.toStdString()), newFile);
    }
};

QTEST_APPLESS_MAIN(TestSettingsValues)
#include "tst_settingsvalues.moc"
