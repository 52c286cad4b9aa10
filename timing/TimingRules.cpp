/*
 * Entry text becomes a TimingCount here, and counts become display text again. Frequencies and
 * delays are tidied by FilterNumericText, read by ReadNumber, then scaled and rounded by
 * CountOfNumber. Widths skip the tidying and the rounding, and in msec go through ScaledNumber,
 * which shifts the decimal exponent instead of multiplying. Both paths end in
 * TimingCount::FromProduct, which clamps what is too large, and number conversion uses charconv,
 * so the locale has no effect.
 */
#include "timing/TimingRules.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {
bool IsBlankOrControl(char c) {
    // Where char is signed, bytes from 0x80 up are negative and would count as blanks without the
    // cast.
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
    // The run ends at the first character that does not belong: "12.5.3" gives "12.5" and "1e5"
    // gives "1". A '-' is kept anywhere, so "1-2" stays whole and is left for ReadNumber to
    // refuse.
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
    // The form is checked by hand because from_chars alone would also take "inf" and "nan" and
    // would stop quietly at trailing text. "5." and ".5" pass.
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
    // This refuses "." and a lone sign, and also an empty text, so the first character can be read
    // below.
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
    // A number too large or too small for a double, such as "1e999", counts as no number.
    if (ec == std::errc::result_out_of_range) return std::nullopt;
    return value;
}

TimingCount CountOfNumber(double number, double multiplier) {
    // Adding 0.4 before truncating rounds a positive product up from a fraction of about 0.6: 1.27
    // x 10 + 0.4 = 13.1 gives 13, while 1.25 x 10 + 0.4 = 12.9 gives 12. For -0.1 the sum is -0.6,
    // which truncates to 0, so the sign is passed separately.
    return TimingCount::FromProduct(std::trunc(number * multiplier + 0.4), number < 0);
}

TimingCount CountOfEntry(std::string_view text, double multiplier) {
    return CountOfNumber(ReadNumber(FilterNumericText(text)).value_or(50.0), multiplier);
}

double FrequencyMultiplier(FrequencyMode mode) {
    switch (mode) {
    case FrequencyMode::Hz:
        return HzMultiplier;
    case FrequencyMode::KHz:
        return KHzMultiplier;
    case FrequencyMode::Ext:
        break;
    }
    // With 0 every finite entry counts as 0, since only the 0.4 is left to truncate; a negative
    // text still carries its sign flag.
    return 0.0;
}

TimingCount FrequencyCountOfEntry(std::string_view text, FrequencyMode mode) {
    return CountOfEntry(text, FrequencyMultiplier(mode));
}

TimingCount DelayCountOfEntry(std::string_view text, bool msec) {
    return CountOfEntry(text, DelayMultiplier(msec));
}

namespace {

// The number of `text` (ReadNumber's form) times 10^shift, read from the decimal text with the
// exponent moved, so that it is the double nearest the true product; nothing for a text that is
// not a number. A product beyond the double range is infinite.
std::optional<double> ScaledNumber(std::string_view text, int shift) {
    // Passing ReadNumber guarantees a digit in the text and after any 'e', so the trimming loops
    // stop and the front() calls below have a character.
    if (!ReadNumber(text)) return std::nullopt;
    while (IsBlankOrControl(text.front()))
        text.remove_prefix(1);
    while (IsBlankOrControl(text.back()))
        text.remove_suffix(1);
    if (text.front() == '+') text.remove_prefix(1);
    long long exponent = shift;
    const size_t e = text.find_first_of("eE");
    if (e != std::string_view::npos) {
        std::string_view digits = text.substr(e + 1);
        const bool negative = digits.front() == '-';
        if (digits.front() == '-' || digits.front() == '+') digits.remove_prefix(1);
        // An exponent beyond a million only stays readable with a mantissa of 0 (ReadNumber
        // read the text), which no exponent changes.
        constexpr long long bound = 1'000'000;
        // from_chars leaves this value alone when the exponent overflows, so the bound stands in
        // for it.
        long long written = bound;
        if (std::from_chars(digits.data(), digits.data() + digits.size(), written).ec !=
                std::errc() ||
            written > bound)
            written = bound;
        // "2.9e-3" with a shift of 4 becomes "2.9e1", read as 29.
        exponent += negative ? -written : written;
        text = text.substr(0, e);
    }
    std::string scaled(text);
    scaled += 'e';
    scaled += std::to_string(exponent);
    double value = 0;
    const auto [end, ec] = std::from_chars(scaled.data(), scaled.data() + scaled.size(), value);
    // ReadNumber has refused numbers too small for a double and the one caller shifts by 4, so
    // this is an overflow: "1e306" gives infinity, which FromProduct clamps to WideLimit.
    if (ec == std::errc::result_out_of_range)
        return text.front() == '-' ? -std::numeric_limits<double>::infinity()
                                   : std::numeric_limits<double>::infinity();
    if (ec != std::errc() || end != scaled.data() + scaled.size()) return std::nullopt;
    return value;
}

} // namespace

TimingCount WidthCountOfEntry(std::string_view text, bool msec) {
    // This fallback is already a count, 5000, because ScaledNumber's result is not multiplied
    // again; the usec branch puts in 500 before its x 10.
    constexpr double notANumber = 500.0 * UsecMultiplier;
    if (!msec) return TimingCount::FromProduct(std::trunc(ReadNumber(text).value_or(500.0) * 10.0));
    return TimingCount::FromProduct(std::trunc(ScaledNumber(text, 4).value_or(notANumber)));
}

TimingCount WidthCountOfNumber(std::string_view text, bool msec) {
    const std::optional<double> number = ReadNumber(text);
    // The count passes through double unchanged, as 1e15 is below 2^53. "-0.05" in usec is cut to
    // 0 but keeps its sign here; a text that is not a number gives 5000 without the flag.
    return TimingCount::FromProduct(static_cast<double>(WidthCountOfEntry(text, msec).Value()),
                                    number && *number < 0);
}

std::string FormatFixed(double value, int width, int precision) {
    // The largest double has 309 digits before the point, so with a sign and a point there is room
    // for 89 decimals. If the conversion does not fit, the text is "0".
    char buf[400];
    auto [end, ec] =
        std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, precision);
    std::string text = ec == std::errc() ? std::string(buf, end) : std::string("0");
    // Padding goes on the left, and a longer text is not cut.
    if (static_cast<int>(text.size()) < width)
        text.insert(0, static_cast<size_t>(width) - text.size(), ' ');
    return text;
}

std::string FormatDelay(int64_t count, bool msec) {
    // A count of 12345 shows as " 1.2345" in msec and "1234.5" in usec.
    return msec ? FormatFixed(static_cast<double>(count) / 10000.0, 7, 4)
                : FormatFixed(static_cast<double>(count) / 10.0, 6, 1);
}

std::string FormatWidth(int64_t count) {
    return FormatFixed(static_cast<double>(count) * 0.1, 6, 1);
}

bool IsPlainNumber(std::string_view text) {
    if (text.starts_with('-')) text.remove_prefix(1);
    bool digit = false, point = false;
    for (const char c : text) {
        if (c >= '0' && c <= '9')
            digit = true;
        else if (c == '.' && !point)
            point = true;
        else
            return false;
    }
    // A digit is required, so "-" and "." fail while "-.5" and "5." pass. Blanks are not trimmed,
    // so " 5" fails too.
    return digit;
}
