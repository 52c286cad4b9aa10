/*
 * Rebuilds the settings a controller held at a chosen moment by replaying journal records.
 * TimingAt() chooses the devices and has AnswerFor() find the last connection of each;
 * NoteBefore() gathers what earlier lines had set, then Replay goes forward from the connection,
 * making settings known on a matching echo and uncertain on any doubt. Lines become commands
 * through CommandsOfParts(), whose checks keep the index from SettingOf() inside the Settings
 * array that all of these share. Verdict and reasons come last, from the state the settings ended
 * in. The records must be sorted by time, because the walks stop at the first one past the moment.
 */
#include "journal/JournalTiming.h"
#include "protocol/ConnectionWords.h"

#include "protocol/EchoCheck.h"
#include "timing/ChannelWords.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <set>

namespace {

using State = KnownSetting::State;

// Empty text is refused, so ValueFits() also turns down a frequency with nothing on one side of
// its point, such as "5." or ".5".
bool AllDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// A value of its command's form.
bool ValueFits(std::string_view key, std::string_view value) {
    // The sign goes first, then the first point cuts the rest: "-12.5" is checked as "12" and "5".
    // "1.2.3" is cut into "1" and "2.3", and the second point makes it fail.
    if (key == "F") {
        std::string_view number = value;
        if (number.starts_with('-')) number.remove_prefix(1);
        const size_t point = number.find('.');
        if (point == std::string_view::npos) return AllDigits(number);
        return AllDigits(number.substr(0, point)) && AllDigits(number.substr(point + 1));
    }
    if (key == "X") {
        // A divider the controller knows, falling edge when negative, written as kr7panel and
        // kr7ctl write it (no sign but '-', no leading zero).
        int number = 0;
        const auto [end, error] =
            std::from_chars(value.data(), value.data() + value.size(), number);
        // Printing the number again and comparing catches what from_chars() lets through: "01"
        // reads as 1 and "-0" as 0, but they print as "1" and "0". The negation is done in long
        // long because the lowest int has no positive counterpart in int.
        return error == std::errc() && end == value.data() + value.size() &&
               value == std::to_string(number) &&
               ExtClockDividerOfNumber(number < 0 ? -static_cast<long long>(number) : number);
    }
    if (key == "O") return OutputsOfMask(value).has_value();
    // What is left is a start or an end, as the caller has already passed the key through
    // KeyKnown(). The count must fit 32 bits: 4294967295 is taken, 4294967296 is not. Text too
    // long even for 64 bits fails through the error from from_chars().
    uint64_t count = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), count);
    return AllDigits(value) && error == std::errc() && end == value.data() + value.size() &&
           count <= std::numeric_limits<uint32_t>::max();
}

// The gate for SettingOf(), which reads key[1] as a channel and checks nothing itself. "S5" or a
// bare "S" must fail here, or it would give a wrong index or read past the key.
bool KeyKnown(std::string_view key) {
    return key == "F" || key == "X" || key == "O" ||
           (key.size() == 2 && (key[0] == 'S' || key[0] == 'E') && key[1] >= '0' && key[1] <= '4');
}

// All or nothing: one unknown key, unfit value or odd part rejects the whole line, so callers
// never act on half of it. The parts S1, 10000, E1, 15000 give two commands. Order and repeats are
// kept, so when a matched line names a setting twice, the later value stands.
std::optional<std::vector<JournalCommand>> CommandsOfParts(const std::vector<std::string> &cut) {
    std::vector<std::string> parts;
    // Parts that trim to nothing are dropped before the pairing; one left in would shift each key
    // after it into the place of a value.
    for (const std::string &part : cut)
        if (std::string trimmed = TrimControl(part); !trimmed.empty())
            parts.push_back(std::move(trimmed));
    if (parts.empty() || parts.size() % 2 != 0) return std::nullopt;
    std::vector<JournalCommand> commands;
    for (size_t i = 0; i < parts.size(); i += 2) {
        if (!KeyKnown(parts[i]) || !ValueFits(parts[i], parts[i + 1])) return std::nullopt;
        commands.push_back({parts[i], parts[i + 1]});
    }
    return commands;
}

// Which setting a command sets.
int SettingOf(const JournalCommand &command) {
    const std::string &key = command.Key;
    if (key == "F" || key == "X") return TimingAtMoment::TriggerSetting;
    if (key == "O") return TimingAtMoment::OutputsSetting;
    const int channel = key[1] - '0';
    return key[0] == 'S' ? TimingAtMoment::StartSetting(channel)
                         : TimingAtMoment::EndSetting(channel);
}

