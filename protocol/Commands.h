#pragma once
// Texts of the controller commands, the commands of each timing action, and how the commands of
// one action become one line. Standard library and the timing values of timing/ only; every
// text is ASCII.
#include "timing/TimingValues.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// ---- Single commands. Counts are taken only as values that passed the rule of
// timing/TimingCount.h, so no out-of-range or refused count can be formatted.

// "F 59.94" (two decimals, up to MaxFractionFreqMilliHz, negative values too) or "F 1000"
// (whole hertz, truncated toward zero, above it): SentFrequencyNumber of timing/TimingValues.h,
// which the chart's period takes too.
std::string FrequencyCommand(SendableFrequency frequency);

// The X command of an external clock divider index: 0..5 give "X 1", "X 2", "X 4", "X -1",
// "X -2", "X -4". Any other index gives "X 1", the command of index 0, because index 0 is also
// what a settings load makes of an index outside 0..5; so a bad index never reads outside
// the table and always names a real divider.
std::string ExtClkCommand(int32_t index);

// "S1 10000" and "E1 15000": the channel's start and its end (delay + width).
std::string StartCommand(const SendableChannel &channel);
std::string EndCommand(const SendableChannel &channel);

// "O " and one '1' or '0' per output. `on` is indexed by channel (0 camera, 1 laser 1,
// 2 laser 2, 3 AUX 1, 4 AUX 2); the text lists them from AUX 2 down to the camera, so
// the camera is the last character.
std::string OutputCommand(const std::array<bool, 5> &on);

inline constexpr const char *AllOffCommand = "O 00000";

// ---- The commands of each action, in order, from the values as they stand. An empty list
// means that the action sends nothing.

// A committed delay (Enter, the pulse widths dialog): S and E of the channel; nothing when the
// rule refuses the channel.
std::vector<std::string> ChannelCommands(const TimingValues &values, int channel);
// Enter in the frequency entry: F; nothing in Ext or when the frequency does not fit.
std::vector<std::string> FrequencyEntryCommands(const TimingValues &values);
// "Hz" or "kHz" chosen: F, S0, E0; F alone when the camera's timing is refused; nothing when
// the frequency cannot be sent.
std::vector<std::string> FrequencyChoiceCommands(const TimingValues &values);
// "Ext" or an external clock item chosen: X.
std::vector<std::string> ExtClockCommands(const TimingValues &values);
// The camera's timing as its switch-on sends it: F (X in Ext), S0, E0; nothing when any of
// them is refused.
std::vector<std::string> CameraTimingCommands(const TimingValues &values);
// The output mask O of values.OutputOn.
std::vector<std::string> OutputMaskCommands(const TimingValues &values);
// An output button clicked, values.OutputOn already showing the new state. Switched on: the
// channel's timing (CameraTimingCommands for the camera, S and E for the others), then O;
// nothing at all when that timing is refused. Switched off: O alone.
std::vector<std::string> OutputSwitchCommands(const TimingValues &values, int channel);

// The whole timing, one line's commands per entry, as a tool brings the controller to a
// settings file's timing: F (X in Ext); S and E of each channel in channel order; the output
// mask of values.OutputOn. Nothing at all when the rule refuses any of them.
std::vector<std::vector<std::string>> WholeTimingCommands(const TimingValues &values);

// Joins the non-empty commands in order with `separator` between them and appends `delimiter`.
// With no non-empty command the result is the delimiter alone; callers never send such a line.
std::string JoinCommandList(const std::vector<std::string> &commands, std::string_view separator,
                            std::string_view delimiter);
