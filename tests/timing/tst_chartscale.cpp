// The timing chart's scale: the span of one trigger period, the time axis and its ticks at round
// numbers, and times as text.
#include "timing/ChartScale.h"

#include <QTest>
#include <cmath>

namespace {

// The chart's figures from "exposure 1,interframe[,exposure start,light delay]" in counts; empty:
// none.
ChartOptions OptionsOf(const QString &figures) {
    ChartOptions options;
    if (figures.isEmpty()) return options;
    const QStringList f = figures.split(',');
    options.Frames = CameraFrames{"", f[0].toLongLong(), f[1].toLongLong()};
    if (f.size() > 2) options.ExposureStartCounts = f[2].toLongLong();
    if (f.size() > 3) options.LightDelayCounts = f[3].toLongLong();
    return options;
}

} // namespace

class ChartScaleTest : public QObject {
    Q_OBJECT
  private slots:
    void Axis_data() {
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        QTest::addColumn<int>("maxTicks");
        QTest::addColumn<bool>("millis");
        QTest::addColumn<QString>("labels");
        QTest::newRow("59.94 Hz period")
            << 0.0 << 1e10 / 59940 << 10 << true << "0 2 4 6 8 10 12 14 16";
        QTest::newRow("1 ms is in ms")
            << 0.0 << 10000.0 << 10 << true << "0 0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 0.9 1";
        QTest::newRow("just under 1 ms is in us")
            << 0.0 << 9999.0 << 10 << false << "0 100 200 300 400 500 600 700 800 900";
        QTest::newRow("step 5") << 0.0 << 400000.0 << 10 << true << "0 5 10 15 20 25 30 35 40";
        QTest::newRow("few ticks") << 0.0 << 400000.0 << 3 << true << "0 20 40";
        QTest::newRow("zoomed on a laser pair, 10 ms + 5 us")
            << 100000.0 << 100050.0 << 5 << false << "10000 10001 10002 10003 10004 10005";
        QTest::newRow("range off the round numbers")
            << 12345.0 << 12367.0 << 4 << false << "1235 1236";
        QTest::newRow("tenths of a microsecond")
            << 0.0 << 5.0 << 5 << false << "0 0.1 0.2 0.3 0.4 0.5";
        QTest::newRow("long external span")
            << 0.0 << 2.2e9 << 8 << true << "0 50000 100000 150000 200000";
        QTest::newRow("empty range") << 5.0 << 5.0 << 10 << false << "";
        QTest::newRow("reversed range") << 5.0 << 1.0 << 10 << false << "";
        QTest::newRow("not a number") << 0.0 << std::nan("") << 10 << false << "";
    }
    void Axis() {
        QFETCH(double, start);
        QFETCH(double, end);
        QFETCH(int, maxTicks);
        QFETCH(bool, millis);
        QFETCH(QString, labels);
        const AxisScale axis = AxisScaleOf(start, end, maxTicks);
        QStringList shown;
        for (double t : axis.Ticks) {
            QVERIFY(t >= start - 1e-6 && t <= end + 1e-6);
            shown << QString::fromStdString(TickLabel(axis, t));
        }
        QCOMPARE(shown.join(' '), labels);
        if (!labels.isEmpty()) QCOMPARE(axis.Millis, millis);
    }

    // Far from zero a tiny range must still give a bounded list (no endless loop).
    void AxisFarFromZero() {
        const AxisScale axis = AxisScaleOf(1e15, 1e15 + 1, 10);
        QVERIFY(axis.Ticks.size() <= 12);
    }

