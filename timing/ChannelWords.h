#pragma once
// The words programs use for the channels, the time units and the outputs (kr7ctl's arguments,
// the session bus's methods and properties, English texts), so every front end reads and writes
// them alike. Standard library only.
#include <array>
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
// The outputs in the O command's order, AUX 2 first and the camera last ("00011": laser 1 and the
// camera on): five characters '0' or '1', or nothing.
std::optional<std::array<bool, 5>> OutputsOfMask(std::string_view mask);
std::string MaskOf(const std::array<bool, 5> &on);
