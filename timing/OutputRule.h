#pragma once
// The one rule of when an output may be switched on: no entry may hold a value that the
// controller must not get. The panel model asks it with the counts of its entries' texts before
// a switch-on; the chart asks it with the counts of the timing it draws and shows each refusal
// as a finding, so the two never disagree. Standard library only.
#include "timing/TimingCount.h"
#include "timing/TimingValues.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

// The PIV picture's four values: AUX 1's delay (the reference) and three intervals.
enum class PivValue : int {
    Aux1Delay,     // AUX 1
    Laser1Lead,    // AUX 1 - laser 1: laser 1's lamp before the first light pulse
    Laser2Lead,    // AUX 2 - laser 2: laser 2's lamp before the second light pulse
    LightInterval, // AUX 2 - AUX 1: delta t between the two light pulses
};
inline constexpr int PivValueCount = 4;

// The counts a switch-on is judged by.
struct SwitchOnCounts {
    // The frequency while its entry counts (not with the external clock).
    std::optional<TimingCount> FrequencyMilliHz;
    std::array<TimingCount, 5> Delays{};
    std::array<TimingCount, 5> Widths{};
    // By PivValue. They count in every mode: outside PIV mode they show the delays' differences.
    std::array<TimingCount, PivValueCount> Piv{};
};

// The counts of timing as it would be sent: the PIV values as the delays' differences.
SwitchOnCounts SwitchOnCountsOf(const TimingValues &values);

enum class SwitchOnBlock {
    NegativeFrequency,   // below zero (it could be sent, but no output goes on with it)
    FrequencyOutOfRange, // beyond 32 bits
    Channel,             // a channel's delay or end that the value rule refuses
    Piv,                 // a PIV value below zero or beyond 32 bits
};

struct SwitchOnRefusal {
    SwitchOnBlock Block;
    int Index = 0;                             // the channel (Channel) or the PivValue (Piv)
    ChannelRefusal Why = ChannelRefusal::None; // Channel only
    TimingCount Value;                         // the count refused
    friend bool operator==(const SwitchOnRefusal &, const SwitchOnRefusal &) = default;
};

// Every reason to refuse a switch-on, frequency first, then the channels, then the PIV values;
// none when an output may go on.
std::vector<SwitchOnRefusal> SwitchOnRefusalsOf(const SwitchOnCounts &counts);
// The frequency's part of the rule alone: why no output may go on with this frequency.
std::optional<SwitchOnRefusal> FrequencySwitchOnRefusal(TimingCount milliHz);

// English, for a program that asked for an output (kr7ctl, a script): "AUX 1 is set before
// laser 1", "aux2: negative delay", ...
std::string SwitchOnRefusalText(const SwitchOnRefusal &refusal);
