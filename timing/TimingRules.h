#pragma once
// Pure rules that turn entry text into counts and counts back into text.
#include "timing/TimingCount.h"
#include "timing/TimingValues.h"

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

// The count of a number: number x multiplier + 0.4, truncated toward zero; a negative number
// that rounds to 0 stays negative. A tool that reads a number's whole text (ReadNumber) counts it
// this way, as an entry counts its text.
TimingCount CountOfNumber(double number, double multiplier);

// The count that an entry's text stands for once it is tidied (FilterNumericText): the number
// read, counted by CountOfNumber; a text that is not a number counts as the value 50 and is not
// negative. Every judgement of an entry (its colour, the sign tests, what
// a commit sends) takes this count, so that text which the entry will not keep never counts.
TimingCount CountOfEntry(std::string_view text, double multiplier);

// The multiplier of the frequency entry in a mode; 0 in Ext, where there is no internal
// frequency.
double FrequencyMultiplier(FrequencyMode mode);
// The multiplier of a delay entry in msec or in usec.
constexpr double DelayMultiplier(bool msec) {
    return msec ? MsecMultiplier : UsecMultiplier;
}

// What the window's entries stand for once their texts are counted (CountOfEntry with the
// multiplier of the unit chosen beside them): the frequency in millihertz and a delay in 0.1 us.
// Every front end that turns an entered or stored text into counts takes these.
TimingCount FrequencyCountOfEntry(std::string_view text, FrequencyMode mode);
TimingCount DelayCountOfEntry(std::string_view text, bool msec);

// A pulse width entered in usec as a count of 0.1 us: the number read (ReadNumber) x 10,
// truncated toward zero; no 0.4 is added, unlike a delay, and the text is not tidied first. A
// text that is not a number as a whole stands for 500 us. In msec the number is moved four
// decimal places on its text, not multiplied as a double (0.0029 x 10000 falls a hair below 29
// and would truncate to 28), then truncated the same way; 500 us too for a text that is not a
// number.
TimingCount WidthCountOfEntry(std::string_view text, bool msec = false);
// A width as a program passes it on (kr7ctl, a script), its whole text a number: counted as
// WidthCountOfEntry counts it, and kept negative when the number is below zero though it is cut
// to 0, as a delay is ("-0" is zero, not below it).
TimingCount WidthCountOfNumber(std::string_view text, bool msec);

// A number as an entry keeps it: digits with at most one '.', after an optional '-'. Anything
// else (an exponent, a '+', a second '-', a decimal comma) would be read differently by the entry
// rules, so a program that passes numbers on (kr7ctl, a script) refuses it rather than count it
// as something the user did not write.
bool IsPlainNumber(std::string_view text);
inline constexpr char PlainNumberForm[] =
    "a number is digits with at most one '.' after an optional '-' (no exponent, no '+', "
    "no ',')";

// printf's "%<width>.<precision>lf" with '.' as decimal point whatever the locale.
std::string FormatFixed(double value, int width, int precision);

// Display of a delay count: "%7.4lf" of count/10000 in msec, "%6.1lf" of count/10 in usec.
std::string FormatDelay(int64_t count, bool msec);

// Display of a pulse width count in usec: "%6.1lf" of count x 0.1.
std::string FormatWidth(int64_t count);
