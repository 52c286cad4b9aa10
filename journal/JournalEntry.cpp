/*
 * Turns the event, echo and source of a journal entry into column words and reads such words back.
 * Events and echoes go both ways through one table each, so a new value needs a single row.
 * Sources are built and parsed by hand, and the bracketed process id that SourceText and
 * ProgramText write is taken apart again by SplitNameAndId. No state is kept between calls.
 */
#include "journal/JournalEntry.h"

#include <array>
#include <charconv>
#include <utility>

namespace {

// The size has to match the rows: a spare one would be value-initialized to Sent with an empty
// word, and EventOfWord would then read an empty column as Sent.
constexpr std::array<std::pair<JournalEvent, std::string_view>, 7> EventWords = {{
    {JournalEvent::Sent, "sent"},
    {JournalEvent::Connected, "connected"},
    {JournalEvent::Dropped, "dropped"},
    {JournalEvent::Closed, "closed"},
    {JournalEvent::ConnectFailed, "connect-failed"},
    {JournalEvent::Received, "received"},
    {JournalEvent::Lost, "lost"},
}};

// The empty word is a real row, so an empty column reads back as NotApplicable, while an unlisted
// word gives nullopt.
constexpr std::array<std::pair<JournalEcho, std::string_view>, 4> EchoWords = {{
    {JournalEcho::NotApplicable, ""},
    {JournalEcho::Match, "match"},
    {JournalEcho::Mismatch, "mismatch"},
    {JournalEcho::None, "none"},
}};

constexpr std::string_view ScriptWord = "script";

// "name[1234]" split at its last '['; false unless the brackets hold a positive number.
bool SplitNameAndId(std::string_view text, std::string &name, int64_t &id) {
    if (!text.ends_with(']')) return false;
    const size_t open = text.rfind('[');
    if (open == std::string_view::npos) return false;
    // "kr7[42]" has 7 characters with the bracket at 3, so 7 - 3 - 2 = 2 digits are taken from
    // position 4.
    const std::string_view digits = text.substr(open + 1, text.size() - open - 2);
    int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
        value <= 0)
        return false;
    // Reached once every check has passed, so on failure the caller's name and id stay as they
    // were.
    name = std::string(text.substr(0, open));
    id = value;
    return true;
}

} // namespace

std::string_view EventWord(JournalEvent event) {
    for (const auto &[value, word] : EventWords)
        if (value == event) return word;
    return {};
}

std::optional<JournalEvent> EventOfWord(std::string_view word) {
    for (const auto &[value, text] : EventWords)
        if (text == word) return value;
    return std::nullopt;
}

std::string_view EchoWord(JournalEcho echo) {
    for (const auto &[value, word] : EchoWords)
        if (value == echo) return word;
    return {};
}

std::optional<JournalEcho> EchoOfWord(std::string_view word) {
    for (const auto &[value, text] : EchoWords)
        if (text == word) return value;
    return std::nullopt;
}

std::string SourceText(const JournalSource &source) {
    using K = JournalSource::Kind;
    switch (source.Who) {
    case K::None:
        return {};
    case K::Operator:
        return "operator";
    case K::Reconnect:
        return "reconnect";
    case K::Program:
        return source.Program.empty() ? std::string("program") : source.Program;
    case K::Script:
        break;
    }
    std::string text(ScriptWord);
    if (source.Program.empty() && source.ProcessId <= 0) return text;
    text += ' ';
    text += source.Program;
    if (source.ProcessId > 0) text += "[" + std::to_string(source.ProcessId) + "]";
    return text;
}

std::optional<JournalSource> SourceOfText(std::string_view text) {
    using K = JournalSource::Kind;
    if (text.empty()) return JournalSource{};
    if (text == "operator") return JournalSource{K::Operator, {}, 0};
    if (text == "reconnect") return JournalSource{K::Reconnect, {}, 0};
    if (text == ScriptWord) return JournalSource{K::Script, {}, 0};
    // The space is required: "scripted" falls through to the last return and is taken as a
    // program's name.
    if (text.starts_with(ScriptWord) && text.size() > ScriptWord.size() &&
        text[ScriptWord.size()] == ' ') {
        const std::string_view rest = text.substr(ScriptWord.size() + 1);
        JournalSource source{K::Script, std::string(rest), 0};
        std::string name;
        int64_t id = 0;
        // A rest without a usable id is kept whole as the name: "busctl[0]" stays "busctl[0]" with
        // id 0.
        if (SplitNameAndId(rest, name, id)) {
            source.Program = std::move(name);
            source.ProcessId = id;
        }
        return source;
    }
    return JournalSource{K::Program, std::string(text), 0};
}

std::string ProgramText(std::string_view program, int64_t processId) {
    return std::string(program) + "[" + std::to_string(processId) + "]";
}

bool ReadProgramText(std::string_view text, std::string &program, int64_t &processId) {
    // For "[12]" the split succeeds and both outputs are set, yet the empty name makes the result
    // false.
    return SplitNameAndId(text, program, processId) && !program.empty();
}
