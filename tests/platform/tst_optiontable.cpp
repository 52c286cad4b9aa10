// One table of options reads the arguments and writes --help: which arguments are options, their
// values in both spellings, the refusals, "--" and the words kept for a later reading, and the
// help entries wrapped within the width.
#include "platform/OptionTable.h"

#include <QStringList>
#include <QTest>
#include <array>

namespace {

// The order is part of the tests: results name an option by its index here, Table[3] has to be
// --help, and the help text lists the entries in this order. Only --device has a Needs text, and
// that decides two things: the refusal reads "needs a path" instead of "needs a value", and an
// empty value is refused. --separator, without it, accepts an empty value.
const std::array<ProgramOption, 4> Table = {{
    {.Name = "--device", .ValueName = "PATH", .Needs = "a path", .Help = "the tty"},
    {.Name = "--separator", .ValueName = "S", .Help = "the text between commands"},
    {.Name = "--json", .Help = "print JSON"},
    {.Name = "--help", .ShortName = "-h", .Help = "show this text and exit"},
}};

struct Values {
    std::string Device;
    bool Json = false;
};
// Each row pairs an option with the function that stores its value. A switch gets a string too,
// which its function ignores, so that both kinds of option fit one signature.
const std::array<OptionRow<Values>, 2> Rows = {{
    {{.Name = "--device", .ValueName = "PATH", .Needs = "a path"},
     [](Values &v, std::string path) { v.Device = std::move(path); }},
    {{.Name = "--json"}, [](Values &v, std::string) { v.Json = true; }},
}};

std::vector<std::string> Arguments(const QStringList &list) {
    std::vector<std::string> arguments;
    for (const QString &argument : list)
        arguments.push_back(argument.toStdString());
    return arguments;
}

QStringList Strings(const std::vector<std::string> &list) {
    QStringList strings;
    for (const std::string &text : list)
        strings << QString::fromStdString(text);
    return strings;
}

} // namespace

// QTest keeps each cell of a data table as a typed value, so the enum has to be known to Qt's
// meta-type system before it can be a column.
Q_DECLARE_METATYPE(OptionSyntax)

