// The timing chart: its picture rendered offscreen (pulse edges, dimmed outputs, the red mark,
// the SVG export), zooming, and how it follows the main window.
#include "tests/settings/SettingsTestFiles.h"
#include "tests/support/TestSupport.h"
#include "timing/ChartScale.h"
#include "window/MainWindow.h"
#include "window/TimingChart.h"
#include "window/ToggleButton.h"
#include "window/WindowGeometry.h"

#include <QAction>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

const QSize ChartSize(1000, 400);

// A settings file as the panel wrote it before the chart existed.
const QByteArray OldFile =
    "MainFormTop=20\r\nMainFormLeft=20\r\nMainFormWidth=337\r\nMainFormHeight=630\r\n"
    "CameraFreq=59.94\r\nCameraFUnit=0\r\nCameraDelay=10\r\nCameraDlyUnit=0\r\n"
    "Laser1Delay=1\r\nLaser1Unit=0\r\nLaser2Delay=1.02\r\nLaser2Unit=0\r\nAux1Delay=10\r\n"
    "Aux1Unit=0\r\nAux2Delay=10\r\nAux2Unit=1\r\nExtClkDiv=3\r\nPulsWidth1=5000\r\n"
    "PulsWidth2=50\r\nPulsWidth3=50\r\nPulsWidth4=5000\r\nPulsWidth5=5000\r\nTitleName=PIV\r\n"
    "SerialPortNo=COM2\r\nSerialBPS=38.4Kbps\r\nSerialBits=8bits\r\nSerialParity=NONparity\r\n"
    "SerialStopBit=1StopBit\r\nSeparater=/\r\nCommadSepaStr=0D\r\n";

TimingValues KnownTiming() {
    TimingValues values;
    values.Mode = FrequencyMode::KHz;
    values.CameraFreqMilliHz = TimingCount(1000000); // 1 kHz: one period is 10000 counts
    values.ChannelDelay = {TimingCount(2345), TimingCount(500), TimingCount(7100),
                           TimingCount(4600), TimingCount(8050)};
    values.PulsWidth = {TimingCount(3210), TimingCount(150), TimingCount(150), TimingCount(700),
                        TimingCount(900)};
    values.OutputOn = {true, true, true, true, true};
    return values;
}

QImage Render(const TimingValues &values, const ChartRange &range) {
    QImage image(ChartSize, QImage::Format_RGB32);
    QPainter p(&image);
    PaintTimingChart(p, QRectF(QPointF(0, 0), QSizeF(ChartSize)), values, TimingWarningsOf(values),
                     range);
    return image;
}

ChartLayout LayoutOf(const TimingValues &values) {
    return ChartLayoutOf(QRectF(QPointF(0, 0), QSizeF(ChartSize)),
                         static_cast<int>(TimingWarningsOf(values).size()));
}

// The columns where the pulse around `inside` starts and ends, on the line half way up it: the
// run of pixels that are not the plot's white background.
std::pair<int, int> PulseColumns(const QImage &image, int y, int inside) {
    const QRgb white = qRgb(255, 255, 255);
    int left = inside, right = inside;
    while (left > 0 && image.pixel(left - 1, y) != white)
        --left;
    while (right < image.width() - 1 && image.pixel(right + 1, y) != white)
        ++right;
    return {left, right};
}

int RedPixels(const QImage &image, const QRectF &area) {
    int count = 0;
    for (int y = static_cast<int>(area.top()); y < static_cast<int>(area.bottom()); ++y)
        for (int x = static_cast<int>(area.left()); x < static_cast<int>(area.right()); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 180 && c.green() < 60 && c.blue() < 60) ++count;
        }
    return count;
}

} // namespace

class TimingChartTest : public QObject {
    Q_OBJECT
    TempSettingsFolder *Folder = nullptr;

    // Types `text` into `entry` as the operator does, replacing what it held.
    static void Type(QLineEdit *entry, const QString &text) {
        FocusOn(entry);
        entry->selectAll();
        QTest::keyClicks(entry, text);
    }

