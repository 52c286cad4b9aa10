#pragma once
// The display form of command lines (control bytes made visible) and the command delimiter
// built from its text part and control-code item. Byte strings are code page 932.
#include <cstddef>
#include <string>
#include <string_view>

// The delimiter lives in a NUL-ended 32-byte field on the controller side of the format.
inline constexpr std::size_t MaxDelimiterBytes = 31;

// Every byte below 0x20 becomes its name, such as "(CR)" or "(x09)"; all other bytes,
// those of double-byte characters included, are kept. The result holds no control byte.
std::string ToDisplayText(std::string_view bytes);

// The bytes of a DelimiterCode item: 0 "(NULL)" none, 1 CR, 2 CR LF, 3 LF, 4 ETX.
// Any other index (also -1, no item selected) gives none.
std::string_view DelimiterCodeBytes(int itemIndex);

// The part of `textPart` that fits in front of the item's code bytes within
// MaxDelimiterBytes: the text up to its first NUL (a NUL would end the stored delimiter),
// cut when too long at a character boundary, never between the two bytes of a double-byte
// character. The caller shows this kept part back in DelimiterText.
std::string_view FitDelimiterText(std::string_view textPart, int itemIndex);

// FitDelimiterText followed by DelimiterCodeBytes: at most MaxDelimiterBytes bytes, and the
// code bytes always survive.
std::string BuildDelimiter(std::string_view textPart, int itemIndex);

// Whether `byte` starts a double-byte character in code page 932.
constexpr bool IsCp932LeadByte(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}
