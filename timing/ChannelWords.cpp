/*
 * Translates between words and the indices, flags and enum values that stand for them, keeping no
 * state. The functions that read a word return nothing when it does not match, while those that
 * write one fall back on a fixed word, or on empty text for a bad clock choice. Channel names,
 * units and edges are compared through SameWord; divider words and output masks must match
 * exactly. A clock choice 0-5 is taken apart as index % 3 for the divider and index >= 3 for the
 * edge, the reverse of ExtClockIndex.
 */
#include "timing/ChannelWords.h"

#include "timing/TimingRules.h"

namespace {

// ASCII only, whatever the locale: the words are ASCII, the micro signs stay as they are.
bool SameWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

bool ValidExtClockIndex(int32_t index) {
    return index >= 0 && index < ExtClockChoices;
}

std::string WithoutLeadingBlanks(std::string text) {
    // For text of blanks alone the search gives npos, and erasing that many characters leaves it
    // empty.
    text.erase(0, text.find_first_not_of(' '));
    return text;
}

} // namespace

std::optional<int> ChannelOf(std::string_view word) {
    for (size_t ch = 0; ch < ChannelNames.size(); ++ch)
        if (SameWord(word, ChannelNames[ch]) || word == std::string(1, char('0' + ch)))
            return static_cast<int>(ch);
    return std::nullopt;
}

std::optional<bool> TimeUnitIsMsec(std::string_view unit) {
    if (SameWord(unit, "ms")) return true;
    if (SameWord(unit, "us") || SameWord(unit, "\xc2\xb5s") || SameWord(unit, "\xce\xbcs"))
        return false;
    return std::nullopt;
}

std::string_view TimeUnitWord(bool msec) {
    return msec ? "ms" : "us";
}

std::optional<FrequencyMode> FrequencyUnitOf(std::string_view word) {
    if (SameWord(word, "Hz")) return FrequencyMode::Hz;
    if (SameWord(word, "kHz")) return FrequencyMode::KHz;
    return std::nullopt;
}

std::string_view FrequencyModeWord(FrequencyMode mode) {
    switch (mode) {
    case FrequencyMode::Hz:
        return "Hz";
    case FrequencyMode::KHz:
        return "kHz";
    case FrequencyMode::Ext:
        return "ext";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "Hz";
}

std::optional<int> ExtClockDividerOfWord(std::string_view word) {
    for (size_t divider = 0; divider < ExtClockDividerWords.size(); ++divider)
        if (word == ExtClockDividerWords[divider]) return static_cast<int>(divider);
    return std::nullopt;
}

std::optional<int> ExtClockDividerOfNumber(long long divider) {
    // Compares with what ExtClockDivider gives for the rising choices, so the two cannot drift
    // apart: 4 gives index 2, 3 gives nothing.
    for (int index = 0; index < 3; ++index)
        if (divider == ExtClockDivider(index)) return index;
    return std::nullopt;
}

std::optional<bool> ExtClockEdgeIsFalling(std::string_view word) {
    if (SameWord(word, "rising")) return false;
    if (SameWord(word, "falling")) return true;
    return std::nullopt;
}

std::string_view ExtClockEdgeWord(bool falling) {
    return falling ? "falling" : "rising";
}

int ExtClockDivider(int32_t index) {
    // The range check comes first because a negative index would make the shift count negative,
    // which is undefined. Index 5 gives 5 % 3 = 2, so 1 << 2 = 4.
    return ValidExtClockIndex(index) ? 1 << (index % 3) : 1;
}

std::string ExtClockText(int32_t index) {
    if (!ValidExtClockIndex(index)) return {};
    return std::string(ExtClockDividerWords[static_cast<size_t>(index % 3)]) + " " +
           std::string(ExtClockEdgeWord(index >= 3));
}

std::optional<std::array<bool, 5>> OutputsOfMask(std::string_view mask) {
    // The length check also keeps mask[4 - channel] below within the text.
    if (mask.size() != 5 || mask.find_first_not_of("01") != std::string_view::npos)
        return std::nullopt;
    std::array<bool, 5> on{};
    for (size_t channel = 0; channel < 5; ++channel)
        on[channel] = mask[4 - channel] == '1';
    return on;
}

std::string MaskOf(const std::array<bool, 5> &on) {
    std::string mask;
    // The test reads channel before lowering it, so the body sees 4 down to 0 and the unsigned
    // counter never wraps inside it.
    for (size_t channel = 5; channel-- > 0;)
        mask += on[channel] ? '1' : '0';
    return mask;
}

std::string WidthText(int64_t count, bool msec) {
    return WithoutLeadingBlanks(msec ? FormatDelay(count, true) : FormatWidth(count));
}
