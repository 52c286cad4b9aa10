// The journal's lines: fields escaped and read back, the times written and the TIME forms read
// (in a time zone with summer time), sources and programs as words, whole entries read back,
// and files with damaged, unfinished and merged lines read without losing a whole entry.
#include "journal/JournalFormat.h"

#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <ctime>

// The data tables of Sources and Entries hold these enums in typed columns, which Qt stores and
// fetches by meta-type. The macro has to stand at global scope, ahead of the first addColumn or
// QFETCH that names the type.
Q_DECLARE_METATYPE(JournalEvent)
Q_DECLARE_METATYPE(JournalEcho)
Q_DECLARE_METATYPE(JournalSource::Kind)

namespace {

// 2024-05-01T12:03:07.000Z, a moment in central European summer time.
constexpr JournalMs May1 = 1714564987000;

// Expected times come from timegm, which reads the fields as UTC whatever TZ says, so they don't
// lean on the conversions under test. It carries impossible fields over instead of refusing them
// (30 February becomes 1 March), so pass real dates only.
JournalMs Utc(int year, int month, int day, int hour, int minute, int second, int milli = 0) {
    std::tm at{};
    at.tm_year = year - 1900;
    at.tm_mon = month - 1;
    at.tm_mday = day;
    at.tm_hour = hour;
    at.tm_min = minute;
    at.tm_sec = second;
    return static_cast<JournalMs>(timegm(&at)) * 1000 + milli;
}

// Sets nothing but the time. Callers fill in what their case needs, and the other fields stay at
// their defaults.
JournalEntry EntryAt(JournalMs ms) {
    JournalEntry entry;
    entry.Time = JournalClock::time_point(std::chrono::milliseconds(ms));
    return entry;
}

// A whole entry's line, without its '\n'.
std::string LineAt(JournalMs ms, const std::string &line = "S1 10000\r") {
    // The event is left at its default, which has to be Sent: ReadText's "unknown event" row
    // replaces "\tsent\t" in this text and would damage nothing if the word were another.
    JournalEntry entry = EntryAt(ms);
    entry.Source = {JournalSource::Kind::Operator, {}, 0};
    entry.Device = "/dev/ttyUSB0";
    entry.Line = line;
    entry.Echo = JournalEcho::Match;
    entry.Reply = "S1=10000\r";
    std::string text = JournalLineOf(entry, "kr7panel[42]", entry.Device);
    text.pop_back();
    return text;
}

} // namespace

// Qt Test runs each NAME_data slot before NAME, then NAME once for each row. QFETCH finds a column
// by its name and exact type, so a column and the variable that fetches it have to be changed
// together.
class JournalFormatTest : public QObject {
    Q_OBJECT
  private slots:
    // Runs once before the other tests. The local times expected in the rows below, +02:00 in May
    // and +01:00 in January, hold only under the zone set here.
    void initTestCase() {
        // Central European time with its summer time, written out so no zone file is needed.
        qputenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
        // qputenv changes only the environment, and localtime_r is not obliged to look at it
        // again, so the C library is told here. In this POSIX form the sign is reversed: CET-1 is
        // one hour ahead of UTC, and summer time runs from the last Sunday of March to the last
        // Sunday of October.
        tzset();
    }

