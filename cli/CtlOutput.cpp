/*
 * Turns exchanges with the controller into records on standard output, and messages into lines on
 * standard error. A record is built whole as one string, JSON or text as Json says, and handed to
 * Put, which ends it with a line feed, flushes it and remembers a failure. The first failure stays
 * in WriteError and later records are dropped without a word, so the caller has to ask Failed()
 * between records.
 */
#include "cli/CtlOutput.h"

#include "protocol/DisplayText.h"

#include <cerrno>
#include <cstdio>

namespace {

// A received line as text: without its CR, control bytes by name.
std::string ShownLine(std::string_view line) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    return ToDisplayText(line);
}

} // namespace

void Complain(const std::string &message) {
    std::fprintf(stderr, "kr7ctl: %s\n", message.c_str());
}

std::string JsonString(std::string_view bytes) {
    static constexpr char Hex[] = "0123456789abcdef";
    std::string out = "\"";
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "\\\"";
            continue;
        case '\\':
            out += "\\\\";
            continue;
        case '\r':
            out += "\\r";
            continue;
        case '\n':
            out += "\\n";
            continue;
        case '\t':
            out += "\\t";
            continue;
        default:
            break;
        }
        if (byte < 0x20 || byte > 0x7e) {
            out += "\\u00";
            out += Hex[byte >> 4];
            out += Hex[byte & 0xf];
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

void CtlPrinter::Put(const std::string &record) const {
    if (WriteError != 0) return;
    errno = 0;
    const std::string line = record + '\n';
    if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size() ||
        std::fflush(stdout) != 0) {
        // errno was cleared before the write, so a failure that sets none is kept as EIO:
        // WriteError must not stay 0 after a lost record.
        WriteError = errno != 0 ? errno : EIO;
        std::clearerr(stdout);
    }
}

void CtlPrinter::Planned(std::string_view line) const {
    // match is null here and not false, because nothing was sent and so nothing compared.
    if (Json)
        Put("{\"sent\":" + JsonString(line) + ",\"reply\":null,\"match\":null}");
    else
        Put(ToDisplayText(line));
}

void CtlPrinter::Exchange(std::string_view sent, const std::optional<std::string> &reply,
                          bool match, std::string_view sentPart, std::string_view replyPart) const {
    if (Json) {
        std::string record = "{\"sent\":" + JsonString(sent) +
                             ",\"reply\":" + (reply ? JsonString(*reply) : "null") +
                             ",\"match\":" + (match ? "true" : "false");
        // The differing parts are added only when an echo came; without one the record has a null
        // reply and match false.
        if (reply && !match)
            record += ",\"sent_part\":" + JsonString(sentPart) +
                      ",\"reply_part\":" + JsonString(replyPart);
        Put(record + "}");
        return;
    }
    std::string record = "sent: " + ToDisplayText(sent) + "  reply: ";
    if (!reply)
        record += "(none)  TIME-OUT";
    else if (match)
        record += ToDisplayText(*reply) + "  ok";
    else
        record += ToDisplayText(*reply) + "  MISMATCH " + ToDisplayText(sentPart) + " <> " +
                  ToDisplayText(replyPart);
    Put(record);
}

// JSON keeps a trailing CR of the reply as \r, while the text form drops it through ShownLine.
void CtlPrinter::Identification(std::string_view sent, std::string_view reply) const {
    if (Json)
        Put("{\"sent\":" + JsonString(sent) + ",\"reply\":" + JsonString(reply) +
            ",\"match\":true}");
    else
        Put(ShownLine(reply));
}

void CtlPrinter::Received(std::string_view line) const {
    if (Json)
        Put("{\"received\":" + JsonString(line) + "}");
    else
        Put(ShownLine(line));
}
