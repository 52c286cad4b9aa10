// The timing a controller held at a moment, rebuilt from journal files: the commands a line
// carries, and a table of journals (matched lines, mismatches, lines without echo, drops,
// reconnects, other programs, replies to unrecorded lines, lost entries, other controllers) with
// what each setting is known to hold at a moment and the verdict.
#include "journal/JournalTiming.h"

#include <QStringList>
#include <QTest>

namespace {

// Checks, without any controller or simulator, how journal text is turned back into the settings
// held at a moment. Table rows in a short notation become entries in LineOf, are written by the
// same JournalLineOf the library offers, joined under the header and parsed again by
// ReadJournalText, so the records handed to TimingAt have been through the text format. Summary,
// DerivedText and VerdictWord then flatten an answer into short strings that a table row can
// state. Row times and the moments asked about are both offsets from Base, so the two can be
// compared directly.
constexpr JournalMs Base = 1714564987000; // 2024-05-01T12:03:07Z

// One journal line from a row of the table: "SECONDS WRITER EVENT [DEVICE] REST", where WRITER
// is A (kr7panel[100]) or B (kr7ctl[200]), DEVICE is d1 or d2 (default d1), and REST is, for
// "sent", the echo word then the line (its CR added); for "connected" nothing; for "received"
// the line ("typed-echo" before it: the echo of a typed line); for the ends, failures and "lost"
// the note. Sources: A's lines are the operator's ("script:" before the echo word makes them a
// script's, "typed:" a line typed into the command-line panel), B's its own.
std::string LineOf(const QString &row) {
    // Words are consumed from the front, so the order of the takeFirst calls below is the grammar
    // of a row. "19.5 B sent match S4 11500/E4 11550" gives Base + 19500, kr7ctl[200], Sent, then
    // the echo word, then the line.
    QStringList words = row.split(' ');
    JournalEntry entry;
    entry.Time = JournalClock::time_point(std::chrono::milliseconds(
        Base + static_cast<JournalMs>(words.takeFirst().toDouble() * 1000)));
    const QString writer = words.takeFirst();
    const std::string program = writer == "A" ? "kr7panel[100]" : "kr7ctl[200]";
    // The event word must be one EventOfWord knows, since its result is dereferenced without a
    // check; the same holds for the echo word further down.
    entry.Event = *EventOfWord(words.takeFirst().toStdString());
    std::string device = "/dev/d1";
    // The device word is optional, so it is removed only when it really is d1 or d2. This has to
    // happen before the rest is joined, or "d2" would end up in the note or be taken for an echo
    // word.
    if (!words.isEmpty() && (words.first() == "d1" || words.first() == "d2"))
        device = "/dev/" + words.takeFirst().toStdString();
    entry.Device = device;
    // Joined before the switch takes more words off. Only the default case uses it: "18 A lost 2
    // entries could not be written" leaves the note "2 entries could not be written".
    const std::string rest = words.join(' ').toStdString();
    switch (entry.Event) {
    case JournalEvent::Sent: {
        std::string echo = words.takeFirst().toStdString();
        entry.Source = writer == "A" ? JournalSource{JournalSource::Kind::Operator, {}, 0}
                                     : JournalSource{JournalSource::Kind::Program, "kr7ctl", 0};
        // A prefix is cut off before the echo word is looked up: "script:none" becomes "none" with
        // a script as source, whichever writer the row names. "typed:none" also becomes "none" but
        // keeps the writer's source and is told apart by its note alone.
        if (echo.starts_with("script:")) {
            echo = echo.substr(7);
            entry.Source = {JournalSource::Kind::Script, "acquire", 4242};
        } else if (echo.starts_with("typed:")) {
            echo = echo.substr(6);
            entry.Note = TypedLineNote;
        }
        entry.Echo = *EchoOfWord(echo);
        // The blanks inside a line were split away with the others, so they are put back here; the
        // carriage return is added because a row cannot show it.
        entry.Line = words.join(' ').toStdString() + "\r";
        break;
    }
    case JournalEvent::Connected:
        entry.Line = "KR7usb Ver1.00\r";
        break;
    case JournalEvent::Received:
        // The marker sets the note that separates the echo of a typed line from a reply to a line
        // the journal does not hold. The Reasons table relies on the two giving different texts.
        if (words.first() == "typed-echo") {
            words.removeFirst();
            entry.Note = TypedEchoNote;
        }
        entry.Line = words.join(' ').toStdString() + "\r";
        break;
    default:
        entry.Note = rest;
        break;
    }
    return JournalLineOf(entry, program, device);
}

// The settings in order T S0-S4 E0-E4 O, each "=VALUE" known, "~" uncertain, "?" unknown,
// "?VALUE" unknown with a value from before the connection.
QString Summary(const TimingAtMoment &answer) {
    // The names are matched to the settings by index alone, so this array must keep the order of
    // TimingAtMoment's Settings and grow with it.
    QStringList parts;
    static const char *const names[] = {"T",  "S0", "S1", "S2", "S3", "S4",
                                        "E0", "E1", "E2", "E3", "E4", "O"};
    for (size_t i = 0; i < answer.Settings.size(); ++i) {
        const KnownSetting &setting = answer.Settings[i];
        QString text = names[i];
        switch (setting.Is) {
        case KnownSetting::State::Known:
            // A trigger set by the external clock keeps its key, so X -4 shows as "T=X-4" and
            // cannot be mistaken for a frequency set by F, which shows as "T=15.00".
            text +=
                "=" + QString::fromStdString(setting.Value->Key == "X" ? "X" + setting.Value->Value
                                                                       : setting.Value->Value);
            break;
        case KnownSetting::State::Uncertain:
            text += "~";
            break;
        case KnownSetting::State::Unknown:
            text += "?" + (setting.Before ? QString::fromStdString(setting.Before->Value) : "");
            break;
        }
        parts << text;
    }
    return parts.join(' ');
}

// Gives state, count and origin, as in "known 1000", "uncertain 1000 before" or "unknown -". The
// dash means that no count could be formed at all, while "before" marks a count resting on values
// that no longer surely hold.
QString DerivedText(const DerivedCount &derived) {
    const char *state = derived.Is == KnownSetting::State::Known       ? "known"
                        : derived.Is == KnownSetting::State::Uncertain ? "uncertain"
                                                                       : "unknown";
    return QString("%1 %2%3")
        .arg(state)
        .arg(derived.Count ? QString::number(*derived.Count) : "-")
        .arg(derived.FromBefore ? " before" : "");
}

// Unknown leaves the switch and shares the final return, so the function has a result on every
// path.
const char *VerdictWord(TimingAtMoment::Answer verdict) {
    using A = TimingAtMoment::Answer;
    switch (verdict) {
    case A::Known:
        return "known";
    case A::PartlyKnown:
        return "partly";
    case A::LastKnown:
        return "last";
    case A::Unknown:
        break;
    }
    return "unknown";
}

// A whole journal: every line of the rows, read back as a file is read.
std::vector<JournalRecord> JournalOf(const QStringList &rows) {
    // Only the header gets a newline here; each line from LineOf must already bring its own, or
    // rows would run together and the count check below would stop the program.
    std::string content = std::string(JournalHeader) + "\n";
    for (const QString &row : rows)
        content += LineOf(row);
    JournalText text = ReadJournalText(content);
    // A mistyped row that the reader skips would otherwise just vanish and the case would test a
    // shorter journal than it shows. Stopping the whole program keeps such a mistake from passing
    // as a result.
    if (text.Unreadable != 0 || int(text.Records.size()) != rows.size())
        qFatal("a row of the table is no whole entry");
    return std::move(text.Records);
}

// The base most cases extend from second 18 on. It sets all twelve settings, one echo-matched line
// per second from 11 to 17, so a case at second 20 is fully known unless its added rows change
// that. The start counts S3 = 10000 and S4 = 11000 give the "known 1000" of the deltaT column.
const QStringList Complete = {
    "10 A connected",
    "11 A sent match F 15.00",
    "12 A sent match S0 0/E0 1000",
    "13 A sent match S1 9000/E1 9100",
    "14 A sent match S2 10000/E2 10100",
    "15 A sent match S3 10000/E3 10050",
    "16 A sent match S4 11000/E4 11050",
    "17 A sent match O 11111",
};
// Must be kept in step with Complete: same values, in the order Summary prints them.
const QString CompleteSummary = "T=15.00 S0=0 S1=9000 S2=10000 S3=10000 S4=11000 E0=1000 E1=9100 "
                                "E2=10100 E3=10050 E4=11050 O=11111";

} // namespace

