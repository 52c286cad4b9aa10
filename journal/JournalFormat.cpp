/*
 * Turns journal entries into tab-separated lines, turns such lines back into records, and reads
 * the times a user types. Writing goes through JournalLineOf, which escapes and cuts the free
 * texts and collects what was cut for the note. Reading goes the other way: ReadJournalText splits
 * a file's content into lines, and ReadJournalLine splits a line into columns, checks them and
 * undoes the escapes. The time readers share a small cursor over the text and first take digits as
 * they stand; whether the date and time exist is checked afterwards. No state is kept between
 * calls, but local times depend on the time zone of the process.
 */
#include "journal/JournalFormat.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace {

constexpr JournalMs MsPerDay = 86'400'000;

// Rounds towards minus infinity, where C++ division rounds towards zero, so that moments before
// 1970 fall into the right second: -1 ms by 1000 gives second -1 with 999 ms over, not second 0
// with -1 ms. `by` must not be zero.
int64_t FloorDiv(int64_t value, int64_t by) {
    const int64_t quotient = value / by;
    return (value % by != 0 && (value < 0) != (by < 0)) ? quotient - 1 : quotient;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Days since 1970-01-01 of a date that exists; nothing otherwise.
std::optional<int64_t> DaysOf(int year, int month, int day) {
    using namespace std::chrono;
    const year_month_day date{std::chrono::year(year),
                              std::chrono::month(static_cast<unsigned>(month)),
                              std::chrono::day(static_cast<unsigned>(day))};
    // Must come before sys_days, which would count a day that does not exist on into the next
    // month. 2024-02-29 passes, 2023-02-29 gives nothing.
    if (year < 1 || year > 9999 || !date.ok()) return std::nullopt;
    return sys_days(date).time_since_epoch().count();
}

// Reads a fixed-width text of digits.
class Reader {
  public:
    explicit Reader(std::string_view text) : Text(text) {}
    bool AtEnd() const { return Pos == Text.size(); }
    // Steps over `c` only when it is there. On false the position stays, so callers can try one
    // character after another.
    bool Next(char c) {
        if (Pos < Text.size() && Text[Pos] == c) {
            ++Pos;
            return true;
        }
        return false;
    }
    char Peek() const { return Pos < Text.size() ? Text[Pos] : '\0'; }
    // Exactly `count` digits.
    bool Digits(size_t count, int &value) {
        if (Text.size() - Pos < count) return false;
        int result = 0;
        for (size_t i = 0; i < count; ++i) {
            const char c = Text[Pos + i];
            if (!IsDigit(c)) return false;
            result = result * 10 + (c - '0');
        }
        // Position and value change only once all the digits are read; a failed call leaves both
        // as they were.
        Pos += count;
        value = result;
        return true;
    }
    // One or more digits as a fraction of a second, cut to milliseconds.
    bool FractionMs(int &ms) {
        const size_t start = Pos;
        int result = 0;
        while (Pos < Text.size() && IsDigit(Text[Pos])) {
            // Digits after the third are stepped over without being used, so that the caller finds
            // what follows the fraction: "123456" gives 123.
            if (Pos - start < 3) result = result * 10 + (Text[Pos] - '0');
            ++Pos;
        }
        const size_t count = Pos - start;
        if (count == 0) return false;
        // Fills up a short fraction: "5" is 500 ms and "05" is 50 ms.
        for (size_t i = count; i < 3; ++i)
            result *= 10;
        ms = result;
        return true;
    }
    size_t Position() const { return Pos; }

  private:
    // A view, not a copy: the text must outlive the Reader. `Pos` never passes its end, so
    // `Text.size() - Pos` in Digits cannot wrap round.
    std::string_view Text;
    size_t Pos = 0;
};

// Parts that are not read stay 0, so a date alone means midnight and a time without seconds means
// the full minute.
struct Civil {
    int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0, Milli = 0;
};

// Checks the shape only: month 13 or day 99 gets through here and is refused by DaysOf.
bool ReadDate(Reader &in, Civil &at) {
    return in.Digits(4, at.Year) && in.Next('-') && in.Digits(2, at.Month) && in.Next('-') &&
           in.Digits(2, at.Day);
}

// HH:MM[:SS[(.|,)FRACTION]]
bool ReadTimeOfDay(Reader &in, Civil &at) {
    if (!in.Digits(2, at.Hour) || !in.Next(':') || !in.Digits(2, at.Minute)) return false;
    // Without a second colon the position stays at whatever follows, perhaps an offset, and the
    // caller reads or refuses it.
    if (!in.Next(':')) return true;
    if (!in.Digits(2, at.Second)) return false;
    if (in.Next('.') || in.Next(',')) return in.FractionMs(at.Milli);
    return true;
}

// Z, +HH, +HHMM or +HH:MM; the offset east of UTC in minutes.
bool ReadOffset(Reader &in, int &minutes) {
    if (in.Next('Z') || in.Next('z')) {
        minutes = 0;
        return true;
    }
    // Noted before the sign is stepped over. It applies to hours and minutes together: "-0130"
    // gives -90.
    const bool east = in.Peek() == '+';
    if (!in.Next('+') && !in.Next('-')) return false;
    int hours = 0, mins = 0;
    if (!in.Digits(2, hours)) return false;
    // After the hours come a colon and minutes, minutes at once, or the end. Text after the
    // minutes is left for the caller's AtEnd() to refuse.
    if (in.Next(':')) {
        if (!in.Digits(2, mins)) return false;
    } else if (!in.AtEnd()) {
        if (!in.Digits(2, mins)) return false;
    }
    if (hours > 23 || mins > 59) return false;
    minutes = (east ? 1 : -1) * (hours * 60 + mins);
    return true;
}

const char TimeForms[] =
    "give a TIME as 2024-05-01T14:03:07 (local time; seconds and a fraction optional, a blank "
    "in place of the T), with an offset such as +02:00 or Z, a date alone, HH:MM[:SS] for "
    "today, or @SECONDS since 1970";

// Control characters become '?', so that a stray LF or escape sequence in the argument does not
// reach the message.
std::string Quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text)
        out += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
    return out + "\"";
}

