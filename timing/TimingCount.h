#pragma once
// The one rule of what the controller may be sent. Every count of 0.1 us (a delay, a width, a
// channel's end) and of millihertz (the frequency) is a TimingCount, which keeps its true value
// far beyond 32 bits; only the functions below turn one into a value that may go on the wire.
// Standard library only.
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

class TimingCount {
  public:
    // Beyond this magnitude a count is no longer exact (the entry conversion works in double):
    // it is held as the limit of its sign and only says on which side it lies.
    static constexpr int64_t WideLimit = 1'000'000'000'000'000; // 1e15 counts

    constexpr TimingCount() = default;
    constexpr explicit TimingCount(int64_t count)
        : Count(count <= -WideLimit  ? -WideLimit
                : count >= WideLimit ? WideLimit
                                     : count) {}
    // The whole number that a conversion produced (already truncated); `negativeEntry` says that
    // the value entered was below zero, which a count rounded to 0 no longer shows. Infinite or
    // NaN products are beyond the limit.
    static TimingCount FromProduct(double product, bool negativeEntry = false);

    // The true count while Exact(); -WideLimit or WideLimit beyond.
    constexpr int64_t Value() const { return Count; }
    constexpr bool Exact() const { return Count > -WideLimit && Count < WideLimit; }
    // Below zero: a negative count, or a negative entry that rounded to 0.
    constexpr bool Negative() const { return Count < 0 || NegativeEntry; }
    constexpr bool FitsInt32() const {
        return Count >= std::numeric_limits<int32_t>::min() &&
               Count <= std::numeric_limits<int32_t>::max();
    }

    friend constexpr bool operator==(const TimingCount &, const TimingCount &) = default;
    // A count equals a number when it is exactly that number.
    friend constexpr bool operator==(const TimingCount &a, int64_t b) {
        return a.Exact() && a.Count == b;
    }

  private:
    int64_t Count = 0;
    bool NegativeEntry = false;
};

// Exact in 64 bits while both sides are exact; a sum with a count that is not exact is not
// exact either, whatever it adds up to.
TimingCount operator+(TimingCount a, TimingCount b);
TimingCount operator-(TimingCount a, TimingCount b);

// ---- The rule.

// Why a channel's S and E cannot be sent.
enum class ChannelRefusal {
    None,
    NegativeDelay,   // the delay is below zero (also an entry that rounds to 0)
    DelayOutOfRange, // the delay does not fit in 32 bits
    EndOutOfRange,   // delay + width does not fit in 32 bits
    NoSuchChannel,   // a channel number outside 0..4
};

// A delay can be sent when it is not below zero and fits in 32 bits; the channel's end, delay +
// width, must fit in 32 bits too. The width itself may be negative.
ChannelRefusal CheckChannel(TimingCount delay, TimingCount width);
bool DelaySendable(TimingCount delay);
// The frequency must fit in 32 bits; its sign is not tested (negative frequencies are sent).
bool FrequencySendable(TimingCount milliHz);
// A pulse width is stored when it fits in 32 bits, whatever its sign.
std::optional<int32_t> StorableWidth(TimingCount width);

// An entry shows a count red when it is negative or does not fit in 32 bits; a delay entry also
// when its channel's end does not fit. A negative entry that rounds to 0 keeps the normal colour
// (and is still refused).
bool CountShowsRed(TimingCount count);
bool DelayShowsRed(TimingCount delay, TimingCount width);

// English, for tools and logs: "negative delay", ...; empty for None.
std::string_view RefusalText(ChannelRefusal refusal);

// ---- Values that passed the rule. Only the functions below make them, so that the command
// formatting, which takes nothing else, cannot put an unchecked count on the wire.

class SendableChannel {
  public:
    int Channel() const { return Number; }
    int32_t Start() const { return StartCount; }
    int32_t End() const { return EndCount; }

  private:
    SendableChannel(int channel, int32_t start, int32_t end)
        : Number(channel), StartCount(start), EndCount(end) {}
    friend std::optional<SendableChannel> SendableChannelOf(int channel, TimingCount delay,
                                                            TimingCount width);
    int Number;
    int32_t StartCount, EndCount;
};

class SendableFrequency {
  public:
    int32_t MilliHz() const { return Count; }

  private:
    explicit SendableFrequency(int32_t milliHz) : Count(milliHz) {}
    friend std::optional<SendableFrequency> SendableFrequencyOf(TimingCount milliHz);
    int32_t Count;
};

// Nothing for a channel number outside 0..4 or a channel that CheckChannel refuses.
std::optional<SendableChannel> SendableChannelOf(int channel, TimingCount delay, TimingCount width);
std::optional<SendableFrequency> SendableFrequencyOf(TimingCount milliHz);
