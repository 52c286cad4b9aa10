// A settings file of arbitrary bytes through parse, lookup, merge and write-back.
#include "fuzz/FuzzCheck.h"
#include "protocol/Commands.h"
#include "protocol/LineCheck.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsLines.h"
#include "settings/SettingsValues.h"

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

constexpr const char *Keys[] = {
    "MainFormTop", "MainFormLeft",  "MainFormWidth", "MainFormHeight", "CameraFreq", "CameraFUnit",
    "CameraDelay", "CameraDlyUnit", "Laser1Delay",   "Laser1Unit",     "ExtClkDiv",  "PulsWidth1",
    "TitleName",   "SerialPortNo",  "Separater",     "CommadSepaStr",
};

void CheckRoundTrip(const SettingsLines &lines) {
    const auto again = SettingsLines::Parse(lines.Serialize());
    FUZZ_CHECK(again.Lines() == lines.Lines());
    FUZZ_CHECK(again.Tail() == lines.Tail());
}

// Decimal values without sign '+' or hex prefix must read as std::from_chars reads them.
void CheckWholeNumber(std::string_view value) {
    const auto number = ReadWholeNumber(value);
    if (number) FUZZ_CHECK(ReadWholeNumber(std::to_string(*number)) == number);
    std::string_view digits = value;
    while (!digits.empty() && (digits.front() == ' ' || digits.front() == '\t'))
        digits.remove_prefix(1);
    if (digits.empty() || digits.find_first_not_of("-0123456789") != std::string_view::npos ||
        digits.find('-', 1) != std::string_view::npos)
        return;
    int32_t reference = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), reference);
    const bool whole = error == std::errc() && end == digits.data() + digits.size();
    FUZZ_CHECK(number.has_value() == whole);
    if (whole) FUZZ_CHECK(*number == reference);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    auto lines = SettingsLines::Parse(input);
    CheckRoundTrip(lines);

    for (const char *key : Keys) {
        if (const std::string *value = lines.Find(key)) CheckWholeNumber(*value);
        (void)lines.WholeNumber(key, 20);
    }
    const FileSummary summary = ReadFileSummary(lines);
    FUZZ_CHECK(summary.ExtClkDiv >= 0 && summary.ExtClkDiv <= 5);

    // Whatever a file holds, the values read from it, written into a new file, read back the
    // same; the delimiter's text and code list then come from the written delimiter.
    SettingsValues values = ReadSettingsValues(lines);
    FUZZ_CHECK(values.ExtClkDiv && *values.ExtClkDiv >= 0 && *values.ExtClkDiv <= 5);
    FUZZ_CHECK(values.Delimiter.size() <= 31 && values.Delimiter.find('\0') == std::string::npos);
    // The counts of the file's texts, as kr7ctl apply sends them: every line, or none when the
    // rule refuses a value.
    const TimingValues timingValues = TimingValuesOf(values);
    const auto timing = WholeTimingCommands(timingValues);
    FUZZ_CHECK(timing.empty() || timing.size() == 7);
    // The one check of those lines with the file's framing: a line it passes can travel and be
    // echoed in time; a file with none of the keys is told apart.
    (void)HoldsAnySettingsKey(lines);
    (void)FrequencyRequestRefusal(timingValues);
    for (int channel = 0; channel < 5; ++channel)
        (void)ChannelRequestRefusal(timingValues, channel);
    for (const std::vector<std::string> &commands : timing) {
        const std::string text = JoinCommandList(commands, values.Separator, "");
        const LineRefusal refusal = CheckEchoedLine(text, values.Delimiter);
        if (refusal == LineRefusal::None) {
            FUZZ_CHECK(text.size() + values.Delimiter.size() <= MaxEchoedLineBytes);
            FUZZ_CHECK(!text.empty() &&
                       text.find_first_of(std::string_view("\r\n\x03\0", 4)) == std::string::npos);
            FUZZ_CHECK(!values.Delimiter.empty() &&
                       std::string_view("\r\n\x03").find(values.Delimiter.back()) !=
                           std::string_view::npos);
            const std::size_t end = values.Delimiter.find_first_of("\r\n\x03");
            FUZZ_CHECK(values.Delimiter.find_first_not_of("\r\n\x03", end) == std::string::npos);
        }
        FUZZ_CHECK(LineRefusalText(refusal, text.size()).empty() == (refusal == LineRefusal::None));
    }
    SettingsLines written;
    MergeSettingsValues(values, written);
    const DecodedDelimiter decoded = DecodeDelimiterHex(EncodeDelimiterHex(values.Delimiter));
    FUZZ_CHECK(decoded.Delimiter == values.Delimiter);
    values.DelimiterText = decoded.Text;
    values.DelimiterCode = decoded.CodeIndex;
    FUZZ_CHECK(ReadSettingsValues(SettingsLines::Parse(written.Serialize())) == values);

    // Merge into a key of the table and into a name taken from the input itself, with a value
    // cut from the input.
    const std::size_t pick = size ? data[0] : 0;
    std::string key = Keys[pick % (sizeof Keys / sizeof *Keys)];
    if (!lines.Lines().empty() && (pick & 0x80)) {
        const std::string &line = lines.Lines()[pick % lines.Lines().size()];
        if (line.find('=') != std::string::npos) key = line.substr(0, line.find('='));
    }
    const std::string_view value = input.substr(std::min<std::size_t>(size, 1), (pick & 0x3F));
    const std::size_t before = lines.Lines().size();
    const bool existed = lines.Find(key) != nullptr;
    lines.Merge(key, value);
    if (!value.empty()) {
        const std::string *found = lines.Find(key);
        FUZZ_CHECK(found && found->size() == value.size());
        FUZZ_CHECK(found->find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos);
        FUZZ_CHECK(lines.Lines().size() == before + (existed ? 0 : 1));
    } else {
        FUZZ_CHECK(lines.Lines().size() == (existed ? before - 1 : before + 1));
    }
    CheckRoundTrip(lines);
    return 0;
}
