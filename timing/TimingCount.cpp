/*
 * Counts are held in 64 bits, clamped to WideLimit, and are narrowed to 32 bits only once they
 * pass the checks. FromProduct brings a double in, and both operators go through Combine, so a
 * clamped operand keeps the result clamped. The checks judge the delay before the channel's end,
 * and the Sendable makers run them again themselves, so a caller needs no earlier check.
 */
#include "timing/TimingCount.h"

#include <cmath>

TimingCount TimingCount::FromProduct(double product, bool negativeEntry) {
    TimingCount count;
    // NaN has to be caught first: it compares false with both limits and would reach the integer
    // cast, which is undefined for it.
    if (std::isnan(product))
        count.Count = WideLimit;
    else if (product <= -static_cast<double>(WideLimit))
        count.Count = -WideLimit;
    else if (product >= static_cast<double>(WideLimit))
        count.Count = WideLimit;
    else
        count.Count = static_cast<int64_t>(product);
    count.NegativeEntry = negativeEntry;
    return count;
}

namespace {
// Both operands lie within +-WideLimit, so their sum cannot overflow 64 bits.
TimingCount Combine(TimingCount a, TimingCount b, int64_t result) {
    // Without this test WideLimit - WideLimit would pass for an exact 0; it becomes WideLimit,
    // since a result of 0 takes the positive side. The result starts without NegativeEntry,
    // whatever the operands carried.
    if (a.Exact() && b.Exact()) return TimingCount(result);
    // Not exact: only the side is known.
    return TimingCount(result < 0 ? -TimingCount::WideLimit : TimingCount::WideLimit);
}
} // namespace

TimingCount operator+(TimingCount a, TimingCount b) {
    return Combine(a, b, a.Value() + b.Value());
}
TimingCount operator-(TimingCount a, TimingCount b) {
    return Combine(a, b, a.Value() - b.Value());
}

ChannelRefusal CheckChannel(TimingCount delay, TimingCount width) {
    if (delay.Negative()) return ChannelRefusal::NegativeDelay;
    if (!delay.FitsInt32()) return ChannelRefusal::DelayOutOfRange;
    // A delay of 2147483647 with a width of 1 ends at 2147483648 and is refused here, though each
    // fits alone.
    if (!(delay + width).FitsInt32()) return ChannelRefusal::EndOutOfRange;
    return ChannelRefusal::None;
}

bool DelaySendable(TimingCount delay) {
    return !delay.Negative() && delay.FitsInt32();
}

bool FrequencySendable(TimingCount milliHz) {
    return milliHz.FitsInt32();
}

std::optional<int32_t> StorableWidth(TimingCount width) {
    if (!width.FitsInt32()) return std::nullopt;
    return static_cast<int32_t>(width.Value());
}

bool CountShowsRed(TimingCount count) {
    return count.Value() < 0 || !count.FitsInt32();
}

bool DelayShowsRed(TimingCount delay, TimingCount width) {
    return CountShowsRed(delay) || CheckChannel(delay, width) == ChannelRefusal::EndOutOfRange;
}

std::string_view RefusalText(ChannelRefusal refusal) {
    switch (refusal) {
    case ChannelRefusal::None:
        break;
    case ChannelRefusal::NegativeDelay:
        return "negative delay";
    case ChannelRefusal::DelayOutOfRange:
        return "delay does not fit in 32 bits";
    case ChannelRefusal::EndOutOfRange:
        return "delay + width does not fit in 32 bits";
    case ChannelRefusal::NoSuchChannel:
        return "no such channel";
    }
    return {};
}

std::optional<SendableChannel> SendableChannelOf(int channel, TimingCount delay,
                                                 TimingCount width) {
    // The casts below keep the value only because CheckChannel has already found both the delay
    // and the end within 32 bits.
    if (channel < 0 || channel > 4 || CheckChannel(delay, width) != ChannelRefusal::None)
        return std::nullopt;
    return SendableChannel(channel, static_cast<int32_t>(delay.Value()),
                           static_cast<int32_t>((delay + width).Value()));
}

std::optional<SendableFrequency> SendableFrequencyOf(TimingCount milliHz) {
    if (!FrequencySendable(milliHz)) return std::nullopt;
    return SendableFrequency(static_cast<int32_t>(milliHz.Value()));
}