// Qt Test runs each slot once per row of the slot with the same name plus "_data", and slots
// without one just once. The QFETCH names must match the column names there.
class JournalTimingTest : public QObject {
    Q_OBJECT
  private slots:
    void Commands_data() {
        // The explicit QByteArray in each row is needed, because a bare literal would be stored as
        // a QString and not fit this column.
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("reply");
        QTest::addColumn<QString>("commands"); // "KEY=VALUE ..."; "-" when unreadable
        QTest::newRow("pulse") << QByteArray("S1 10000/E1 15000\r") << false << "S1=10000 E1=15000";
        QTest::newRow("camera with F") << QByteArray("F 59.94/S0 0/E0 5000/O 00001\r") << false
                                       << "F=59.94 S0=0 E0=5000 O=00001";
        QTest::newRow("external clock") << QByteArray("X -4\r") << false << "X=-4";
        QTest::newRow("CR LF and a blank separator")
            << QByteArray("S2 1 E2 2\r\n") << false << "S2=1 E2=2";
        QTest::newRow("reply") << QByteArray("S1=10000/E1=15000\r") << true << "S1=10000 E1=15000";
        QTest::newRow("identification") << QByteArray("V\r") << false << "-";
        QTest::newRow("unknown command") << QByteArray("Q 1\r") << false << "-";
        QTest::newRow("channel 5") << QByteArray("S5 1\r") << false << "-";
        // 4294967296 is 2 to the power 32, the first value that no longer fits an unsigned 32-bit
        // count.
        QTest::newRow("count beyond 32 bits") << QByteArray("S1 4294967296\r") << false << "-";
        QTest::newRow("negative count") << QByteArray("S1 -1\r") << false << "-";
        QTest::newRow("X not a divider") << QByteArray("X 3\r") << false << "-";
        QTest::newRow("mask too short") << QByteArray("O 0001\r") << false << "-";
        QTest::newRow("F not a number") << QByteArray("F 1e3\r") << false << "-";
        // One bad command makes the whole line unreadable: the valid S1 10000 is not returned on
        // its own.
        QTest::newRow("value missing") << QByteArray("S1 10000/E1\r") << false << "-";
        QTest::newRow("nothing") << QByteArray("\r") << false << "-";
        QTest::newRow("garbage reply") << QByteArray("\x01\x82zz\r") << true << "-";
    }
    void Commands() {
        QFETCH(QByteArray, line);
        QFETCH(bool, reply);
        QFETCH(QString, commands);
        const auto read =
            reply ? CommandsOfReply(line.toStdString()) : CommandsOfSentLine(line.toStdString());
        // An unreadable line yields no list and shows as "-". A list that is present but empty
        // would show as an empty string, so the two cannot be confused.
        QStringList got;
        if (read)
            for (const JournalCommand &command : *read)
                got << QString::fromStdString(command.Key + "=" + command.Value);
        QCOMPARE(read ? got.join(' ') : QString("-"), commands);
    }

