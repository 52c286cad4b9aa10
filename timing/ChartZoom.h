#pragma once
// The part of the chart's span that a view shows and how zooming and panning move it: a value
// type without widgets, so that its arithmetic is checked as a table and the window only turns
// gestures into its calls. Times are counts of 0.1 us held as double (a span far beyond 32 bits
// still zooms). Standard library only.
#include "timing/ChartOptions.h"
#include "timing/TimingValues.h"

#include <optional>

// A time range shown, Start to End.
struct ChartRange {
    double Start = 0, End = 1;
    double Width() const { return End - Start; }
    friend bool operator==(const ChartRange &, const ChartRange &) = default;
};

// The ranges a view can take for the timing drawn, each within the full span.
struct ZoomFits {
    ChartRange Full;            // the whole span, from the trigger
    ChartRange Lasers;          // the laser group with its margin (Full when it lies outside)
    ChartRange DeltaT;          // the two lights and the frame edge between them (likewise)
    bool OpensOnLasers = false; // the laser group is tiny against the period
};
ZoomFits ZoomFitsOf(const TimingValues &values, const ChartOptions &options);

class ChartZoom {
  public:
    // Zooming in stops at half a microsecond.
    static constexpr double MinSpan = 5;
    enum class View {
        Opening, // the laser group when it is tiny against the period, else everything; it
                 // follows the timing until the operator picks a view
        Full,
        Lasers,
        DeltaT,
        Range, // a range the operator zoomed or panned to
    };

    // The opening view.
    ChartZoom() = default;
    static ChartZoom Opening() { return ChartZoom(View::Opening); }
    static ChartZoom Full() { return ChartZoom(View::Full); }
    static ChartZoom Lasers() { return ChartZoom(View::Lasers); }
    static ChartZoom DeltaT() { return ChartZoom(View::DeltaT); }

    // What the view shows of these fits.
    ChartRange Shown(const ZoomFits &fits) const;
    // Whether it shows less than the whole span (the overview is shown with it then).
    bool ShowsPart(const ZoomFits &fits) const;

    // A range chosen: put within the span, at least MinSpan wide where the span allows (widened
    // about its centre); one that covers the span is the full view. A range that is not a
    // number leaves the view as it is.
    ChartZoom ZoomedTo(const ZoomFits &fits, double start, double end) const;
    // By `factor` (below 1 zooms in) about the time `at`, which stays where it is on screen.
    ChartZoom ZoomedAbout(const ZoomFits &fits, double at, double factor) const;
    // Moved by `counts` within the span, keeping the width.
    ChartZoom PannedBy(const ZoomFits &fits, double counts) const;
    // After the timing or the span changed: a zoomed range stays while it still lies within the
    // span (cut to it); otherwise the view opens anew. The other views follow the timing.
    ChartZoom KeptWithin(const ZoomFits &fits) const;

    // `start` to `end` within `full`, at least MinSpan wide where `full` allows; nothing for a
    // range that is not a number or an empty span.
    static std::optional<ChartRange> RangeWithin(const ChartRange &full, double start, double end);

    friend bool operator==(const ChartZoom &, const ChartZoom &) = default;

  private:
    explicit ChartZoom(View kind, ChartRange range = {}) : Kind(kind), Range(range) {}
    View Kind = View::Opening;
    ChartRange Range; // View::Range only
};