    void Span_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<qlonglong>("milliHz");
        QTest::addColumn<qlonglong>("latestDelay");
        QTest::addColumn<qlonglong>("width");
        QTest::addColumn<double>("end");
        QTest::addColumn<int>("kind");
        QTest::addColumn<qlonglong>("extRate"); // 0: none
        QTest::addColumn<int>("periods");
        const int Hz = 0, KHz = 1, Ext = 2;
        const int Period = 0, ExternalRate = 1, External = 2, NoPeriod = 3;
        QTest::newRow("59.94 Hz") << Hz << 59940LL << 100000LL << 5000LL << 1e10 / 59940 << Period
                                  << 0LL << 1;
        QTest::newRow("2 kHz") << KHz << 2000000LL << 100LL << 50LL << 5000.0 << Period << 0LL << 1;
        // The period drawn is that of the frequency sent: 1.0009 kHz goes out as F 1000.
        QTest::newRow("1.0009 kHz is sent as 1000 Hz")
            << KHz << 1000900LL << 100LL << 50LL << 10000.0 << Period << 0LL << 1;
        QTest::newRow("59.944 Hz is sent as 59.94 Hz")
            << Hz << 59944LL << 100LL << 50LL << 1e10 / 59940 << Period << 0LL << 1;
        QTest::newRow("0.004 Hz is sent as 0 Hz")
            << Hz << 4LL << 100000LL << 5000LL << 115500.0 << NoPeriod << 0LL << 1;
        QTest::newRow("three periods of 1 kHz")
            << KHz << 1000000LL << 100LL << 50LL << 30000.0 << Period << 0LL << 3;
        QTest::newRow("external clock at an expected 15 Hz, divided by 2")
            << Ext << 0LL << 100LL << 50LL << 2e10 / 15000 << ExternalRate << 15000LL << 1;
        // The latest end (delay + width) plus 10 %.
        QTest::newRow("Ext") << Ext << 0LL << 100000LL << 5000LL << 115500.0 << External << 0LL
                             << 1;
        QTest::newRow("Ext, a negative width ends before its delay")
            << Ext << 0LL << 100000LL << -5000LL << 110000.0 << External << 0LL << 1;
        QTest::newRow("Ext, nothing after the trigger")
            << Ext << 0LL << 0LL << 0LL << EmptySpanCounts << External << 0LL << 1;
        QTest::newRow("0 Hz") << Hz << 0LL << 100000LL << 5000LL << 115500.0 << NoPeriod << 0LL
                              << 1;
        QTest::newRow("negative frequency")
            << Hz << -1000LL << 100000LL << 5000LL << 115500.0 << NoPeriod << 0LL << 1;
        QTest::newRow("frequency beyond 32 bits")
            << KHz << 3000000000LL << 100000LL << 5000LL << 115500.0 << NoPeriod << 0LL << 1;
    }
    void Span() {
        QFETCH(int, mode);
        QFETCH(qlonglong, milliHz);
        QFETCH(qlonglong, latestDelay);
        QFETCH(qlonglong, width);
        QFETCH(double, end);
        QFETCH(int, kind);
        QFETCH(qlonglong, extRate);
        QFETCH(int, periods);
        TimingValues values;
        values.Mode = static_cast<FrequencyMode>(mode);
        values.CameraFreqMilliHz = TimingCount(milliHz);
        values.ChannelDelay[3] = TimingCount(latestDelay);
        values.PulseWidth = {TimingCount(0), TimingCount(0), TimingCount(0), TimingCount(width),
                             TimingCount(0)};
        ChartOptions options;
        if (extRate > 0) {
            options.ExtClockMilliHz = extRate;
            values.ExtClkDivIndex = 4; // 1/2 on the falling edge
        }
        options.Periods = periods;
        const ChartSpan span = ChartSpanOf(values, options);
        QVERIFY2(std::abs(span.End - end) < 1e-6, qPrintable(QString::number(span.End)));
        QCOMPARE(static_cast<int>(span.Kind), kind);
    }

    // The laser group: the firing edges of laser 1 to AUX 2, the light pulses, the camera
    // trigger and the frame edges near them, with a margin; the chart opens on it when it is tiny
    // against the period. Lamps at 1 ms and 1.1 ms, light at 1.18 ms and 1.28 ms.
    void LaserGroup_data() {
        QTest::addColumn<qlonglong>("milliHz");
        QTest::addColumn<qlonglong>("camera");
        QTest::addColumn<QString>("figures"); // "exposure 1,interframe[,exposure start,light]"
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        QTest::addColumn<bool>("tiny");
        // 280 us wide, margin 70 us.
        QTest::newRow("Nd:YAG at 15 Hz") << 15000LL << 11000LL << "" << 9300.0 << 13500.0 << true;
        QTest::newRow("the same at 1 kHz")
            << 1000000LL << 11000LL << "" << 9300.0 << 13500.0 << false;
        // Frame 2 opens at 1.3501 ms, after the last light pulse: the group reaches it.
        QTest::newRow("frames widen the group")
            << 15000LL << 11000LL << "2500,1" << 9124.75 << 14376.25 << true;
        // The camera triggers at 0.9 ms, before the first lamp: frame 1 is taken whole.
        QTest::newRow("frame 1 opens before the first lamp")
            << 15000LL << 9000LL << "2500,1" << 8050.0 << 13750.0 << true;
        QTest::newRow("camera trigger before the first lamp, no frames")
            << 15000LL << 9000LL << "" << 8050.0 << 13750.0 << true;
        // Exposure 20 us from 4 us after the trigger at 1.3 ms: frame 1 1.304-1.324 ms, frame 2
        // from 1.3241 ms; the light 10 us after the Q-switches, at 1.19 and 1.29 ms.
        QTest::newRow("exposure start and light delays")
            << 15000LL << 13000LL << "200,1,40,100" << 9189.75 << 14051.25 << true;
    }
    void LaserGroup() {
        QFETCH(qlonglong, milliHz);
        QFETCH(qlonglong, camera);
        QFETCH(QString, figures);
        QFETCH(double, start);
        QFETCH(double, end);
        QFETCH(bool, tiny);
        TimingValues values;
        values.Mode = milliHz >= 1000000 ? FrequencyMode::KHz : FrequencyMode::Hz;
        values.CameraFreqMilliHz = TimingCount(milliHz);
        values.ChannelDelay = {TimingCount(camera), TimingCount(10000), TimingCount(11000),
                               TimingCount(11800), TimingCount(12800)};
        const ChartOptions options = OptionsOf(figures);
        const TimeRange group = LaserGroupOf(values, options);
        QVERIFY2(std::abs(group.Start - start) < 0.01, qPrintable(QString::number(group.Start)));
        QVERIFY2(std::abs(group.End - end) < 0.01, qPrintable(QString::number(group.End)));
        QCOMPARE(LaserGroupTiny(values, options), tiny);
    }

    // What delta t is read against: the two lights and the frame edge between them.
    void DeltaTGroup_data() {
        QTest::addColumn<QList<qlonglong>>("aux"); // AUX 1, AUX 2
        QTest::addColumn<QString>("figures");      // as above, the camera at 1.1 ms
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        // dt 100 us: margin 25 us.
        QTest::newRow("dt 100 us") << QList<qlonglong>{11800, 12800} << "" << 11550.0 << 13050.0;
        QTest::newRow("dt 20 us at 1 kHz")
            << QList<qlonglong>{1800, 2000} << "" << 1750.0 << 2050.0;
        // Frame 1 ends at 1.19 ms, frame 2 opens at 1.1902 ms: between the lights.
        QTest::newRow("the frame edge between the lights")
            << QList<qlonglong>{11800, 12800} << "900,2" << 11550.0 << 13050.0;
        // Frame 1 ends at 1.35 ms, after the second light: the edge is shown with them.
        QTest::newRow("the frame edge after both lights")
            << QList<qlonglong>{11800, 12800} << "2500,2" << 11374.5 << 13927.5;
        QTest::newRow("dt 0: at least 1 us either side")
            << QList<qlonglong>{11800, 11800} << "" << 11790.0 << 11810.0;
        QTest::newRow("the light delay moves both")
            << QList<qlonglong>{11800, 12800} << "900,2,0,50" << 11600.0 << 13100.0;
    }
    void DeltaTGroup() {
        QFETCH(QList<qlonglong>, aux);
        QFETCH(QString, figures);
        QFETCH(double, start);
        QFETCH(double, end);
        TimingValues values;
        values.ChannelDelay = {TimingCount(11000), TimingCount(10000), TimingCount(11000),
                               TimingCount(aux[0]), TimingCount(aux[1])};
        const TimeRange group = DeltaTGroupOf(values, OptionsOf(figures));
        QVERIFY2(std::abs(group.Start - start) < 0.01, qPrintable(QString::number(group.Start)));
        QVERIFY2(std::abs(group.End - end) < 0.01, qPrintable(QString::number(group.End)));
    }

    // The camera's exposure starts after its trigger; the light comes after its Q-switch.
    void FramesAndLights() {
        TimingValues values;
        values.CameraFreqMilliHz = TimingCount(15000);
        values.ChannelDelay = {TimingCount(11000), TimingCount(10000), TimingCount(11000),
                               TimingCount(11800), TimingCount(12800)};
        const ChartOptions options = OptionsOf("900,2,35,7");
        const std::optional<FrameTimes> frames = FrameTimesOf(values, options);
        QVERIFY(frames);
        QCOMPARE(frames->Frame1Start, 11035.0);
        QCOMPARE(frames->Frame1End, 11935.0);
        QCOMPARE(frames->Frame2Start, 11937.0);
        QCOMPARE(frames->Frame2End, 1e10 / 15000);
        const LightTimes lights = LightTimesOf(values, options);
        QCOMPARE(lights.Light1, 11807.0);
        QCOMPARE(lights.Light2, 12807.0);
        QCOMPARE(LightTimesOf(values).Light1, 11800.0);
    }

    void Texts_data() {
        QTest::addColumn<double>("counts");
        QTest::addColumn<QString>("text");
        QTest::newRow("period of 59.94 Hz") << 1e10 / 59940 << "16.6834 ms";
        QTest::newRow("1 ms") << 10000.0 << "1 ms";
        QTest::newRow("500 us") << 5000.0 << "500 µs";
        QTest::newRow("0.1 us") << 1.0 << "0.1 µs";
        QTest::newRow("zero") << 0.0 << "0 µs";
        QTest::newRow("negative") << -15000.0 << "-1.5 ms";
    }
    void Texts() {
        QFETCH(double, counts);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(FormatTimeCount(counts)), text);
    }

    // One unit per view, chosen by the span shown, and every time of the view in it, exact to
    // 0.1 us.
    void TimesInTheViewsUnit_data() {
        QTest::addColumn<double>("span");
        QTest::addColumn<double>("counts");
        QTest::addColumn<QString>("text");
        QTest::newRow("15 Hz period: ms") << 666666.7 << 11801.0 << "1.1801 ms";
        QTest::newRow("1 ms span: ms") << 10000.0 << 500.0 << "0.05 ms";
        QTest::newRow("0.1 us in ms") << 10000.0 << 1.0 << "0.0001 ms";
        QTest::newRow("laser group: us") << 4200.0 << 11801.0 << "1180.1 µs";
        QTest::newRow("a zoom on dt: us") << 120.0 << 10903.0 << "1090.3 µs";
        QTest::newRow("a period in us") << 4200.0 << 1e10 / 15000 << "66666.7 µs";
        QTest::newRow("zero") << 4200.0 << 0.0 << "0 µs";
        QTest::newRow("negative in ms") << 20000.0 << -199.0 << "-0.0199 ms";
    }
    void TimesInTheViewsUnit() {
        QFETCH(double, span);
        QFETCH(double, counts);
        QFETCH(QString, text);
        const TimeUnit unit = TimeUnitOfSpan(span);
        QCOMPARE(QString::fromStdString(FormatTimeIn(counts, unit)), text);
        // The axis of the same span is in the same unit.
        QCOMPARE(AxisScaleOf(0, span, 10).Millis, unit == TimeUnit::Ms);
    }

    void Frequency() {
        TimingValues values;
        values.CameraFreqMilliHz = TimingCount(59940);
        QCOMPARE(FormatFrequency(values), std::string("59.94 Hz"));
        values.Mode = FrequencyMode::KHz;
        values.CameraFreqMilliHz = TimingCount(1500000);
        QCOMPARE(FormatFrequency(values), std::string("1.5 kHz"));
    }
};

QTEST_APPLESS_MAIN(ChartScaleTest)
#include "tst_chartscale.moc"