    void At_data() {
        QTest::addColumn<QStringList>("rows");
        // Rows must write 20.0, not 20: Qt Test wants the exact type of the column.
        QTest::addColumn<double>("at"); // seconds
        QTest::addColumn<QString>("verdict");
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("deltaT"); // AUX 2 - AUX 1

        QTest::newRow("every setting sent since the connection")
            << Complete << 20.0 << "known" << CompleteSummary << "known 1000";
        // The mask line stands at second 17 and the question is asked at 17 too, so the upper
        // bound is inclusive.
        QTest::newRow("a line at the very moment counts")
            << Complete << 17.0 << "known" << CompleteSummary << "known 1000";
        // At 15.5 the lines of seconds 16 and 17 have not happened yet, so S4, E4 and O have no
        // value, and without S4 the difference has no count.
        QTest::newRow("before the later lines")
            << Complete << 15.5 << "partly"
            << "T=15.00 S0=0 S1=9000 S2=10000 S3=10000 S4? E0=1000 E1=9100 E2=10100 E3=10050 E4? "
               "O?"
            << "unknown -";
        QTest::newRow("before any connection") << Complete << 9.0 << "unknown"
                                               << ""
                                               << "";
        // The difference still shows 1000, from the S4 = 11000 matched earlier and not from the
        // 12000 of the mismatched line.
        QTest::newRow("a mismatch makes its settings uncertain")
            << Complete + QStringList{"18 A sent mismatch S4 12000/E4 12050"} << 20.0 << "partly"
            << "T=15.00 S0=0 S1=9000 S2=10000 S3=10000 S4~ E0=1000 E1=9100 E2=10100 E3=10050 E4~ "
               "O=11111"
            << "uncertain 1000 before";
        QTest::newRow("a line without echo makes its settings uncertain")
            << Complete + QStringList{"18 A sent script:none F 30.00"} << 20.0 << "partly"
            << "T~ S0=0 S1=9000 S2=10000 S3=10000 S4=11000 E0=1000 E1=9100 E2=10100 E3=10050 "
               "E4=11050 O=11111"
            << "known 1000";
        QTest::newRow("a matched line after a mismatch settles it again")
            << Complete + QStringList{"18 A sent mismatch S4 12000/E4 12050",
                                      "19 A sent match S4 12000/E4 12050"}
            << 20.0 << "known"
            << "T=15.00 S0=0 S1=9000 S2=10000 S3=10000 S4=12000 E0=1000 E1=9100 E2=10100 "
               "E3=10050 E4=12050 O=11111"
            << "known 2000";
        // The values stay "=" because nothing is known to have touched the controller since; only
        // the verdict drops to last.
        QTest::newRow("after a drop: what it was last sent")
            << Complete + QStringList{"18 A dropped device gone"} << 20.0 << "last"
            << CompleteSummary << "known 1000";
        // Only O was sent after the new connection, so it alone is known. The others keep their
        // earlier values as a hint, and 11000 - 10000 is still given, marked as coming from
        // before.
        QTest::newRow("a reconnect starts over, telling what came before")
            << Complete + QStringList{"18 A dropped device gone", "19 A connected",
                                      "19.1 A sent match O 00000"}
            << 20.0 << "partly"
            << "T?15.00 S0?0 S1?9000 S2?10000 S3?10000 S4?11000 E0?1000 E1?9100 E2?10100 E3?10050 "
               "E4?11050 O=00000"
            << "unknown 1000 before";
        // The panel had closed at 18, so a port found busy at 19 must be held by someone else, who
        // may have changed anything. In the next case the panel itself is the holder, which
        // explains the refusal.
        QTest::newRow("another program took the controller after the end")
            << Complete + QStringList{"18 A closed requested", "19 B connect-failed busy"} << 20.0
            << "last"
            << "T~ S0~ S1~ S2~ S3~ S4~ E0~ E1~ E2~ E3~ E4~ O~"
            << "uncertain 1000 before";
        QTest::newRow("a program refused while the panel holds the controller changes nothing")
            << Complete + QStringList{"18 B connect-failed busy"} << 20.0 << "known"
            << CompleteSummary << "known 1000";
        // The difference mixes both sessions: S4 = 11500 from kr7ctl less S3 = 10000 from the
        // panel gives 1500, and the older of the two makes it unknown.
        QTest::newRow("kr7ctl after the panel closed")
            << Complete + QStringList{"18 A closed requested", "19 B connected",
                                      "19.5 B sent match S4 11500/E4 11550", "19.6 B closed"}
            << 20.0 << "last"
            << "T?15.00 S0?0 S1?9000 S2?10000 S3?10000 S4=11500 E0?1000 E1?9100 E2?10100 "
               "E3?10050 E4=11550 O?11111"
            << "unknown 1500 before";
        // The reply names S1 only, so only S1 is in doubt. When a line cannot be read, as in the
        // cases below, there is no telling which settings it touched and all twelve become
        // uncertain.
        QTest::newRow("the echo of a line the journal never saw")
            << Complete + QStringList{"18 A received S1=100"} << 20.0 << "partly"
            << "T=15.00 S0=0 S1~ S2=10000 S3=10000 S4=11000 E0=1000 E1=9100 E2=10100 E3=10050 "
               "E4=11050 O=11111"
            << "known 1000";
        QTest::newRow("a reply the journal cannot read")
            << Complete + QStringList{"18 A received ??"} << 20.0 << "partly"
            << "T~ S0~ S1~ S2~ S3~ S4~ E0~ E1~ E2~ E3~ E4~ O~"
            << "uncertain 1000 before";
        QTest::newRow("a matched line the journal cannot read")
            << Complete + QStringList{"18 A sent match Q 1"} << 20.0 << "partly"
            << "T~ S0~ S1~ S2~ S3~ S4~ E0~ E1~ E2~ E3~ E4~ O~"
            << "uncertain 1000 before";
        QTest::newRow("entries the panel could not write")
            << Complete + QStringList{"18 A lost 2 entries could not be written"} << 20.0
            << "partly"
            << "T~ S0~ S1~ S2~ S3~ S4~ E0~ E1~ E2~ E3~ E4~ O~"
            << "uncertain 1000 before";
        QTest::newRow("another program's lost entries while the panel holds it")
            << Complete + QStringList{"18 B lost 2 entries could not be written"} << 20.0 << "known"
            << CompleteSummary << "known 1000";
        QTest::newRow("another controller's lines do not count")
            << Complete + QStringList{"18 B connected d2", "19 B sent d2 match S4 1/E4 2"} << 20.0
            << "known" << CompleteSummary << "known 1000";
        QTest::newRow("the external clock")
            << Complete + QStringList{"18 A sent match X -4"} << 20.0 << "known"
            << "T=X-4 S0=0 S1=9000 S2=10000 S3=10000 S4=11000 E0=1000 E1=9100 E2=10100 E3=10050 "
               "E4=11050 O=11111"
            << "known 1000";
        // S3 was matched at 100 and then put in doubt by the mismatch, so after the reconnect it
        // shows a bare "?" and not "?100".
        QTest::newRow("a mismatch before the connection leaves no value from before")
            << QStringList{"1 A connected", "2 A sent match S3 100/E3 200",
                           "3 A sent mismatch S3 300/E3 400", "4 A dropped echo time-out",
                           "5 A connected"}
            << 6.0 << "partly"
            << "T? S0? S1? S2? S3? S4? E0? E1? E2? E3? E4? O?"
            << "unknown -";
    }
    void At() {
        QFETCH(QStringList, rows);
        QFETCH(double, at);
        QFETCH(QString, verdict);
        QFETCH(QString, settings);
        QFETCH(QString, deltaT);
        const std::vector<JournalRecord> records = JournalOf(rows);
        const JournalMs moment = Base + static_cast<JournalMs>(at * 1000);
        const std::vector<TimingAtMoment> answers = TimingAt(records, moment, {"/dev/d1"});
        QCOMPARE(answers.size(), size_t(1));
        const TimingAtMoment &answer = answers.front();
        // The verdict is compared first, since it decides whether the other columns are looked at.
        QCOMPARE(QString(VerdictWord(answer.Verdict)), verdict);
        // Whatever the journal cannot know, it says why.
        QCOMPARE(answer.Reasons.empty(), verdict == "known");
        // Rows expecting "unknown" leave their last two columns empty, and those are not compared.
        if (verdict == "unknown") return;
        QCOMPARE(Summary(answer), settings);
        QCOMPARE(DerivedText(answer.DeltaT()), deltaT);
    }

