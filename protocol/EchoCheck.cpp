/*
 * Checks a reply against the sent line by cutting both into parts and walking them by position.
 * CompareEcho drives this: the two splitters cut, TrimControl trims each part just before use, and
 * ReadLeadingNumber replaces the text comparison where a number is expected. TakePendingCommand
 * stands apart, picking from a queue the sent line that a reply belongs to. No function keeps
 * state between calls.
 */
#include "protocol/EchoCheck.h"

#include <charconv>
#include <limits>

namespace {

bool IsControlOrBlank(char c) {
    // Unsigned, so that bytes from 0x80 up do not count as negative and get trimmed.
    return static_cast<unsigned char>(c) <= 0x20;
}

// Cuts `text` at every byte that `isSeparator` accepts; empty pieces are dropped.
template <typename Predicate>
void AppendParts(std::string_view text, Predicate isSeparator, std::vector<std::string> &parts) {
    std::size_t start = 0;
    // Runs one step past the last byte to close a final part that no separator ends; the size test
    // comes first so that text[i] is not read there.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || isSeparator(text[i])) {
            if (i > start) parts.emplace_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// For a decimal number that does not fit in a double: whether its magnitude is at least 1
// (too large) rather than below 1 (too small).
bool IsAtLeastOne(std::string_view number) {
    // The power of ten of the first nonzero digit, to which the exponent is added at the end: 123
    // gives 2, 0.05 gives -2.
    long long order = 0;
    bool seenDigit = false;
    std::size_t i = 0;
    long long integerDigits = 0;
    for (; i < number.size() && IsDigit(number[i]); ++i) {
        if (seenDigit || number[i] != '0') {
            seenDigit = true;
            ++integerDigits;
        }
    }
    if (seenDigit) {
        order = integerDigits - 1;
    } else if (i < number.size() && number[i] == '.') {
        for (++i; i < number.size() && number[i] == '0'; ++i)
            --order;
        --order;
    }
    while (i < number.size() && number[i] != 'e' && number[i] != 'E')
        ++i;
    if (i < number.size()) {
        ++i;
        bool negative = false;
        if (i < number.size() && (number[i] == '+' || number[i] == '-'))
            negative = number[i++] == '-';
        long long exponent = 0;
        // The value stops growing once it reaches 1'000'000'000, so a long run of digits cannot
        // overflow it, yet stays large enough to settle the sign of the order for lines of
        // ordinary length.
        for (; i < number.size() && IsDigit(number[i]); ++i)
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (number[i] - '0');
        order += negative ? -exponent : exponent;
    }
    return order >= 0;
}

} // namespace

std::string TrimControl(std::string_view text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && IsControlOrBlank(text[first]))
        ++first;
    while (last > first && IsControlOrBlank(text[last - 1]))
        --last;
    return std::string(text.substr(first, last - first));
}

std::vector<std::string> SplitSentLine(std::string_view line) {
    std::vector<std::string> parts;
    AppendParts(
        line, [](char c) { return c == '/' || c == ' '; }, parts);
    return parts;
}

std::vector<std::string> SplitReplyLine(std::string_view line) {
    std::vector<std::string> parts;
    std::size_t i = 0;
    // Leading blanks are not skipped here and stay in the first part: "=A B=5 6" gives "A B", "5"
    // and "6".
    while (i < line.size() && (line[i] == '=' || line[i] == '/'))
        ++i;
    const std::size_t firstEnd = line.find_first_of("=/", i);
    const std::size_t firstLength =
        (firstEnd == std::string_view::npos ? line.size() : firstEnd) - i;
    if (firstLength > 0) parts.emplace_back(line.substr(i, firstLength));
    if (firstEnd != std::string_view::npos)
        AppendParts(
            line.substr(firstEnd), [](char c) { return c == '=' || c == '/' || c == ' '; }, parts);
    return parts;
}

double ReadLeadingNumber(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    // from_chars alone would also take "inf", "nan" and a second sign.
    if (text.empty() || !(IsDigit(text[0]) || text[0] == '.')) return 0.0;
    double value = 0.0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (error == std::errc::invalid_argument) return 0.0;
    // The value is left unset here, but the end still marks where the number stops, so its digits
    // decide: "1e400" becomes infinity, "1e-400" becomes 0.
    if (error == std::errc::result_out_of_range) {
        const auto number = text.substr(0, static_cast<std::size_t>(end - text.data()));
        value = IsAtLeastOne(number) ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return negative ? -value : value;
}

EchoResult CompareEcho(std::string_view sent, std::string_view reply) {
    const auto sentParts = SplitSentLine(sent);
    const auto replyParts = SplitReplyLine(reply);
    EchoResult result{true, {}, {}, 0};
    bool numberMode = false;
    // Only sent parts are walked, so surplus reply parts are ignored and a sent line without parts
    // matches any reply, with MatchedParts 0.
    for (std::size_t i = 0; i < sentParts.size(); ++i) {
        const std::string sentPart = TrimControl(sentParts[i]);
        const bool hasReply = i < replyParts.size();
        const std::string replyPart = hasReply ? TrimControl(replyParts[i]) : std::string();
        bool match;
        if (!hasReply)
            match = sentPart.empty();
        else if (numberMode)
            match = ReadLeadingNumber(sentPart) == ReadLeadingNumber(replyPart);
        else
            match = replyPart.compare(0, sentPart.size(), sentPart) == 0;
        if (!match) {
            result.Match = false;
            result.SentPart = sentPart;
            result.ReplyPart = replyPart;
            return result;
        }
        ++result.MatchedParts;
        // Set anew after each matched pair, so number mode covers just the next part: after "F", a
        // sent "10.0" matches a reply of "10", which as text it would not.
        numberMode = !sentPart.empty() && sentPart[0] == 'F';
    }
    return result;
}

std::string TakePendingCommand(std::deque<std::string> &pending) {
    std::string taken;
    // Short entries passed over are lost from the queue: "\r" then "A1" returns "A1" and removes
    // both.
    while (!pending.empty()) {
        taken = std::move(pending.front());
        pending.pop_front();
        if (taken.size() >= 2) break;
    }
    return taken;
}