// The moment of a civil time in local time, as mktime() resolves it (a time that a change to
// summer time skips is moved forward by the change).
std::optional<JournalMs> LocalMs(const Civil &at) {
    std::tm local{};
    local.tm_year = at.Year - 1900;
    local.tm_mon = at.Month - 1;
    local.tm_mday = at.Day;
    local.tm_hour = at.Hour;
    local.tm_min = at.Minute;
    local.tm_sec = at.Second;
    // A negative value leaves it to mktime() to find out whether summer time holds at that date.
    local.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&local);
    if (seconds == static_cast<std::time_t>(-1) && !(local.tm_year == 69 && local.tm_yday == 364))
        return std::nullopt;
    return static_cast<JournalMs>(seconds) * 1000 + at.Milli;
}

// Local time east of UTC is ahead of it, so the offset is taken away: 14:03 at +02:00 is 843 - 120
// = 723 minutes, 12:03 UTC. 01:00 at +02:00 gives -60 minutes, which reaches back into the day
// before without further care. The part of the day stays below 173 million ms and so fits an int.
JournalMs UtcMs(int64_t days, const Civil &at, int offsetMinutes) {
    return days * MsPerDay + ((at.Hour * 60 + at.Minute - offsetMinutes) * 60 + at.Second) * 1000 +
           at.Milli;
}

// Needs no test for negative values, since Digits reads no sign. A leap second written as 60 is
// refused.
bool ValidTimeOfDay(const Civil &at) {
    return at.Hour <= 23 && at.Minute <= 59 && at.Second <= 59;
}

// Appends `bytes` escaped, at most MaxFieldBytes of them; their count when cut, else 0.
size_t AppendField(std::string &out, std::string_view bytes) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    // The limit counts bytes before escaping: 512 bytes that all need "\xHH" become 2048
    // characters. What is returned is the full length before the cut, which the note quotes.
    const size_t cutFrom = bytes.size() > MaxFieldBytes ? bytes.size() : 0;
    for (const char c : bytes.substr(0, MaxFieldBytes)) {
        // Where char is signed, a byte such as 0x93 would be negative and give a negative index
        // into Hex.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '\\':
            // `continue` goes on with the next byte, past the test for "\xHH" below, which would
            // otherwise write a tab, LF or CR a second time.
            out += "\\\\";
            continue;
        case '\t':
            out += "\\t";
            continue;
        case '\n':
            out += "\\n";
            continue;
        case '\r':
            out += "\\r";
            continue;
        default:
            break;
        }
        if (byte < 0x20 || byte >= 0x7F) {
            out += "\\x";
            out += Hex[byte >> 4];
            out += Hex[byte & 0x0F];
        } else {
            out += c;
        }
    }
    return cutFrom;
}

