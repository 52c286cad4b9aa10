#pragma once
// The scale of the timing chart: the time span one trigger period covers, the time axis with
// its ticks at round numbers, and times as text. Standard library only; times are counts of
// 0.1 us held as double, so that a span far beyond 32 bits still maps to pixels.
#include "timing/ChartOptions.h"
#include "timing/TimingValues.h"

#include <optional>
#include <string>
#include <vector>

// Counts of 0.1 us in a millisecond and in a microsecond.
inline constexpr double CountsPerMs = 10000.0;
inline constexpr double CountsPerUs = 10.0;

// The trigger's period as a fraction of whole counts of 0.1 us, for exact comparisons:
// Numerator / Denominator.
struct TriggerPeriod {
    int64_t Numerator = 0;
    int64_t Denominator = 1;
    double Counts() const {
        return static_cast<double>(Numerator) / static_cast<double>(Denominator);
    }
    // The period rounded up to whole counts: an edge at or after it is at or after the next
    // trigger.
    int64_t CeilCounts() const { return (Numerator + Denominator - 1) / Denominator; }
};

// The trigger's period: 1 / the frequency the controller is sent (the F command's rounding);
// with the external clock, the divider / the rate the operator expects, when given. Nothing for
// the external clock without a rate, and for a frequency sent that is not above zero or that
// cannot be sent (there is no period to draw then).
std::optional<TriggerPeriod> TriggerPeriodOf(const TimingValues &values,
                                             const ChartOptions &options = {});

// The latest edge of any channel's pulse (delay or delay + width, whichever is later); 0 when
// every pulse lies at or before the trigger.
double LatestPulseEdgeOf(const TimingValues &values);

enum class SpanKind {
    Period,       // periods of the internal trigger
    ExternalRate, // periods of the external clock at the rate the operator expects
    External,     // external clock without a rate: the latest pulse end plus 10 %
    NoPeriod,     // Hz or kHz without a usable frequency: drawn as for the external clock
};

// The time range the chart shows at full view, from the trigger (0) to End.
struct ChartSpan {
    double End = 0;
    SpanKind Kind = SpanKind::Period;
    double Period = 0; // one trigger period (Period, ExternalRate); 0 without one
    int Periods = 1;   // how many periods End covers
};
// With no pulse after the trigger the external span is this long: 1 ms.
inline constexpr double EmptySpanCounts = CountsPerMs;
// One period, or as many as the options ask, with a period; otherwise the latest edge + 10 %.
ChartSpan ChartSpanOf(const TimingValues &values, const ChartOptions &options = {});

// The laser group: the firing edges of laser 1 to AUX 2 (their delays), the light pulses, the
// camera trigger and, with camera frames, the whole of frame 1 and the start of frame 2, with a
// margin on either side of a quarter of the group's width and at least 5 us.
struct TimeRange {
    double Start = 0, End = 0;
};
TimeRange LaserGroupOf(const TimingValues &values, const ChartOptions &options = {});
// The two light pulses and, with camera frames, the frame edge between them (the end of frame 1
// and the start of frame 2), with a margin of a quarter of their width and at least 1 us: what
// delta t is read against.
TimeRange DeltaTGroupOf(const TimingValues &values, const ChartOptions &options = {});
// The chart opens on the laser group when the group takes less than this part of the span.
inline constexpr double TinyGroupShare = 0.1;
bool LaserGroupTiny(const TimingValues &values, const ChartOptions &options = {});

// Camera frames from the camera trigger: frame 1 from the camera's delay (plus the
// exposure-start delay) for the first exposure, frame 2 from the end of frame 1 plus the
// interframe time to the next trigger (or the end of the span without a period).
struct FrameTimes {
    double Frame1Start = 0, Frame1End = 0, Frame2Start = 0, Frame2End = 0;
};
std::optional<FrameTimes> FrameTimesOf(const TimingValues &values, const ChartOptions &options);

// When the two light pulses come: each AUX edge (Q-switch) plus the laser's light delay.
struct LightTimes {
    double Light1 = 0, Light2 = 0;
};
LightTimes LightTimesOf(const TimingValues &values, const ChartOptions &options = {});

// The one unit in which a view writes every time (axis, labels, range, findings): ms from a
// span of 1 ms on, else us.
enum class TimeUnit { Us, Ms };
TimeUnit TimeUnitOfSpan(double spanCounts);

// A time axis from Start to End (counts): the unit of the span (TimeUnitOfSpan), a step of 1, 2
// or 5 times a power of ten in that unit giving at most MaxTicks intervals, and the ticks at the
// multiples of the step inside the range.
struct AxisScale {
    bool Millis = false;
    double Step = 0;           // in the axis unit
    int Decimals = 0;          // of the tick labels
    std::vector<double> Ticks; // counts
};
AxisScale AxisScaleOf(double start, double end, int maxTicks);
// A tick's label in the axis unit, without the unit: "0", "2.5", "12".
std::string TickLabel(const AxisScale &axis, double count);

// A time for people: ms from 1 ms on ("16.6833 ms", at most 4 decimals), else us ("500 µs",
// at most 1 decimal); trailing zeros dropped. UTF-8.
std::string FormatTimeCount(double counts);
// A time in the unit given, exact to 0.1 us either way: "1180 µs", "1.18 ms", "0.0001 ms".
std::string FormatTimeIn(double counts, TimeUnit unit);
// The unit's own text: "µs", "ms".
std::string TimeUnitText(TimeUnit unit);
// A frequency for people: "59.94 Hz" or "1.5 kHz" as the mode chooses, trailing zeros dropped.
std::string FormatFrequency(const TimingValues &values);
// A frequency in millihertz: "15 Hz", "1.25 kHz" from 1 kHz on.
std::string FormatMilliHz(int64_t milliHz);
