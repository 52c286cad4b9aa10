/*
 * Turns the timing rules' verdicts and the byte checks on a line into refusals, where an empty
 * text or LineRefusal::None lets the request pass. The tests run in a fixed order and stop at the
 * first rule broken, so that order decides which reason is named. CheckEchoedLine passes the
 * delimiter through CheckDelimiter, then looks at the text, then at the length of both together.
 * LineRefusalText puts the resulting code into words. No state is kept between calls.
 */
#include "protocol/LineCheck.h"

#include "protocol/DisplayText.h"

std::string FrequencyRequestRefusal(const TimingValues &values) {
    // The external clock returns before the frequency is looked at, so even a negative one left in
    // the values passes.
    if (values.Mode == FrequencyMode::Ext) return {};
    // Tested ahead of CheckFrequency so that a negative value gets its own reason.
    if (values.CameraFreqMilliHz.Negative()) return "negative frequency";
    if (CheckFrequency(values) != FrequencyRefusal::None)
        return "frequency does not fit in 32 bits of millihertz";
    return {};
}

std::string ChannelRequestRefusal(const TimingValues &values, int channel) {
    const ChannelRefusal refusal = CheckChannel(values, channel);
    if (refusal != ChannelRefusal::None) return std::string(RefusalText(refusal));
    // `channel` is used as an index with no range test of its own, so whatever CheckChannel lets
    // through must be a valid index of PulseWidth.
    if (values.PulseWidth[static_cast<std::size_t>(channel)].Negative()) return "negative width";
    return {};
}

bool HoldsLineBreak(std::string_view text) {
    // The length 4 is given so that the NUL is part of the search set; without it the view would
    // stop before the NUL and hold three bytes.
    return text.find_first_of(std::string_view("\r\n\x03\0", 4)) != std::string_view::npos;
}

LineRefusal CheckDelimiter(std::string_view delimiter) {
    if (delimiter.empty()) return LineRefusal::EmptyDelimiter;
    if (delimiter.size() > MaxDelimiterBytes) return LineRefusal::DelimiterTooLong;
    // Comes before the end byte test, so 0D 00 is reported as a NUL and not as a missing line end.
    if (delimiter.find('\0') != std::string_view::npos) return LineRefusal::NulInDelimiter;
    const char end = delimiter.back();
    if (end != '\r' && end != '\n' && end != '\x03') return LineRefusal::DelimiterWithoutEnd;
    // Text may come before the line end (2F 0D), and several end bytes may follow each other
    // (0D 0A), but text after an end byte would make every line two lines.
    const std::string_view endBytes("\r\n\x03", 3);
    // The inner search always finds something, as the last byte is an end byte. 2F 0D searches
    // from index 1 and passes; 0D 2F 0D searches from index 0, meets 2F and is refused.
    if (delimiter.find_first_not_of(endBytes, delimiter.find_first_of(endBytes)) !=
        std::string_view::npos)
        return LineRefusal::TextAfterEndByte;
    return LineRefusal::None;
}

LineRefusal CheckEchoedLine(std::string_view text, std::string_view delimiter) {
    if (const LineRefusal refusal = CheckDelimiter(delimiter); refusal != LineRefusal::None)
        return refusal;
    if (text.empty()) return LineRefusal::EmptyLine;
    if (HoldsLineBreak(text)) return LineRefusal::BreakInLine;
    const std::size_t bytes = text.size() + delimiter.size();
    // The larger limit goes first: 513 bytes break both limits, and in the other order
    // LongerThanLink would never be returned. A text of 239 bytes with a CR makes 240 and passes
    // both; one byte more is LongerThanEchoTime.
    if (bytes > MaxLinkLineBytes) return LineRefusal::LongerThanLink;
    if (bytes > MaxEchoedLineBytes) return LineRefusal::LongerThanEchoTime;
    return LineRefusal::None;
}

std::string LineRefusalText(LineRefusal refusal, std::size_t lineBytes) {
    const std::string length = std::to_string(lineBytes) + " bytes with its delimiter";
    switch (refusal) {
    case LineRefusal::None:
        break;
    case LineRefusal::EmptyDelimiter:
        return "the delimiter is empty: nothing would end the line, so the controller would "
               "never answer it (CR is 0D)";
    case LineRefusal::DelimiterWithoutEnd:
        return "the delimiter does not end in CR (0D), LF (0A) or ETX (03): the controller "
               "would never see the line end";
    case LineRefusal::TextAfterEndByte:
        return "the delimiter holds a byte other than CR (0D), LF (0A) or ETX (03) after one of "
               "them: every line would reach the controller as more than one line";
    case LineRefusal::DelimiterTooLong:
        return "the delimiter holds more than " + std::to_string(MaxDelimiterBytes) + " bytes";
    case LineRefusal::NulInDelimiter:
        return "the delimiter holds the byte 00";
    case LineRefusal::EmptyLine:
        return "the line is empty: the controller does not answer an empty line";
    case LineRefusal::BreakInLine:
        return "the line holds a CR, LF, ETX or NUL byte before its delimiter: it would reach the "
               "controller as more than one line, or cut short";
    case LineRefusal::LongerThanLink:
        return "the line is " + length + ": the link sends at most " +
               std::to_string(MaxLinkLineBytes) + " bytes in one line";
    case LineRefusal::LongerThanEchoTime:
        return "the line is " + length + ": at " + std::to_string(WireBaud) + " baud a line over " +
               std::to_string(MaxEchoedLineBytes) +
               " bytes and its echo cannot both cross the wire within the " +
               std::to_string(EchoWaitMs) + " ms that the echo is given";
    }
    // None ends here, so an empty text means no refusal, as in the two value checks.
    return {};
}
