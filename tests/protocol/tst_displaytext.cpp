// Display text of command lines and the delimiter built from its text part and code item.
#include "protocol/DisplayText.h"

#include <QTest>

namespace {
// A byte array of a literal, NUL bytes included.
template <std::size_t N> QByteArray Bytes(const char (&text)[N]) {
    // N counts the literal's closing NUL, hence N - 1. Passing the length keeps inner NULs, so
    // "ab\0cd" gives five bytes.
    return QByteArray(text, N - 1);
}
} // namespace

// Feeds raw bytes to the display and delimiter functions and compares the results byte for byte.
// Qt Test runs Display and Delimiter once per row of the _data slot named after them, so a new
// case needs just a row. Rows hold QByteArray and become std::string for the calls; both carry a
// length, so NUL bytes survive. Delimiter also ties BuildDelimiter to its two parts, the fitted
// text and the code bytes.
class TestDisplayText : public QObject {
    Q_OBJECT
  private slots:
    void Display_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("shown");
        QTest::newRow("all off with CR") << Bytes("O 00000\r") << Bytes("O 00000(CR)");
        QTest::newRow("CR LF") << Bytes("S1 100\r\n") << Bytes("S1 100(CR)(LF)");
        QTest::newRow("tab") << Bytes("a\tb") << Bytes("a(x09)b");
        QTest::newRow("NUL and named codes") << Bytes("\x00\x02\x03\x05\x06\x15\x1f")
                                             << Bytes("(x00)(STX)(ETX)(ENQ)(ACK)(NAK)(x1F)");
        QTest::newRow("hex digits upper case") << Bytes("\x1a\x0b") << Bytes("(x1A)(x0B)");
        // "テスト" in code page 932; its trail bytes are no control bytes and stay.
        QTest::newRow("Japanese kept")
            << Bytes("\x83\x65\x83\x58\x83\x67\r") << Bytes("\x83\x65\x83\x58\x83\x67(CR)");
        QTest::newRow("blank, DEL and high bytes kept")
            << Bytes(" \x7f\xff\x80") << Bytes(" \x7f\xff\x80");
        QTest::newRow("empty") << QByteArray() << QByteArray();
    }
    void Display() {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, shown);
        QCOMPARE(QByteArray::fromStdString(ToDisplayText(line.toStdString())), shown);
    }

    void DisplayHasNoControlByte() {
        std::string every;
        for (int byte = 0; byte < 256; ++byte)
            every += static_cast<char>(byte);
        const std::string shown = ToDisplayText(every);
        for (const char c : shown)
            QVERIFY(static_cast<unsigned char>(c) >= 0x20);
        // Dropping the control bytes would pass the loop above; the growth shows that they are
        // replaced by longer text, as CR is by (CR).
        QVERIFY(shown.size() > every.size());
    }

    // Items 1 to 4 append CR, CR+LF, LF and ETX; 0, -1 and 5 append nothing. Text and code bytes
    // share one limit, and it is the text that gives way.
    void Delimiter_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("item");
        QTest::addColumn<QByteArray>("delimiter");
        QTest::newRow("(NULL), empty text") << QByteArray() << 0 << QByteArray();
        QTest::newRow("(NULL) with text") << Bytes("#") << 0 << Bytes("#");
        QTest::newRow("CR") << QByteArray() << 1 << Bytes("\r");
        QTest::newRow("CR+LF") << QByteArray() << 2 << Bytes("\r\n");
        QTest::newRow("LF") << QByteArray() << 3 << Bytes("\n");
        QTest::newRow("ETX") << QByteArray() << 4 << Bytes("\x03");
        QTest::newRow("text then CR") << Bytes("/") << 1 << Bytes("/\r");
        QTest::newRow("typed 0D stays two characters") << Bytes("0D") << 0 << Bytes("0D");
        QTest::newRow("no item selected") << Bytes("ab") << -1 << Bytes("ab");
        QTest::newRow("unknown item") << Bytes("ab") << 5 << Bytes("ab");
        QTest::newRow("31 bytes fit") << QByteArray(31, 'a') << 0 << QByteArray(31, 'a');
        // The 40 bytes are cut to 29, since 29 + 2 code bytes make 31.
        QTest::newRow("text cut for CR+LF")
            << QByteArray(40, 'a') << 2 << QByteArray(29, 'a') + "\r\n";
        // 28 + 2 + 1 code byte is exactly 31, so the b is dropped. It is a literal of its own
        // because \x65b would be read as one hex escape.
        QTest::newRow("double-byte character fits")
            << QByteArray(28, 'a') + "\x83\x65" + "b" << 1 << QByteArray(28, 'a') + "\x83\x65\r";
        // Filling all 30 bytes left beside the CR would keep the lead byte 0x83 without its trail
        // byte, so the text ends at 29.
        QTest::newRow("double-byte character not split")
            << QByteArray(29, 'a') + "\x83\x65" << 1 << QByteArray(29, 'a') + "\r";
        QTest::newRow("NUL ends the text") << Bytes("ab\0cd") << 1 << Bytes("ab\r");
    }
    void Delimiter() {
        QFETCH(QByteArray, text);
        QFETCH(int, item);
        QFETCH(QByteArray, delimiter);
        const std::string built = BuildDelimiter(text.toStdString(), item);
        QCOMPARE(QByteArray::fromStdString(built), delimiter);
        QVERIFY(built.size() <= MaxDelimiterBytes);
        // What the caller shows back in DelimiterText is the delimiter without its code bytes.
        const std::string kept(FitDelimiterText(text.toStdString(), item));
        QCOMPARE(kept + std::string(DelimiterCodeBytes(item)), built);
    }
};

QTEST_APPLESS_MAIN(TestDisplayText)
#include "tst_displaytext.moc"
