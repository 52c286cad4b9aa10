#pragma once
// Texts of the controller commands and how the commands of one action become one line.
// Standard library only; every text is ASCII.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Up to this many millihertz the frequency goes out with two decimals; above it the
// controller takes whole hertz.
inline constexpr int32_t MaxFractionFreqMilliHz = 655354;

// "F 59.94" (two decimals, up to MaxFractionFreqMilliHz, negative values too) or "F 1000"
// (whole hertz, truncated toward zero, above it).
std::string FrequencyCommand(int32_t milliHz);

// The X command of an external clock divider index: 0..5 give "X 1", "X 2", "X 4", "X -1",
// "X -2", "X -4". Any other index gives "X 1", the command of index 0, because index 0 is also
// what a settings load makes of an index outside 0..5; so a bad index never reads outside
// the table and always names a real divider.
std::string ExtClkCommand(int32_t index);

// "S1 10000" and "E1 15000". The counts are 64-bit so that a caller can pass delay + width of
// two 32-bit counts without overflow.
std::string StartCommand(int channel, int64_t delay);
std::string EndCommand(int channel, int64_t end);

// "O " and one '1' or '0' per output. `on` is indexed by channel (0 camera, 1 laser 1,
// 2 laser 2, 3 AUX 1, 4 AUX 2); the text lists them from AUX 2 down to the camera, so
// the camera is the last character.
std::string OutputCommand(const std::array<bool, 5> &on);

inline constexpr const char *AllOffCommand = "O 00000";

// Joins the non-empty commands in order with `separator` between them and appends `delimiter`.
// With no non-empty command the result is the delimiter alone; callers never send such a line.
std::string JoinCommandList(const std::vector<std::string> &commands, std::string_view separator,
                            std::string_view delimiter);