// Takes small letters too, although AppendField writes capitals. -1 means no hex digit.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Where a whole entry may begin inside a line: a date and 'T' of the journal's time.
bool LooksLikeEntryStart(std::string_view text) {
    // A cheap test that spares most places the full reading. The time takes 29 characters and a
    // tab must follow, so fewer than 30 cannot be an entry; testing the size first also keeps the
    // indexes inside the text.
    return text.size() > 29 && IsDigit(text[0]) && IsDigit(text[3]) && text[4] == '-' &&
           text[7] == '-' && text[10] == 'T' && text[13] == ':';
}

} // namespace

JournalMs MsOf(JournalClock::time_point time) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

std::string JournalTimeText(JournalMs ms) {
    const int64_t seconds = FloorDiv(ms, 1000);
    const auto milli = static_cast<int>(ms - seconds * 1000);
    const auto time = static_cast<std::time_t>(seconds);
    std::tm local{};
    long offset = 0;
    if (localtime_r(&time, &local)) {
        offset = local.tm_gmtoff;
    } else {
        // Without a local time the moment is written in UTC with "+00:00", which still names the
        // same moment.
        gmtime_r(&time, &local);
    }
    const char sign = offset < 0 ? '-' : '+';
    // The sign is taken off first, so that -5400 seconds give 90 minutes and "-01:30", with no
    // second sign in the minutes.
    const long minutes = (offset < 0 ? -offset : offset) / 60;
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02ld:%02ld",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec, milli, sign, minutes / 60, minutes % 60);
    return text;
}

std::optional<JournalMs> ReadJournalTime(std::string_view text) {
    Reader in(text);
    Civil at;
    int offset = 0;
    // Position 23 after the fraction means exactly three digits were read, and of the 29
    // characters six are then left, which only an offset in the form "+02:00" fills. So the
    // shorter offsets that ReadOffset knows are refused here.
    if (text.size() != 29 || !ReadDate(in, at) || !in.Next('T') || !in.Digits(2, at.Hour) ||
        !in.Next(':') || !in.Digits(2, at.Minute) || !in.Next(':') || !in.Digits(2, at.Second) ||
        !in.Next('.') || !in.FractionMs(at.Milli) || in.Position() != 23 || in.Peek() == 'Z' ||
        !ReadOffset(in, offset) || !in.AtEnd() || !ValidTimeOfDay(at))
        return std::nullopt;
    const std::optional<int64_t> days = DaysOf(at.Year, at.Month, at.Day);
    if (!days) return std::nullopt;
    return UtcMs(*days, at, offset);
}

std::optional<JournalMs> ReadTimeArgument(std::string_view text, JournalMs now,
                                          std::string &error) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    const auto refuse = [&](const std::string &why) -> std::optional<JournalMs> {
        error = Quoted(text) + ": " + why;
        return std::nullopt;
    };
    if (text.starts_with('@')) {
        const std::string_view number = text.substr(1);
        // Up to the end of the year 9999, as the other forms.
        constexpr int64_t LastSecond = 253'402'300'799;
        int64_t seconds = 0;
        size_t i = 0;
        for (; i < number.size() && IsDigit(number[i]); ++i) {
            seconds = seconds * 10 + (number[i] - '0');
            // Tested after each digit, so that a long row of digits is refused before `seconds`
            // can overflow. It also keeps the product with 1000 below in range.
            if (seconds > LastSecond) return refuse("the number of seconds is too large");
        }
        int milli = 0;
        Reader rest(number.substr(i));
        // At least one digit must follow the '@', so "@", "@-5" and "@.5" are refused. After the
        // digits comes the end, or a fraction that reaches the end: "@12.5" gives 12500.
        if (i == 0 || (!rest.AtEnd() && !((rest.Next('.') || rest.Next(',')) &&
                                          rest.FractionMs(milli) && rest.AtEnd())))
            return refuse(TimeForms);
        return seconds * 1000 + milli;
    }
    Reader in(text);
    Civil at;
    bool dateGiven = false;
    // A '-' in the fifth place tells a date from a time of day: "2024-05-01" has one there,
    // "14:03:07.5" has a '3'.
    if (text.size() >= 10 && text[4] == '-') {
        if (!ReadDate(in, at)) return refuse(TimeForms);
        dateGiven = true;
        if (in.AtEnd()) {
            // Asked before LocalMs, because mktime() would quietly take 30 February for a day in
            // March.
            if (!DaysOf(at.Year, at.Month, at.Day)) return refuse("there is no such date");
            return LocalMs(at);
        }
        if (!in.Next('T') && !in.Next('t') && !in.Next(' ')) return refuse(TimeForms);
    }
    if (!ReadTimeOfDay(in, at)) return refuse(TimeForms);
    std::optional<int> offset;
    if (!in.AtEnd()) {
        // The blank is optional, so the result does not matter: "14:03:07 +02:00" and
        // "14:03:07+02:00" read alike.
        in.Next(' ');
        int minutes = 0;
        if (!ReadOffset(in, minutes) || !in.AtEnd()) return refuse(TimeForms);
        offset = minutes;
    }
    if (!ValidTimeOfDay(at)) return refuse("there is no such time of day");
    if (!dateGiven) {
        // The day is filled in from the local date of `now`, and in the zone of another offset it
        // may already be a different day.
        if (offset) return refuse("a time of day alone is taken in local time: give no offset");
        const JournalDate today = LocalDateOf(now);
        at.Year = today.Year;
        at.Month = today.Month;
        at.Day = today.Day;
    }
    const std::optional<int64_t> days = DaysOf(at.Year, at.Month, at.Day);
    if (!days) return refuse("there is no such date");
    // With an offset the moment is fixed by the text alone; the time zone of the process plays no
    // part.
    if (offset) return UtcMs(*days, at, *offset);
    const std::optional<JournalMs> local = LocalMs(at);
    if (!local) return refuse("the local time cannot be resolved");
    return local;
}