// The whole text must be a whole number; "12.5" stops at the point and gives nothing.
std::optional<int64_t> CountOf(const std::optional<JournalCommand> &value) {
    if (!value) return std::nullopt;
    int64_t count = 0;
    const std::string &text = value->Value;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return count;
}

// `later` - `earlier`, as known as the less known of the two.
DerivedCount Difference(const KnownSetting &later, const KnownSetting &earlier) {
    // The state and the count are worked out apart, so a count may be given even when the state is
    // not Known; FromBefore then warns that it rests on older values. An end of 15000 and a start
    // of 10000 give 5000, and a later setting with the smaller count gives a negative result.
    // Values passed by ValueFits() fit 32 bits, so the subtraction cannot overflow.
    DerivedCount derived;
    // Uncertain outweighs Unknown, and Unknown outweighs Known.
    const auto worse = [](State a, State b) {
        if (a == State::Uncertain || b == State::Uncertain) return State::Uncertain;
        if (a == State::Unknown || b == State::Unknown) return State::Unknown;
        return State::Known;
    };
    derived.Is = worse(later.Is, earlier.Is);
    const auto valueOf = [&derived](const KnownSetting &setting) -> std::optional<int64_t> {
        // An unknown setting falls back on its value from before the connection. An uncertain one
        // uses the last value matched since the connection, if any, and does not fall back on
        // Before.
        if (setting.Is == State::Unknown) {
            if (setting.Before) derived.FromBefore = true;
            return CountOf(setting.Before);
        }
        if (setting.Is == State::Uncertain) derived.FromBefore = true;
        return CountOf(setting.Value);
    };
    const std::optional<int64_t> a = valueOf(later);
    const std::optional<int64_t> b = valueOf(earlier);
    if (a && b) derived.Count = *a - *b;
    return derived;
}

// Holds a reference to the answer and changes its settings in place. Records must be applied in
// time order, since the latest one to touch a setting decides its state.
class Replay {
  public:
    explicit Replay(TimingAtMoment &answer) : Answer(answer) {}

    void Apply(const JournalRecord &record) {
        const std::optional<std::vector<JournalCommand>> commands = CommandsOfSentLine(record.Line);
        const std::string line = "\"" + TrimControl(record.Line) + "\" at " + record.TimeText;
        if (record.Echo == JournalEcho::Match) {
            // The echo matched but the commands cannot be told, so any setting may have changed
            // and none keeps its Known state.
            if (!commands) {
                AllUncertain(record, "the controller took a line the journal cannot read: " + line);
                return;
            }
            // A match settles the setting whatever its state was, so a line sent again with a
            // matching echo clears an earlier doubt along with its reason.
            for (const JournalCommand &command : *commands) {
                KnownSetting &setting = Answer.Settings[SettingOf(command)];
                setting.Is = State::Known;
                setting.Value = command;
                setting.Since = record.Time;
                setting.By = SenderOf(record);
                setting.Why.clear();
            }
            return;
        }
        // A typed line went out with no echo awaited: its echo, if one came, was not checked.
        // (Its note may go on to tell of a field cut.)
        const std::string why = record.Echo == JournalEcho::Mismatch
                                    ? "the echo of " + line + " did not match"
                                : record.Note.starts_with(TypedLineNote)
                                    ? line + " was typed into the command-line panel, not checked"
                                    : "no echo came for " + line;
        if (!commands) {
            AllUncertain(record, why);
            return;
        }
        // Just the settings the line names fall into doubt; the others keep their state.
        for (const JournalCommand &command : *commands)
            MakeUncertain(Answer.Settings[SettingOf(command)], record, why);
    }

    void Unrecorded(const JournalRecord &record) {
        const std::string why = "the controller answered a line the journal does not hold (\"" +
                                TrimControl(record.Line) + "\" at " + record.TimeText +
                                "; a line typed into the panel's command-line panel?)";
        // The reply narrows the doubt to the settings it names, but its values are not taken over
        // as known. A reply that cannot be read puts every setting in doubt.
        if (const auto commands = CommandsOfReply(record.Line)) {
            for (const JournalCommand &command : *commands)
                MakeUncertain(Answer.Settings[SettingOf(command)], record, why);
        } else {
            AllUncertain(record, why);
        }
    }

    void AllUncertain(const JournalRecord &record, const std::string &why) {
        for (KnownSetting &setting : Answer.Settings)
            MakeUncertain(setting, record, why);
    }

  private:
    void MakeUncertain(KnownSetting &setting, const JournalRecord &record, const std::string &why) {
        // Value is left alone, so the last matched value stays available to Difference(). A second
        // doubt replaces the time, sender and reason of the first.
        setting.Is = State::Uncertain;
        setting.Since = record.Time;
        // An entry that is not a sent line, such as a gap or a received reply, has no sender to
        // name, so the program that wrote it stands in.
        setting.By = record.Event == JournalEvent::Sent ? SenderOf(record) : record.Writer();
        setting.Why = why;
    }