    // What --at tells of the values it cannot know: REASON is one of the reasons, "@SECONDS"
    // standing for the time of the row of that second as the journal writes it.
    void Reasons_data() {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a line typed into the command-line panel, its echo come back")
            << Complete +
                   QStringList{"18 A sent typed:none S2 50", "18.1 A received typed-echo S2=50"}
            << "\"S2 50\" at @18 was typed into the command-line panel, not checked";
        QTest::newRow("the echo of a line the journal never saw")
            << Complete + QStringList{"18 A received S1=100"}
            << "the controller answered a line the journal does not hold (\"S1=100\" at @18; a "
               "line typed into the panel's command-line panel?)";
    }
    void Reasons() {
        QFETCH(QStringList, rows);
        QFETCH(QString, reason);
        // Only "@18" is replaced, so the entry a reason quotes must stand at second 18 in every
        // row of this table.
        reason.replace("@18", QString::fromStdString(JournalTimeText(Base + 18000)));
        const std::vector<TimingAtMoment> answers =
            TimingAt(JournalOf(rows), Base + 20000, {"/dev/d1"});
        QStringList reasons;
        for (const std::string &text : answers.at(0).Reasons)
            reasons << QString::fromStdString(text);
        // The whole list is compared, so a second reason fails the case. For the typed line this
        // shows that its echo at 18.1 adds no complaint of its own.
        QCOMPARE(reasons, QStringList{reason});
    }

