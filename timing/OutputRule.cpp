#include "timing/OutputRule.h"

SwitchOnCounts SwitchOnCountsOf(const TimingValues &values) {
    SwitchOnCounts counts;
    if (values.Mode != FrequencyMode::Ext) counts.FrequencyMilliHz = values.CameraFreqMilliHz;
    counts.Delays = values.ChannelDelay;
    counts.Widths = values.PulsWidth;
    const auto &d = values.ChannelDelay;
    counts.Piv = {d[3], d[3] - d[1], d[4] - d[2], d[4] - d[3]};
    return counts;
}

std::vector<SwitchOnRefusal> SwitchOnRefusalsOf(const SwitchOnCounts &counts) {
    std::vector<SwitchOnRefusal> found;
    if (counts.FrequencyMilliHz) {
        const TimingCount frequency = *counts.FrequencyMilliHz;
        if (!FrequencySendable(frequency))
            found.push_back({SwitchOnBlock::FrequencyOutOfRange, 0, {}, frequency});
        else if (frequency.Negative())
            found.push_back({SwitchOnBlock::NegativeFrequency, 0, {}, frequency});
    }
    for (size_t ch = 0; ch < counts.Delays.size(); ++ch) {
        const ChannelRefusal why = CheckChannel(counts.Delays[ch], counts.Widths[ch]);
        if (why != ChannelRefusal::None)
            found.push_back({SwitchOnBlock::Channel, static_cast<int>(ch), why, counts.Delays[ch]});
    }
    for (size_t i = 0; i < counts.Piv.size(); ++i)
        if (!DelaySendable(counts.Piv[i]))
            found.push_back({SwitchOnBlock::Piv, static_cast<int>(i), {}, counts.Piv[i]});
    return found;
}
