#pragma once
// What the controller would be sent: the timing as the window holds it, with every count kept
// checked, so that a front end (the window, a command-line tool, a chart) sees which values can
// go on the wire and why the others cannot. Standard library only.
#include "timing/TimingCount.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

// A pulse width that no settings file gives: 500 us.
inline constexpr int32_t DefaultPulseWidth = 5000;

enum class FrequencyMode { Hz, KHz, Ext };

struct TimingValues {
    FrequencyMode Mode = FrequencyMode::Hz;
    TimingCount CameraFreqMilliHz; // 0 in Ext
    int32_t ExtClkDivIndex = 0;    // 0..5, the external clock's divider and edge
    // By channel: 0 camera, 1 laser 1, 2 laser 2, 3 AUX 1, 4 AUX 2. Counts of 0.1 us.
    std::array<TimingCount, 5> ChannelDelay{};
    std::array<TimingCount, 5> PulseWidth{
        TimingCount(DefaultPulseWidth), TimingCount(DefaultPulseWidth),
        TimingCount(DefaultPulseWidth), TimingCount(DefaultPulseWidth),
        TimingCount(DefaultPulseWidth)};
    std::array<bool, 5> OutputOn{};
    bool PivMode = false;

    friend bool operator==(const TimingValues &, const TimingValues &) = default;
};

// Why the internal frequency cannot be sent.
enum class FrequencyRefusal {
    None,
    ExtClock,   // Ext is chosen: there is no internal frequency
    OutOfRange, // it does not fit in 32 bits
};

// A channel's timing checked by the rule.
ChannelRefusal CheckChannel(const TimingValues &values, int channel);
std::optional<SendableChannel> SendableChannelOf(const TimingValues &values, int channel);
FrequencyRefusal CheckFrequency(const TimingValues &values);
std::optional<SendableFrequency> SendableFrequencyOf(const TimingValues &values);

// Up to this many millihertz the frequency goes out with two decimals of a hertz; above it the
// controller takes whole hertz.
inline constexpr int32_t MaxFractionFreqMilliHz = 655354;
// The number the F command carries: "59.94" (two decimals, negative values too) up to
// MaxFractionFreqMilliHz, whole hertz truncated toward zero above it ("1000" for 1.0009 kHz).
std::string SentFrequencyNumber(SendableFrequency frequency);
// The frequency in millihertz that the controller runs at once sent: the number of the F
// command, so that a period drawn or judged is the period the controller makes. Nothing in Ext
// or for a frequency that cannot be sent.
std::optional<int64_t> SentFrequencyMilliHz(const TimingValues &values);
