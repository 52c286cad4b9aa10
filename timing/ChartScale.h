#pragma once
// The scale of the timing chart: the time span one trigger period covers, the time axis with
// its ticks at round numbers, and times as text. Standard library only; times are counts of
// 0.1 us held as double, so that a span far beyond 32 bits still maps to pixels.
#include "timing/TimingValues.h"

#include <optional>
#include <string>
#include <vector>

// Counts of 0.1 us in a millisecond and in a microsecond.
inline constexpr double CountsPerMs = 10000.0;
inline constexpr double CountsPerUs = 10.0;

// The internal trigger's period in counts: 1 / frequency. Nothing in Ext, and nothing for a
// frequency that is not above zero or cannot be sent (there is no period to draw then).
std::optional<double> TriggerPeriodOf(const TimingValues &values);

// The latest edge of any channel's pulse (delay or delay + width, whichever is later); 0 when
// every pulse lies at or before the trigger.
double LatestPulseEdgeOf(const TimingValues &values);

enum class SpanKind {
    Period,   // one period of the internal trigger
    External, // external clock: the latest pulse end plus 10 %
    NoPeriod, // Hz or kHz without a usable frequency: drawn as for the external clock
};

// The time range the chart shows at full view, from the trigger (0) to End.
struct ChartSpan {
    double End = 0;
    SpanKind Kind = SpanKind::Period;
};
// With no pulse after the trigger the external span is this long: 1 ms.
inline constexpr double EmptySpanCounts = CountsPerMs;
ChartSpan ChartSpanOf(const TimingValues &values);

// A time axis from Start to End (counts): the unit that suits the span (ms from a span of 1 ms
// on, else us), a step of 1, 2 or 5 times a power of ten in that unit giving at most MaxTicks
// intervals, and the ticks at the multiples of the step inside the range.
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
// A frequency for people: "59.94 Hz" or "1.5 kHz" as the mode chooses, trailing zeros dropped.
std::string FormatFrequency(const TimingValues &values);
