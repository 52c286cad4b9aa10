#include "timing/TimingValues.h"

#include <charconv>

namespace {
bool IsChannel(int channel) {
    return channel >= 0 && channel <= 4;
}
} // namespace

ChannelRefusal CheckChannel(const TimingValues &values, int channel) {
    if (!IsChannel(channel)) return ChannelRefusal::NoSuchChannel;
    const auto ch = static_cast<size_t>(channel);
    return CheckChannel(values.ChannelDelay[ch], values.PulseWidth[ch]);
}

std::optional<SendableChannel> SendableChannelOf(const TimingValues &values, int channel) {
    if (!IsChannel(channel)) return std::nullopt;
    const auto ch = static_cast<size_t>(channel);
    return SendableChannelOf(channel, values.ChannelDelay[ch], values.PulseWidth[ch]);
}

FrequencyRefusal CheckFrequency(const TimingValues &values) {
    if (values.Mode == FrequencyMode::Ext) return FrequencyRefusal::ExtClock;
    if (!FrequencySendable(values.CameraFreqMilliHz)) return FrequencyRefusal::OutOfRange;
    return FrequencyRefusal::None;
}

std::optional<SendableFrequency> SendableFrequencyOf(const TimingValues &values) {
    if (values.Mode == FrequencyMode::Ext) return std::nullopt;
    return SendableFrequencyOf(values.CameraFreqMilliHz);
}

std::string SentFrequencyNumber(SendableFrequency frequency) {
    const int32_t milliHz = frequency.MilliHz();
    if (milliHz <= MaxFractionFreqMilliHz) {
        // The hertz value with two decimals, formed in double as the controller's own examples
        // assume (printf's "%-6.2lf" with its padding trimmed). to_chars rounds the same way but,
        // unlike printf, never writes a locale's decimal comma.
        char number[64];
        const auto end =
            std::to_chars(number, number + sizeof number, static_cast<double>(milliHz) * 0.001,
                          std::chars_format::fixed, 2)
                .ptr;
        return std::string(number, end);
    }
    return std::to_string(milliHz / 1000);
}

std::optional<int64_t> SentFrequencyMilliHz(const TimingValues &values) {
    const std::optional<SendableFrequency> frequency = SendableFrequencyOf(values);
    if (!frequency) return std::nullopt;
    if (frequency->MilliHz() > MaxFractionFreqMilliHz)
        return static_cast<int64_t>(frequency->MilliHz() / 1000) * 1000;
    // Read back from the text sent: hundredths of a hertz, so the rounding is the command's own.
    const std::string text = SentFrequencyNumber(*frequency);
    int64_t hundredths = 0;
    bool negative = false;
    for (char c : text) {
        if (c == '-') negative = true;
        if (c >= '0' && c <= '9') hundredths = hundredths * 10 + (c - '0');
    }
    return (negative ? -hundredths : hundredths) * 10;
}
