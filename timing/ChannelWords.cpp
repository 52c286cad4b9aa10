#include "timing/ChannelWords.h"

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

std::optional<std::array<bool, 5>> OutputsOfMask(std::string_view mask) {
    if (mask.size() != 5 || mask.find_first_not_of("01") != std::string_view::npos)
        return std::nullopt;
    std::array<bool, 5> on{};
    for (size_t channel = 0; channel < 5; ++channel)
        on[channel] = mask[4 - channel] == '1';
    return on;
}

std::string MaskOf(const std::array<bool, 5> &on) {
    std::string mask;
    for (size_t channel = 5; channel-- > 0;)
        mask += on[channel] ? '1' : '0';
    return mask;
}
