#pragma once
// Pure rules that turn entry text into counts and counts back into text.
#include "timing/TimingCount.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Counts of 0.1 us per unit of a delay entry, and millihertz per unit of the frequency entry.
inline constexpr double MsecMultiplier = 10000.0;
inline constexpr double UsecMultiplier = 10.0;
inline constexpr double HzMultiplier = 1000.0;
inline constexpr double KHzMultiplier = 1000000.0;

// A normalised entry never holds more than this many characters.
inline constexpr size_t MaxNormalisedLength = 23;

// Trims blanks and control characters, then keeps the leading run of digits, '-' and at most
// one '.'; the run is cut to MaxNormalisedLength characters.
std::string FilterNumericText(std::string_view text);

// The whole text read as a decimal number ('.' as decimal point, surrounding blanks allowed);
// nothing for a text that is not a number as a whole ("", "-", "1-2").
std::optional<double> ReadNumber(std::string_view text);

// The count that an entry's text stands for once it is tidied (FilterNumericText): the number
// read x multiplier + 0.4, truncated toward zero; a text that is not a number counts as the
// value 50 and is not negative. Every judgement of an entry (its colour, the sign tests, what
// a commit sends) takes this count, so that text which the entry will not keep never counts.
TimingCount CountOfEntry(std::string_view text, double multiplier);

// printf's "%<width>.<precision>lf" with '.' as decimal point whatever the locale.
std::string FormatFixed(double value, int width, int precision);

// Display of a delay count: "%7.4lf" of count/10000 in msec, "%6.1lf" of count/10 in usec.
std::string FormatDelay(int64_t count, bool msec);

// Display of a pulse width count in usec: "%6.1lf" of count x 0.1.
std::string FormatWidth(int64_t count);
