// The name=value lines: whole numbers, lookup, merge, writing back, the delimiter's hex form.
#include "settings/SettingsLines.h"

#include <QTest>
#include <limits>

namespace {
// Checks the text layer of the settings in memory, without files. Parse splits bytes into lines up
// to the first NUL and keeps the rest as a tail; Find and WholeNumber look names up, Merge changes
// or adds lines, and Serialize writes them back with the tail behind them. The tests follow that
// path and often parse the result again, to prove that a saved text reads as it was meant. Number
// reading and the delimiter's hex form are checked on their own from tables. Literals with a NUL
// inside go through a helper that drops just the array's closing NUL.
template <std::size_t N> QByteArray Bytes(const char (&text)[N]) {
    return QByteArray(text, N - 1);
}

QByteArray Serialized(const SettingsLines &lines) {
    return QByteArray::fromStdString(lines.Serialize());
}

// Turns the lines into Qt types, so that QCOMPARE can print the differing bytes when a test fails.
QList<QByteArray> LinesOf(const SettingsLines &lines) {
    QList<QByteArray> list;
    for (const auto &line : lines.Lines())
        list.append(QByteArray::fromStdString(line));
    return list;
}
} // namespace

class TestSettingsLines : public QObject {
    Q_OBJECT
  private slots:
    void WholeNumber_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("value");
        const int max = std::numeric_limits<int32_t>::max();
        const int min = std::numeric_limits<int32_t>::min();
        // The text serves as the row's name too; the bad rows need a separate name, since one of
        // their texts is empty.
        auto good = [](const char *text, int value) {
            QTest::newRow(text) << QByteArray(text) << true << value;
        };
        auto bad = [](const char *name, const char *text) {
            QTest::newRow(name) << QByteArray(text) << false << 0;
        };
        good("100", 100);
        good("007", 7);
        // Blanks and tabs are skipped before the sign, but not after it and not behind the digits,
        // as the bad rows show.
        good(" \t-5", -5);
        good("+7", 7);
        good("6", 6);
        good("-1", -1);
        good("$1F", 31);
        good("0x1f", 31);
        good("0X10", 16);
        // The sign stands before the prefix: "-$10" is -16, while "$-1" is refused.
        good("-$10", -16);
        good("2147483647", max);
        good("-2147483648", min);
        good("$7FFFFFFF", max);
        // The magnitude 0x80000000 fits only with a minus sign; without one it is 2147483648, one
        // above the range, and must not wrap to a negative number.
        good("-$80000000", min);
        // The value decides and not the count of digits, so leading zeros cause no overflow.
        good("000000000000000000000000012", 12);
        bad("empty", "");
        bad("letters", "abc");
        bad("trailing blank", "100 ");
        bad("inner blank", "1 0");
        bad("blank after sign", "- 5");
        bad("two signs", "--1");
        bad("sign alone", "-");
        bad("decimal point", "1.5");
        bad("above range", "2147483648");
        bad("below range", "-2147483649");
        bad("hex above range", "$80000000");
        bad("many digits", "99999999999999999999999");
        bad("$ alone", "$");
        bad("0x alone", "0x");
        bad("sign after $", "$-1");
        bad("not a hex digit", "0x1G");
        bad("hex digit in decimal", "1F");
    }
    void WholeNumber() {
        QFETCH(QByteArray, text);
        QFETCH(bool, valid);
        QFETCH(int, value);
        const auto number = ReadWholeNumber(text.toStdString());
        QCOMPARE(number.has_value(), valid);
        // A refused text has no value to compare, and reading an empty optional would be
        // undefined.
        if (valid) QCOMPARE(*number, value);
    }

    void Split_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QList<QByteArray>>("lines");
        QTest::addColumn<QByteArray>("tail");
        QTest::newRow("CR LF") << Bytes("a=1\r\nb=2\r\n") << QList<QByteArray>{"a=1", "b=2"}
                               << QByteArray();
        // A last line without an end still counts as a line, while an end after the last line adds
        // no empty one, as the row above shows.
        QTest::newRow("CR, LF, no end")
            << Bytes("a\rb\nc") << QList<QByteArray>{"a", "b", "c"} << QByteArray();
        // CR LF in this order is one end; the other way round there are two, with an empty line
        // between them.
        QTest::newRow("LF CR is two ends")
            << Bytes("a\n\rb") << QList<QByteArray>{"a", "", "b"} << QByteArray();
        QTest::newRow("empty lines kept")
            << Bytes("\r\n\r\nx") << QList<QByteArray>{"", "", "x"} << QByteArray();
        QTest::newRow("empty") << QByteArray() << QList<QByteArray>{} << QByteArray();
        // The NUL also ends the line "b=2". It is itself the first byte of the tail, so lines and
        // tail together lose nothing.
        QTest::newRow("NUL stops reading") << Bytes("a=1\r\nb=2\0c=3\r\n")
                                           << QList<QByteArray>{"a=1", "b=2"} << Bytes("\0c=3\r\n");
    }
    void Split() {
        QFETCH(QByteArray, content);
        QFETCH(QList<QByteArray>, lines);
        QFETCH(QByteArray, tail);
        const auto parsed = SettingsLines::Parse(content.toStdString());
        QCOMPARE(LinesOf(parsed), lines);
        QCOMPARE(QByteArray::fromStdString(parsed.Tail()), tail);
    }

    void Lookup() {
        static const char content[] = "no equals sign\r\n"
                                      "mainformtop=100\r\n"
                                      "MainFormLeft =5\r\n"
                                      "MainFormHeight=\r\n"
                                      "MainFormWidth=abc\r\n"
                                      "TitleName=a = b \x83\x65\r\n"
                                      "ExtClkDiv=6\r\n"
                                      "CameraFUnit=-1\r\n"
                                      "MAINFORMTOP=200\r\n"
                                      "\x83\x65=x\r\n"
                                      "Tail=1\0MainFormLeft=9\r\n";
        // The length comes from the array, because a view made from the pointer alone would stop
        // at the NUL and hide the last "MainFormLeft" from the test.
        const auto lines = SettingsLines::Parse(std::string_view(content, sizeof content - 1));
        QCOMPARE(lines.WholeNumber("MainFormTop", 20), 100); // first of two, any case
        QCOMPARE(lines.Find("MainFormLeft"), nullptr);       // blank belongs to the name
        // The exact name stands only behind the NUL, with the value 9. The tail is not searched,
        // so the caller's default 20 comes back.
        QCOMPARE(lines.WholeNumber("MainFormLeft", 20), 20);
        QVERIFY(lines.Find("MainFormHeight"));
        QCOMPARE(*lines.Find("MainFormHeight"), std::string()); // present, empty
        // Find tells an empty value from a missing name, but WholeNumber gives the default for
        // both, and for "abc" as well.
        QCOMPARE(lines.WholeNumber("MainFormHeight", 630), 630);
        QCOMPARE(lines.WholeNumber("MainFormWidth", 340), 340);
        // The value is everything after the first '=', with its blanks and further '=' signs kept.
        QCOMPARE(*lines.Find("titlename"), std::string("a = b \x83\x65"));
        // Whole numbers as read; the range check of ExtClkDiv belongs to the caller.
        QCOMPARE(lines.WholeNumber("ExtClkDiv", 0), 6);
        QCOMPARE(lines.WholeNumber("CameraFUnit", 0), -1);
        QCOMPARE(lines.Find("no equals sign"), nullptr);
        QCOMPARE(*lines.Find("\x83\x65"), std::string("x"));
        QCOMPARE(*lines.Find("Tail"), std::string("1"));
        QCOMPARE(lines.Find("Missing"), nullptr);
    }

    void MergeKeepsForeignLines() {
        auto lines = SettingsLines::Parse("; comment without equals\r\n"
                                          "Foreign=1\r\n"
                                          "mainformtop=5\r\n"
                                          "\r\n"
                                          "TitleName=old\r\n"
                                          "MainFormTop=6\r\n"
                                          "Other=x=y\r\n");
        // The first matching line is replaced in its place and takes the caller's spelling of the
        // name; the second, with 6, stays.
        lines.Merge("MainFormTop", "100");
        lines.Merge("MainFormLeft", "20");
        // An empty value removes the title's line, whereas the same empty value for "Separater"
        // below adds a line with nothing after the '='.
        lines.Merge("TitleName", "");
        lines.Merge("CameraFreq", "59.94");
        lines.Merge("Separater", "");
        QCOMPARE(Serialized(lines), QByteArray("; comment without equals\r\n"
                                               "Foreign=1\r\n"
                                               "MainFormTop=100\r\n"
                                               "\r\n"
                                               "MainFormTop=6\r\n"
                                               "Other=x=y\r\n"
                                               "MainFormLeft=20\r\n"
                                               "CameraFreq=59.94\r\n"
                                               "Separater=\r\n"));
        // The line that took the first one's place is found now.
        lines.Merge("MAINFORMTOP", "");
        // The merge with an empty value removed the line with 100, so the lookup now reaches the
        // one with 6.
        QCOMPARE(lines.WholeNumber("MainFormTop", 20), 6);
        QCOMPARE(*lines.Find("separater"), std::string());
        QCOMPARE(*lines.Find("Other"), std::string("x=y"));
    }

    void MergeKeepsValuesOnOneLine() {
        auto lines = SettingsLines::Parse("TitleName=t\r\n");
        // CR, LF and NUL each become one blank, which is why "a\r\nb" turns into "a", two blanks
        // and "b". Written as they are, they would split the line or end the reading.
        lines.Merge("TitleName", Bytes("a\r\nb\0c").toStdString());
        lines.Merge("Separater", "/\n");
        const auto again = SettingsLines::Parse(lines.Serialize());
        QCOMPARE(LinesOf(again), (QList<QByteArray>{"TitleName=a  b c", "Separater=/ "}));
    }

    void MergeGoesBeforeNulTail() {
        auto lines = SettingsLines::Parse(Bytes("A=1\r\n\0rest\xff").toStdString());
        // The new line has to go before the NUL, because Parse would take it for part of the tail
        // otherwise.
        lines.Merge("B", "2");
        QCOMPARE(Serialized(lines), Bytes("A=1\r\nB=2\r\n\0rest\xff"));
        QCOMPARE(*SettingsLines::Parse(lines.Serialize()).Find("B"), std::string("2"));
    }

    // Long lines, bytes that are no valid CP932, a NUL and several megabytes: a load and save
    // keeps every line it does not own byte for byte.
    void LargeAndBadInput() {
        std::string foreign;
        // The line ends take turns: CR LF for 0, LF for 1, CR for 2, and so on. The text after a
        // CR never starts with LF, so no two ends merge into one.
        for (int i = 0; i < 60000; ++i) {
            foreign += "Foreign" + std::to_string(i) + "=\x80\xa0\xfd\xfe\xff\x83";
            foreign += (i % 3 == 0) ? "\r\n" : (i % 3 == 1 ? "\n" : "\r");
        }
        foreign += std::string(2 * 1024 * 1024, '\x81') + "=long\r\n";
        foreign += "TitleName=" + std::string(1024 * 1024, 'x') + "\r\n";
        // The tail begins with the NUL and is followed by a megabyte that must come back unread
        // and unchanged.
        std::string content = foreign + std::string(1, '\0') + std::string(1024 * 1024, '\xee');
        QVERIFY(content.size() > 5 * 1024 * 1024);

        auto lines = SettingsLines::Parse(content);
        // 60000 numbered lines, the one with the long name and the title make 60002.
        QCOMPARE(lines.Lines().size(), std::size_t{60002});
        QCOMPARE(lines.Find("TitleName")->size(), std::size_t{1024 * 1024});
        lines.Merge("TitleName", "short");
        lines.Merge("MainFormTop", "20");
        const std::string saved = lines.Serialize();

        // The title keeps its index 60001, and the new name is appended at 60002, still ahead of
        // the tail.
        QCOMPARE(lines.Lines()[60001], std::string("TitleName=short"));
        QCOMPARE(lines.Lines()[60002], std::string("MainFormTop=20"));
        QCOMPARE(saved.substr(saved.size() - lines.Tail().size()), lines.Tail());
        QCOMPARE(lines.Tail(), content.substr(content.find('\0')));
        // Every foreign line is there unchanged, each now ended by CR LF.
        const auto reread = SettingsLines::Parse(saved);
        // Parsed afresh, since the merges have changed the first object. The loop stops before the
        // title, the one line that was meant to change.
        const auto original = SettingsLines::Parse(content);
        for (std::size_t i = 0; i < 60001; ++i)
            QCOMPARE(reread.Lines()[i], original.Lines()[i]);
    }

    void DecodeDelimiter_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QByteArray>("delimiter");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("code"); // -1: selection left as it is
        // The code is 0 for no control code, 1 for CR, 2 for CR LF, 3 for LF and 4 for the byte
        // 03.
        QTest::newRow("0D0A") << Bytes("0D0A") << Bytes("\r\n") << QByteArray() << 2;
        QTest::newRow("2F0D") << Bytes("2F0D") << Bytes("/\r") << Bytes("/") << 1;
        QTest::newRow("03") << Bytes("03") << Bytes("\x03") << QByteArray() << 4;
        QTest::newRow("0A") << Bytes("0A") << Bytes("\n") << QByteArray() << 3;
        QTest::newRow("odd digit ignored") << Bytes("0D0") << Bytes("\r") << QByteArray() << 1;
        // Decoding stops at the first pair that is not hexadecimal, so the valid "0D" behind it is
        // not reached.
        QTest::newRow("ZZ0D") << Bytes("ZZ0D") << QByteArray() << QByteArray() << 0;
        QTest::newRow("empty") << QByteArray() << QByteArray() << QByteArray() << 0;
        QTest::newRow("blanks around, lower case")
            << Bytes(" \t0d\r\n") << Bytes("\r") << QByteArray() << 1;
        QTest::newRow("00 ends it") << Bytes("0D000A") << Bytes("\r") << QByteArray() << 1;
        QTest::newRow("text only") << Bytes("2341") << Bytes("#A") << Bytes("#A") << 0;
        // Text made up of blanks stays in the delimiter but is given as empty text.
        QTest::newRow("blank text") << Bytes("2020") << Bytes("  ") << QByteArray() << 0;
        QTest::newRow("CR and any byte") << Bytes("0D41") << Bytes("\rA") << Bytes("A") << 2;
        // 1B is a control code without a place in the selection, so the text is "A" and the
        // selection stays as it is.
        QTest::newRow("other code") << Bytes("411B") << Bytes("A\x1b") << Bytes("A") << -1;
        QTest::newRow("three codes") << Bytes("0D0D0D") << Bytes("\r\r\r") << QByteArray() << -1;
        // 31 bytes is the bound. The CR comes after 40 letters, is cut off with the surplus, and
        // the code is therefore 0.
        QTest::newRow("31 bytes kept") << QByteArray("41").repeated(40) + "0D"
                                       << QByteArray(31, 'A') << QByteArray(31, 'A') << 0;
        // Byte 31 would be 83, the first half of a two-byte character. It is dropped, which leaves
        // 30 bytes.
        QTest::newRow("cut character dropped") << QByteArray("41").repeated(30) + "83650D"
                                               << QByteArray(30, 'A') << QByteArray(30, 'A') << 0;
        // 29 letters and the two-byte character make exactly 31, so the character stays and the CR
        // behind it is lost.
        QTest::newRow("whole character at the bound")
            << QByteArray("41").repeated(29) + "83650D" << QByteArray(29, 'A') + "\x83\x65"
            << QByteArray(29, 'A') + "\x83\x65" << 0;
    }
    void DecodeDelimiter() {
        QFETCH(QByteArray, value);
        QFETCH(QByteArray, delimiter);
        QFETCH(QByteArray, text);
        QFETCH(int, code);
        const auto decoded = DecodeDelimiterHex(value.toStdString());
        QCOMPARE(QByteArray::fromStdString(decoded.Delimiter), delimiter);
        QCOMPARE(QByteArray::fromStdString(decoded.Text), text);
        // An empty CodeIndex means that the selection is left alone; the table writes this as -1.
        QCOMPARE(decoded.CodeIndex.value_or(-1), code);
    }

    void EncodeDelimiter() {
        QCOMPARE(EncodeDelimiterHex("\r"), std::string("0D"));
        QCOMPARE(EncodeDelimiterHex("/\r"), std::string("2F0D"));
        QCOMPARE(EncodeDelimiterHex(""), std::string());
        QCOMPARE(EncodeDelimiterHex("\x83\x65\xff"), std::string("8365FF"));
        std::string every;
        // Gives the 31 values 7, 15 and so on up to 247. That fills the delimiter to its bound and
        // avoids 0, which would end the decoding early.
        for (int byte = 1; byte < 32; ++byte)
            every += static_cast<char>(byte * 8 - 1);
        QCOMPARE(DecodeDelimiterHex(EncodeDelimiterHex(every)).Delimiter, every);
    }
};

// Like the file tests, these run without an application object.
QTEST_APPLESS_MAIN(TestSettingsLines)
#include "tst_settingslines.moc"
