#include "timing/TimingValues.h"

namespace {
bool IsChannel(int channel) {
    return channel >= 0 && channel <= 4;
}
} // namespace

ChannelRefusal CheckChannel(const TimingValues &values, int channel) {
    if (!IsChannel(channel)) return ChannelRefusal::NoSuchChannel;
    const auto ch = static_cast<size_t>(channel);
    return CheckChannel(values.ChannelDelay[ch], values.PulsWidth[ch]);
}

std::optional<SendableChannel> SendableChannelOf(const TimingValues &values, int channel) {
    if (!IsChannel(channel)) return std::nullopt;
    const auto ch = static_cast<size_t>(channel);
    return SendableChannelOf(channel, values.ChannelDelay[ch], values.PulsWidth[ch]);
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
