/*
 * Turns a list of arguments into options found and plain words by one pass over a table, and
 * prints the same table as help text. ReadOptionWords splits an argument at its first '=', lets
 * IsOptionWord judge it by the syntax, and looks the name up with IndexOfOption, which FindOption
 * shares. Found options are kept as table indexes, so the caller must use them with the table in
 * the same order. OptionsHelp passes each row through OptionHead and HelpEntry.
 */
#include "platform/OptionTable.h"

#include <algorithm>
#include <optional>

namespace {

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsOptionWord(std::string_view word, OptionSyntax syntax) {
    if (syntax == OptionSyntax::EveryDashWord) return word.starts_with('-');
    // A bare "--" fails here and, as its second character is no letter, on the next line too: it
    // is then a word, not an option.
    if (word.size() > 2 && word.starts_with("--")) return true;
    return word.size() >= 2 && word[0] == '-' && IsLetter(word[1]);
}

std::optional<std::size_t> IndexOfOption(std::span<const ProgramOption> table,
                                         std::string_view name) {
    // The first matching row wins, so a name repeated further down the table is not reached.
    for (std::size_t index = 0; index < table.size(); ++index)
        if (name == table[index].Name ||
            (!table[index].ShortName.empty() && name == table[index].ShortName))
            return index;
    return std::nullopt;
}

} // namespace

const ProgramOption *FindOption(std::span<const ProgramOption> table, std::string_view name) {
    const std::optional<std::size_t> index = IndexOfOption(table, name);
    return index ? &table[*index] : nullptr;
}

OptionsRead ReadOptionWords(std::span<const std::string> arguments,
                            std::span<const ProgramOption> table, const OptionReading &how) {
    OptionsRead read;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string &word = arguments[i];
        // The limit counts arguments, while read.FirstPlain counts words: with "-h" before the
        // limit, argument 1 can become word 0.
        if (read.FirstPlain == NoPlainWords && i >= how.FirstPlain)
            read.FirstPlain = read.Words.size();
        if (read.FirstPlain != NoPlainWords) {
            read.Words.push_back(word);
            continue;
        }
        // Only the first "--" is dropped; a later one is caught by the test above and kept as a
        // word.
        if (how.Syntax == OptionSyntax::NamedOrEnd && word == "--") {
            read.FirstPlain = read.Words.size();
            continue;
        }
        // Without '=' find gives npos and the name is the whole argument. For "--device=a=b" the
        // name is "--device" and the value later becomes "a=b".
        const std::string_view name = std::string_view(word).substr(0, word.find('='));
        if (!IsOptionWord(word, how.Syntax) ||
            std::find(how.KeptAmongWords.begin(), how.KeptAmongWords.end(), name) !=
                how.KeptAmongWords.end()) {
            // A kept option stays whole, "=VALUE" included. A value in the next argument is not
            // tied to it and is judged by itself.
            read.Words.push_back(word);
            continue;
        }
        const std::optional<std::size_t> index = IndexOfOption(table, name);
        if (!index) {
            read.UnknownOption = name;
            read.Error = "unknown option " + read.UnknownOption;
            return read;
        }
        const ProgramOption &option = table[*index];
        // The name is shorter than the argument exactly when there was an '=', even with nothing
        // after it: "--device=" has an attached, empty value.
        const bool attached = name.size() < word.size();
        if (!option.TakesValue()) {
            if (attached) {
                read.Error = std::string(name) + " takes no value";
                return read;
            }
            read.Found.push_back({*index, {}});
            continue;
        }
        std::optional<std::string> value;
        if (attached)
            value = word.substr(name.size() + 1);
        else if (i + 1 < arguments.size())
            value = arguments[++i];
        // No value means that the option was the last argument. An empty one is refused only where
        // the row words its need.
        if (!value || (value->empty() && !option.Needs.empty())) {
            read.Error = std::string(name) + " needs " +
                         std::string(option.Needs.empty() ? "a value" : option.Needs);
            return read;
        }
        read.Found.push_back({*index, std::move(*value)});
    }
    // A value may have been the argument at how.FirstPlain: the words after it are still plain.
    if (read.FirstPlain == NoPlainWords && how.FirstPlain <= arguments.size())
        read.FirstPlain = read.Words.size();
    return read;
}

std::string OptionHead(const ProgramOption &option) {
    std::string head;
    if (!option.ShortName.empty()) head = std::string(option.ShortName) + ", ";
    head += option.Name;
    if (option.TakesValue()) head += " " + std::string(option.ValueName);
    return head;
}

std::string HelpEntry(std::string_view head, std::string_view help, std::size_t column) {
    std::string text = "  " + std::string(head);
    if (help.empty()) return text + "\n";
    const auto newLine = [&] { text += "\n" + std::string(column, ' '); };
    // With column 20, a head of 13 characters makes 15 with its blanks, and 5 more fill up to the
    // column; with column 16, 15 + 2 is too many and the help starts on a new line.
    if (text.size() + 2 > column)
        newLine();
    else
        text.append(column - text.size(), ' ');
    // The length of the line being written, and whether it holds a word of the help yet.
    std::size_t lineLength = column;
    bool lineHasWord = false;
    for (std::size_t start = 0; start < help.size();) {
        const std::size_t blank = std::min(help.find(' ', start), help.size());
        const std::string_view word = help.substr(start, blank - start);
        start = blank + 1;
        // Repeated blanks give empty words; skipping them leaves one blank between words.
        if (word.empty()) continue;
        // A word longer than a whole line stands alone on its own line rather than being cut.
        if (lineHasWord && lineLength + 1 + word.size() > HelpWidth) {
            newLine();
            lineLength = column;
            lineHasWord = false;
        }
        if (lineHasWord) {
            text += ' ';
            ++lineLength;
        }
        text += word;
        lineLength += word.size();
        lineHasWord = true;
    }
    return text + "\n";
}

std::string OptionsHelp(std::span<const ProgramOption> table, std::size_t column) {
    std::string text;
    for (const ProgramOption &option : table)
        text += HelpEntry(OptionHead(option), option.Help, column);
    return text;
}