class OptionTableTest : public QObject {
    Q_OBJECT
  private slots:
    void Reading_data() {
        QTest::addColumn<OptionSyntax>("syntax");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("firstPlain"); // -1: none given
        QTest::addColumn<QStringList>("kept");
        QTest::addColumn<QStringList>("found"); // "NAME=VALUE", or the name of a switch
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<int>("wordsFirstPlain"); // -1: none
        QTest::addColumn<QString>("error");
        // The typed parameters turn a bare {} or "" in the rows below into the QStringList or
        // QString that the column was declared with. QTest checks each cell's type against its
        // column, and the order of the << chain has to follow the order of the columns.
        const auto row = [](const char *name, OptionSyntax syntax, const QStringList &arguments,
                            int firstPlain, const QStringList &kept, const QStringList &found,
                            const QStringList &words, int wordsFirstPlain, const QString &error) {
            QTest::newRow(name) << syntax << arguments << firstPlain << kept << found << words
                                << wordsFirstPlain << error;
        };
        const OptionSyntax named = OptionSyntax::NamedOrEnd;
        const OptionSyntax dash = OptionSyntax::EveryDashWord;
        row("value as the next argument", named, {"--device", "/dev/x", "off"}, -1, {},
            {"--device=/dev/x"}, {"off"}, -1, "");
        row("value after =", named, {"off", "--device=/dev/x"}, -1, {}, {"--device=/dev/x"},
            {"off"}, -1, "");
        // The split is at the first "=" alone: the name is "--separator" and the value "a=b".
        row("value holding =", named, {"--separator=a=b"}, -1, {}, {"--separator=a=b"}, {}, -1, "");
        // An option that takes a value consumes the next argument unseen, so "--json" becomes the
        // separator here and is not found as a switch.
        row("the next argument whatever it looks like", named, {"--separator", "--json"}, -1, {},
            {"--separator=--json"}, {}, -1, "");
        row("empty value where any is taken", named, {"--separator="}, -1, {}, {"--separator="}, {},
            -1, "");
        // "off" would be a word, yet the column is empty: Reading() leaves a row once its error
        // has matched, so the found and words of a refused row are not compared.
        row("empty value refused", named, {"--device=", "off"}, -1, {}, {}, {}, -1,
            "--device needs a path");
        row("missing value named", named, {"off", "--device"}, -1, {}, {}, {}, -1,
            "--device needs a path");
        row("missing value", named, {"--separator"}, -1, {}, {}, {}, -1,
            "--separator needs a value");
        row("switch with a value", named, {"--json=yes"}, -1, {}, {}, {}, -1,
            "--json takes no value");
        // Both spellings give the same table entry, so "-h" is reported under its long name.
        row("short name", named, {"-h", "--help"}, -1, {}, {"--help", "--help"}, {}, -1, "");
        row("every one in order", named, {"--device", "a", "--json", "--device=b"}, -1, {},
            {"--device=a", "--json", "--device=b"}, {}, -1, "");
        // The "--device" behind it lacks its value and would be refused as well. The error about
        // --jsn shows that the first fault ends the reading.
        row("unknown option ends the reading", named, {"--jsn", "--device"}, -1, {}, {}, {}, -1,
            "unknown option --jsn");
        row("unknown option named without its value", named, {"--jsn=1"}, -1, {}, {}, {}, -1,
            "unknown option --jsn");
        // Under NamedOrEnd a lone dash, or a dash followed by a digit or a point, is left as a
        // word, so negative numbers need no "--" before them.
        row("negative numbers and a dash are words", named, {"-1us", "-.5ms", "-", "x"}, -1, {}, {},
            {"-1us", "-.5ms", "-", "x"}, -1, "");
        // The first "--" is dropped and the second is an ordinary word. "off" came before it, so
        // the plain words start at index 1 of the words.
        row("-- ends the options", named, {"off", "--", "--json", "--"}, -1, {}, {},
            {"off", "--json", "--"}, 1, "");
        row("-- first", named, {"--", "-x"}, -1, {}, {}, {"-x"}, 0, "");
        // The given first plain index counts arguments, while the one returned counts words.
        // Argument 0 is still read as a switch; "a", argument 1, becomes word 0, and the second
        // "--json" stays a word.
        row("words after a first plain given", named, {"--json", "a", "--json"}, 1, {}, {"--json"},
            {"a", "--json"}, 0, "");
        // Argument 1 is the first plain one, but --separator has already claimed it as its value.
        // The plain words therefore start with "y".
        row("a value across the first plain given", named, {"--separator", "x", "y"}, 1, {},
            {"--separator=x"}, {"y"}, 0, "");
        // The value used up the last argument, so no word is left. The result is still 0, the end
        // of the empty list, and not NoPlainWords, because a plain part had been given.
        row("a value that was the last plain one", named, {"--separator", "x"}, 1, {},
            {"--separator=x"}, {}, 0, "");
        // A kept name is passed on in both spellings though the table does not know it. Its value
        // "00011" is not attached to it but follows as a word of its own, so a later reading finds
        // the arguments in their old order.
        row("kept among the words", named, {"apply", "--outputs", "00011", "--outputs=1"}, -1,
            {"--outputs"}, {}, {"apply", "--outputs", "00011", "--outputs=1"}, -1, "");
        row("every dash word: words and options", dash, {"ext", "--json", "a.CFG"}, -1, {},
            {"--json"}, {"ext", "a.CFG"}, -1, "");
        row("every dash word: a letter", dash, {"ext", "-x"}, -1, {}, {}, {}, -1,
            "unknown option -x");
        row("every dash word: a number", dash, {"-1"}, -1, {}, {}, {}, -1, "unknown option -1");
        row("every dash word: a dash", dash, {"-"}, -1, {}, {}, {}, -1, "unknown option -");
        row("every dash word: --", dash, {"--", "x"}, -1, {}, {}, {}, -1, "unknown option --");
        // Even here a value is taken whatever it looks like: "-x" goes to the first --device, so
        // the error is about the empty second one and not about an unknown option.
        row("every dash word: values alike", dash, {"--device", "-x", "--device="}, -1, {}, {}, {},
            -1, "--device needs a path");
    }
    void Reading() {
        QFETCH(OptionSyntax, syntax);
        QFETCH(QStringList, arguments);
        QFETCH(int, firstPlain);
        QFETCH(QStringList, kept);
        QFETCH(QStringList, found);
        QFETCH(QStringList, words);
        QFETCH(int, wordsFirstPlain);
        QFETCH(QString, error);
        // The views in keptNames point into these strings, so the strings have to live until the
        // reading is done.
        const std::vector<std::string> keptTexts = Arguments(kept);
        const std::vector<std::string_view> keptNames(keptTexts.begin(), keptTexts.end());
        OptionReading how{.Syntax = syntax, .KeptAmongWords = keptNames};
        if (firstPlain >= 0) how.FirstPlain = static_cast<size_t>(firstPlain);
        const OptionsRead read = ReadOptionWords(Arguments(arguments), Table, how);
        QCOMPARE(QString::fromStdString(read.Error), error);
        // UnknownOption is filled for this kind of refusal alone; a missing or an unwanted value
        // leaves it empty.
        QCOMPARE(read.UnknownOption.empty(), !error.startsWith("unknown option"));
        if (!error.isEmpty()) return;
        QStringList options;
        // Found holds indexes into the table. The "=" is added for each option that takes a value,
        // so an empty value shows as "--separator=" and differs from a switch.
        for (const OptionFound &option : read.Found)
            options << QString::fromStdString(std::string(Table.at(option.Index).Name)) +
                           (Table.at(option.Index).TakesValue()
                                ? "=" + QString::fromStdString(option.Value)
                                : QString());
        QCOMPARE(options, found);
        QCOMPARE(Strings(read.Words), words);
        QCOMPARE(read.FirstPlain,
                 wordsFirstPlain < 0 ? NoPlainWords : static_cast<size_t>(wordsFirstPlain));
    }

