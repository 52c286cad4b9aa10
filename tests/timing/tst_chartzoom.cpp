// The chart's zoom as a value: what each view shows, zooming to a range and about a time,
// panning, and keeping a view across a change of span, as a table.
#include "timing/ChartZoom.h"

#include <QTest>
#include <cmath>

namespace {

// 15 Hz-like fits with a span of `fullEnd`: the laser group from 930 to 1350 us, delta t's from
// 1155 to 1305 us.
ZoomFits FitsOf(double fullEnd, bool opensOnLasers) {
    ZoomFits fits;
    fits.Full = {0, fullEnd};
    fits.Lasers = {9300, 13500};
    fits.DeltaT = {11550, 13050};
    fits.OpensOnLasers = opensOnLasers;
    return fits;
}

// "opening", "full", "lasers", "dt", or "range START END" (zoomed to that range).
ChartZoom ViewOf(const QString &text, const ZoomFits &fits) {
    const QStringList w = text.split(' ');
    if (w[0] == "full") return ChartZoom::Full();
    if (w[0] == "lasers") return ChartZoom::Lasers();
    if (w[0] == "dt") return ChartZoom::DeltaT();
    if (w[0] == "range")
        return ChartZoom::Opening().ZoomedTo(fits, w[1].toDouble(), w[2].toDouble());
    return ChartZoom::Opening();
}

} // namespace

