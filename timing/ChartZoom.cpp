/*
 * Works out which stretch of the span is on screen and how gestures change it. ZoomFitsOf turns
 * timing and options into the ranges that Shown picks from, so the named views move with each new
 * set of fits. Zooming and panning leave the object alone and return a new one, passing through
 * ZoomedTo and RangeWithin for the limits. A stored range does not adapt by itself: call
 * KeptWithin when the fits change.
 */
#include "timing/ChartZoom.h"

#include "timing/ChartScale.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// A group within the span, or the whole span when the group lies wholly outside it (past the
// next trigger there is nothing to fit).
ChartRange FitWithin(const ChartRange &full, const TimeRange &group) {
    // Without this test, clamping would squash an outside group onto the span's edge and
    // RangeWithin would widen it to a meaningless sliver.
    if (group.End <= full.Start || group.Start >= full.End) return full;
    return ChartZoom::RangeWithin(full, group.Start, group.End).value_or(full);
}

} // namespace

ZoomFits ZoomFitsOf(const TimingValues &values, const ChartOptions &options) {
    ZoomFits fits;
    fits.Full = {0, ChartSpanOf(values, options).End};
    fits.Lasers = FitWithin(fits.Full, LaserGroupOf(values, options));
    fits.DeltaT = FitWithin(fits.Full, DeltaTGroupOf(values, options));
    fits.OpensOnLasers = LaserGroupTiny(values, options);
    return fits;
}

std::optional<ChartRange> ChartZoom::RangeWithin(const ChartRange &full, double start, double end) {
    // An empty or reversed span must be turned away before std::clamp, which needs its lower bound
    // not above its upper one.
    if (!std::isfinite(start) || !std::isfinite(end) || !(full.End > full.Start))
        return std::nullopt;
    if (start > end) std::swap(start, end);
    start = std::clamp(start, full.Start, full.End);
    end = std::clamp(end, full.Start, full.End);
    if (end - start < MinSpan) {
        // Widened about its centre, moved to stay within the span.
        const double width = std::min(MinSpan, full.End - full.Start);
        // In a span of 0 to 1000, the range 998 to 1000 centres at 999 and would start at 996.5;
        // the clamp moves it to 995 to 1000.
        start = std::clamp((start + end - width) / 2, full.Start, full.End - width);
        end = start + width;
    }
    if (!(end > start)) return std::nullopt;
    return ChartRange{start, end};
}

ChartRange ChartZoom::Shown(const ZoomFits &fits) const {
    switch (Kind) {
    case View::Range:
        return Range;
    case View::Lasers:
        return fits.Lasers;
    case View::DeltaT:
        return fits.DeltaT;
    case View::Opening:
        if (fits.OpensOnLasers) return fits.Lasers;
        break;
    case View::Full:
        break;
    }
    return fits.Full;
}

bool ChartZoom::ShowsPart(const ZoomFits &fits) const {
    const ChartRange shown = Shown(fits);
    return shown.Start > fits.Full.Start || shown.End < fits.Full.End;
}

ChartZoom ChartZoom::ZoomedTo(const ZoomFits &fits, double start, double end) const {
    const std::optional<ChartRange> range = RangeWithin(fits.Full, start, end);
    if (!range) return *this;
    // Kept as the full view rather than a range, so that it grows along when the span does.
    if (range->Start <= fits.Full.Start && range->End >= fits.Full.End) return Full();
    return ChartZoom(View::Range, *range);
}

ChartZoom ChartZoom::ZoomedAbout(const ZoomFits &fits, double at, double factor) const {
    if (!std::isfinite(factor) || !(factor > 0)) return *this;
    const ChartRange shown = Shown(fits);
    // Both sides scale alike: 0 to 1000 about 250 by 0.5 gives 125 to 625, with 250 still a
    // quarter of the way in. The limits in ZoomedTo can shift it.
    return ZoomedTo(fits, at - (at - shown.Start) * factor, at + (shown.End - at) * factor);
}

ChartZoom ChartZoom::PannedBy(const ZoomFits &fits, double counts) const {
    if (!std::isfinite(counts)) return *this;
    const ChartRange shown = Shown(fits);
    const double width = shown.Width();
    // Only the start is clamped, so the width survives at the edges: 600 to 800 moved by 500 in a
    // span of 1000 stops at 800 to 1000.
    const double start = std::clamp(shown.Start + counts, fits.Full.Start,
                                    std::max(fits.Full.Start, fits.Full.End - width));
    return ZoomedTo(fits, start, start + width);
}

ChartZoom ChartZoom::KeptWithin(const ZoomFits &fits) const {
    if (Kind != View::Range) return *this;
    if (Range.Start >= fits.Full.End || Range.End <= fits.Full.Start) return Opening();
    const std::optional<ChartRange> kept = RangeWithin(fits.Full, Range.Start, Range.End);
    // A range of 200 to 900 is cut to 200 to 500 when the span shrinks to 500. One that now covers
    // the span returns to the opening view, not to Full as in ZoomedTo.
    if (!kept || (kept->Start <= fits.Full.Start && kept->End >= fits.Full.End)) return Opening();
    return ChartZoom(View::Range, *kept);
}