JournalDate LocalDateOf(JournalMs ms) {
    const auto time = static_cast<std::time_t>(FloorDiv(ms, 1000));
    std::tm local{};
    // Falls back to UTC as JournalTimeText does, so that this date and the one in the entry's time
    // text agree.
    if (!localtime_r(&time, &local)) gmtime_r(&time, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

JournalDate DaysAfter(const JournalDate &date, int days) {
    using namespace std::chrono;
    // Counts calendar days, not spans of 24 hours, so a change to or from summer time shifts
    // nothing: 2024-03-01 and -1 give 2024-02-29. `date` must exist; it is not checked here.
    const year_month_day from{std::chrono::year(date.Year),
                              std::chrono::month(static_cast<unsigned>(date.Month)),
                              std::chrono::day(static_cast<unsigned>(date.Day))};
    const year_month_day to{sys_days(from) + std::chrono::days(days)};
    return {static_cast<int>(to.year()), static_cast<int>(static_cast<unsigned>(to.month())),
            static_cast<int>(static_cast<unsigned>(to.day()))};
}

std::string DateText(const JournalDate &date) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.Year, date.Month, date.Day);
    return text;
}

// Cuts at MaxFieldBytes like a field of a line but drops the count, so the result does not show
// that anything was cut.
std::string EscapeField(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + 8);
    AppendField(out, bytes);
    return out;
}

std::optional<std::string> UnescapeField(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\\') {
            out += c;
            continue;
        }
        // A single '\' at the end is damage: AppendField writes each escape whole.
        if (++i == text.size()) return std::nullopt;
        switch (text[i]) {
        case '\\':
            out += '\\';
            break;
        case 't':
            out += '\t';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 'x': {
            // `i` stands on the 'x', so three characters must be left. "\x0D" gives byte 13; `i`
            // then moves to the last digit, and the loop steps past it.
            if (text.size() - i < 3) return std::nullopt;
            const int high = HexValue(text[i + 1]);
            const int low = HexValue(text[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            out += static_cast<char>(high * 16 + low);
            i += 2;
            break;
        }
        default:
            return std::nullopt;
        }
    }
    return out;
}

// ReadJournalLine finds the columns by their place, so a change of order must be made there and in
// JournalHeader too. The event and echo words go in unescaped and must hold no tab or LF.
std::string JournalLineOf(const JournalEntry &entry, std::string_view programText,
                          std::string_view device) {
    std::string line;
    line.reserve(160 + entry.Line.size() + entry.Reply.size());
    std::string cuts;
    // Adds each cut to `cuts` as the fields are written, as in "line cut from 2000 bytes; reply
    // cut from 600 bytes". The note must therefore be the last field.
    const auto field = [&](std::string_view bytes, const char *name) {
        if (const size_t from = AppendField(line, bytes))
            cuts += std::string(cuts.empty() ? "" : "; ") + name + " cut from " +
                    std::to_string(from) + " bytes";
    };
    line += JournalTimeText(MsOf(entry.Time));
    line += '\t';
    field(programText, "program");
    line += '\t';
    line += EventWord(entry.Event);
    line += '\t';
    field(SourceText(entry.Source), "source");
    line += '\t';
    field(device, "device");
    line += '\t';
    field(entry.Line, "line");
    line += '\t';
    line += EchoWord(entry.Echo);
    line += '\t';
    field(entry.Reply, "reply");
    line += '\t';
    // The cuts of the other fields are told in the note, and the note's own text is cut to
    // leave them room, so that no cut goes untold: a note of its own that is too long says so
    // among them.
    std::string_view own = entry.Note;
    const auto joined = [&own](const std::string &told) {
        return told.empty()  ? std::string(own)
               : own.empty() ? told
                             : std::string(own) + "; " + told;
    };
    if (joined(cuts).size() > MaxFieldBytes) {
        const std::string told = (cuts.empty() ? "" : cuts + "; ") + "note cut from " +
                                 std::to_string(own.size()) + " bytes";
        // The 2 is for the "; " between. With no other cut and a note of 600 bytes, `told` has 23
        // bytes and 512 - 25 = 487 bytes of the note stay, 512 in all, so the field is not cut
        // again. std::min keeps the subtraction from wrapping round.
        own = own.substr(0, MaxFieldBytes - std::min(MaxFieldBytes, told.size() + 2));
        cuts = told;
    }
    field(joined(cuts), "note");
    line += '\n';
    return line;
}

