/*
 * Makes command bytes readable and assembles the delimiter that ends a command line.
 * BuildDelimiter leans on FitDelimiterText, which asks DelimiterCodeBytes how much room the code
 * bytes leave, so both must get the same item index. Nothing is kept between calls, and a returned
 * view of the text part is valid only while the caller's text lives.
 */
#include "protocol/DisplayText.h"

#include <array>

namespace {

constexpr std::array<std::string_view, 32> ControlNames = {
    "(x00)", "(x01)", "(STX)", "(ETX)", "(x04)", "(ENQ)", "(ACK)", "(x07)",
    "(x08)", "(x09)", "(LF)",  "(x0B)", "(x0C)", "(CR)",  "(x0E)", "(x0F)",
    "(x10)", "(x11)", "(x12)", "(x13)", "(x14)", "(NAK)", "(x16)", "(x17)",
    "(x18)", "(x19)", "(x1A)", "(x1B)", "(x1C)", "(x1D)", "(x1E)", "(x1F)",
};

} // namespace

std::string ToDisplayText(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        // With a signed char a byte such as 0x83 would be negative, pass the test below and index
        // outside the table.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20)
            text += ControlNames[byte];
        else
            text += c;
    }
    return text;
}

std::string_view DelimiterCodeBytes(int itemIndex) {
    switch (itemIndex) {
    case 1:
        return "\r";
    case 2:
        return "\r\n";
    case 3:
        return "\n";
    case 4:
        return "\x03";
    default:
        return {};
    }
}

std::string_view FitDelimiterText(std::string_view textPart, int itemIndex) {
    textPart = textPart.substr(0, textPart.find('\0'));
    // Item 2 leaves 29 bytes: 28 single bytes followed by a double-byte character keep 28.
    const std::size_t room = MaxDelimiterBytes - DelimiterCodeBytes(itemIndex).size();
    if (textPart.size() <= room) return textPart;
    std::size_t kept = 0;
    while (kept < textPart.size()) {
        const std::size_t length =
            IsCp932LeadByte(static_cast<unsigned char>(textPart[kept])) ? 2 : 1;
        if (kept + length > room) break;
        kept += length;
    }
    return textPart.substr(0, kept);
}

std::string BuildDelimiter(std::string_view textPart, int itemIndex) {
    std::string delimiter(FitDelimiterText(textPart, itemIndex));
    delimiter += DelimiterCodeBytes(itemIndex);
    return delimiter;
}