    // Works the derived counts out from Complete: the width of channel 1 is 9100 - 9000 = 100 and
    // that of channel 3 is 10050 - 10000 = 50. The trigger's origin and time come from the F line
    // at second 11, not from the connection at 10.
    void DerivedValues() {
        const std::vector<TimingAtMoment> answers =
            TimingAt(JournalOf(Complete), Base + 20000, {"/dev/d1"});
        const TimingAtMoment &answer = answers.front();
        QCOMPARE(DerivedText(answer.Delay(1)), QString("known 9000"));
        QCOMPARE(DerivedText(answer.Width(1)), QString("known 100"));
        QCOMPARE(DerivedText(answer.Width(3)), QString("known 50"));
        QCOMPARE(DerivedText(answer.Laser1Lead()), QString("known 1000"));
        QCOMPARE(DerivedText(answer.Laser2Lead()), QString("known 1000"));
        QCOMPARE(answer.Trigger().By, std::string("operator via kr7panel[100]"));
        QCOMPARE(answer.Trigger().Since, Base + 11000);
        QVERIFY(answer.Connection);
        QCOMPARE(answer.Connection->Writer(), std::string("kr7panel[100]"));
    }

    void EveryControllerWithoutANamedOne() {
        const std::vector<JournalRecord> records =
            JournalOf(Complete + QStringList{"18 B connected d2", "19 B sent d2 match S4 1/E4 2"});
        // With no device list, TimingAt answers for each controller found in the records, here d1
        // and then d2. A list limits the answer to the devices named, even one without entries.
        const std::vector<TimingAtMoment> answers = TimingAt(records, Base + 20000);
        QCOMPARE(answers.size(), size_t(2));
        QCOMPARE(answers[0].Device, std::string("/dev/d1"));
        QCOMPARE(answers[1].Device, std::string("/dev/d2"));
        QCOMPARE(answers[1].Start(4).Value->Value, std::string("1"));
        // A controller the journal never saw is said to be unknown.
        const std::vector<TimingAtMoment> none = TimingAt(records, Base + 20000, {"/dev/d3"});
        QCOMPARE(none.size(), size_t(1));
        QCOMPARE(none[0].Verdict, TimingAtMoment::Answer::Unknown);
        QVERIFY(!none[0].Reasons.empty());
    }
};

// Needs no display, as this main creates no GUI application. The moc include after it is required
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(JournalTimingTest)
#include "tst_journaltiming.moc"