std::optional<JournalRecord> ReadJournalLine(std::string_view line) {
    std::array<std::string_view, JournalColumns> fields;
    size_t count = 0;
    for (size_t start = 0;;) {
        const size_t tab = line.find('\t', start);
        // Tested before storing, so that a tenth column ends the reading and does not write past
        // the array. Too few columns are caught after the loop.
        if (count == fields.size()) return std::nullopt;
        // In the last column `tab` is npos and the length far too large; substr() shortens it to
        // what is left.
        fields[count++] = line.substr(start, tab - start);
        if (tab == std::string_view::npos) break;
        start = tab + 1;
    }
    if (count != fields.size()) return std::nullopt;
    JournalRecord record;
    const std::optional<JournalMs> time = ReadJournalTime(fields[0]);
    const std::optional<JournalEvent> event = EventOfWord(fields[2]);
    const std::optional<JournalEcho> echo = EchoOfWord(fields[6]);
    if (!time || !event || !echo) return std::nullopt;
    std::array<std::string, JournalColumns> text;
    // The free texts. The other three columns hold the time and fixed words, which were matched as
    // they stand. One bad escape refuses the whole line.
    for (size_t i : {1, 3, 4, 5, 7, 8}) {
        std::optional<std::string> value = UnescapeField(fields[i]);
        if (!value) return std::nullopt;
        text[i] = std::move(*value);
    }
    const std::optional<JournalSource> source = SourceOfText(text[3]);
    if (!source || !ReadProgramText(text[1], record.Program, record.ProcessId)) return std::nullopt;
    // A sent line always says what became of its echo; nothing else has one.
    if ((*event == JournalEvent::Sent) != (*echo != JournalEcho::NotApplicable))
        return std::nullopt;
    record.Time = *time;
    record.TimeText = std::string(fields[0]);
    record.Event = *event;
    record.Source = *source;
    record.Device = std::move(text[4]);
    record.Line = std::move(text[5]);
    record.Echo = *echo;
    record.Reply = std::move(text[7]);
    record.Note = std::move(text[8]);
    // When ReadJournalText finds an entry behind a damaged piece, `line` is only the part from the
    // entry's start, and so is this.
    record.Stored = std::string(line);
    return record;
}

JournalText ReadJournalText(std::string_view content) {
    JournalText read;
    size_t start = 0;
    while (start < content.size()) {
        const size_t end = content.find('\n', start);
        // Not counted in Unreadable, since the rest of the line may still come.
        if (end == std::string_view::npos) {
            read.Unfinished = true;
            break;
        }
        std::string_view line = content.substr(start, end - start);
        start = end + 1;
        // A file saved again by a spreadsheet may end its lines with CR LF.
        if (line.ends_with('\r')) line.remove_suffix(1);
        // A header is skipped wherever it stands, not just at the top, and neither it nor an empty
        // line counts as unreadable.
        if (line.empty() || line == JournalHeader) continue;
        if (std::optional<JournalRecord> record = ReadJournalLine(line)) {
            read.Records.push_back(std::move(*record));
            continue;
        }
        // Counted even if an entry is rescued below, so one line can add to both Unreadable and
        // Records.
        ++read.Unreadable;
        // Begins at 1 because the line from 0 has just failed. For "2024-05-01T14:0" followed
        // directly by a whole entry, the entry is found at 15. The first place that reads as a
        // whole entry ends the search.
        for (size_t at = 1; at < line.size(); ++at) {
            if (!LooksLikeEntryStart(line.substr(at))) continue;
            if (std::optional<JournalRecord> record = ReadJournalLine(line.substr(at))) {
                read.Records.push_back(std::move(*record));
                break;
            }
        }
    }
    return read;
}
