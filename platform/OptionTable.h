#pragma once
// A program's options as one table that both reads its arguments and writes the options part of
// its --help, so that no option is read without being told or told without being read.
// Standard library only.
#include <cstddef>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

// One option. An option with a value takes it as "--NAME VALUE" (the next argument, whatever it
// looks like) or as "--NAME=VALUE"; one without refuses "=VALUE".
// Every part but the name may be left out of a table's row (designated initializers).
struct ProgramOption {
    std::string_view Name;        // "--device"
    std::string_view ShortName{}; // another name, "-h"; empty for none
    std::string_view ValueName{}; // the value as --help names it, "PATH"; empty: no value
    // The value as the refusal of a missing one words it, "a path" ("--device needs a path"); an
    // empty value is then refused alike. Empty: any value, "" included ("needs a value").
    std::string_view Needs{};
    std::string_view Help{}; // one paragraph, wrapped when --help prints it
    bool TakesValue() const { return !ValueName.empty(); }
};

// Which arguments are options.
enum class OptionSyntax {
    // Every argument that begins with '-', "-" and "--" included: a program whose other
    // arguments never begin with '-' refuses any such one it does not know.
    EveryDashWord,
    // "--NAME" and '-' with a letter; '-' with a digit or '.' is a negative number, "-" a word,
    // and "--" ends the options: every argument after it is a word.
    NamedOrEnd,
};

inline constexpr std::size_t NoPlainWords = std::numeric_limits<std::size_t>::max();

struct OptionReading {
    OptionSyntax Syntax = OptionSyntax::NamedOrEnd;
    // Arguments from this index on are words: an earlier reading saw "--" before them.
    std::size_t FirstPlain = NoPlainWords;
    // Options of someone else (a command's own, read later with its table), left among the words
    // as they stand.
    std::span<const std::string_view> KeptAmongWords{};
};

struct OptionFound {
    std::size_t Index; // in the table
    std::string Value; // empty for an option without a value
};

struct OptionsRead {
    std::vector<OptionFound> Found; // in the order of the arguments
    std::vector<std::string> Words; // every argument that is no option (nor an option's value)
    std::size_t FirstPlain = NoPlainWords; // Words from this index on stood after "--"
    // The first problem, worded ("unknown option --jsn", "--json takes no value", "--device
    // needs a path"); the reading stops there.
    std::string Error;
    // The name of the unknown option that Error tells, for a reader that words it otherwise.
    std::string UnknownOption;
};

// Reads `arguments` (without the program's name) with the options of `table`.
OptionsRead ReadOptionWords(std::span<const std::string> arguments,
                            std::span<const ProgramOption> table, const OptionReading &how);

// The table's option of that name (or short name), or nothing.
const ProgramOption *FindOption(std::span<const ProgramOption> table, std::string_view name);

// The width --help's lines keep within.
inline constexpr std::size_t HelpWidth = 88;
// An option as --help heads it: "-h, --help", "--device PATH".
std::string OptionHead(const ProgramOption &option);
// One entry of a --help list: two blanks and the head, then the help from `column` on, wrapped
// at blanks within HelpWidth with every further line indented to `column`; a head that leaves
// fewer than two blanks before the column has the help begin on the next line.
std::string HelpEntry(std::string_view head, std::string_view help, std::size_t column);
// Every option of the table as a HelpEntry, in the table's order.
std::string OptionsHelp(std::span<const ProgramOption> table, std::size_t column);

// A table's row: the option and what it sets in the program's values.
template <class Values> struct OptionRow {
    ProgramOption Option;
    void (*Take)(Values &values, std::string value);
};

template <class Values>
std::vector<ProgramOption> OptionsOfRows(std::span<const OptionRow<Values>> rows) {
    std::vector<ProgramOption> options;
    options.reserve(rows.size());
    for (const OptionRow<Values> &row : rows)
        options.push_back(row.Option);
    return options;
}

// Reads the arguments with the rows' options and, when nothing was refused, has each option found
// set its part of `values`, in the order given (the last of a repeated option wins).
template <class Values>
OptionsRead ReadOptions(std::span<const std::string> arguments,
                        std::type_identity_t<std::span<const OptionRow<Values>>> rows,
                        const OptionReading &how, Values &values) {
    OptionsRead read = ReadOptionWords(arguments, OptionsOfRows(rows), how);
    if (read.Error.empty())
        for (OptionFound &found : read.Found)
            rows[found.Index].Take(values, std::move(found.Value));
    return read;
}