    // The rows set the values they found, the last of a repeated one winning; a refusal sets
    // none.
    void RowsSetTheirValues() {
        Values values;
        OptionsRead read =
            ReadOptions<Values>(Arguments({"--device", "a", "x", "--device=b"}), Rows, {}, values);
        QVERIFY(read.Error.empty());
        QCOMPARE(values.Device, std::string("b"));
        QVERIFY(!values.Json);
        Values refused;
        // --json is correct and comes first, yet it must not be stored: the setters may run only
        // after the whole line has been read without an error.
        read = ReadOptions<Values>(Arguments({"--json", "--device="}), Rows, {}, refused);
        QCOMPARE(read.Error, std::string("--device needs a path"));
        QVERIFY(!refused.Json);
        // Comparing addresses shows that the entry of the table itself is returned, not a copy.
        QVERIFY(FindOption(Table, "-h") == &Table[3]);
        QVERIFY(FindOption(Table, "--help") == &Table[3]);
        QVERIFY(FindOption(Table, "help") == nullptr);
        // Three entries have no short name. An empty name must not match one of those blanks.
        QVERIFY(FindOption(Table, "") == nullptr);
    }

    void HelpEntries_data() {
        QTest::addColumn<QString>("head");
        QTest::addColumn<QString>("help");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("entry");
        // With the help text starting at column 20, 68 letters end the line at 88 columns and
        // still fit; " y" would make it 90 and has to wrap. The 90 letters of x90 are too wide for
        // any line at that column.
        const QString x68(68, 'x');
        const QString x90(90, 'x');
        QTest::newRow("head and help") << "--json"
                                       << "print JSON" << 20 << "  --json            print JSON\n";
        // Two blanks of indent and 13 characters of head make 15, which leaves exactly two blanks
        // before column 17. That is enough to stay on one line.
        QTest::newRow("two blanks left") << "--device PATH"
                                         << "the tty" << 17 << "  --device PATH  the tty\n";
        // Here the indent and the 18 characters of head reach column 20 with no blank left, so the
        // help starts on a line of its own, indented to the same column.
        QTest::newRow("head too wide")
            << "--settings-dir DIR"
            << "the folder" << 20 << "  --settings-dir DIR\n                    the folder\n";
        QTest::newRow("a full line, then the next")
            << "-h" << x68 + " y" << 20
            << "  -h                " + x68 + "\n                    y\n";
        QTest::newRow("a word wider than a line stands alone")
            << "-h"
            << "a " + x90 + " b" << 20
            << "  -h                a\n                    " + x90 + "\n                    b\n";
        // Runs of blanks shrink to one and the trailing blank is dropped.
        QTest::newRow("blanks between words") << "-h"
                                              << "a  b " << 6 << "  -h  a b\n";
        QTest::newRow("no help") << "--follow"
                                 << "" << 20 << "  --follow\n";
    }
    void HelpEntries() {
        QFETCH(QString, head);
        QFETCH(QString, help);
        QFETCH(int, column);
        QFETCH(QString, entry);
        QCOMPARE(QString::fromStdString(HelpEntry(head.toStdString(), help.toStdString(),
                                                  static_cast<size_t>(column))),
                 entry);
    }

    void OptionsHelpTellsEveryOption() {
        QCOMPARE(QString::fromStdString(OptionHead(Table[0])), QString("--device PATH"));
        QCOMPARE(QString::fromStdString(OptionHead(Table[3])), QString("-h, --help"));
        // Column 17 is the indent of 2, the widest head of 13 ("--device PATH" and "--separator
        // S") and a gap of 2, so none of the heads pushes its help onto a second line.
        QCOMPARE(QString::fromStdString(OptionsHelp(Table, 17)),
                 QString("  --device PATH  the tty\n"
                         "  --separator S  the text between commands\n"
                         "  --json         print JSON\n"
                         "  -h, --help     show this text and exit\n"));
    }
};

QTEST_GUILESS_MAIN(OptionTableTest)
#include "tst_optiontable.moc"
