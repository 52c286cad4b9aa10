#pragma once
// The one check of what a front end acting for someone out of sight (a script, a settings file
// sent whole, a remote caller) may hand to the controller: the values its commands carry, and
// the bytes of each line, whose echo is awaited. Every such front end asks before it opens a
// device or sends anything, so a request that cannot work is refused whole and names its reason.
// The window's own rules stay those of timing/ (its operator sees a negative width, and its
// manual send is not echo-checked). Standard library and the pure timing rules only; the texts
// are English, for tools and logs.
#include "timing/TimingValues.h"

#include <cstddef>
#include <string>
#include <string_view>

// ---- Values.

// Why a request's frequency cannot go out; empty when it can (always with the external clock).
// Beyond the timing rule (32 bits), a negative frequency is refused: it means nothing to the
// controller.
std::string FrequencyRequestRefusal(const TimingValues &values);
// Why a request's channel timing (S and E) cannot go out; empty when it can. Beyond the timing
// rule (CheckChannel), a negative width is refused: its end would come before its start.
std::string ChannelRequestRefusal(const TimingValues &values, int channel);

// ---- Lines.

// The link takes at most this many bytes in one send (its send buffer), the delimiter included.
inline constexpr std::size_t MaxLinkLineBytes = 512;

// The wire to the controller: 9600 baud, 10 bits a byte (start bit, 8 data bits, stop bit), so
// about 1.04 ms a byte.
inline constexpr int WireBaud = 9600;
inline constexpr int WireBitsPerByte = 10;
// The echo must be back within this time after its line was handed over (the echo countdown
// runs out 500-600 ms after the last send).
inline constexpr int EchoWaitMs = 500;
// A line and its echo, each about as long as the line, cross the wire one after the other: a
// line longer than this (240 bytes with its delimiter) can never be echoed in time.
inline constexpr std::size_t MaxEchoedLineBytes =
    static_cast<std::size_t>(EchoWaitMs) * WireBaud / (2 * WireBitsPerByte * 1000);

enum class LineRefusal {
    None,
    EmptyDelimiter,      // nothing would end the line: the controller would never take it
    DelimiterWithoutEnd, // the delimiter does not end in CR, LF or ETX, the controller's line ends
    TextAfterEndByte,    // another byte after a CR, LF or ETX: each line would be two
    DelimiterTooLong,    // more than 31 bytes
    NulInDelimiter,      // a NUL byte (it would end the stored delimiter)
    EmptyLine,           // no text before the delimiter: the controller does not answer it
    BreakInLine,         // CR, LF, ETX or NUL before the delimiter: several lines, or one cut
    LongerThanLink,      // more than MaxLinkLineBytes with the delimiter
    LongerThanEchoTime,  // more than MaxEchoedLineBytes with the delimiter
};

// `text` holds a CR, LF, ETX or NUL: the controller ends a line at the first three, and a NUL
// ends the line where it is stored, so no text within one line (a command, the separator
// between commands) may hold any of them.
bool HoldsLineBreak(std::string_view text);
// The delimiter alone, as every line will carry it.
LineRefusal CheckDelimiter(std::string_view delimiter);
// One line as it will be sent with its echo awaited: `text` (the commands joined with the
// separator, or a line as typed) followed by `delimiter`. The delimiter is checked first.
LineRefusal CheckEchoedLine(std::string_view text, std::string_view delimiter);

// The reason in words; `lineBytes` is the line's length with its delimiter, named by the two
// length refusals.
std::string LineRefusalText(LineRefusal refusal, std::size_t lineBytes = 0);
