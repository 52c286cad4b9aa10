#pragma once
// The name=value lines of a settings file: parsing, lookup, merging and writing back, the
// whole-number form of values and the hexadecimal form of the command delimiter.
// Standard library only; lines are code page 932 byte strings.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A 32-bit signed whole number: leading blanks (space, tab), one optional sign, then decimal
// digits or, after "$" or "0x"/"0X", hexadecimal digits; nothing may follow. Out of range
// (also a hexadecimal value above 0x7FFFFFFF without a minus sign) gives nullopt.
std::optional<int32_t> ReadWholeNumber(std::string_view text);

class SettingsLines {
  public:
    // Splits at CR, LF and CR LF; a line end after the last line makes no extra empty line.
    // Reading stops at the first NUL byte: no lookup sees what follows it, but those bytes are
    // kept (Tail) and written back by Serialize, so a save never loses them.
    static SettingsLines Parse(std::string_view content);

    // The value (text after the first '=') of the first line whose name (text before the
    // first '=') equals `key` ignoring ASCII letter case; nullptr when there is none. Blanks
    // belong to the name. The pointer stays valid until the next Merge.
    const std::string *Find(std::string_view key) const;

    // ReadWholeNumber of Find(key); `fallback` when the key is missing or not a whole number.
    int32_t WholeNumber(std::string_view key, int32_t fallback) const;

    // With a line of that name (the first one): a non-empty value replaces the whole line by
    // "key=value", an empty value removes the line. Without one: "key=value" is appended, also
    // when the value is empty. CR, LF and NUL in the value would split the line or end the
    // file for the next load, so each becomes a blank.
    void Merge(std::string_view key, std::string_view value);

    // Every line followed by CR LF, then the kept bytes from the first NUL on.
    std::string Serialize() const;

    const std::vector<std::string> &Lines() const { return LinesText; }
    // The content from the first NUL byte on (NUL included); empty when there was none.
    const std::string &Tail() const { return TailBytes; }

  private:
    // A line that has a name, with its value split off for Find.
    struct NamedLine {
        std::size_t Line;
        std::string Value;
    };

    void Append(std::string line);
    const NamedLine *FindNamed(std::string_view key) const;

    std::vector<std::string> LinesText;
    std::vector<NamedLine> Named; // in line order
    std::string TailBytes;
};

struct DecodedDelimiter {
    std::string Delimiter;
    // The delimiter with blanks and control bytes trimmed from both ends, for DelimiterText.
    std::string Text;
    // The DelimiterCode item its control-code tail stands for; nullopt leaves the selection.
    std::optional<int> CodeIndex;
};

// Decodes the CommadSepaStr value: trimmed of bytes up to 0x20, then two hexadecimal digits per
// byte; a pair that is not hexadecimal, or the pair 00, ends the delimiter (it is NUL-ended); a
// single digit left over is ignored. At most 31 bytes are kept: the pairs after the 31st byte are
// ignored, and a double-byte character that the bound would split is dropped whole (only a
// hand-edited file can hold more, as a save never writes more).
DecodedDelimiter DecodeDelimiterHex(std::string_view value);

// Two upper-case hexadecimal digits per byte up to the first NUL; "" for an empty delimiter.
std::string EncodeDelimiterHex(std::string_view delimiter);
