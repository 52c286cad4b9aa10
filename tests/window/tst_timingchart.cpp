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
#include <QFontMetricsF>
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

ChartPlan PlanOf(const TimingValues &values, const ChartRange &range,
                 const ChartOptions &options = {}) {
    return ChartPlanOf(QRectF(QPointF(0, 0), QSizeF(ChartSize)), ChartPictureOf(values, options),
                       range);
}

ChartLayout LayoutOf(const TimingValues &values, const ChartOptions &options = {}) {
    return PlanOf(values, {0, 10000}, options).Layout;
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

// The cases an operator sets up: the timing, the chart's figures and the settings' title.
struct ChartCase {
    TimingValues Values;
    ChartOptions Options;
    QString Title;
};
ChartCase CaseOf(const QString &name) {
    ChartCase c{PivTiming(), {}, "PIV 15 Hz"};
    c.Options.Frames = ::CameraFrames{"DF-2000", 900, 2}; // frame 1 1.1 - 1.19 ms
    auto &d = c.Values.ChannelDelay;
    if (name == "1 kHz dt 20 us") {
        c.Values.Mode = FrequencyMode::KHz;
        c.Values.CameraFreqMilliHz = TimingCount(1000000);
        d = {TimingCount(1500), TimingCount(0), TimingCount(200), TimingCount(1800),
             TimingCount(2000)};
        c.Options.Frames = ::CameraFrames{"HS", 390, 2};
    } else if (name == "dt 0") {
        d[4] = d[3];
    } else if (name == "dt below zero while on") {
        d[4] = TimingCount(11601); // -0.02 ms as the entry gives it
        d[2] = TimingCount(10601);
    } else if (name == "a light 0.1 us inside its frame") {
        c.Options.Frames = ::CameraFrames{"DF-2000", 801, 2};
    } else if (name == "generic") {
        c.Values.PivMode = false;
        c.Values.OutputOn = {true, false, true, false, false};
        c.Options = {};
        c.Title.clear();
    } else if (name == "three periods at 1 kHz") {
        c.Values = KnownTiming();
        c.Options = {};
        c.Options.Periods = 3;
    } else if (name == "external clock") {
        c.Values.Mode = FrequencyMode::Ext;
        c.Values.ExtClkDivIndex = 4;
    } else if (name == "every finding") {
        c.Values.CameraFreqMilliHz = TimingCount(-15000);
        d = {TimingCount(-1), TimingCount(10000), TimingCount(12000), TimingCount(11800),
             TimingCount(11700)};
        c.Values.PulseWidth[3] = TimingCount(0);
        c.Options.Frames = ::CameraFrames{"", 500, 2};
    }
    return c;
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

        // Every family list names the family drawn with first and a generic family last.
        const QString family = ChartFont().family();
        QVERIFY2(QFontDatabase::families().contains(family), qPrintable(family));
        QVERIFY(!svg.contains(QString::fromUtf8(PGothicName)));
        const QRegularExpression families("font-family=\"([^\"]*)\"");
        int lists = 0;
        for (auto m = families.globalMatch(svg); m.hasNext(); ++lists) {
            const QString list = m.next().captured(1).toHtmlEscaped();
            QVERIFY2(list.startsWith("&#x27;" + family + "&#x27;, ") ||
                         list.startsWith("'" + family + "', "),
                     qPrintable(list));
            QVERIFY2(list.endsWith(", sans-serif"), qPrintable(list));
        }
        QVERIFY(lists > 0);

        // Each text of the chart is one text element, whole.
        const QRectF area(QPointF(0, 0), chart.ChartArea().size());
        const ChartPlan plan =
            ChartPlanOf(area, chart.Shown(), chart.VisibleRange(), chart.OverviewShown());
        const QRegularExpression texts("<text [^>]*>([^<]*)</text>");
        QStringList written;
        for (auto m = texts.globalMatch(svg); m.hasNext();)
            written << m.next().captured(1);
        QStringList drawn;
        for (const ChartText &t : plan.Texts)
            drawn << t.Text.toHtmlEscaped();
        QCOMPARE(written, drawn);

        // Lines and filled shapes in the plot's rows stay within the plot's columns.
        const ChartLayout &layout = plan.Layout;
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
            {"dt label", plan.DeltaT->Label}};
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
        const ChartPlan plan = PlanOf(values, range);
        const ChartLayout &layout = plan.Layout;
        const QImage image = Render(values, range);
        const std::optional<ChartMark> dt = plan.DeltaT;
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

        const std::optional<ChartMark> lamp1 = plan.Lamps[0], lamp2 = plan.Lamps[1];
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
        const QRectF area(QPointF(0, 0), QSizeF(ChartSize));
        QVERIFY(!ChartPlanOf(area, ChartPictureOf(generic), range).DeltaT);
        QVERIFY(ChartPlanOf(area, ChartPictureOf(generic, {}, true), range).DeltaT);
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
        const ChartPlan plan = PlanOf(values, range, options);
        const ChartLayout &layout = plan.Layout;
        const QImage image = Render(values, range, options);
        const std::vector<FrameBand> &bands = plan.Frames;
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

    // No text covers another text or a trace (a pulse, a base line, a dimension line, a light
    // mark), at the window's least size and at common ones, for every case an operator sets up
    // and every view; each text fits its box within the chart, and the texts that matter are
    // there.
    void NoTextCoversAnother_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("view");
        QTest::addColumn<QSize>("size");
        TimingChartWindow chart;
        const QSize sizes[] = {
            chart.minimumSize(), {560, 360}, {820, 490}, {1000, 700}, {1600, 1000}};
        for (const char *name :
             {"15 Hz dt 100 us with frames", "1 kHz dt 20 us", "dt 0", "dt below zero while on",
              "a light 0.1 us inside its frame", "generic", "three periods at 1 kHz",
              "external clock", "every finding"})
            for (const char *view : {"opening", "full", "dt", "cut"})
                for (const QSize &size : sizes)
                    QTest::addRow("%s, %s, %dx%d", name, view, size.width(), size.height())
                        << name << view << size;
    }
    void NoTextCoversAnother() {
        QFETCH(QString, name);
        QFETCH(QString, view);
        QFETCH(QSize, size);
        const ChartCase c = CaseOf(name);
        TimingChartWindow chart;
        chart.resize(size);
        QCOMPARE(chart.size(), size);
        chart.SetOptions(c.Options);
        chart.SetTiming(c.Values);
        chart.SetSettingsTitle(c.Title);
        const double aux1 = static_cast<double>(c.Values.ChannelDelay[3].Value());
        const double aux2 = static_cast<double>(c.Values.ChannelDelay[4].Value());
        if (view == "full") chart.ShowAll();
        if (view == "dt") chart.FitDeltaT();
        // Delta t and the lamp marks run out of the view on the right.
        if (view == "cut") chart.ZoomTo(aux1 - 300, aux1 + std::max(50.0, (aux2 - aux1) / 2));
        const ChartPlan plan = chart.Plan();
        const QRectF area = chart.ChartArea();
        const auto describe = [](const ChartText &t) {
            return QString("'%1' at %2,%3 %4x%5")
                .arg(t.Text)
                .arg(t.Box.x())
                .arg(t.Box.y())
                .arg(t.Box.width())
                .arg(t.Box.height());
        };
        int names = 0, findings = 0;
        for (size_t i = 0; i < plan.Texts.size(); ++i) {
            const ChartText &t = plan.Texts[i];
            QVERIFY2(!t.Text.isEmpty() && area.contains(t.Box), qPrintable(describe(t)));
            const double advance = QFontMetricsF(ChartFont(t.Bold)).horizontalAdvance(t.Text);
            QVERIFY2(advance <= t.Box.width() + 0.01, qPrintable(describe(t)));
            for (size_t j = i + 1; j < plan.Texts.size(); ++j)
                QVERIFY2(!t.Box.intersects(plan.Texts[j].Box),
                         qPrintable(describe(t) + " covers " + describe(plan.Texts[j])));
            for (const QRectF &trace : plan.Traces)
                QVERIFY2(!t.Box.intersects(trace),
                         qPrintable(describe(t) + QString(" covers a trace at %1,%2 %3x%4")
                                                      .arg(trace.x())
                                                      .arg(trace.y())
                                                      .arg(trace.width())
                                                      .arg(trace.height())));
            names += t.Role == ChartTextRole::ChannelName;
            findings += t.Role == ChartTextRole::Finding;
        }
        QCOMPARE(names, 5);
        QVERIFY(findings >= 1);
        // Delta t is always shown where it is fitted, and in the PIV view from the default size
        // on wherever it lies in view.
        if (chart.Shown().PivView && (view == "dt" || (view != "full" && size.width() >= 820)))
            QVERIFY(plan.DeltaT);
    }

    // One unit per view, chosen by the span shown: the axis, the labels and marks, the range and
    // the findings all write their times in it.
    void OneUnitPerView_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("unit");
        QTest::newRow("15 Hz, the laser group") << "dt below zero while on"
                                                << "opening"
                                                << "µs";
        QTest::newRow("15 Hz, everything") << "dt below zero while on"
                                           << "full"
                                           << "ms";
        QTest::newRow("15 Hz, delta t") << "a light 0.1 us inside its frame"
                                        << "dt"
                                        << "µs";
        QTest::newRow("1 kHz, everything") << "1 kHz dt 20 us"
                                           << "full"
                                           << "ms";
        QTest::newRow("1 kHz, delta t") << "1 kHz dt 20 us"
                                        << "dt"
                                        << "µs";
    }
    void OneUnitPerView() {
        QFETCH(QString, name);
        QFETCH(QString, view);
        QFETCH(QString, unit);
        const ChartCase c = CaseOf(name);
        TimingChartWindow chart;
        chart.resize(1000, 600);
        chart.SetOptions(c.Options);
        chart.SetTiming(c.Values);
        if (view == "full") chart.ShowAll();
        if (view == "dt") chart.FitDeltaT();
        const ChartPlan plan = chart.Plan();
        const QString other = unit == "ms" ? QString::fromUtf8("µs") : " ms";
        int times = 0;
        for (const ChartText &t : plan.Texts) {
            QVERIFY2(!t.Text.contains(other), qPrintable(t.Text));
            times += t.Text.contains(unit);
        }
        QVERIFY(times >= 5);
        QCOMPARE(plan.Axis.Millis, unit == "ms");
    }

    // Each light pulse is marked where it comes (its AUX edge plus the laser's light delay); a
    // light nearer its frame's edge than the margin is a finding; frame names shorten in a
    // narrow band rather than vanish.
    void LightsAtTheFrameEdge() {
        ChartCase c = CaseOf("a light 0.1 us inside its frame");
        TimingChartWindow chart;
        chart.resize(1000, 600);
        chart.SetOptions(c.Options);
        chart.SetTiming(c.Values);
        chart.FitDeltaT();
        ChartPlan plan = chart.Plan();
        QCOMPARE(plan.Lights.size(), size_t(2));
        QCOMPARE(plan.Lights[0].At.x(), plan.Layout.X(plan.Range, 11800));
        QCOMPARE(plan.Lights[1].At.x(), plan.Layout.X(plan.Range, 12800));
        QVERIFY(plan.Layout.Row(3).contains(plan.Lights[0].At));
        QVERIFY(plan.Layout.Row(4).contains(plan.Lights[1].At));
        QCOMPARE(plan.Findings.size(), size_t(1));
        QCOMPARE(plan.Findings[0].Kind, WarningKind::NearFrameEdge);
        QCOMPARE(QString::fromStdString(plan.Findings[0].Text),
                 QString::fromUtf8("光パルス1 (AUX1 1180 µs) がフレーム1の終わり (1180.1 µs) まで "
                                   "0.1 µs しかありません (余裕 1 µs 未満)。"));
        // A light 0.5 us after its Q-switch: past the end of frame 1, an image pair lost.
        c.Options.LightDelayCounts = 5;
        chart.SetOptions(c.Options);
        plan = chart.Plan();
        QCOMPARE(plan.Lights[0].At.x(), plan.Layout.X(plan.Range, 11805));
        QCOMPARE(plan.Findings[0].Kind, WarningKind::OutsideFrame);
        QCOMPARE(plan.Findings[0].Severity, WarningSeverity::Error);

        // At 1 kHz frame 1 is 39 us wide: named short, not left out.
        const ChartCase fast = CaseOf("1 kHz dt 20 us");
        chart.SetOptions(fast.Options);
        chart.SetTiming(fast.Values);
        chart.ShowAll();
        QStringList frames;
        for (const ChartText &t : chart.Plan().Texts)
            if (t.Role == ChartTextRole::FrameName) frames << t.Text;
        QCOMPARE(frames, QStringList({"F1", QString::fromUtf8("フレーム2")}));
    }

    // A dimension line cut by the view ends there in a mark that says it continues, not in an
    // arrow head.
    void CutDimensionLine() {
        TimingChartWindow chart;
        chart.resize(1000, 600);
        chart.SetTiming(PivTiming());
        chart.ZoomTo(11500, 12300); // dt runs from 1180 us to 1280 us
        const ChartPlan plan = chart.Plan();
        QVERIFY(plan.DeltaT && !plan.DeltaT->Cut1 && plan.DeltaT->Cut2);
        const ChartMark &dt = *plan.DeltaT;
        QCOMPARE(dt.X2, plan.Layout.Plot.right());
        const QImage image = chart.RenderImage(chart.ChartArea().size().toSize());
        const auto at = [&](double dx, double dy) {
            return image.pixelColor(static_cast<int>(dt.X2 + dx),
                                    static_cast<int>(dt.Y - plan.Layout.Header.top() + dy));
        };
        // The chevrons' strokes above and below the line, and no arrow head between them.
        QVERIFY(Near(at(-2, -2), DeltaTColour()) && Near(at(-2, 2), DeltaTColour()));
        QVERIFY(Near(at(-7, -2), DeltaTColour()) && Near(at(-7, 2), DeltaTColour()));
        QVERIFY(!Near(at(-4, 1), DeltaTColour()));
        // Its other end, in view, has its arrow head.
        const auto start = [&](double dx, double dy) {
            return image.pixelColor(static_cast<int>(dt.X1 + dx),
                                    static_cast<int>(dt.Y - plan.Layout.Header.top() + dy));
        };
        QVERIFY(Near(start(3, 1), DeltaTColour()));
    }

    // The header and the exports name the frequency, the camera's exposure and interframe times
    // and the settings' title.
    void HeaderNamesTheSettings() {
        const ChartCase c = CaseOf("15 Hz dt 100 us with frames");
        TimingChartWindow chart;
        chart.resize(1000, 600);
        chart.SetOptions(c.Options);
        chart.SetTiming(c.Values);
        chart.SetSettingsTitle(QString::fromUtf8("渦 15 Hz"));
        QStringList header;
        for (const ChartText &t : chart.Plan().Texts)
            if (t.Role == ChartTextRole::Header) header << t.Text;
        const QString all = header.join(' ');
        for (const char *part :
             {"15 Hz", "1周期 66666.7 µs", "拡大表示 930 µs – 1350 µs", "カメラ DF-2000",
              "露光 90 µs", "フレーム間隔 0.2 µs", "設定: 渦 15 Hz"})
            QVERIFY2(all.contains(QString::fromUtf8(part)), qPrintable(all));
        QTemporaryDir dir;
        QVERIFY(chart.ExportSvg(dir.filePath("chart.svg")));
        QFile file(dir.filePath("chart.svg"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString svg = QString::fromUtf8(file.readAll());
        QVERIFY(svg.contains(QString::fromUtf8("<title>タイミングチャート – 渦 15 Hz</title>")));
        QVERIFY(svg.contains(QString::fromUtf8("露光 90 µs, フレーム間隔 0.2 µs")));
    }

    // A light pulse outside its frame loses the image pair: an error, in red.
    void MissedFrameIsRed() {
        ChartCase c = CaseOf("15 Hz dt 100 us with frames");
        c.Options.Frames = ::CameraFrames{"", 500, 2}; // frame 1 ends before light 1
        TimingChartWindow chart;
        chart.resize(ChartSize);
        chart.SetOptions(c.Options);
        chart.SetTiming(c.Values);
        const ChartPlan plan = chart.Plan();
        QCOMPARE(plan.Findings.size(), size_t(1));
        QCOMPARE(plan.Findings[0].Kind, WarningKind::OutsideFrame);
        bool red = false;
        for (const ChartText &t : plan.Texts)
            if (t.Role == ChartTextRole::Finding) red = t.Colour == QColor(210, 0, 0);
        QVERIFY(red);
        const QImage image = chart.RenderImage(chart.ChartArea().size().toSize());
        const double top = plan.Layout.Warnings.top() - plan.Layout.Header.top();
        QVERIFY(RedPixels(image, QRectF(8, top + 4, 12, 14)) > 20);
    }

    // "Δtに合わせる": the button and the key D fit the two lights and the frame edge between
    // them.
    void FitDeltaT() {
        ChartCase c = CaseOf("15 Hz dt 100 us with frames");
        TimingChartWindow chart;
        chart.resize(ChartSize);
        chart.SetOptions(c.Options);
        chart.SetTiming(c.Values);
        chart.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chart));
        const ChartRange dt = chart.DeltaTRange();
        QCOMPARE(dt.Start, 11550.0);
        QCOMPARE(dt.End, 13050.0);
        chart.findChild<QToolButton *>("ChartFitDeltaT")->click();
        QCOMPARE(chart.VisibleRange(), dt);
        QTest::keyClick(&chart, Qt::Key_0);
        QCOMPARE(chart.VisibleRange(), chart.FullRange());
        QTest::keyClick(&chart, Qt::Key_D);
        QCOMPARE(chart.VisibleRange(), dt);
        // dt takes two thirds of the plot.
        const ChartLayout layout = chart.Layout();
        QVERIFY(layout.X(dt, 12800) - layout.X(dt, 11800) > layout.Plot.width() * 0.6);
        // At the least size the buttons' texts shorten and every button stays whole.
        chart.resize(chart.minimumSize());
        int right = 0;
        for (const char *name :
             {"ChartFitLasers", "ChartFitDeltaT", "ChartShowAll", "ChartSettings"}) {
            auto *button = chart.findChild<QToolButton *>(name);
            QVERIFY(button->geometry().left() >= right);
            right = button->geometry().right();
            QVERIFY(button->width() >= button->sizeHint().width());
        }
        QVERIFY(right < chart.width());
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

    // The window keeps its plan between changes: after a change of any of what the plan is made
    // from, the plan it gives is the one laid out afresh, and not the one before.
    void KeptPlanFollowsEachChange_data() {
        QTest::addColumn<QString>("change");
        for (const char *change :
             {"timing", "figures", "title", "PIV view", "zoom", "size", "size while hidden"})
            QTest::newRow(change) << QString(change);
    }
    void KeptPlanFollowsEachChange() {
        QFETCH(QString, change);
        // What a plan shows: its range, its plot and every text where it stands.
        const auto shown = [](const ChartPlan &plan) {
            QStringList lines{QString("range %1 to %2, plot %3,%4 %5x%6")
                                  .arg(plan.Range.Start)
                                  .arg(plan.Range.End)
                                  .arg(plan.Layout.Plot.x())
                                  .arg(plan.Layout.Plot.y())
                                  .arg(plan.Layout.Plot.width())
                                  .arg(plan.Layout.Plot.height())};
            for (const ChartText &t : plan.Texts)
                lines << QString("'%1' at %2,%3 %4x%5")
                             .arg(t.Text)
                             .arg(t.Box.x())
                             .arg(t.Box.y())
                             .arg(t.Box.width())
                             .arg(t.Box.height());
            return lines;
        };
        TimingChartWindow chart;
        chart.resize(ChartSize);
        chart.SetTiming(KnownTiming());
        if (change != "size while hidden") {
            chart.show();
            QVERIFY(QTest::qWaitForWindowExposed(&chart));
        }
        const QStringList before = shown(chart.Plan());
        if (change == "timing") {
            TimingValues values = KnownTiming();
            values.ChannelDelay[1] = TimingCount(600);
            chart.SetTiming(values);
        }
        if (change == "figures") {
            ChartOptions options;
            options.Frames = ::CameraFrames{"DF-2000", 900, 2};
            chart.SetOptions(options);
        }
        if (change == "title") chart.SetSettingsTitle("PIV");
        if (change == "PIV view") chart.SetPivViewOutsidePivMode(true);
        if (change == "zoom") chart.ZoomTo(2000, 6000);
        if (change.startsWith("size")) chart.resize(800, 350);
        const QStringList kept = shown(chart.Plan());
        QCOMPARE(kept, shown(ChartPlanOf(chart.ChartArea(), chart.Shown(), chart.VisibleRange(),
                                         chart.OverviewShown())));
        QVERIFY(kept != before);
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
            for (const TimingWarning &w : chart->Plan().Findings)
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
        QVERIFY(chart->Plan().Findings.empty());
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

        // An output on and a dt below zero entered in PIV mode: nothing is sent, the entry stays
        // red, the output stays on, and the finding says that the controller keeps the timing
        // it was last sent.
        f->Model().SetPivMode(true, Operator);
        f->Model().EditEntry(PanelEntry::PivLightInterval, "-0.02");
        QCOMPARE(PressEnterIn(f->Model(), PanelEntry::PivLightInterval).Refusal,
                 ActionRefusal::Refused);
        QVERIFY(f->Model().EntryRed(PanelEntry::PivLightInterval));
        QVERIFY(f->Model().OutputOn(0));
        refused = finding(WarningKind::SwitchOnRefused);
        QVERIFY(refused && refused->Channels == (std::vector<int>{3, 4}));
        QVERIFY2(QString::fromStdString(refused->Text)
                     .endsWith(QString::fromUtf8("出力がONなので送信しません。コントローラは最後に"
                                                 "送信したタイミングのままです。")),
                 refused->Text.c_str());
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
        QString warning, delaysWarning;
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
            // The frame edge's figures: a delay below zero is refused too; the margin's field
            // left empty stays unset (1 us).
            dialog->ExposureStart->setText("0.5");
            dialog->LightDelay->setText("-0.1");
            AnswerMessageBox("OK", &delaysWarning);
            dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
            QVERIFY(dialog->isVisible());
            dialog->LightDelay->setText("0.1");
            dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        });
        poll.start();
        chart->findChild<QToolButton *>("ChartSettings")->click();
        QVERIFY(ran);
        QVERIFY(warning.contains(QString::fromUtf8("露光時間")));
        QVERIFY(delaysWarning.contains(QString::fromUtf8("光の遅れ")));
        ChartOptions expected;
        expected.Frames = ::CameraFrames{"PIVcam", 900, 2};
        expected.ExtClockMilliHz = 15000;
        expected.Periods = 2;
        expected.ExposureStartCounts = 5;
        expected.LightDelayCounts = 1;
        QCOMPARE(chart->Options(), expected);
        QCOMPARE(f->Model().ChartFigures(), expected);

        f->Model().SaveSettings(a);
        QCOMPARE(FileBytes(a), placed + "ChartCameraName=PIVcam\r\nChartExposure1=900\r\n"
                                        "ChartInterframe=2\r\nChartExtClock=15000\r\n"
                                        "ChartPeriods=2\r\nChartExposureStart=5\r\n"
                                        "ChartLightDelay=1\r\n");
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
                          "ChartExtClock=0\r\nChartPeriods=50\r\nChartExposureStart=-5\r\n"
                          "ChartLightDelay=1.5\r\nChartFrameMargin=x\r\n");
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
