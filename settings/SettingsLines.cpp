/*
 * Turns the bytes of a settings file into lines, answers lookups by name, replaces or removes
 * single lines and joins them again. Two vectors carry the state: LinesText holds each line whole,
 * Named holds the index and value of those with an '='. Append fills both, for Parse as for a new
 * key in Merge, and a change to one has to be mirrored in the other. Free functions beside the
 * class read whole numbers and convert the delimiter to and from hexadecimal.
 */
#include "settings/SettingsLines.h"

#include <limits>

namespace {

// Works without the locale, so bytes from 0x80 up pass unchanged.
char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

// Callers have to test for -1, the mark of a character that is no digit, before they calculate
// with the result.
int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The cast matters where char is signed: a byte such as 0x82 would be negative there and count as
// a control byte.
bool IsControlOrBlank(char c) {
    return static_cast<unsigned char>(c) <= 0x20;
}

// The gap from 0xA0 to 0xDF holds single-byte characters such as half-width katakana.
bool IsCp932Lead(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

std::string_view TrimControl(std::string_view text) {
    while (!text.empty() && IsControlOrBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsControlOrBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace

std::optional<int32_t> ReadWholeNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' &&
               (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // A sign or prefix with no digits behind it, such as "-" or "0x", ends here, as does an empty
    // text.
    if (i == text.size()) return std::nullopt;
    // Accumulated as a magnitude in 64 bits and checked against the 32-bit bound at every digit,
    // so no number of digits can overflow.
    const int64_t limit = negative ? -int64_t{std::numeric_limits<int32_t>::min()}
                                   : int64_t{std::numeric_limits<int32_t>::max()};
    int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const int digit = HexDigitValue(text[i]);
        // HexDigitValue accepts letters whatever the base, so the second test is what refuses
        // "12A" in decimal, where A gives 10.
        if (digit < 0 || digit >= base) return std::nullopt;
        magnitude = magnitude * base + digit;
        if (magnitude > limit) return std::nullopt;
    }
    return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

SettingsLines SettingsLines::Parse(std::string_view content) {
    SettingsLines lines;
    // The cut comes before the splitting, so line ends behind the NUL stay untouched in the tail.
    const std::size_t nul = content.find('\0');
    if (nul != std::string_view::npos) {
        lines.TailBytes.assign(content.substr(nul));
        content = content.substr(0, nul);
    }
    std::size_t ends = 0;
    for (const char c : content)
        ends += (c == '\n' || c == '\r');
    // An upper bound: CR LF counts twice here but ends one line.
    lines.LinesText.reserve(ends + 1);
    std::size_t start = 0;
    while (start < content.size()) {
        const std::size_t end = content.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.Append(std::string(content.substr(start)));
            break;
        }
        lines.Append(std::string(content.substr(start, end - start)));
        start = end + 1;
        // For "a\r\nb", end is 1 and start becomes 2; the LF found there is stepped over, giving
        // 3. Otherwise CR LF would produce an additional empty line.
        if (content[end] == '\r' && start < content.size() && content[start] == '\n') ++start;
    }
    return lines;
}

// The index is taken before the push, while size() is still the position the line is about to get.
// A line without '=' is kept for Serialize but has no entry in Named.
void SettingsLines::Append(std::string line) {
    const std::size_t equals = line.find('=');
    if (equals != std::string::npos) Named.push_back({LinesText.size(), line.substr(equals + 1)});
    LinesText.push_back(std::move(line));
}

const SettingsLines::NamedLine *SettingsLines::FindNamed(std::string_view key) const {
    for (const auto &named : Named) {
        const std::string &line = LinesText[named.Line];
        // The name is what remains in front of the value and its '=': for "a=b=c" the value is
        // "b=c", and 5 - 3 - 1 leaves one byte, "a". This relies on Value matching the end of the
        // stored line.
        const std::string_view name(line.data(), line.size() - named.Value.size() - 1);
        if (EqualsIgnoringAsciiCase(name, key)) return &named;
    }
    return nullptr;
}

const std::string *SettingsLines::Find(std::string_view key) const {
    const NamedLine *named = FindNamed(key);
    return named ? &named->Value : nullptr;
}

int32_t SettingsLines::WholeNumber(std::string_view key, int32_t fallback) const {
    const std::string *value = Find(key);
    if (!value) return fallback;
    return ReadWholeNumber(*value).value_or(fallback);
}

void SettingsLines::Merge(std::string_view key, std::string_view value) {
    std::string cleanValue(value);
    // Runs before the test for an empty value, so a value of just CR becomes a blank and replaces
    // the line instead of removing it.
    for (char &c : cleanValue)
        if (c == '\r' || c == '\n' || c == '\0') c = ' ';
    const NamedLine *found = FindNamed(key);
    if (!found) {
        std::string line(key);
        line += '=';
        line += cleanValue;
        Append(std::move(line));
        return;
    }
    // Both positions are copied out first, because erasing from Named invalidates found.
    const auto position = static_cast<std::size_t>(found - Named.data());
    const std::size_t lineIndex = found->Line;
    if (cleanValue.empty()) {
        LinesText.erase(LinesText.begin() + static_cast<std::ptrdiff_t>(lineIndex));
        Named.erase(Named.begin() + static_cast<std::ptrdiff_t>(position));
        // Entries behind the removed line now point one too far, so index 5 becomes 4. Named is in
        // line order, hence they are exactly those from position on.
        for (std::size_t i = position; i < Named.size(); ++i)
            --Named[i].Line;
        return;
    }
    std::string line(key);
    line += '=';
    line += cleanValue;
    LinesText[lineIndex] = std::move(line);
    // Taken from the stored line so that Find agrees with a later Parse of it.
    const std::string &stored = LinesText[lineIndex];
    Named[position].Value = stored.substr(stored.find('=') + 1);
}

std::string SettingsLines::Serialize() const {
    std::size_t size = TailBytes.size();
    for (const auto &line : LinesText)
        size += line.size() + 2;
    std::string content;
    content.reserve(size);
    // A lone CR or LF of the input comes back as CR LF, and a last line that had no end gains one.
    for (const auto &line : LinesText) {
        content += line;
        content += "\r\n";
    }
    content += TailBytes;
    return content;
}

DecodedDelimiter DecodeDelimiterHex(std::string_view value) {
    constexpr std::size_t MaxBytes = 31;
    value = TrimControl(value);
    DecodedDelimiter decoded;
    std::string &bytes = decoded.Delimiter;
    bool cut = false;
    for (std::size_t i = 0; i + 1 < value.size(); i += 2) {
        const int high = HexDigitValue(value[i]);
        const int low = HexDigitValue(value[i + 1]);
        // Tested before the length, so a 00 pair after exactly 31 bytes ends the loop without
        // setting cut.
        if (high < 0 || low < 0 || (high == 0 && low == 0)) break;
        if (bytes.size() == MaxBytes) {
            cut = true;
            break;
        }
        bytes += static_cast<char>(high * 16 + low);
    }
    if (cut) {
        // Keep whole characters only: walk from the start, as the lead/trail pairing is
        // known only from there.
        std::size_t kept = 0;
        // With 30 single bytes and a lead byte as the 31st, kept stops at 30, since 30 + 2 exceeds
        // 31.
        while (kept < bytes.size()) {
            const std::size_t length = IsCp932Lead(static_cast<unsigned char>(bytes[kept])) ? 2 : 1;
            if (kept + length > bytes.size()) break;
            kept += length;
        }
        bytes.resize(kept);
    }
    decoded.Text = std::string(TrimControl(bytes));

    // The tail starts at the first byte below 0x20. For 2C0D the bytes are a comma and CR: Text is
    // "," and the tail gives 1. A tail that matches no case leaves CodeIndex unset.
    std::size_t tailStart = 0;
    while (tailStart < bytes.size() && static_cast<unsigned char>(bytes[tailStart]) >= 0x20)
        ++tailStart;
    const std::string_view tail = std::string_view(bytes).substr(tailStart);
    if (tail.empty())
        decoded.CodeIndex = 0;
    else if (tail == "\r")
        decoded.CodeIndex = 1;
    else if (tail.size() == 2 && tail[0] == '\r')
        decoded.CodeIndex = 2;
    else if (tail == "\n")
        decoded.CodeIndex = 3;
    else if (tail == "\x03")
        decoded.CodeIndex = 4;
    return decoded;
}

std::string EncodeDelimiterHex(std::string_view delimiter) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string hex;
    for (const char c : delimiter) {
        if (c == '\0') break;
        // Unsigned, as a negative char shifted right would index in front of Digits.
        const auto byte = static_cast<unsigned char>(c);
        hex += Digits[byte >> 4];
        hex += Digits[byte & 0x0F];
    }
    return hex;
}
