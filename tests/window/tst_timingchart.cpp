// The timing chart: its picture rendered offscreen (pulse edges, dimmed outputs, the red mark,
// the SVG export), zooming, and how it follows the main window.
#include "tests/settings/SettingsTestFiles.h"
#include "tests/support/ModelSupport.h"
#include "tests/support/TestSupport.h"
#include "timing/ChartScale.h"
#include "window/Fonts.h"
#include "window/MainWindow.h"
#include "window/TimingChart.h"
#include "window/ToggleButton.h"
#include "window/WindowGeometry.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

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
    values.PulseWidth = {TimingCount(3210), TimingCount(150), TimingCount(150), TimingCount(700),
                         TimingCount(900)};
    values.OutputOn = {true, true, true, true, true};
    return values;
}

QImage Render(const TimingValues &values, const ChartRange &range,
              const ChartOptions &options = {}) {
    QImage image(ChartSize, QImage::Format_RGB32);
    QPainter p(&image);
    PaintTimingChart(p, QRectF(QPointF(0, 0), QSizeF(ChartSize)), ChartPictureOf(values, options),
                     range);
    return image;
}

ChartLayout LayoutOf(const TimingValues &values, const ChartOptions &options = {}) {
    return ChartLayoutOf(QRectF(QPointF(0, 0), QSizeF(ChartSize)),
                         static_cast<int>(TimingWarningsOf(values, options).size()));
}

// PIV timing at 15 Hz: the camera at 1.1 ms, lamps at 1 ms and 1.1 ms, each light pulse 180 us
// after its lamp, dt 100 us; every output on.
TimingValues PivTiming() {
    TimingValues values;
    values.CameraFreqMilliHz = TimingCount(15000);
    values.ChannelDelay = {TimingCount(11000), TimingCount(10000), TimingCount(11000),
                           TimingCount(11800), TimingCount(12800)};
    values.PulseWidth = {TimingCount(100), TimingCount(100), TimingCount(100), TimingCount(100),
                         TimingCount(100)};
    values.OutputOn = {true, true, true, true, true};
    values.PivMode = true;
    return values;
}