    TimingAtMoment &Answer;
};

// The settings that matched lines gave the controller before the connection began.
void NoteBefore(TimingAtMoment &answer, const std::vector<JournalRecord> &records, size_t until) {
    // Lines of any program count here, as the controller keeps its settings across connections.
    // The last line for a setting decides: a match stores its value, and a later line without one
    // clears it, since the controller may or may not have taken it.
    for (size_t i = 0; i < until; ++i) {
        const JournalRecord &record = records[i];
        if (record.Device != answer.Device || record.Event != JournalEvent::Sent) continue;
        const std::optional<std::vector<JournalCommand>> commands = CommandsOfSentLine(record.Line);
        if (!commands) continue;
        for (const JournalCommand &command : *commands) {
            KnownSetting &setting = answer.Settings[SettingOf(command)];
            if (record.Echo == JournalEcho::Match) {
                setting.Before = command;
                setting.BeforeSince = record.Time;
                setting.BeforeBy = SenderOf(record);
            } else {
                setting.Before.reset();
            }
        }
    }
}

std::string NamesOf(const TimingAtMoment &answer, State state) {
    // The order must follow the indexes of Settings: trigger at 0, starts at 1 to 5, ends at 6 to
    // 10, outputs at 11. The text is empty when no setting has the state, which AnswerFor() uses
    // as its test.
    static const std::array<const char *, 12> names = {
        "the trigger (F or X)", "S0", "S1", "S2", "S3", "S4", "E0", "E1", "E2", "E3", "E4",
        "the outputs (O)"};
    std::string text;
    for (size_t i = 0; i < answer.Settings.size(); ++i)
        if (answer.Settings[i].Is == state)
            text += (text.empty() ? "" : ", ") + std::string(names[i]);
    return text;
}

TimingAtMoment AnswerFor(const std::vector<JournalRecord> &records, JournalMs at,
                         const std::string &device) {
    TimingAtMoment answer;
    answer.Device = device;
    answer.At = at;
    // The last connection to the controller at or before the moment.
    std::optional<size_t> start;
    // No break on a find: a later connection replaces an earlier one, so the replay starts from
    // the newest.
    for (size_t i = 0; i < records.size() && records[i].Time <= at; ++i)
        if (records[i].Device == device && records[i].Event == JournalEvent::Connected) start = i;
    if (!start) {
        answer.Verdict = TimingAtMoment::Answer::Unknown;
        answer.Reasons.push_back("the journal holds no connection to " + device + " before " +
                                 JournalTimeText(at));
        if (!records.empty())
            answer.Reasons.push_back("its oldest entry is of " + records.front().TimeText);
        return answer;
    }
    const JournalRecord &connection = records[*start];
    answer.Connection = connection;
    NoteBefore(answer, records, *start);
    const std::string writer = connection.Writer();
    Replay replay(answer);
    for (size_t i = *start + 1; i < records.size() && records[i].Time <= at; ++i) {
        const JournalRecord &record = records[i];
        // Compared by writer, because other programs' records are mixed into the same list. Until
        // the connection ends, only its own program's entries change the settings.
        const bool own = record.Writer() == writer;
        // Tested ahead of the device check below, so a gap counts whatever device its entry names.
        if (record.Event == JournalEvent::Lost && (own || answer.Ended)) {
            // Entries of the connection's program, or of any program once it had ended, are
            // missing: any of them may have been about this controller.
            replay.AllUncertain(record, "entries of " + record.Writer() +
                                            " could not be written (" + record.Note + ")");
            continue;
        }
        if (record.Device != device) continue;
        if (own && !answer.Ended) {
            switch (record.Event) {
            case JournalEvent::Sent:
                replay.Apply(record);
                break;
            case JournalEvent::Received:
                // The echo of a typed line: the typed line's entry has told what it may have
                // changed.
                if (!record.Note.starts_with(TypedEchoNote)) replay.Unrecorded(record);
                break;
            case JournalEvent::Dropped:
            case JournalEvent::Closed:
                // Set once: from here on the first branch is closed, and further lines of this
                // program are not replayed.
                answer.Ended = record;
                break;
            default:
                break;
            }
        } else if (answer.Ended && record.Event == JournalEvent::ConnectFailed &&
                   record.Note == ConnectionWords::Busy) {
            // Reached only after the end, and for a failed connect of any program, not just the
            // one that had the connection.
            replay.AllUncertain(record, "another program held " + device + " at " +
                                            record.TimeText + " and may have changed the timing");
        }
    }
    // Why settings are uncertain now, oldest first; a setting sent again with a matching echo
    // has left its reason behind.
    std::vector<const KnownSetting *> uncertain;
    for (const KnownSetting &setting : answer.Settings)
        if (setting.Is == State::Uncertain) uncertain.push_back(&setting);
    std::stable_sort(
        uncertain.begin(), uncertain.end(),
        [](const KnownSetting *a, const KnownSetting *b) { return a->Since < b->Since; });
    // One line can put several settings in doubt with the same reason: an unanswered "S1 10000/E1
    // 15000" marks two settings but is told once.
    for (const KnownSetting *setting : uncertain)
        if (std::find(answer.Reasons.begin(), answer.Reasons.end(), setting->Why) ==
            answer.Reasons.end())
            answer.Reasons.push_back(setting->Why);
    if (answer.Ended) {
        answer.Verdict = TimingAtMoment::Answer::LastKnown;
        // Put in front, ahead of the reasons for doubt. This return comes before the check for
        // unknown settings, so those are not listed in the reasons of a LastKnown answer.
        answer.Reasons.insert(
            answer.Reasons.begin(),
            "no program that keeps this journal was connected to the controller then: the "
            "connection of " +
                writer + " ended at " + answer.Ended->TimeText + " (" +
                (answer.Ended->Note.empty() ? std::string(EventWord(answer.Ended->Event))
                                            : answer.Ended->Note) +
                "); the controller keeps running the timing it was last sent while it stays "
                "powered, unless a program that keeps no journal changed it");
        return answer;
    }
    const std::string unknown = NamesOf(answer, State::Unknown);
    // Known needs all twelve settings matched since the connection. If S1 alone was sent, eleven
    // are unknown and the answer is PartlyKnown.
    answer.Verdict = unknown.empty() && uncertain.empty() ? TimingAtMoment::Answer::Known
                                                          : TimingAtMoment::Answer::PartlyKnown;
    if (!unknown.empty())
        answer.Reasons.insert(answer.Reasons.begin(),
                              "not sent since the connection at " + connection.TimeText +
                                  ", so only the controller knows: " + unknown);
    return answer;
}

} // namespace

