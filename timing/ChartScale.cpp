#include "timing/ChartScale.h"

#include "timing/TimingRules.h"

#include <algorithm>
#include <cmath>

namespace {

// Fixed notation with at most `decimals`, trailing zeros and a trailing point dropped.
std::string Trimmed(double value, int decimals) {
    std::string text = FormatFixed(value, 0, decimals);
    if (text.find('.') != std::string::npos) {
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.') text.pop_back();
    }
    if (text == "-0") text = "0";
    return text;
}

} // namespace

std::optional<double> TriggerPeriodOf(const TimingValues &values) {
    if (values.Mode == FrequencyMode::Ext) return std::nullopt;
    const TimingCount milliHz = values.CameraFreqMilliHz;
    if (!FrequencySendable(milliHz) || milliHz.Value() <= 0) return std::nullopt;
    // 1 / (mHz / 1000) seconds in counts of 0.1 us.
    return 1e10 / static_cast<double>(milliHz.Value());
}

double LatestPulseEdgeOf(const TimingValues &values) {
    double latest = 0;
    for (size_t ch = 0; ch < 5; ++ch) {
        const double delay = static_cast<double>(values.ChannelDelay[ch].Value());
        const double end = delay + static_cast<double>(values.PulsWidth[ch].Value());
        latest = std::max({latest, delay, end});
    }
    return latest;
}

ChartSpan ChartSpanOf(const TimingValues &values) {
    if (const std::optional<double> period = TriggerPeriodOf(values))
        return {*period, SpanKind::Period};
    const double latest = LatestPulseEdgeOf(values);
    return {latest > 0 ? latest * 1.1 : EmptySpanCounts,
            values.Mode == FrequencyMode::Ext ? SpanKind::External : SpanKind::NoPeriod};
}

AxisScale AxisScaleOf(double start, double end, int maxTicks) {
    AxisScale axis;
    const double span = end - start;
    if (!std::isfinite(start) || !std::isfinite(end) || !(span > 0)) return axis;
    maxTicks = std::max(1, maxTicks);
    axis.Millis = span >= CountsPerMs;
    const double unit = axis.Millis ? CountsPerMs : CountsPerUs;
    const double raw = span / unit / maxTicks;
    if (!(raw >= 1e-6)) return axis; // finer than any count of 0.1 us can be
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    axis.Step = 10 * magnitude;
    for (double factor : {1.0, 2.0, 5.0}) {
        if (factor * magnitude >= raw * (1 - 1e-9)) {
            axis.Step = factor * magnitude;
            break;
        }
    }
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
    if (std::fabs(counts) >= CountsPerMs) return Trimmed(counts / CountsPerMs, 4) + " ms";
    return Trimmed(counts / CountsPerUs, 1) + " µs";
}

std::string FormatFrequency(const TimingValues &values) {
    const double milliHz = static_cast<double>(values.CameraFreqMilliHz.Value());
    if (values.Mode == FrequencyMode::KHz) return Trimmed(milliHz / 1e6, 6) + " kHz";
    return Trimmed(milliHz / 1e3, 3) + " Hz";
}