bool Near(const QColor &a, const QColor &b) {
    return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8 &&
           std::abs(a.blue() - b.blue()) <= 8;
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
    static void EditLaser1Width(const WindowControls *f, const QString &text) {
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
                                                              values.PulseWidth[ch].Value()));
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
        QCOMPARE(QImage(dir.filePath("chart.png")).size(), chart.ChartArea().size().toSize());
        // A folder that does not exist is reported, not a crash.
        QVERIFY(!chart.ExportSvg(dir.filePath("missing/chart.svg")));
        QVERIFY(!chart.ExportPng(dir.filePath("missing/chart.png")));
    }

    // The SVG file names the font family the window really draws with, draws nothing outside
    // the plot that the plot should cut, and its text, laid out again by librsvg, stands where
    // the window puts it (so no two texts run into one another).
    void SvgText() {
        TimingChartWindow chart;
        chart.resize(ChartSize);
        TimingValues values = PivTiming();
        values.ChannelDelay[4] = values.ChannelDelay[3]; // dt 0: a finding line too
        chart.SetTiming(values);
        chart.ZoomTo(10500, 12500); // laser 1's lamp and the trace ends lie outside
        QTemporaryDir dir;
        const QString svgPath = dir.filePath("chart.svg"), pngPath = dir.filePath("chart.png");
        QVERIFY(chart.ExportSvg(svgPath) && chart.ExportPng(pngPath));
        QFile file(svgPath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString svg = QString::fromUtf8(file.readAll());

        const QString family = ChartFont().family();
        QVERIFY2(QFontDatabase::families().contains(family), qPrintable(family));
        QVERIFY(!svg.contains(QString::fromUtf8(PGothicName)));
        const QRegularExpression families("font-family=\"([^\"]*)\"");
        for (auto m = families.globalMatch(svg); m.hasNext();)
            QCOMPARE(m.next().captured(1), family);

        // Lines and filled shapes in the plot's rows stay within the plot's columns.
        const QRectF area(QPointF(0, 0), chart.ChartArea().size());
        const ChartLayout layout =
            ChartLayoutOf(area, static_cast<int>(chart.Warnings().size()), chart.OverviewShown());
        const QRectF plot = layout.Plot.adjusted(-1, 1, 1, -1);
        const QRegularExpression points("points=\"([^\"]*)\"");
        int checked = 0;
        for (auto m = points.globalMatch(svg); m.hasNext();)
            for (const QString &point : m.next().captured(1).split(' ', Qt::SkipEmptyParts)) {
                const double x = point.section(',', 0, 0).toDouble();
                const double y = point.section(',', 1, 1).toDouble();
                QVERIFY(area.adjusted(-1, -1, 1, 1).contains(x, y));
                // (The red mark of a finding stands in the labels' column, left of x 20.)
                if (y > plot.top() && y < plot.bottom() && x > 20) {
                    ++checked;
                    QVERIFY2(x >= plot.left() - 1 && x <= plot.right() + 1,
                             qPrintable(QString("point %1").arg(point)));
                }
            }
        QVERIFY(checked > 20);
        const QRegularExpression rects("<rect x=\"([^\"]*)\" y=\"([^\"]*)\" "
                                       "width=\"([^\"]*)\" height=\"([^\"]*)\"");
        for (auto m = rects.globalMatch(svg); m.hasNext();) {
            const QRegularExpressionMatch r = m.next();
            const QRectF rect(r.captured(1).toDouble(), r.captured(2).toDouble(),
                              r.captured(3).toDouble(), r.captured(4).toDouble());
            if (rect == area || !rect.intersects(plot)) continue;
            QVERIFY2(plot.adjusted(-1, -2, 1, 2).contains(rect),
                     qPrintable(QString("rect %1 %2 %3 %4")
                                    .arg(rect.x())
                                    .arg(rect.y())
                                    .arg(rect.width())
                                    .arg(rect.height())));
        }

        // librsvg lays the text out again: each text band ends where the window's does.
        const QString rsvg = QStandardPaths::findExecutable("rsvg-convert");
        if (rsvg.isEmpty()) QSKIP("rsvg-convert (librsvg2-bin) is not installed");
        QProcess convert;
        const QSize size = chart.ChartArea().size().toSize();
        convert.start(rsvg,
                      {"-w", QString::number(size.width()), "-h", QString::number(size.height()),
                       "-o", dir.filePath("rsvg.png"), svgPath});
        QVERIFY(convert.waitForFinished(60000) && convert.exitCode() == 0);
        const QImage ours(pngPath), theirs(dir.filePath("rsvg.png"));
        QCOMPARE(theirs.size(), ours.size());
        // The columns from the first to the last dark pixel of a band.
        const auto ink = [](const QImage &image, const QRectF &band) {
            int first = -1, last = -1;
            for (int x = 0; x < image.width(); ++x)
                for (int y = static_cast<int>(band.top()); y < static_cast<int>(band.bottom()); ++y)
                    if (image.pixelColor(x, y).lightness() < 160) {
                        if (first < 0) first = x;
                        last = x;
                        break;
                    }
            return std::pair(first, last);
        };
        const std::pair<const char *, QRectF> bands[] = {
            {"header", layout.Header},
            {"finding", QRectF(0, layout.Warnings.top() + 4, area.width(), 15)},
            {"pulse text of AUX 1",
             QRectF(plot.left() + 2, layout.Row(3).top() + 2, plot.width() - 4, 13)},
            {"dt label", DeltaTMarkOf(layout, chart.VisibleRange(), chart.Shown())->Label}};
        for (const auto &[name, band] : bands) {
            const auto [ourFirst, ourLast] = ink(ours, band);
            const auto [theirFirst, theirLast] = ink(theirs, band);
            QVERIFY2(ourLast > ourFirst && std::abs(ourFirst - theirFirst) <= 2 &&
                         std::abs(ourLast - theirLast) <= 3,
                     qPrintable(QString("%1: window %2-%3, librsvg %4-%5")
                                    .arg(name)
                                    .arg(ourFirst)
                                    .arg(ourLast)
                                    .arg(theirFirst)
                                    .arg(theirLast)));
        }
    }

    // A width of zero or below gives no pulse, only the base line.
    void NoPulseWithoutWidth_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("zero") << 0;
        QTest::newRow("negative") << -500;
    }
    void NoPulseWithoutWidth() {
        QFETCH(int, width);
        TimingValues values = KnownTiming();
        values.PulseWidth[3] = TimingCount(width); // AUX 1 at 460 us
        const ChartRange range{0, 10000};
        const QImage image = Render(values, range);
        const ChartLayout layout = LayoutOf(values);
        const int y = static_cast<int>((layout.HighY(3) + layout.LowY(3)) / 2);
        // Between 410 and 470 us, where a pulse drawn backwards or a spike would be.
        for (double t = 4110; t <= 4700; t += 10) {
            const int x = static_cast<int>(std::round(layout.X(range, t)));
            if (std::abs(t - 4600) < 20 || std::fmod(t, 1000) < 20) continue; // the grid lines
            QVERIFY2(image.pixelColor(x, y) == QColor(Qt::white),
                     qPrintable(QString("pixel at %1 us").arg(t / 10)));
        }
        const int x = static_cast<int>(std::round(layout.X(range, 4600)));
        QVERIFY(image.pixelColor(x, y) != TraceColour(3));
        // The base line is still drawn.
        QCOMPARE(image.pixelColor(x + 20, static_cast<int>(layout.LowY(3))), TraceColour(3));
    }

    // A zoom kept across a change of span stays a valid range within the new span, or the chart
    // goes back to its opening view.
    void ZoomAcrossSpanChange_data() {
        QTest::addColumn<qlonglong>("milliHz");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        QTest::newRow("span shrinks below the zoom: 15 kHz") << 15000000LL << 0.0 << 1e10 / 15e6;
        QTest::newRow("span shrinks into the zoom: 3 kHz") << 3000000LL << 3109.0 << 1e10 / 3e6;
        QTest::newRow("zoom still within: 2 kHz") << 2000000LL << 3109.0 << 4000.0;
    }
    void ZoomAcrossSpanChange() {
        QFETCH(qlonglong, milliHz);
        QFETCH(double, start);
        QFETCH(double, end);
        TimingChartWindow chart;
        chart.resize(ChartSize);
        chart.SetTiming(KnownTiming());
        chart.ZoomTo(3109, 4000);
        TimingValues values = KnownTiming();
        values.CameraFreqMilliHz = TimingCount(milliHz);
        chart.SetTiming(values);
        const ChartRange shown = chart.VisibleRange();
        QVERIFY2(std::abs(shown.Start - start) < 0.01 && std::abs(shown.End - end) < 0.01,
                 qPrintable(QString("%1 - %2").arg(shown.Start).arg(shown.End)));
        QVERIFY(shown.Start < shown.End);
    }

    // In PIV mode dt stands between the two light pulses in AUX 2's row, and each laser's
    // lamp-to-light delay in its light pulse's row, where the edges put them.
    void PivMarks() {
        const TimingValues values = PivTiming();
        const ChartRange range{9000, 14000};
        const ChartLayout layout = LayoutOf(values);
        const ChartPicture picture = ChartPictureOf(values);
        const QImage image = Render(values, range);
        const std::optional<ChartMark> dt = DeltaTMarkOf(layout, range, picture);
        QVERIFY(dt);
        QCOMPARE(dt->Text, QString::fromUtf8("Δt = 100 µs"));
        QCOMPARE(dt->X1, layout.X(range, 11800));
        QCOMPARE(dt->X2, layout.X(range, 12800));
        QVERIFY(dt->Y > layout.Row(4).top() && dt->Y < layout.LowY(4));
        const auto markColumns = [&](const ChartMark &mark, const QColor &colour) {
            int first = -1, last = -1;
            for (int x = 0; x < image.width(); ++x)
                if (Near(image.pixelColor(x, static_cast<int>(mark.Y)), colour)) {
                    if (first < 0) first = x;
                    last = x;
                }
            return std::pair(first, last);
        };
        const auto [left, right] = markColumns(*dt, DeltaTColour());
        QVERIFY2(std::abs(left - dt->X1) <= 1 && std::abs(right - dt->X2) <= 1,
                 qPrintable(QString("dt drawn from %1 to %2").arg(left).arg(right)));
        // The label stands over its line, between the pulses, clear of the pulses' own text.
        QVERIFY(dt->Label.left() >= dt->X1 && dt->Label.right() <= dt->X2);
        QVERIFY(dt->Label.top() > layout.HighY(4) - 4);

        const std::optional<ChartMark> lamp1 = LampMarkOf(layout, range, picture, 1);
        const std::optional<ChartMark> lamp2 = LampMarkOf(layout, range, picture, 2);
        QVERIFY(lamp1 && lamp2);
        QCOMPARE(lamp1->Text, QString::fromUtf8("ランプ→光 180 µs"));
        QCOMPARE(lamp1->X1, layout.X(range, 10000));
        QCOMPARE(lamp1->X2, layout.X(range, 11800));
        QVERIFY(lamp1->Y > layout.Row(3).top() && lamp1->Y < layout.LowY(3));
        QCOMPARE(lamp2->X1, layout.X(range, 11000));
        QCOMPARE(lamp2->X2, layout.X(range, 12800));
        QVERIFY(!lamp2->Label.intersects(dt->Label));
        const auto [lampLeft, lampRight] = markColumns(*lamp1, QColor(70, 70, 70));
        QVERIFY(std::abs(lampLeft - lamp1->X1) <= 1 && std::abs(lampRight - lamp1->X2) <= 1);

        // Outside PIV mode the chart keeps its generic picture, unless the PIV view is asked for.
        TimingValues generic = values;
        generic.PivMode = false;
        QVERIFY(!DeltaTMarkOf(layout, range, ChartPictureOf(generic)));
        QVERIFY(DeltaTMarkOf(layout, range, ChartPictureOf(generic, {}, true)));
        TimingChartWindow chart;
        chart.SetTiming(generic);
        QVERIFY(!chart.Shown().PivView);
        chart.SetPivViewOutsidePivMode(true);
        QVERIFY(chart.Shown().PivView);
        chart.SetTiming(KnownTiming());
        QVERIFY(chart.Shown().PivView);
    }

    // Camera frames: frame 1 from the camera trigger for the first exposure, frame 2 after the
    // interframe time to the next trigger, drawn behind the traces.
    void CameraFrames() {
        const TimingValues values = PivTiming();
        ChartOptions options;
        options.Frames = ::CameraFrames{"PIVcam", 900, 2}; // 90 us, then 0.2 us
        const ChartRange range{9000, 14000};
        const ChartLayout layout = LayoutOf(values, options);
        const QImage image = Render(values, range, options);
        const std::vector<FrameBand> bands =
            FrameBandsOf(layout, range, ChartPictureOf(values, options));
        QCOMPARE(bands.size(), size_t(2));
        QCOMPARE(bands[0].Band.left(), layout.X(range, 11000));
        QCOMPARE(bands[0].Band.right(), layout.X(range, 11900));
        QCOMPARE(bands[1].Band.left(), layout.X(range, 11902));
        QCOMPARE(bands[1].Band.right(), layout.Plot.right()); // the period runs far beyond
        // In laser 1's row above its pulse, where nothing else is drawn.
        const int y = static_cast<int>(layout.Row(1).top() + 3);
        const auto at = [&](double t) {
            return image.pixelColor(static_cast<int>(std::round(layout.X(range, t))), y);
        };
        QVERIFY(Near(at(11450), FrameColour(1)));
        QVERIFY(Near(at(13450), FrameColour(2)));
        QCOMPARE(at(10950), QColor(Qt::white));
        // No finding: both light pulses are in their frames.
        QVERIFY(TimingWarningsOf(values, options).empty());
    }

    // The chart opens on the laser group when it is tiny against the period, with the overview;
    // the buttons, the keys, the overview and a drag with Shift move the view.
    void FitView() {
        TimingChartWindow chart;
        chart.resize(ChartSize);
        chart.SetTiming(PivTiming());
        chart.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chart));
        const ChartRange fit = chart.FitRange();
        QCOMPARE(fit.Start, 9300.0); // 70 us before laser 1's lamp
        QCOMPARE(fit.End, 13500.0);  // 70 us after the second light pulse
        QCOMPARE(chart.VisibleRange().Start, fit.Start);
        QCOMPARE(chart.VisibleRange().End, fit.End);
        QVERIFY(chart.OverviewShown());
        // dt takes a fifth of the plot rather than a pixel.
        const ChartLayout layout = chart.Layout();
        QVERIFY(layout.X(fit, 12800) - layout.X(fit, 11800) > layout.Plot.width() / 5);

        chart.findChild<QToolButton *>("ChartShowAll")->click();
        QCOMPARE(chart.VisibleRange().End, chart.FullRange().End);
        QVERIFY(!chart.OverviewShown());
        chart.findChild<QToolButton *>("ChartFitLasers")->click();
        QCOMPARE(chart.VisibleRange().Start, fit.Start);

        // The arrow keys pan by a quarter of the view; 0 shows all, F fits again.
        QTest::keyClick(&chart, Qt::Key_Right);
        QCOMPARE(chart.VisibleRange().Start, fit.Start + (fit.End - fit.Start) / 4);
        QTest::keyClick(&chart, Qt::Key_0);
        QCOMPARE(chart.VisibleRange().Start, 0.0);
        QTest::keyClick(&chart, Qt::Key_F);
        QCOMPARE(chart.VisibleRange().Start, fit.Start);

        // A click in the overview centres the view there, at the same width.
        const ChartLayout now = chart.Layout();
        const ChartRange full = chart.FullRange();
        const QPoint at(static_cast<int>(now.OverviewX(full, 300000)),
                        static_cast<int>(now.Overview.center().y()));
        QTest::mouseClick(&chart, Qt::LeftButton, {}, at);
        const ChartRange moved = chart.VisibleRange();
        QVERIFY(std::abs((moved.Start + moved.End) / 2 - 300000) < full.End / 200);
        QVERIFY(std::abs((moved.End - moved.Start) - (fit.End - fit.Start)) < 1e-6);

        // Shift and a drag pull the plot along: 100 pixels to the left show later times.
        chart.FitLasers();
        const ChartLayout plotNow = chart.Layout();
        const QPoint grab(static_cast<int>(plotNow.Plot.center().x()),
                          static_cast<int>(plotNow.Plot.center().y()));
        QTest::mousePress(&chart, Qt::LeftButton, Qt::ShiftModifier, grab);
        QTest::mouseMove(&chart, grab - QPoint(100, 0));
        QTest::mouseRelease(&chart, Qt::LeftButton, Qt::ShiftModifier, grab - QPoint(100, 0));
        const double pulled = 100 * (fit.End - fit.Start) / plotNow.Plot.width();
        QVERIFY(std::abs(chart.VisibleRange().Start - (fit.Start + pulled)) < 1);

        // The fit follows the timing; at 1 kHz the group is not tiny and the chart shows all.
        chart.FitLasers();
        TimingValues values = PivTiming();
        values.ChannelDelay[4] = TimingCount(13800);
        chart.SetTiming(values);
        QCOMPARE(chart.VisibleRange().End, 13800.0 + 950);
        // A group past the next trigger has nothing to fit: everything is shown.
        TimingValues late = PivTiming();
        for (size_t ch = 1; ch < 5; ++ch)
            late.ChannelDelay[ch] = late.ChannelDelay[ch] + TimingCount(700000); // 70 ms on
        chart.SetTiming(late);
        QCOMPARE(chart.VisibleRange().Start, 0.0);
        QCOMPARE(chart.VisibleRange().End, chart.FullRange().End);
        TimingChartWindow fast;
        values.Mode = FrequencyMode::KHz;
        values.CameraFreqMilliHz = TimingCount(500000); // 0.5 kHz: 2 ms
        fast.SetTiming(values);
        QCOMPARE(fast.VisibleRange().End, fast.FullRange().End);
    }

    // Several periods for high-speed work: the pulses repeat once a period.
    void Periods() {
        TimingValues values = KnownTiming();
        ChartOptions options;
        options.Periods = 3;
        const ChartRange range{0, 30000};
        const QImage image = Render(values, range, options);
        const ChartLayout layout = LayoutOf(values, options);
        const int y = static_cast<int>((layout.HighY(1) + layout.LowY(1)) / 2);
        for (int k = 0; k < 3; ++k) {
            const double start = 500 + k * 10000, end = start + 150;
            const auto [left, right] = PulseColumns(
                image, y, static_cast<int>(std::round(layout.X(range, (start + end) / 2))));
            QVERIFY2(std::abs(left - layout.X(range, start)) <= 1.0 &&
                         std::abs(right - layout.X(range, end)) <= 1.0,
                     qPrintable(QString("period %1: %2 to %3").arg(k).arg(left).arg(right)));
        }
    }

    // Dragging zooms to the region, the wheel zooms about the pointer, a double-click resets.
    void Zoom() {
        TimingChartWindow chart;
        chart.resize(ChartSize);
        chart.SetTiming(KnownTiming());
        chart.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chart));
        const ChartLayout layout = chart.Layout();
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
        const ChartLayout now = chart.Layout();
        QVERIFY(std::abs(now.Time(shown, at.x()) - 7000) < 1);

        // Zooming in stops at the narrowest span; zooming out stops at the whole period.
        chart.ZoomTo(7100, 7100.5);
        QCOMPARE(chart.VisibleRange().End - chart.VisibleRange().Start,
                 TimingChartWindow::MinSpanCounts);
        chart.ZoomTo(-50000, 50000);
        QCOMPARE(chart.VisibleRange().Start, 0.0);
        QCOMPARE(chart.VisibleRange().End, 10000.0);
    }

    // The chart opens from an item at the end of "その他", also without "ext", and follows each change
    // made in the main window with one notification; it shows what would be sent, not the text.
    void FollowsTheWindow() {
        auto f = StartForm();
        // The last items of その他: the chart, then the scripts' permission.
        QCOMPARE(f->OtherMenu->actions().value(f->OtherMenu->actions().size() - 2),
                 f->TimingChartAction);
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
        QCOMPARE(changes.count(), 2); // the entry left shows it, Enter takes it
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
        EditLaser1Width(f.Controls(), "12.5");
        QCOMPARE(chart->Timing().PulseWidth[1], TimingCount(125));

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
        QCOMPARE(chart->Timing().PulseWidth[1], TimingCount(50));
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

    // Whatever the panel refuses when an output is switched on is a finding of the chart, from
    // the same rule; 0 Hz is a finding too, though it is not refused.
    void RefusalsAreFindings() {
        auto f = StartForm();
        f->TimingChartAction->trigger();
        TimingChartWindow *chart = f->TimingChart;
        f->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.get()));
        const auto finding = [chart](WarningKind kind) {
            for (const TimingWarning &w : chart->Warnings())
                if (w.Kind == kind) return std::optional<TimingWarning>(w);
            return std::optional<TimingWarning>();
        };
        // Outside PIV mode: AUX 1 at 1 ms before laser 1 at 2 ms.
        Type(f->DelayEntries[1], "2");
        Type(f->DelayEntries[3], "1");
        FocusOn(f->FrequencyEntry); // leaving the entry counts it
        std::optional<TimingWarning> refused = finding(WarningKind::SwitchOnRefused);
        QVERIFY(refused);
        QCOMPARE(refused->Channels, (std::vector<int>{1, 3}));
        QCOMPARE(refused->Severity, WarningSeverity::Error);
        AnswerMessageBox("OK");
        f->OutputButtons[0]->click();
        QVERIFY(!f->Model().OutputOn(0));

        // A negative frequency: refused, and a finding.
        Type(f->DelayEntries[3], "3");
        FocusOn(f->FrequencyEntry);
        QVERIFY(chart->Warnings().empty());
        Type(f->FrequencyEntry, "-5");
        FocusOn(f->DelayEntries[0]);
        refused = finding(WarningKind::SwitchOnRefused);
        QVERIFY(refused && refused->Channels == std::vector<int>{0});
        AnswerMessageBox("OK");
        f->OutputButtons[0]->click();
        QVERIFY(!f->Model().OutputOn(0));

        // 0 Hz: no trigger, so a finding, but the output goes on.
        Type(f->FrequencyEntry, "0");
        FocusOn(f->DelayEntries[0]);
        QVERIFY(finding(WarningKind::NoTrigger));
        QVERIFY(!finding(WarningKind::SwitchOnRefused));
        f->OutputButtons[0]->click();
        QVERIFY(f->Model().OutputOn(0));
        f->Model().SwitchAllOutputsOff(Operator);
        f->Model().ForgetSettingsFile();
    }

    // The chart's figures are given in its settings dialog, which keeps a number it cannot take
    // open with a message; they go to the settings file with the chart's place, and a file
    // without them stays as it was.
    void FigureKeys() {
        const QString a = Folder->File("A.CFG");
        PutFile(a, OldFile);
        auto f = StartForm();
        f->Model().OpenChosenFile("A.CFG");
        f->TimingChartAction->trigger();
        TimingChartWindow *chart = f->TimingChart;
        f->Model().SaveSettings(a);
        const QByteArray placed = FileBytes(a);
        QVERIFY(placed.startsWith(OldFile) && !placed.contains("ChartCamera"));

        bool ran = false;
        QString warning;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *dialog = qobject_cast<ChartSettingsDialog *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible()) return;
            poll.stop();
            ran = true;
            dialog->FramesShown->setChecked(true);
            dialog->CameraName->setText("PIVcam");
            dialog->Exposure1->setText("abc");
            dialog->Interframe->setText("0.2");
            dialog->ExtClockRate->setText("15");
            dialog->Periods->setValue(2);
            AnswerMessageBox("OK", &warning);
            dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
            QVERIFY(dialog->isVisible()); // still open with what was typed
            dialog->Exposure1->setText("90");
            dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        });
        poll.start();
        chart->findChild<QToolButton *>("ChartSettings")->click();
        QVERIFY(ran);
        QVERIFY(warning.contains(QString::fromUtf8("露光時間")));
        ChartOptions expected;
        expected.Frames = ::CameraFrames{"PIVcam", 900, 2};
        expected.ExtClockMilliHz = 15000;
        expected.Periods = 2;
        QCOMPARE(chart->Options(), expected);
        QCOMPARE(f->Model().ChartFigures(), expected);

        f->Model().SaveSettings(a);
        QCOMPARE(FileBytes(a), placed + "ChartCameraName=PIVcam\r\nChartExposure1=900\r\n"
                                        "ChartInterframe=2\r\nChartExtClock=15000\r\n"
                                        "ChartPeriods=2\r\n");
        // A panel started anew takes them from the file, and the chart opens with them.
        f.reset();
        f = StartForm();
        f->Model().LoadSettings(a);
        QCOMPARE(f->Model().ChartFigures(), expected);
        f->TimingChartAction->trigger();
        QCOMPARE(f->TimingChart->Options(), expected);
        // Taken away again: the keys go, the rest of the file stays.
        f->Model().SetChartFigures({});
        QCOMPARE(f->TimingChart->Options(), ChartOptions());
        f->Model().SaveSettings(a);
        QCOMPARE(FileBytes(a), placed);
        f->Model().ForgetSettingsFile();
    }

    // The chart's place is kept in the settings file once the chart has one; a file of an
    // operator who never opens the chart stays byte for byte as it was.
    void SettingsKeys() {
        const QString a = Folder->File("A.CFG"), b = Folder->File("B.CFG");
        PutFile(a, OldFile);
        auto f = StartForm();
        f->Model().OpenChosenFile("A.CFG");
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

    // Keys that do not give all four numbers give the chart no place and stay as they are; so do
    // chart figures that do not read.
    void IncompleteKeys_data() {
        QTest::addColumn<QByteArray>("keys");
        QTest::newRow("width not a number")
            << QByteArray("ChartFormTop=1\r\nChartFormLeft=2\r\nChartFormWidth=abc\r\n"
                          "ChartFormHeight=4\r\n");
        QTest::newRow("height missing")
            << QByteArray("ChartFormTop=1\r\nChartFormLeft=2\r\nChartFormWidth=3\r\n");
        QTest::newRow("chart figures that do not read")
            << QByteArray("ChartCameraName=X\r\nChartExposure1=abc\r\nChartInterframe=2\r\n"
                          "ChartExtClock=0\r\nChartPeriods=50\r\n");
    }
    void IncompleteKeys() {
        QFETCH(QByteArray, keys);
        const QString a = Folder->File("A.CFG");
        PutFile(a, OldFile + keys);
        auto f = StartForm();
        f->Model().LoadSettings(a);
        QVERIFY(!f->Model().ChartPlace());
        QCOMPARE(f->Model().ChartFigures(), ChartOptions());
        f->Model().SaveSettings(a);
        QCOMPARE(FileBytes(a), OldFile + keys);
    }
};

QTEST_MAIN(TimingChartTest)
#include "tst_timingchart.moc"