std::optional<std::vector<JournalCommand>> CommandsOfSentLine(std::string_view line) {
    return CommandsOfParts(SplitSentLine(line));
}

std::optional<std::vector<JournalCommand>> CommandsOfReply(std::string_view reply) {
    return CommandsOfParts(SplitReplyLine(reply));
}

DerivedCount TimingAtMoment::Delay(int channel) const {
    // A made-up setting that is Known and 0 lets a single start go through Difference(): the count
    // is the start itself and the state is the start's own.
    const KnownSetting zero{State::Known, JournalCommand{"", "0"}, 0, {}, {}, {}, 0, {}};
    return Difference(Start(channel), zero);
}

DerivedCount TimingAtMoment::Width(int channel) const {
    return Difference(End(channel), Start(channel));
}

DerivedCount TimingAtMoment::DeltaT() const {
    // Starts of 12000 on channel 4 and 10000 on channel 3 give 2000 counts, which is 200 us; the
    // result is negative when channel 4 starts first.
    return Difference(Start(4), Start(3));
}

DerivedCount TimingAtMoment::Laser1Lead() const {
    // Positive when channel 1 starts before channel 3.
    return Difference(Start(3), Start(1));
}

DerivedCount TimingAtMoment::Laser2Lead() const {
    return Difference(Start(4), Start(2));
}

std::vector<TimingAtMoment> TimingAt(const std::vector<JournalRecord> &records, JournalMs at,
                                     const std::vector<std::string> &devices) {
    std::vector<std::string> named = devices;
    // Devices given by the caller are answered in their order, repeats included. With none given,
    // each device comes once, in the order of its first connection; if there was no connection by
    // then, the result is empty.
    if (named.empty()) {
        std::set<std::string> seen;
        for (const JournalRecord &record : records)
            if (record.Time <= at && record.Event == JournalEvent::Connected &&
                seen.insert(record.Device).second)
                named.push_back(record.Device);
    }
    std::vector<TimingAtMoment> answers;
    for (const std::string &device : named)
        answers.push_back(AnswerFor(records, at, device));
    return answers;
}

std::string SenderOf(const JournalRecord &record) {
    // Without a separate source the writing program is itself the sender, so "via" would name it
    // twice.
    if (record.Source.Who == JournalSource::Kind::Program ||
        record.Source.Who == JournalSource::Kind::None)
        return record.Writer();
    return SourceText(record.Source) + " via " + record.Writer();
}
