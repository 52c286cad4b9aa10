// The timing chart's scale: the span of one trigger period, the time axis and its ticks at round
// numbers, and times as text.
#include "timing/ChartScale.h"

#include <QTest>
#include <cmath>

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
        const int Hz = 0, KHz = 1, Ext = 2;
        const int Period = 0, External = 1, NoPeriod = 2;
        QTest::newRow("59.94 Hz") << Hz << 59940LL << 100000LL << 5000LL << 1e10 / 59940 << Period;
        QTest::newRow("2 kHz") << KHz << 2000000LL << 100LL << 50LL << 5000.0 << Period;
        // The latest end (delay + width) plus 10 %.
        QTest::newRow("Ext") << Ext << 0LL << 100000LL << 5000LL << 115500.0 << External;
        QTest::newRow("Ext, a negative width ends before its delay")
            << Ext << 0LL << 100000LL << -5000LL << 110000.0 << External;
        QTest::newRow("Ext, nothing after the trigger")
            << Ext << 0LL << 0LL << 0LL << EmptySpanCounts << External;
        QTest::newRow("0 Hz") << Hz << 0LL << 100000LL << 5000LL << 115500.0 << NoPeriod;
        QTest::newRow("negative frequency")
            << Hz << -1000LL << 100000LL << 5000LL << 115500.0 << NoPeriod;
        QTest::newRow("frequency beyond 32 bits")
            << KHz << 3000000000LL << 100000LL << 5000LL << 115500.0 << NoPeriod;
    }
    void Span() {
        QFETCH(int, mode);
        QFETCH(qlonglong, milliHz);
        QFETCH(qlonglong, latestDelay);
        QFETCH(qlonglong, width);
        QFETCH(double, end);
        QFETCH(int, kind);
        TimingValues values;
        values.Mode = static_cast<FrequencyMode>(mode);
        values.CameraFreqMilliHz = TimingCount(milliHz);
        values.ChannelDelay[3] = TimingCount(latestDelay);
        values.PulsWidth = {TimingCount(0), TimingCount(0), TimingCount(0), TimingCount(width),
                            TimingCount(0)};
        const ChartSpan span = ChartSpanOf(values);
        QCOMPARE(span.End, end);
        QCOMPARE(static_cast<int>(span.Kind), kind);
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
