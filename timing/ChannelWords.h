#pragma once
// The words programs use for the channels, the time and frequency units, the external clock and
// the outputs (kr7ctl's arguments, the session bus's methods and properties, English texts), so
// every front end reads and writes them alike. Standard library only.
#include "timing/TimingValues.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// By channel: 0 camera, 1 laser 1, 2 laser 2, 3 AUX 1, 4 AUX 2.
inline constexpr std::array<const char *, 5> ChannelNames = {"camera", "laser1", "laser2", "aux1",
                                                             "aux2"};
// A channel's name (any case) or its digit 0-4; nothing for any other word.
std::optional<int> ChannelOf(std::string_view word);

// A time's unit: true for "ms", false for "us" (any case) or the micro sign or Greek mu with
// "s" in UTF-8; nothing for another unit or none.
std::optional<bool> TimeUnitIsMsec(std::string_view unit);
// The word of a time unit: "ms" or "us".
std::string_view TimeUnitWord(bool msec);

// The unit of the internal frequency: "Hz" or "kHz" in any case; nothing for another word
// ("ext" too: the external clock is chosen with its divider and edge).
std::optional<FrequencyMode> FrequencyUnitOf(std::string_view word);
// The word of a frequency mode: "Hz", "kHz", or "ext" for the external clock.
std::string_view FrequencyModeWord(FrequencyMode mode);

// The external clock's six choices (TimingValues::ExtClkDivIndex 0-5): the dividers 1/1, 1/2
// and 1/4 on the rising edge, then the same on the falling edge, as the controller's X command
// numbers them (X 1, X 2, X 4, X -1, X -2, X -4).
inline constexpr int ExtClockChoices = 6;
// By divider index 0-2.
inline constexpr std::array<const char *, 3> ExtClockDividerWords = {"1/1", "1/2", "1/4"};
// The divider index of "1/1", "1/2" or "1/4"; nothing for another word.
std::optional<int> ExtClockDividerOfWord(std::string_view word);
// The divider index of the number 1, 2 or 4 (how many clock edges make one trigger); nothing
// for another number.
std::optional<int> ExtClockDividerOfNumber(long long divider);
// The edge: true for "falling", false for "rising" (any case); nothing for another word.
std::optional<bool> ExtClockEdgeIsFalling(std::string_view word);
std::string_view ExtClockEdgeWord(bool falling);
// The choice of a divider index (0-2) on an edge.
constexpr int ExtClockIndex(int dividerIndex, bool falling) {
    return dividerIndex + (falling ? 3 : 0);
}
// Every how many clock edges a choice triggers: 1, 2 or 4; 1 for an index outside 0-5.
int ExtClockDivider(int32_t index);
// A choice in words, "1/4 falling"; empty for an index outside 0-5.
std::string ExtClockText(int32_t index);

// The outputs in the O command's order, AUX 2 first and the camera last ("00011": laser 1 and the
// camera on): five characters '0' or '1', or nothing.
std::optional<std::array<bool, 5>> OutputsOfMask(std::string_view mask);
std::string MaskOf(const std::array<bool, 5> &on);

// A pulse width count (0.1 us) as text in a unit, without the blanks the panel's display pads
// it with: in usec as the pulse widths dialog shows it (FormatWidth, "10.0"), in msec with the
// four decimals of the msec delay entries ("0.0010"), so that the text reads back as the same
// count (WidthCountOfEntry).
std::string WidthText(int64_t count, bool msec);
