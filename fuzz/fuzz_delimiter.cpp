// The stored delimiter's hexadecimal form, and the delimiter built from text and code item.
#include "fuzz/FuzzCheck.h"
#include "protocol/DisplayText.h"
#include "settings/SettingsLines.h"

#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view input(reinterpret_cast<const char *>(data), size);

    const DecodedDelimiter decoded = DecodeDelimiterHex(input);
    FUZZ_CHECK(decoded.Delimiter.size() <= MaxDelimiterBytes);
    FUZZ_CHECK(decoded.Delimiter.find('\0') == std::string::npos);
    FUZZ_CHECK(decoded.Delimiter.find(decoded.Text) != std::string::npos);
    const std::string hex = EncodeDelimiterHex(decoded.Delimiter);
    FUZZ_CHECK(hex.size() == 2 * decoded.Delimiter.size());
    FUZZ_CHECK(DecodeDelimiterHex(hex).Delimiter == decoded.Delimiter);

    // First byte: the code item (-1..5); the rest: the typed text part.
    const int item = size ? data[0] % 7 - 1 : 0;
    const std::string_view text = input.substr(size ? 1 : 0);
    const std::string built = BuildDelimiter(text, item);
    const std::string_view kept = FitDelimiterText(text, item);
    const std::string_view code = DelimiterCodeBytes(item);
    FUZZ_CHECK(built.size() <= MaxDelimiterBytes);
    FUZZ_CHECK(text.substr(0, kept.size()) == kept);
    FUZZ_CHECK(built == std::string(kept) + std::string(code));

    // What a save stores, a load gives back, with the same code item when the text part holds
    // no control bytes.
    const DecodedDelimiter reloaded = DecodeDelimiterHex(EncodeDelimiterHex(built));
    FUZZ_CHECK(reloaded.Delimiter == built);
    bool plainText = true;
    for (const char c : kept)
        plainText = plainText && static_cast<unsigned char>(c) >= 0x20;
    if (plainText) FUZZ_CHECK(reloaded.CodeIndex == (item >= 0 && item <= 4 ? item : 0));
    return 0;
}
