#include "timing/TimingRules.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {
bool IsBlankOrControl(char c) {
    return static_cast<unsigned char>(c) <= 0x20;
}
} // namespace

std::string FilterNumericText(std::string_view text) {
    while (!text.empty() && IsBlankOrControl(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlankOrControl(text.back()))
        text.remove_suffix(1);
    std::string out;
    bool seenPoint = false;
    for (char c : text) {
        if (c == '.') {
            if (seenPoint) break;
            seenPoint = true;
        } else if (!(c >= '0' && c <= '9') && c != '-') {
            break;
        }
        if (out.size() == MaxNormalisedLength) break;
        out += c;
    }
    return out;
}

std::optional<double> ReadNumber(std::string_view text) {
    while (!text.empty() && IsBlankOrControl(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlankOrControl(text.back()))
        text.remove_suffix(1);
    size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i, ++digits;
    }
    if (digits == 0) return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '-' || text[j] == '+')) ++j;
        size_t expDigits = 0;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9')
            ++j, ++expDigits;
        if (expDigits == 0) return std::nullopt;
        i = j;
    }
    if (i != text.size()) return std::nullopt;
    // from_chars reads '.' whatever the process locale says; it takes no leading '+'.
    const char *first = text.data(), *last = text.data() + text.size();
    if (*first == '+') ++first;
    double value = 0;
    auto [end, ec] = std::from_chars(first, last, value);
    if (end != last || !std::isfinite(value)) return std::nullopt;
    if (ec == std::errc::result_out_of_range) return std::nullopt;
    return value;
}

TimingCount CountOfEntry(std::string_view text, double multiplier) {
    const std::optional<double> value = ReadNumber(FilterNumericText(text));
    return TimingCount::FromProduct(std::trunc(value.value_or(50.0) * multiplier + 0.4),
                                    value && *value < 0);
}

std::string FormatFixed(double value, int width, int precision) {
    char buf[400];
    auto [end, ec] =
        std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, precision);
    std::string text = ec == std::errc() ? std::string(buf, end) : std::string("0");
    if (static_cast<int>(text.size()) < width)
        text.insert(0, static_cast<size_t>(width) - text.size(), ' ');
    return text;
}

std::string FormatDelay(int64_t count, bool msec) {
    return msec ? FormatFixed(static_cast<double>(count) / 10000.0, 7, 4)
                : FormatFixed(static_cast<double>(count) / 10.0, 6, 1);
}

std::string FormatWidth(int64_t count) {
    return FormatFixed(static_cast<double>(count) * 0.1, 6, 1);
}
