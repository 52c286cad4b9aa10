#pragma once
// Pure rules that turn entry text into counts and counts back into text.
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

// value x multiplier + 0.4, truncated toward zero. A text that is not a number counts as the
// value 50. A count that does not fit in 32 bits is held as the nearest 32-bit value with Fits
// false; such a count is shown red and never sent.
struct EntryCount {
    int32_t Count;
    bool Fits;
    bool ShowsRed() const { return !Fits || Count < 0; }
};
EntryCount TextToCount(std::string_view text, double multiplier);

// The sign test of the sending rules: the text read as a number (0 when not a number) is below
// 0, or its count in the given unit does not fit in 32 bits. Such an entry is never sent.
bool IsBlockedEntry(std::string_view text, double multiplier);

// A 32-bit count for a member: the count, or for one that does not fit, the nearest 32-bit value.
int32_t SaturatedCount(int64_t count);

// printf's "%<width>.<precision>lf" with '.' as decimal point whatever the locale.
std::string FormatFixed(double value, int width, int precision);

// Display of a delay count: "%7.4lf" of count/10000 in msec, "%6.1lf" of count/10 in usec.
std::string FormatDelay(int64_t count, bool msec);

// Display of a pulse width count in usec: "%6.1lf" of count x 0.1.
std::string FormatWidth(int64_t count);
