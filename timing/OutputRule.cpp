/*
 * Collects the counts that decide whether an output may go on, and lists each value that stands in
 * the way. SwitchOnCountsOf derives the counts from a set of timing values, SwitchOnRefusalsOf
 * tests them, and SwitchOnRefusalText puts one refusal into words. The functions keep no state, so
 * the same counts give the same answer.
 */
#include "timing/OutputRule.h"
#include "timing/ChannelWords.h"

SwitchOnCounts SwitchOnCountsOf(const TimingValues &values) {
    SwitchOnCounts counts;
    // With the external clock the optional stays empty, and SwitchOnRefusalsOf then skips the
    // frequency.
    if (values.Mode != FrequencyMode::Ext) counts.FrequencyMilliHz = values.CameraFreqMilliHz;
    counts.Delays = values.ChannelDelay;
    counts.Widths = values.PulseWidth;
    const auto &d = values.ChannelDelay;
    // The order must match PivValue, since the position becomes the refusal's Index. With AUX 1 at
    // 3000 and laser 1 at 3500 the second value is -500 and is refused, even if both delays are
    // acceptable by themselves.
    counts.Piv = {d[3], d[3] - d[1], d[4] - d[2], d[4] - d[3]};
    return counts;
}

std::optional<SwitchOnRefusal> FrequencySwitchOnRefusal(TimingCount milliHz) {
    if (!FrequencySendable(milliHz))
        return SwitchOnRefusal{SwitchOnBlock::FrequencyOutOfRange, 0, {}, milliHz};
    // Reached only by a frequency that fits, so a negative one beyond the range is reported as out
    // of range instead.
    if (milliHz.Negative())
        return SwitchOnRefusal{SwitchOnBlock::NegativeFrequency, 0, {}, milliHz};
    return std::nullopt;
}

// Does not stop at the first refusal, so a caller can show them together.
std::vector<SwitchOnRefusal> SwitchOnRefusalsOf(const SwitchOnCounts &counts) {
    std::vector<SwitchOnRefusal> found;
    if (counts.FrequencyMilliHz)
        if (const std::optional<SwitchOnRefusal> refusal =
                FrequencySwitchOnRefusal(*counts.FrequencyMilliHz))
            found.push_back(*refusal);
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

std::string SwitchOnRefusalText(const SwitchOnRefusal &refusal) {
    // Picks between the two PIV wordings: a refused value that is not negative can only be too
    // large.
    const bool negative = refusal.Value.Negative();
    switch (refusal.Block) {
    case SwitchOnBlock::NegativeFrequency:
        return "the frequency is negative";
    case SwitchOnBlock::FrequencyOutOfRange:
        return "the frequency does not fit in 32 bits";
    case SwitchOnBlock::Channel:
        // An index without a channel name leaves the switch and gets the general sentence at the
        // end, as does an unknown PIV index.
        if (refusal.Index < 0 || refusal.Index >= static_cast<int>(ChannelNames.size())) break;
        return std::string(ChannelNames[static_cast<size_t>(refusal.Index)]) + ": " +
               std::string(RefusalText(refusal.Why));
    case SwitchOnBlock::Piv:
        switch (static_cast<PivValue>(refusal.Index)) {
        case PivValue::Aux1Delay:
            return negative ? "AUX 1's delay is negative" : "AUX 1's delay does not fit in 32 bits";
        case PivValue::Laser1Lead:
            return negative ? "AUX 1 is set before laser 1"
                            : "AUX 1 - laser 1 does not fit in 32 bits";
        case PivValue::Laser2Lead:
            return negative ? "AUX 2 is set before laser 2"
                            : "AUX 2 - laser 2 does not fit in 32 bits";
        case PivValue::LightInterval:
            return negative ? "AUX 2 is set before AUX 1 (dt below zero)"
                            : "AUX 2 - AUX 1 does not fit in 32 bits";
        }
        break;
    }
    return "a value the controller must not get";
}
