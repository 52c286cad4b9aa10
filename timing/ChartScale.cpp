/*
 * Derives the chart's spans, groups, ticks and texts from the timing and the options, without
 * shared state. TriggerPeriodOf feeds ChartSpanOf, whose period or end closes frame 2 in
 * FrameTimesOf; light and frame times then make up the two groups, and LaserGroupTiny weighs the
 * laser group against the period. AxisScaleOf chooses unit, step and decimals together, so
 * TickLabel needs the same axis that gave the ticks. Numbers become text through Trimmed.
 */
#include "timing/ChartScale.h"

#include "timing/ChannelWords.h"
#include "timing/TimingRules.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Fixed notation with at most `decimals`, trailing zeros and a trailing point dropped.
std::string Trimmed(double value, int decimals) {
    std::string text = FormatFixed(value, 0, decimals);
    // Only text with a point is trimmed, or "100" would shrink to "1". "2.50" becomes "2.5", and
    // "2.00" becomes "2." and then "2".
    if (text.find('.') != std::string::npos) {
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.') text.pop_back();
    }
    // A tiny negative value rounds to "-0.0", which the trimming leaves as "-0".
    if (text == "-0") text = "0";
    return text;
}

} // namespace

std::optional<TriggerPeriod> TriggerPeriodOf(const TimingValues &values,
                                             const ChartOptions &options) {
    // 1 / (mHz / 1000) seconds in counts of 0.1 us is 1e10 / mHz.
    if (values.Mode == FrequencyMode::Ext) {
        const std::optional<int64_t> rate = options.ExtClockMilliHz;
        if (!rate || *rate <= 0 || *rate > std::numeric_limits<int32_t>::max()) return std::nullopt;
        // The divider lengthens the period: 15 Hz (15000 mHz) with divider 2 gives 20,000,000,000
        // / 15000, about 1,333,333 counts or 133.3 ms.
        return TriggerPeriod{10'000'000'000LL * ExtClockDivider(values.ExtClkDivIndex), *rate};
    }
    const std::optional<int64_t> milliHz = SentFrequencyMilliHz(values);
    if (!milliHz || *milliHz <= 0) return std::nullopt;
    return TriggerPeriod{10'000'000'000LL, *milliHz};
}

double LatestPulseEdgeOf(const TimingValues &values) {
    double latest = 0;
    for (size_t ch = 0; ch < 5; ++ch) {
        const double delay = static_cast<double>(values.ChannelDelay[ch].Value());
        const double end = delay + static_cast<double>(values.PulseWidth[ch].Value());
        // Starting from 0 keeps the result from going negative, and taking the delay as well
        // covers a width below zero, whose end comes before its start.
        latest = std::max({latest, delay, end});
    }
    return latest;
}

ChartSpan ChartSpanOf(const TimingValues &values, const ChartOptions &options) {
    if (const std::optional<TriggerPeriod> period = TriggerPeriodOf(values, options)) {
        // Periods is a plain field that can hold any int: 0 is drawn as 1, and 50 as
        // MaxChartPeriods.
        const int periods = std::clamp(options.Periods, 1, MaxChartPeriods);
        return {period->Counts() * periods,
                values.Mode == FrequencyMode::Ext ? SpanKind::ExternalRate : SpanKind::Period,
                period->Counts(), periods};
    }
    const double latest = LatestPulseEdgeOf(values);
    // A latest edge at 1000 counts gives an end at 1100. The period of 0 tells callers to measure
    // against End instead, and End is above zero even with no pulse to show.
    return {latest > 0 ? latest * 1.1 : EmptySpanCounts,
            values.Mode == FrequencyMode::Ext ? SpanKind::External : SpanKind::NoPeriod, 0, 1};
}

namespace {

// The times from first to last, widened on either side by a quarter of their width and at least
// `minMargin`.
class TimeSpread {
  public:
    // Starts from a real time rather than 0, so a group far from the trigger is not stretched back
    // to it.
    explicit TimeSpread(double t) : First(t), Last(t) {}
    void Take(double t) {
        First = std::min(First, t);
        Last = std::max(Last, t);
    }
    TimeRange Widened(double minMargin) const {
        // Times 1000 to 1080 with a minimum of 50 have a quarter of only 20, so they widen to 950
        // to 1130. The minimum also gives width to a group whose times all coincide.
        const double margin = std::max((Last - First) / 4, minMargin);
        return {First - margin, Last + margin};
    }

  private:
    double First, Last;
};

double Counts(TimingCount count) {
    return static_cast<double>(count.Value());
}

} // namespace

TimeRange LaserGroupOf(const TimingValues &values, const ChartOptions &options) {
    TimeSpread group(Counts(values.ChannelDelay[1]));
    for (size_t ch = 2; ch < 5; ++ch)
        group.Take(Counts(values.ChannelDelay[ch]));
    const LightTimes lights = LightTimesOf(values, options);
    group.Take(lights.Light1);
    group.Take(lights.Light2);
    // The lights are read against the camera: its trigger, and its frames from where frame 1
    // opens, even before the first lamp.
    group.Take(Counts(values.ChannelDelay[0]));
    // Frame2End is left out: it normally lies at the next trigger and would stretch the group over
    // the whole period.
    if (const std::optional<FrameTimes> frames = FrameTimesOf(values, options)) {
        group.Take(frames->Frame1Start);
        group.Take(frames->Frame1End);
        group.Take(frames->Frame2Start);
    }
    return group.Widened(5 * CountsPerUs);
}

TimeRange DeltaTGroupOf(const TimingValues &values, const ChartOptions &options) {
    const LightTimes lights = LightTimesOf(values, options);
    TimeSpread group(lights.Light1);
    group.Take(lights.Light2);
    if (const std::optional<FrameTimes> frames = FrameTimesOf(values, options)) {
        group.Take(frames->Frame1End);
        group.Take(frames->Frame2Start);
    }
    return group.Widened(CountsPerUs);
}

LightTimes LightTimesOf(const TimingValues &values, const ChartOptions &options) {
    const double delay = static_cast<double>(options.LightDelayCounts.value_or(0));
    return {Counts(values.ChannelDelay[3]) + delay, Counts(values.ChannelDelay[4]) + delay};
}

bool LaserGroupTiny(const TimingValues &values, const ChartOptions &options) {
    const TimeRange group = LaserGroupOf(values, options);
    const ChartSpan span = ChartSpanOf(values, options);
    // Measured against one period, not End, so the number of periods shown does not change the
    // answer. With a period of 1,000,000 counts the group must be narrower than 100,000.
    return group.End - group.Start < (span.Period > 0 ? span.Period : span.End) * TinyGroupShare;
}

std::optional<FrameTimes> FrameTimesOf(const TimingValues &values, const ChartOptions &options) {
    if (!options.Frames) return std::nullopt;
    const ChartSpan span = ChartSpanOf(values, options);
    FrameTimes frames;
    frames.Frame1Start = static_cast<double>(values.ChannelDelay[0].Value()) +
                         static_cast<double>(options.ExposureStartCounts.value_or(0));
    frames.Frame1End = frames.Frame1Start + static_cast<double>(options.Frames->Exposure1Counts);
    frames.Frame2Start = frames.Frame1End + static_cast<double>(options.Frames->InterframeCounts);
    // Frame 2 ends with the first period however many are shown. If it would open after that, at
    // 1,200,000 in a period of 1,000,000, the maximum gives it zero length instead of an end
    // before its start.
    frames.Frame2End = std::max(frames.Frame2Start, span.Period > 0 ? span.Period : span.End);
    return frames;
}

AxisScale AxisScaleOf(double start, double end, int maxTicks) {
    AxisScale axis;
    const double span = end - start;
    // Written as !(span > 0) to reject empty and reversed ranges alike; the axis returned has step
    // 0 and no ticks.
    if (!std::isfinite(start) || !std::isfinite(end) || !(span > 0)) return axis;
    maxTicks = std::max(1, maxTicks);
    axis.Millis = TimeUnitOfSpan(span) == TimeUnit::Ms;
    const double unit = axis.Millis ? CountsPerMs : CountsPerUs;
    const double raw = span / unit / maxTicks;
    if (!(raw >= 1e-6)) return axis; // finer than any count of 0.1 us can be
    // The power of ten at or below the raw step. For 0 to 1,000,000 counts and 8 ticks, raw is 100
    // ms / 8 = 12.5 and the magnitude 10, so 1 is too small, 2 fits and the step is 20 ms.
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    // Stands when raw is above 5 magnitudes: 7 gives a step of 10.
    axis.Step = 10 * magnitude;
    for (double factor : {1.0, 2.0, 5.0}) {
        // The slack lets a raw step a rounding error above 2 still take 2 instead of jumping to 5.
        if (factor * magnitude >= raw * (1 - 1e-9)) {
            axis.Step = factor * magnitude;
            break;
        }
    }
    // A step of 0.5 has a logarithm of about -0.3, whose floor -1 gives one decimal; steps of 1 or
    // more need none. The slack stops an inexact logarithm of 0.01 from adding a third decimal.
    axis.Decimals = std::max(0, -static_cast<int>(std::floor(std::log10(axis.Step) + 1e-9)));
    // Whole multiples of the step, so that no sum of steps drifts off a round number.
    const double first = std::ceil(start / unit / axis.Step - 1e-9);
    const double last = std::floor(end / unit / axis.Step + 1e-9);
    // Counted by an integer: far from 0 a double plus one can stay the same number.
    for (int n = 0; n <= maxTicks + 1 && first + n <= last; ++n)
        axis.Ticks.push_back((first + n) * axis.Step * unit);
    return axis;
}

std::string TickLabel(const AxisScale &axis, double count) {
    return Trimmed(count / (axis.Millis ? CountsPerMs : CountsPerUs), axis.Decimals);
}

std::string FormatTimeCount(double counts) {
    // The absolute value lets times before the trigger change unit at the same size as those after
    // it.
    return FormatTimeIn(counts, std::fabs(counts) >= CountsPerMs ? TimeUnit::Ms : TimeUnit::Us);
}

TimeUnit TimeUnitOfSpan(double spanCounts) {
    return spanCounts >= CountsPerMs ? TimeUnit::Ms : TimeUnit::Us;
}

std::string FormatTimeIn(double counts, TimeUnit unit) {
    if (unit == TimeUnit::Ms) return Trimmed(counts / CountsPerMs, 4) + " ms";
    return Trimmed(counts / CountsPerUs, 1) + " µs";
}

std::string TimeUnitText(TimeUnit unit) {
    return unit == TimeUnit::Ms ? "ms" : "µs";
}

std::string FormatFrequency(const TimingValues &values) {
    const double milliHz = static_cast<double>(values.CameraFreqMilliHz.Value());
    // Six decimals of a kHz, like three of a Hz below, keep single millihertz. The external mode
    // takes the Hz form too.
    if (values.Mode == FrequencyMode::KHz) return Trimmed(milliHz / 1e6, 6) + " kHz";
    return Trimmed(milliHz / 1e3, 3) + " Hz";
}

std::string FormatMilliHz(int64_t milliHz) {
    const double value = static_cast<double>(milliHz);
    // The size alone picks the unit here, with no mode: 999,999 gives "999.999 Hz" and 1,250,000
    // gives "1.25 kHz".
    if (std::fabs(value) >= 1e6) return Trimmed(value / 1e6, 6) + " kHz";
    return Trimmed(value / 1e3, 3) + " Hz";
}