class ChartZoomTest : public QObject {
    Q_OBJECT
  private slots:
    void Zoom_data() {
        QTest::addColumn<QString>("view");
        QTest::addColumn<double>("fullEnd");
        QTest::addColumn<bool>("tiny"); // the laser group is tiny against the period
        // "none", "to START END", "about AT FACTOR", "pan COUNTS", "keep FULLEND" (the span
        // changed to that end)
        QTest::addColumn<QString>("action");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        QTest::addColumn<bool>("part"); // less than the whole span is shown
        const double p15 = 1e10 / 15000;
        QTest::newRow("opening on a tiny group")
            << "opening" << p15 << true << "none" << 9300.0 << 13500.0 << true;
        QTest::newRow("opening on everything")
            << "opening" << 20000.0 << false << "none" << 0.0 << 20000.0 << false;
        QTest::newRow("the laser group")
            << "lasers" << 20000.0 << false << "none" << 9300.0 << 13500.0 << true;
        QTest::newRow("delta t") << "dt" << p15 << true << "none" << 11550.0 << 13050.0 << true;
        QTest::newRow("full") << "full" << p15 << true << "none" << 0.0 << p15 << false;
        QTest::newRow("to a range")
            << "full" << 20000.0 << false << "to 2000 3000" << 2000.0 << 3000.0 << true;
        QTest::newRow("to a range given backwards")
            << "full" << 20000.0 << false << "to 3000 2000" << 2000.0 << 3000.0 << true;
        QTest::newRow("to less than half a microsecond")
            << "full" << 20000.0 << false << "to 7100 7100.5" << 7097.75 << 7102.75 << true;
        QTest::newRow("narrowest at the span's end")
            << "full" << 20000.0 << false << "to 19999 20000" << 19995.0 << 20000.0 << true;
        QTest::newRow("to more than the span")
            << "lasers" << 20000.0 << false << "to -50000 50000" << 0.0 << 20000.0 << false;
        QTest::newRow("to a range that is not a number")
            << "lasers" << 20000.0 << false << "to nan 3000" << 9300.0 << 13500.0 << true;
        QTest::newRow("a span shorter than the narrowest zoom")
            << "full" << 3.0 << false << "to 1 2" << 0.0 << 3.0 << false;
        // The time under the pointer stays: 7000 at 70 % of the view.
        QTest::newRow("about a time")
            << "full" << 10000.0 << false << "about 7000 0.64" << 2520.0 << 8920.0 << true;
        QTest::newRow("out about a time, stopped at the span")
            << "range 2000 3000" << 10000.0 << false << "about 2500 100" << 0.0 << 10000.0 << false;
        QTest::newRow("about with no factor")
            << "range 2000 3000" << 10000.0 << false << "about 2500 0" << 2000.0 << 3000.0 << true;
        QTest::newRow("pan") << "range 2000 3000" << 10000.0 << false << "pan 500" << 2500.0
                             << 3500.0 << true;
        QTest::newRow("pan stops at the end")
            << "range 2000 3000" << 10000.0 << false << "pan 50000" << 9000.0 << 10000.0 << true;
        QTest::newRow("pan stops at the trigger")
            << "range 2000 3000" << 10000.0 << false << "pan -50000" << 0.0 << 1000.0 << true;
        QTest::newRow("pan from the laser group")
            << "lasers" << p15 << true << "pan 1050" << 10350.0 << 14550.0 << true;
        QTest::newRow("pan of everything")
            << "full" << 10000.0 << false << "pan 500" << 0.0 << 10000.0 << false;
        // A span that changes: a zoom within stays, one cut by it is cut, one outside opens
        // anew.
        QTest::newRow("keep a zoom within the new span")
            << "range 3109 4000" << 10000.0 << false << "keep 5000" << 3109.0 << 4000.0 << true;
        QTest::newRow("keep a zoom cut by the new span")
            << "range 3109 4000" << 10000.0 << false << "keep 3333" << 3109.0 << 3333.0 << true;
        QTest::newRow("a zoom outside the new span opens anew")
            << "range 3109 4000" << 10000.0 << false << "keep 666" << 0.0 << 666.0 << false;
        QTest::newRow("a fit follows the new span")
            << "lasers" << p15 << true << "keep 12000" << 9300.0 << 12000.0 << true;
    }
    void Zoom() {
        QFETCH(QString, view);
        QFETCH(double, fullEnd);
        QFETCH(bool, tiny);
        QFETCH(QString, action);
        QFETCH(double, start);
        QFETCH(double, end);
        QFETCH(bool, part);
        ZoomFits fits = FitsOf(fullEnd, tiny);
        ChartZoom zoom = ViewOf(view, fits);
        const QStringList w = action.split(' ');
        const auto number = [&w](int i) { return w[i] == "nan" ? std::nan("") : w[i].toDouble(); };
        if (w[0] == "to") zoom = zoom.ZoomedTo(fits, number(1), number(2));
        if (w[0] == "about") zoom = zoom.ZoomedAbout(fits, number(1), number(2));
        if (w[0] == "pan") zoom = zoom.PannedBy(fits, number(1));
        if (w[0] == "keep") {
            fits = FitsOf(number(1), tiny);
            // The fits are cut to the span as ZoomFitsOf cuts them.
            fits.Lasers = ChartZoom::RangeWithin(fits.Full, 9300, 13500).value_or(fits.Full);
            zoom = zoom.KeptWithin(fits);
        }
        const ChartRange shown = zoom.Shown(fits);
        QVERIFY2(std::abs(shown.Start - start) < 1e-6 && std::abs(shown.End - end) < 1e-6,
                 qPrintable(QString("%1 - %2").arg(shown.Start).arg(shown.End)));
        QCOMPARE(zoom.ShowsPart(fits), part);
        QVERIFY(shown.Start >= fits.Full.Start && shown.End <= fits.Full.End);
    }

    // The fits of real timing: a group past the next trigger has nothing to fit.
    void FitsOfTiming() {
        TimingValues values;
        values.CameraFreqMilliHz = TimingCount(15000);
        values.ChannelDelay = {TimingCount(11000), TimingCount(10000), TimingCount(11000),
                               TimingCount(11800), TimingCount(12800)};
        ZoomFits fits = ZoomFitsOf(values, {});
        QCOMPARE(fits.Lasers, (ChartRange{9300, 13500}));
        QCOMPARE(fits.DeltaT, (ChartRange{11550, 13050}));
        QVERIFY(fits.OpensOnLasers);
        for (size_t ch = 0; ch < 5; ++ch)
            values.ChannelDelay[ch] = values.ChannelDelay[ch] + TimingCount(700000); // 70 ms on
        fits = ZoomFitsOf(values, {});
        QCOMPARE(fits.Lasers, fits.Full);
        QCOMPARE(fits.DeltaT, fits.Full);
    }
};

QTEST_APPLESS_MAIN(ChartZoomTest)
#include "tst_chartzoom.moc"