    // Each row is used in both directions, so an escaped form here has to be exactly what
    // EscapeField writes, down to the upper-case hex digits.
    void Escape_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("escaped");
        QTest::newRow("plain") << QByteArray("S1 10000/E1 15000")
                               << QByteArray("S1 10000/E1 15000");
        QTest::newRow("delimiter") << QByteArray("O 00011\r") << QByteArray("O 00011\\r");
        QTest::newRow("tab and line feed") << QByteArray("a\tb\nc") << QByteArray("a\\tb\\nc");
        QTest::newRow("backslash") << QByteArray("C:\\x") << QByteArray("C:\\\\x");
        // DEL and the bytes from 0x80 up are escaped as well as the control bytes, which keeps the
        // journal plain ASCII whatever the device sends.
        QTest::newRow("control and high bytes")
            << QByteArray("\x03\x7f\x82\xa0", 4) << QByteArray("\\x03\\x7F\\x82\\xA0");
        // The length is given because the constructor would otherwise stop at the NUL. The b that
        // follows is itself a hex digit, so the row also holds the reader to exactly two digits
        // after \x.
        QTest::newRow("nul") << QByteArray("a\0b", 3) << QByteArray("a\\x00b");
        QTest::newRow("empty") << QByteArray() << QByteArray();
    }
    void Escape() {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, escaped);
        QCOMPARE(QByteArray::fromStdString(EscapeField(bytes.toStdString())), escaped);
        const std::optional<std::string> back = UnescapeField(escaped.toStdString());
        // QVERIFY returns from the test when it fails, so the optional is not dereferenced empty
        // on the next line.
        QVERIFY(back);
        QCOMPARE(QByteArray::fromStdString(*back), bytes);
    }

    // Text that EscapeField cannot have written gives no value at all, rather than a best guess
    // with the odd part kept. ReadText's "bad escape" row relies on this to count such a line as
    // unreadable.
    void UnescapeRefuses_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("unknown escape") << QByteArray("a\\qb");
        QTest::newRow("backslash at the end") << QByteArray("ab\\");
        QTest::newRow("one hex digit") << QByteArray("\\x4");
        QTest::newRow("no hex digits") << QByteArray("\\xZZ");
    }
    void UnescapeRefuses() {
        QFETCH(QByteArray, text);
        QVERIFY(!UnescapeField(text.toStdString()));
    }

    void TimeText_data() {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("summer") << qint64(May1 + 123) << "2024-05-01T14:03:07.123+02:00";
        // 23:30 UTC plus the winter hour is 00:30 on the next day, so the date has to be taken
        // after the offset is applied. The 5 ms are padded to three digits.
        QTest::newRow("winter") << qint64(Utc(2024, 1, 15, 23, 30, 0, 5))
                                << "2024-01-16T00:30:00.005+01:00";
        // Division in C++ rounds towards zero, so -1 / 1000 gives second 0 with -1 ms left over.
        // The right split is second -1 and 999 ms, which is 00:59:59.999 at +01:00.
        QTest::newRow("before 1970") << qint64(-1) << "1970-01-01T00:59:59.999+01:00";
    }
    void TimeText() {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(JournalTimeText(ms)), text);
        QCOMPARE(ReadJournalTime(text.toStdString()), std::optional<JournalMs>(ms));
    }

    // The journal's own form is read strictly: milliseconds and a numeric offset are required.
    // ReadTimeArgument, tested below, is the lenient reader and takes a Z, a missing offset or a
    // blank for the T.
    void JournalTimeRefuses_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("no milliseconds") << "2024-05-01T14:03:07+02:00";
        QTest::newRow("Z") << "2024-05-01T12:03:07.000Z";
        QTest::newRow("no offset") << "2024-05-01T14:03:07.123";
        QTest::newRow("no such day") << "2024-02-30T14:03:07.123+01:00";
        QTest::newRow("blank for T") << "2024-05-01 14:03:07.123+02:00";
    }
    void JournalTimeRefuses() {
        QFETCH(QString, text);
        QVERIFY(!ReadJournalTime(text.toStdString()));
    }

    void TimeArgument_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("ms"); // -1: refused
        // A negative number can stand for refusal because no accepted row lies before 1970; "@-5"
        // is itself refused.
        const qint64 refused = -1;
        QTest::newRow("local, T") << "2024-05-01T14:03:07" << qint64(May1);
        QTest::newRow("local, blank") << "2024-05-01 14:03:07" << qint64(May1);
        // Missing seconds count as 0, so 14:03 is 7000 ms before May1, which is 14:03:07.
        QTest::newRow("minutes only") << "2024-05-01T14:03" << qint64(May1 - 7000);
        // Nine digits of fraction are cut to milliseconds: .123456789 gives 123. A blank before
        // the offset and an offset without a colon are accepted too.
        QTest::newRow("stat -c %y") << "2024-05-01 14:03:07.123456789 +0200" << qint64(May1 + 123);
        // The fraction may follow a comma, and its digits count by their place: ",5" is 500 ms,
        // not 5.
        QTest::newRow("date --iso-8601=ns") << "2024-05-01T14:03:07,5+02:00" << qint64(May1 + 500);
        QTest::newRow("the journal's own") << "2024-05-01T14:03:07.250+02:00" << qint64(May1 + 250);
        QTest::newRow("UTC") << "2024-05-01T12:03:07Z" << qint64(May1);
        QTest::newRow("offset in hours") << "2024-05-01T14:03:07+02" << qint64(May1);
        QTest::newRow("west of UTC") << "2024-05-01T07:03:07-05:00" << qint64(May1);
        // Local midnight of 1 May is 22:00 UTC on 30 April because summer time is two hours ahead.
        // The winter date below it is one hour ahead, so the offset has to come from the date
        // asked for, not from the present one.
        QTest::newRow("date alone: local midnight")
            << "2024-05-01" << qint64(Utc(2024, 4, 30, 22, 0, 0));
        QTest::newRow("winter date") << "2024-01-16" << qint64(Utc(2024, 1, 15, 23, 0, 0));
        // A time of day takes its date from the moment passed as now, which TimeArgument sets to
        // May1, so the result doesn't depend on the day the test runs.
        QTest::newRow("time of day: today") << "14:03:07" << qint64(May1);
        QTest::newRow("time of day with fraction") << "14:03:07.9" << qint64(May1 + 900);
        QTest::newRow("blanks around") << "  14:03:07 " << qint64(May1);
        QTest::newRow("seconds since 1970") << "@1714564987" << qint64(May1);
        QTest::newRow("seconds with a fraction") << "@1714564987.25" << qint64(May1 + 250);
        QTest::newRow("no such date") << "2024-02-30T10:00" << refused;
        QTest::newRow("no such hour") << "2024-05-01T24:00" << refused;
        QTest::newRow("no such minute") << "10:60" << refused;
        QTest::newRow("offset too large") << "2024-05-01T14:03:07+25:00" << refused;
        QTest::newRow("time of day with offset") << "14:03+02:00" << refused;
        QTest::newRow("word") << "yesterday" << refused;
        QTest::newRow("empty") << "" << refused;
        QTest::newRow("trailing text") << "2024-05-01T14:03:07 please" << refused;
        QTest::newRow("fraction without digits") << "14:03:07." << refused;
        QTest::newRow("@ without digits") << "@" << refused;
        // Twenty digits exceed a 64-bit integer, so the overflow has to be caught while the number
        // is read. The next row fits easily but is the first second of the year 10000, past what a
        // four-digit year can show.
        QTest::newRow("huge seconds") << "@99999999999999999999" << refused;
        QTest::newRow("seconds beyond the year 9999") << "@253402300800" << refused;
        QTest::newRow("seconds before 1970") << "@-5" << refused;
    }
    void TimeArgument() {
        QFETCH(QString, text);
        QFETCH(qint64, ms);
        std::string error;
        const std::optional<JournalMs> read = ReadTimeArgument(text.toStdString(), May1, error);
        // A refusal has to come with an error text as well as an empty result. On a row that
        // should be accepted, that same text becomes the failure message.
        if (ms < 0) {
            QVERIFY2(!read, qPrintable(QString::number(read.value_or(0))));
            QVERIFY(!error.empty());
            return;
        }
        QVERIFY2(read, error.c_str());
        QCOMPARE(*read, ms);
    }

    void Dates() {
        QCOMPARE(LocalDateOf(May1), (JournalDate{2024, 5, 1}));
        // 23:30 UTC on 30 April is 1 May in central Europe.
        QCOMPARE(LocalDateOf(Utc(2024, 4, 30, 23, 30, 0)), (JournalDate{2024, 5, 1}));
        QCOMPARE(DaysAfter({2024, 3, 1}, -1), (JournalDate{2024, 2, 29}));
        QCOMPARE(DaysAfter({2024, 12, 31}, 1), (JournalDate{2025, 1, 1}));
        // Back 30 days to 1 April, 31 to 1 March and 28 to 2 February. The span crosses the change
        // to summer time, so taking 89 times 24 hours from local midnight would land at 23:00 on 1
        // February, a day too early.
        QCOMPARE(DaysAfter({2024, 5, 1}, -89), (JournalDate{2024, 2, 2}));
        QCOMPARE(QString::fromStdString(DateText({2024, 5, 1})), QString("2024-05-01"));
    }

    void Sources_data() {
        QTest::addColumn<JournalSource::Kind>("kind");
        QTest::addColumn<QString>("program");
        QTest::addColumn<qint64>("pid");
        QTest::addColumn<QString>("text");
        using K = JournalSource::Kind;
        QTest::newRow("none") << K::None << "" << qint64(0) << "";
        QTest::newRow("operator") << K::Operator << "" << qint64(0) << "operator";
        QTest::newRow("reconnect") << K::Reconnect << "" << qint64(0) << "reconnect";
        QTest::newRow("script unknown") << K::Script << "" << qint64(0) << "script";
        QTest::newRow("script") << K::Script << "busctl" << qint64(4242) << "script busctl[4242]";
        QTest::newRow("kr7ctl through the panel")
            << K::Script << "kr7ctl" << qint64(77) << "script kr7ctl[77]";
        // An unknown name and an unknown process id are left out separately: the brackets appear
        // only with an id, and the blank after "script" stays even when no name follows it.
        QTest::newRow("script without name") << K::Script << "" << qint64(9) << "script [9]";
        QTest::newRow("script without pid")
            << K::Script << "acquire.py" << qint64(0) << "script acquire.py";
        // The id is in the last pair of brackets, so a name may contain brackets of its own.
        // Splitting at the first "[" would read "odd" as the id.
        QTest::newRow("name with brackets")
            << K::Script << "my [odd] tool" << qint64(5) << "script my [odd] tool[5]";
        QTest::newRow("the writing program") << K::Program << "kr7ctl" << qint64(0) << "kr7ctl";
    }
    void Sources() {
        QFETCH(JournalSource::Kind, kind);
        QFETCH(QString, program);
        QFETCH(qint64, pid);
        QFETCH(QString, text);
        const JournalSource source{kind, program.toStdString(), pid};
        QCOMPARE(QString::fromStdString(SourceText(source)), text);
        // The whole source has to come back, so a missing name reads as empty and a missing id as
        // 0.
        QCOMPARE(SourceOfText(text.toStdString()), std::optional<JournalSource>(source));
    }

    void Programs() {
        std::string name;
        int64_t pid = 0;
        QVERIFY(ReadProgramText("kr7panel[1234]", name, pid));
        QCOMPARE(name, std::string("kr7panel"));
        QCOMPARE(pid, int64_t(1234));
        // A program needs a name, a plain number and the closing bracket at the end. "[12]" is
        // refused here, although a script's source may lack its name.
        for (const char *bad :
             {"kr7panel", "kr7panel[]", "kr7panel[x]", "[12]", "kr7panel[-3]", "kr7panel[12"})
            QVERIFY2(!ReadProgramText(bad, name, pid), bad);
    }

    void Entries_data() {
        QTest::addColumn<JournalEvent>("event");
        QTest::addColumn<JournalSource::Kind>("kind");
        QTest::addColumn<JournalEcho>("echo");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("note");
        using E = JournalEvent;
        using K = JournalSource::Kind;
        using C = JournalEcho;
        QTest::newRow("matched") << E::Sent << K::Operator << C::Match
                                 << QByteArray("S1 10000/E1 15000\r")
                                 << QByteArray("S1=10000/E1=15000\r") << "";
        QTest::newRow("mismatched")
            << E::Sent << K::Script << C::Mismatch << QByteArray("F 59.94\r")
            << QByteArray("F=59.9\r") << "first difference: sent \"59.94\", reply \"59.9\"";
        QTest::newRow("no echo") << E::Sent << K::Reconnect << C::None << QByteArray("O 00000\r")
                                 << QByteArray() << "no echo: the connection ended (echo time-out)";
        // The second byte of this two-byte character is 0x5C, the same as a backslash. Escaping
        // works on bytes, so it is doubled like any other backslash and both bytes come back
        // unchanged.
        QTest::newRow("code page 932 bytes")
            << E::Sent << K::Program << C::Match << QByteArray("S1 1\x81\x5c\r") << QByteArray("x")
            << "";
        // NotApplicable goes with the events that send nothing, while None means a line was sent
        // and no echo came. The two have to stay apart when read back: a sent line with an empty
        // echo column is refused in ReadText.
        QTest::newRow("connected") << E::Connected << K::None << C::NotApplicable
                                   << QByteArray("KR7usb Ver1.00\r") << QByteArray() << "";
        QTest::newRow("dropped") << E::Dropped << K::None << C::NotApplicable << QByteArray()
                                 << QByteArray() << "device gone";
        QTest::newRow("closed") << E::Closed << K::None << C::NotApplicable << QByteArray()
                                << QByteArray() << "requested";
        QTest::newRow("connect failed") << E::ConnectFailed << K::None << C::NotApplicable
                                        << QByteArray() << QByteArray() << "busy";
        QTest::newRow("received") << E::Received << K::None << C::NotApplicable
                                  << QByteArray("S1=50\r") << QByteArray() << "answers nothing";
        QTest::newRow("lost") << E::Lost << K::None << C::NotApplicable << QByteArray()
                              << QByteArray() << "3 entries could not be written";
    }
    void Entries() {
        QFETCH(JournalEvent, event);
        QFETCH(JournalSource::Kind, kind);
        QFETCH(JournalEcho, echo);
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, reply);
        QFETCH(QString, note);
        JournalEntry entry = EntryAt(May1 + 7);
        entry.Event = event;
        entry.Source = {kind, kind == JournalSource::Kind::Program ? "kr7ctl" : "", 0};
        // The tab in the program's name would add a tenth column if the source were written
        // unescaped.
        if (kind == JournalSource::Kind::Script) entry.Source = {kind, "bus\ttool", 4242};
        entry.Device = "/dev/serial/by-id/usb-FTDI_A1";
        entry.Line = line.toStdString();
        entry.Echo = echo;
        entry.Reply = reply.toStdString();
        entry.Note = note.toStdString();
        const std::string text = JournalLineOf(entry, "kr7panel[42]", entry.Device);
        QVERIFY(text.ends_with('\n'));
        // One line of nine columns, nothing but printable ASCII and tabs.
        QCOMPARE(std::count(text.begin(), text.end(), '\n'), 1);
        // Tabs only separate columns, so nine columns make eight tabs, even in the row whose
        // source contains a tab. The cast gives both sides of QCOMPARE the same type.
        QCOMPARE(std::count(text.begin(), text.end(), '\t'), long(JournalColumns - 1));
        for (const char c : text.substr(0, text.size() - 1))
            QVERIFY(c == '\t' || (c >= 0x20 && c < 0x7f));
        // The reader takes a line without its '\n', and the view points into text, which therefore
        // has to outlive the call.
        const std::optional<JournalRecord> record =
            ReadJournalLine(std::string_view(text).substr(0, text.size() - 1));
        QVERIFY(record);
        QCOMPARE(record->Time, May1 + 7);
        QCOMPARE(record->TimeText, std::string("2024-05-01T14:03:07.007+02:00"));
        QCOMPARE(record->Program, std::string("kr7panel"));
        QCOMPARE(record->ProcessId, int64_t(42));
        QCOMPARE(record->Event, event);
        QCOMPARE(record->Source, entry.Source);
        QCOMPARE(record->Device, entry.Device);
        QCOMPARE(QByteArray::fromStdString(record->Line), line);
        QCOMPARE(record->Echo, echo);
        QCOMPARE(QByteArray::fromStdString(record->Reply), reply);
        QCOMPARE(QString::fromStdString(record->Note), note);
    }

    // A field too long is cut, and the note says which and from how many bytes, within its own
    // bound: a note too long itself is cut first and says so.
    void LongFieldsAreCut_data() {
        QTest::addColumn<int>("lineBytes");
        QTest::addColumn<int>("noteBytes");
        QTest::addColumn<QString>("told"); // the end of the note
        QTest::newRow("a line") << 70000 << 0 << "line cut from 70000 bytes";
        QTest::newRow("a note") << 4 << 600 << "; note cut from 600 bytes";
        QTest::newRow("a line and a note")
            << 70000 << 600 << "; line cut from 70000 bytes; note cut from 600 bytes";
        // The leading "n" in the expected ending shows the line's cut told directly after the
        // note, and the ending leaves no room for a "note cut" behind it: 400 bytes and the 27
        // added still fit.
        QTest::newRow("a note that fits with the line's cut")
            << 70000 << 400 << "n; line cut from 70000 bytes";
    }
    void LongFieldsAreCut() {
        QFETCH(int, lineBytes);
        QFETCH(int, noteBytes);
        QFETCH(QString, told);
        JournalEntry entry = EntryAt(May1);
        entry.Event = JournalEvent::Received;
        // Each 0x82 byte is written as the four characters \x82, the longest an escape gets, so
        // this line tests the size limit at its worst.
        entry.Line = std::string(static_cast<size_t>(lineBytes), '\x82');
        entry.Note = std::string(static_cast<size_t>(noteBytes), 'n');
        const std::string text = JournalLineOf(entry, "kr7panel[42]", "/dev/ttyUSB0");
        // Fields are cut by their bytes before escaping. The line can thus take four times
        // MaxFieldBytes, which leaves one more for the note and 300 bytes for the short columns.
        QVERIFY(text.size() < 5 * MaxFieldBytes + 300);
        const std::optional<JournalRecord> record =
            ReadJournalLine(std::string_view(text).substr(0, text.size() - 1));
        QVERIFY(record);
        QCOMPARE(record->Line.size(), std::min(MaxFieldBytes, entry.Line.size()));
        QVERIFY2(record->Note.size() <= MaxFieldBytes, record->Note.c_str());
        QVERIFY2(QString::fromStdString(record->Note).endsWith(told), record->Note.c_str());
        // The beginning of a cut note is what survives. In the row with an empty note this
        // compares with an empty string and holds by itself.
        QVERIFY(record->Note.starts_with(entry.Note.substr(0, 100)));
    }

    void ReadText_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("unreadable");
        QTest::addColumn<bool>("unfinished");
        QTest::addColumn<qint64>("last"); // the last entry read: 0 for a, 1000 for b
        const QByteArray header = QByteArray(JournalHeader) + "\n";
        const QByteArray a = QByteArray::fromStdString(LineAt(May1)) + "\n";
        const QByteArray b = QByteArray::fromStdString(LineAt(May1 + 1000)) + "\n";
        const auto row = [](const char *name, const QByteArray &content, int records,
                            int unreadable, bool unfinished, qint64 last) {
            QTest::newRow(name) << content << records << unreadable << unfinished << last;
        };
        row("header and two entries", header + a + b, 2, 0, false, 1000);
        row("empty file", QByteArray(), 0, 0, false, -1);
        // A header line is skipped wherever it stands and counts neither as an entry nor as
        // unreadable.
        row("column names anywhere", a + header + b, 2, 0, false, 1000);
        // Half an entry with no '\n' at the end of the file is reported as unfinished, not as
        // unreadable, since its writer may still be busy with it.
        row("last line being written", header + a + b.left(b.size() / 2), 1, 0, true, 0);
        // The piece has no line end, so it and b form one line of the file. The reader has to find
        // where b starts inside that line, keep b and count the piece as unreadable.
        row("a killed writer's piece before a whole entry", header + a.left(40) + b, 1, 1, false,
            1000);
        // The piece lacks only its last ten bytes, so b's time is glued to the middle of a late
        // column. The last record is a, the earlier time: records stay in file order.
        row("piece cut in the last columns", header + a.left(a.size() - 10) + b + a, 2, 1, false,
            0);
        // Twelve bytes end inside the time, before the first tab, so the merged line still has
        // nine columns and only its first is wrong: "2024-05-01T1" followed by b's own time.
        // Counting tabs would not reveal this damage.
        row("piece cut in the time", header + a.left(12) + b, 1, 1, false, 1000);
        // Unreadable counts damaged lines, not pieces: two pieces ahead of b on the same line make
        // one.
        row("two pieces before a whole entry", header + a.left(50) + a.left(70) + b, 1, 1, false,
            1000);
        // A carriage return inside a field is written as \r, so a raw one before the '\n' can only
        // belong to the line end and is dropped.
        row("lines saved again with CR LF", header + a.chopped(1) + "\r\n" + b.chopped(1) + "\r\n",
            2, 0, false, 1000);
        row("blank lines", header + "\n\n" + a, 1, 0, false, 0);
        // The length is given because the junk starts with a NUL, which would otherwise make it an
        // empty array.
        row("binary junk", header + QByteArray("\x00\xff\x01\tjunk\t\t\n", 11) + a, 1, 1, false, 0);
        QByteArray badEvent = a;
        badEvent.replace("\tsent\t", "\tsend\t");
        row("unknown event", badEvent, 0, 1, false, -1);
        QByteArray badEscape = a;
        badEscape.replace("\\r", "\\q");
        row("bad escape", badEscape, 0, 1, false, -1);
        // The column stays, empty, so the count of nine is still right and the line is refused
        // only because a sent entry needs a word for its echo.
        QByteArray noEcho = a;
        noEcho.replace("\tmatch\t", "\t\t");
        row("a sent line without its echo's word", noEcho, 0, 1, false, -1);
        QByteArray tenColumns = a;
        // Inserted before the final '\n', so the extra text becomes a tenth column of the same
        // line instead of starting another.
        tenColumns.insert(tenColumns.size() - 1, "\textra");
        row("a column too many", tenColumns, 0, 1, false, -1);
        QByteArray badTime = a;
        badTime.replace("2024-05-01T", "2024-13-01T");
        row("no such month", badTime, 0, 1, false, -1);
    }
    void ReadText() {
        QFETCH(QByteArray, content);
        QFETCH(int, records);
        QFETCH(int, unreadable);
        QFETCH(bool, unfinished);
        QFETCH(qint64, last);
        // The conversion keeps the array's full length, so the NUL in the junk row reaches the
        // reader.
        const JournalText read = ReadJournalText(content.toStdString());
        QCOMPARE(int(read.Records.size()), records);
        QCOMPARE(read.Unreadable, unreadable);
        QCOMPARE(read.Unfinished, unfinished);
        // What is read is always a whole entry.
        if (records > 0) QCOMPARE(read.Records.back().Time, May1 + last);
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The .moc include below is
// required because a class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(JournalFormatTest)
#include "tst_journalformat.moc"
