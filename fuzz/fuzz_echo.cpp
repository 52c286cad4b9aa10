// Echo comparison and display text of arbitrary sent and received lines.
#include "fuzz/FuzzCheck.h"
#include "protocol/DisplayText.h"
#include "protocol/EchoCheck.h"

#include <cmath>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    // First byte: the length of the sent line; the rest after it: the reply.
    const std::size_t sentLength = size ? data[0] : 0;
    const std::string_view rest = input.substr(size ? 1 : 0);
    const std::string_view sent = rest.substr(0, sentLength);
    const std::string_view reply = rest.substr(sent.size());

    const EchoResult result = CompareEcho(sent, reply);
    const auto sentParts = SplitSentLine(sent);
    FUZZ_CHECK(result.MatchedParts >= 0 &&
               static_cast<std::size_t>(result.MatchedParts) <= sentParts.size());
    if (!result.Match)
        FUZZ_CHECK(TrimControl(sentParts[static_cast<std::size_t>(result.MatchedParts)]) ==
                   result.SentPart);
    FUZZ_CHECK(!std::isnan(ReadLeadingNumber(reply)));

    // The echo that the controller makes of a line, KEY=value parts joined by '/', matches it
    // whenever the parts survive that form (not empty, no '=' in them).
    std::string echo;
    bool representable = true;
    for (std::size_t i = 0; i < sentParts.size(); ++i) {
        const std::string part = TrimControl(sentParts[i]);
        representable = representable && !part.empty() && part.find('=') == std::string::npos;
        echo += part;
        echo += (i % 2 == 0) ? "=" : "/";
    }
    if (representable) FUZZ_CHECK(CompareEcho(sent, echo + "\r").Match);

    const std::string shown = ToDisplayText(input);
    FUZZ_CHECK(shown.size() >= input.size());
    for (const char c : shown)
        FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20);

    std::deque<std::string> pending;
    std::size_t start = 0;
    while (start <= rest.size()) {
        const std::size_t end = std::min(rest.find('\n', start), rest.size());
        pending.emplace_back(rest.substr(start, end - start));
        start = end + 1;
    }
    const std::size_t before = pending.size();
    const std::string taken = TakePendingCommand(pending);
    FUZZ_CHECK(pending.size() < before);
    FUZZ_CHECK(taken.size() >= 2 || pending.empty());
    return 0;
}