    // Opens the pulse widths dialog from the menu, types `text` as laser 1's width and closes it.
    static void EditLaser1Width(MainWindow *f, const QString &text) {
        bool ran = false;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible() || modal->objectName() != "PulsWidthForm") return;
            poll.stop();
            ran = true;
            modal->findChild<QLineEdit *>("Edit2")->setText(text);
            modal->findChild<QPushButton *>("Button1")->click();
        });
        poll.start();
        f->PulseWidthsAction->trigger();
        QVERIFY(ran);
    }

  private slots:
    void initTestCase() { SetUpApplication(); }
    void init() { Folder = new TempSettingsFolder; }
    void cleanup() {
        delete Folder;
        QVERIFY(NoModalPending());
        ClearModalAnswers();
    }

    // The pulses stand where their times put them on the axis, at full view and zoomed.
    void PulseEdges_data() {
        QTest::addColumn<int>("channel");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        QTest::newRow("camera, one period") << 0 << 0.0 << 10000.0;
        QTest::newRow("laser 1, one period") << 1 << 0.0 << 10000.0;
        QTest::newRow("AUX 2, one period") << 4 << 0.0 << 10000.0;
        QTest::newRow("laser 2 zoomed in") << 2 << 7000.0 << 7400.0;
        QTest::newRow("AUX 1 zoomed to a part") << 3 << 4000.0 << 6000.0;
    }
    void PulseEdges() {
        QFETCH(int, channel);
        QFETCH(double, start);
        QFETCH(double, end);
        const TimingValues values = KnownTiming();
        const ChartRange range{start, end};
        const QImage image = Render(values, range);
        const ChartLayout layout = LayoutOf(values);
        const auto ch = static_cast<size_t>(channel);
        const double x1 = layout.X(range, static_cast<double>(values.ChannelDelay[ch].Value()));
        const double x2 = layout.X(range, static_cast<double>(values.ChannelDelay[ch].Value() +
                                                              values.PulsWidth[ch].Value()));
        const int y = static_cast<int>((layout.HighY(channel) + layout.LowY(channel)) / 2);
        const auto [left, right] = PulseColumns(image, y, static_cast<int>((x1 + x2) / 2));
        QVERIFY2(std::abs(left - x1) <= 1.0,
                 qPrintable(QString("left %1, expected %2").arg(left).arg(x1)));
        QVERIFY2(std::abs(right - x2) <= 1.0,
                 qPrintable(QString("right %1, expected %2").arg(right).arg(x2)));
    }

    // An output that is off is drawn paler than the same pulse switched on.
    void DimmedTrace() {
        TimingValues values = KnownTiming();
        const ChartRange range{0, 10000};
        const ChartLayout layout = LayoutOf(values);
        const int y = static_cast<int>((layout.HighY(0) + layout.LowY(0)) / 2);
        const int x = static_cast<int>(layout.X(range, 4000)); // inside the camera's pulse
        const QColor on = Render(values, range).pixelColor(x, y);
        values.OutputOn[0] = false;
        const QImage offImage = Render(values, range);
        const QColor off = offImage.pixelColor(x, y);
        QVERIFY(on != off);
        QVERIFY(off.lightness() > on.lightness());
        QVERIFY(off != QColor(Qt::white)); // still drawn
    }

    // A finding marks its channels' traces in red, and only those.
    void RedMark() {
        TimingValues values = KnownTiming();
        values.ChannelDelay[2] = TimingCount(-1);   // laser 2 cannot be sent
        values.ChannelDelay[4] = TimingCount(9500); // AUX 2 ends after the next trigger
        const ChartRange range{0, 10000};
        const QImage image = Render(values, range);
        const ChartLayout layout = LayoutOf(values);
        for (int ch = 0; ch < 5; ++ch) {
            const QRectF row = layout.Row(ch);
            const QRectF label(0, row.top(), layout.Plot.left(), row.height());
            QCOMPARE(RedPixels(image, label) > 0, ch == 2 || ch == 4);
        }
    }

    void SvgExport() {
        TimingChartWindow chart;
        chart.resize(ChartSize);
        chart.SetTiming(KnownTiming());
        QTemporaryDir dir;
        const QString path = dir.filePath("chart.svg");
        QVERIFY(chart.ExportSvg(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString svg = QString::fromUtf8(file.readAll());
        QVERIFY(svg.startsWith("<?xml") && svg.contains("<svg"));
        for (int ch = 0; ch < 5; ++ch) {
            QVERIFY2(svg.contains(QString::fromStdString(std::string(ChannelLabel(ch)))),
                     qPrintable(QString("label of channel %1").arg(ch)));
            QVERIFY2(svg.contains("stroke=\"" + TraceColour(ch).name() + "\""),
                     qPrintable(QString("trace of channel %1").arg(ch)));
        }
        QVERIFY(chart.ExportPng(dir.filePath("chart.png")));
        QCOMPARE(QImage(dir.filePath("chart.png")).size(), ChartSize);
        // A folder that does not exist is reported, not a crash.
        QVERIFY(!chart.ExportSvg(dir.filePath("missing/chart.svg")));
        QVERIFY(!chart.ExportPng(dir.filePath("missing/chart.png")));
    }

    // Dragging zooms to the region, the wheel zooms about the pointer, a double-click resets.
    void Zoom() {
        TimingChartWindow chart;
        chart.resize(ChartSize);
        chart.SetTiming(KnownTiming());
        chart.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chart));
        const ChartLayout layout =
            ChartLayoutOf(QRectF(chart.rect()), static_cast<int>(chart.Warnings().size()));
        const ChartRange full = chart.FullRange();
        QCOMPARE(full.End, 10000.0);
        const int y = static_cast<int>(layout.Plot.center().y());
        const QPoint from(static_cast<int>(layout.X(full, 2000)), y);
        const QPoint to(static_cast<int>(layout.X(full, 3000)), y);
        QTest::mousePress(&chart, Qt::LeftButton, {}, from);
        QTest::mouseMove(&chart, to);
        QTest::mouseRelease(&chart, Qt::LeftButton, {}, to);
        ChartRange shown = chart.VisibleRange();
        QVERIFY(std::abs(shown.Start - 2000) < 20 && std::abs(shown.End - 3000) < 20);

        QTest::mouseDClick(&chart, Qt::LeftButton, {}, from);
        QCOMPARE(chart.VisibleRange().Start, 0.0);
        QCOMPARE(chart.VisibleRange().End, 10000.0);

        // Wheel forward: the time under the pointer stays where it is.
        const QPointF at(layout.X(full, 7000), y);
        QWheelEvent wheel(at, chart.mapToGlobal(at), QPoint(), QPoint(0, 240), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&chart, &wheel);
        shown = chart.VisibleRange();
        QVERIFY(shown.End - shown.Start < 7000);
        const ChartLayout now =
            ChartLayoutOf(QRectF(chart.rect()), static_cast<int>(chart.Warnings().size()));
        QVERIFY(std::abs(now.Time(shown, at.x()) - 7000) < 1);

        // Zooming in stops at the narrowest span; zooming out stops at the whole period.
        chart.ZoomTo(7100, 7100.5);
        QCOMPARE(chart.VisibleRange().End - chart.VisibleRange().Start,
                 TimingChartWindow::MinSpanCounts);
        chart.ZoomTo(-50000, 50000);
        QCOMPARE(chart.VisibleRange().Start, 0.0);
        QCOMPARE(chart.VisibleRange().End, 10000.0);
    }

    // The chart opens from the last item of "その他", also without "ext", and follows each change
    // made in the main window with one notification; it shows what would be sent, not the text.
    void FollowsTheWindow() {
        auto f = StartForm();
        QCOMPARE(f->OtherMenu->actions().last(), f->TimingChartAction);
        QVERIFY(f->TimingChartAction->isVisible());
        QCOMPARE(f->TimingChartAction->text(), QString::fromUtf8("タイミングチャート"));
        f->TimingChartAction->trigger();
        TimingChartWindow *chart = f->TimingChart;
        QVERIFY(chart && chart->isVisible());
        QCOMPARE(chart->windowTitle(), QString::fromUtf8("タイミングチャート"));
        QVERIFY(!chart->isModal());
        QCOMPARE(chart->Timing(), f->Model().CurrentTiming());
        QSignalSpy changes(&f->Model(), &PanelModel::TimingChanged);

        // Enter in laser 1's delay entry (msec): the count, not the untidied text.
        f->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.get()));
        Type(f->DelayEntries[1], "2.5ms");
        PressEnter();
        QCOMPARE(changes.count(), 1);
        QCOMPARE(chart->Timing().ChannelDelay[1], TimingCount(25000));

        // A unit change keeps the count; the same number read as kHz changes the period.
        f->UsecChoices[1]->click();
        QCOMPARE(chart->Timing().ChannelDelay[1], TimingCount(25000));
        const int before = static_cast<int>(changes.count());
        Type(f->FrequencyEntry, "2");
        f->KHzChoice->click();
        QCOMPARE(changes.count(), before + 1);
        QCOMPARE(chart->Timing().Mode, FrequencyMode::KHz);
        QCOMPARE(chart->FullRange().End, 5000.0);

        // The pulse widths dialog.
        EditLaser1Width(f.get(), "12.5");
        QCOMPARE(chart->Timing().PulsWidth[1], TimingCount(125));

        // An output switched on, and a click that is refused changes nothing.
        f->OutputButtons[3]->click();
        QVERIFY(chart->Timing().OutputOn[3]);
        const int afterOn = static_cast<int>(changes.count());
        Type(f->DelayEntries[2], "-1");
        AnswerMessageBox("OK");
        f->OutputButtons[2]->click();
        QVERIFY(!chart->Timing().OutputOn[2]);
        QCOMPARE(changes.count(), afterOn);

        // PIV mode and a PIV entry.
        Type(f->DelayEntries[2], "0.5");
        FocusOn(f->FrequencyEntry); // leaving the entry counts it
        f->PivModeButton->click();
        QVERIFY(chart->Timing().PivMode);
        Type(f->PivEntries[1], "1000");
        PressEnter();
        QCOMPARE(chart->Timing().ChannelDelay[1],
                 chart->Timing().ChannelDelay[3] - TimingCount(10000));
        QCOMPARE(chart->Timing(), f->Model().CurrentTiming());

        // The external clock's divider from the menu.
        f->ExtClockActions[4]->trigger();
        QCOMPARE(chart->Timing().ExtClkDivIndex, 4);

        // A settings file opened: every output off, the file's widths.
        QVERIFY(chart->Timing().OutputOn[3]);
        PutFile(Folder->File("B.CFG"), OldFile);
        AnswerFileListSelect("B.CFG");
        f->OpenAction->trigger();
        QCOMPARE(chart->Timing().OutputOn, (std::array<bool, 5>{}));
        QCOMPARE(chart->Timing().PulsWidth[1], TimingCount(50));
        QCOMPARE(chart->Timing(), f->Model().CurrentTiming());

        // Closing the chart hides it; the menu shows it again, the same window.
        chart->close();
        QVERIFY(!chart->isVisible());
        f->TimingChartAction->trigger();
        QCOMPARE(f->TimingChart.data(), chart);
        QVERIFY(chart->isVisible());

        // Closing the main window takes the chart with it (no current file: it saves quietly).
        f->Model().ForgetSettingsFile();
        QVERIFY(f->close());
        QVERIFY(!chart->isVisible());
    }

    // The chart's place is kept in the settings file once the chart has one; a file of an
    // operator who never opens the chart stays byte for byte as it was.
    void SettingsKeys() {
        const QString a = Folder->File("A.CFG"), b = Folder->File("B.CFG");
        PutFile(a, OldFile);
        auto f = StartForm();
        f->Model().LoadSettings(a);
        f->Model().RecountEntries();
        f->Model().SaveSettings(a);
        QCOMPARE(FileBytes(a), OldFile);

        // Opened and placed: the four keys are appended, the rest stays.
        f->TimingChartAction->trigger();
        const QRect place(100, 120, 700, 380);
        SetOuterGeometryOf(f->TimingChart, place);
        f->Model().SaveSettings(a);
        QCOMPARE(FileBytes(a), OldFile + "ChartFormTop=120\r\nChartFormLeft=100\r\n"
                                         "ChartFormWidth=700\r\nChartFormHeight=380\r\n");

        // A window started anew opens the chart where the file puts it; a file without the keys
        // leaves it there, and the next save writes them into that file too.
        f.reset();
        f = StartForm();
        f->Model().LoadSettings(a);
        QCOMPARE(f->Model().ChartPlace(),
                 std::optional<PanelPlace>(PanelPlace{100, 120, 700, 380}));
        f->TimingChartAction->trigger();
        QCOMPARE(OuterGeometryOf(f->TimingChart), place);
        PutFile(b, OldFile);
        f->Model().LoadSettings(b);
        QCOMPARE(OuterGeometryOf(f->TimingChart), place);
        f->Model().SaveSettings(b);
        QCOMPARE(FileBytes(b), FileBytes(a));
    }

    // Keys that do not give all four numbers give the chart no place and stay as they are.
    void IncompleteKeys_data() {
        QTest::addColumn<QByteArray>("keys");
        QTest::newRow("width not a number")
            << QByteArray("ChartFormTop=1\r\nChartFormLeft=2\r\nChartFormWidth=abc\r\n"
                          "ChartFormHeight=4\r\n");
        QTest::newRow("height missing")
            << QByteArray("ChartFormTop=1\r\nChartFormLeft=2\r\nChartFormWidth=3\r\n");
    }
    void IncompleteKeys() {
        QFETCH(QByteArray, keys);
        const QString a = Folder->File("A.CFG");
        PutFile(a, OldFile + keys);
        auto f = StartForm();
        f->Model().LoadSettings(a);
        QVERIFY(!f->Model().ChartPlace());
        f->Model().SaveSettings(a);
        QCOMPARE(FileBytes(a), OldFile + keys);
    }
};

QTEST_MAIN(TimingChartTest)
#include "tst_timingchart.moc"
