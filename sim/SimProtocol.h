// The controller's side of the command protocol, without any I/O: the reply to one received
// line and the timing state that the commands set.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The identification line's text (the reply to V).
inline constexpr std::string_view SimIdentification = "KR7usb Ver1.00";

struct SimTiming {
    bool External = false;                         // the last of F and X received was X
    std::optional<int32_t> FrequencyMilliHz;       // the last F, in mHz
    std::string FrequencyText;                     // the last F as echoed: "59.94", "655"
    int32_t ExtDivider = 0;                        // the last X: 1, 2, 4, -1, -2, -4; 0 before any
    std::array<std::optional<int32_t>, 5> Start{}; // S0..S4, 0.1 us counts
    std::array<std::optional<int32_t>, 5> End{};   // E0..E4
    std::string OutputMask; // the last O, "00001" (camera last); "" before any
};

// The reply to one line (its end mark removed), without the final CR; "" when the line gets no
// reply (an empty line). Updates Timing with every command understood.
std::string SimReply(std::string_view Line, SimTiming &Timing, bool IgnoreV = false);

// A reply changed so that an echo check sees a difference: the first digit of the first value
// (of the line when it has no '=') goes up by one (9 becomes 0); a reply without digits gets '#'.
std::string SimCorruptReply(std::string Reply);
