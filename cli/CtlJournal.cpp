/*
 * Answers a query on the journal, either with the timing held at one moment or with a list of
 * entries. The entries are read from the folder first and the problems met are told; then a
 * moment's query passes them to TimingAt and prints each answer, while a listing prints the
 * entries themselves, filtered by device. Both ways have a text and a JSON form. The small
 * functions above the printers turn a state, count or setting into words or JSON, so that a value
 * that is not known for certain is marked as such wherever it appears.
 */
#include "cli/CtlJournal.h"

#include "journal/JournalFiles.h"
#include "journal/JournalTiming.h"
#include "link/TtyDriver.h"
#include "protocol/EchoCheck.h"
#include "timing/ChannelWords.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <system_error>

namespace {

namespace fs = std::filesystem;
using State = KnownSetting::State;

// The names the journal may know a --device by: as given, its stable name, the tty it leads to.
std::vector<std::string> NamesOfDevice(const std::string &path) {
    // The given path stays first, since RunJournalQuery falls back on front(). A path that already
    // is the tty's own node appears twice, which does no harm because the list is only searched.
    std::vector<std::string> names{path};
    if (std::string stable = StableNameOf(path); !stable.empty()) names.push_back(stable);
    std::error_code error;
    const fs::path canonical = fs::canonical(path, error);
    if (!error) names.push_back(canonical.native());
    return names;
}

bool Holds(const std::vector<std::string> &names, const std::string &name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

std::string Padded(std::string_view label) {
    std::string text(label);
    // Pads to 12 columns but leaves at least one blank: "at" gets ten, and a label of 12
    // characters would grow to 13 rather than touch its text.
    text.resize(std::max<size_t>(text.size() + 1, 12), ' ');
    return text;
}

std::string JsonNumber(const std::optional<int64_t> &count) {
    return count ? std::to_string(*count) : "null";
}

const char *StateWord(State state) {
    // There is no default, so a compiler can warn when a state is added and not handled here;
    // until then it would read "unknown".
    switch (state) {
    case State::Known:
        return "known";
    case State::Uncertain:
        return "uncertain";
    case State::Unknown:
        break;
    }
    return "unknown";
}

const char *AnswerWord(TimingAtMoment::Answer answer) {
    using A = TimingAtMoment::Answer;
    // Text and JSON answers share these words, so a change here also changes the "answer" values
    // that a reader of the JSON compares with.
    switch (answer) {
    case A::Known:
        return "known";
    case A::PartlyKnown:
        return "partly known";
    case A::LastKnown:
        return "last known";
    case A::Unknown:
        break;
    }
    return "unknown";
}

// A count of 0.1 us as the answers write it: "100.0 us" below a millisecond, "1.2500 ms" from
// there on, exact either way, in the words the panel's entries and kr7ctl status use.
std::string CountTimeText(int64_t count) {
    // The limit applies to the size, not the sign: 9999 is still shown in microseconds, while
    // 10000 and -10000 are shown in milliseconds.
    const bool msec = count <= -10000 || count >= 10000;
    return WidthText(count, msec) + " " + std::string(TimeUnitWord(msec));
}

// The external clock as an X value tells it, "external clock 1/4 falling"; a value that is no
// choice of the controller's is shown as it stands rather than taken for another.
std::string ExtClockValueText(const std::string &value) {
    long long number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    // The whole text must be a number: "4x" leaves end short of the last character and gives no
    // divider. The sign is split off as the edge, so "-4" looks up 4 and passes true for the edge.
    // LLONG_MIN is kept out because its negation does not fit a long long.
    const std::optional<int> divider =
        error == std::errc() && end == value.data() + value.size() && number != LLONG_MIN
            ? ExtClockDividerOfNumber(number < 0 ? -number : number)
            : std::nullopt;
    if (!divider) return "external clock X " + value + " (no divider the controller knows)";
    return "external clock " + ExtClockText(ExtClockIndex(*divider, number < 0));
}

std::string OutputsText(const std::string &mask) {
    const std::optional<std::array<bool, 5>> on = OutputsOfMask(mask);
    // A mask that cannot be read is shown as it was stored, without a guess at its channels.
    if (!on) return mask;
    std::string names;
    for (size_t ch = 0; ch < on->size(); ++ch)
        if ((*on)[ch]) names += (names.empty() ? "" : ", ") + std::string(ChannelNames[ch]);
    return mask + (names.empty() ? " (all off)" : " (" + names + " on)");
}

// A setting's value in words: "59.94 Hz", "external clock 1/4 falling", "00011 (camera,
// laser1 on)", "1.0000 ms".
std::string ValueText(const JournalCommand &command) {
    if (command.Key == "F") return command.Value + " Hz";
    if (command.Key == "X") return ExtClockValueText(command.Value);
    if (command.Key == "O") return OutputsText(command.Value);
    // Every key other than F, X and O is taken to hold a count of 0.1 us, so "10000" becomes
    // "1.0000 ms". The value has to be a number by now, as std::stoll throws on anything else.
    return CountTimeText(std::stoll(command.Value));
}

std::string DerivedText(const DerivedCount &derived) {
    // A count may be present although it is not known to hold. It is then put in brackets behind
    // the state, as in "uncertain (was 100.0 us)" or "unknown (before: 100.0 us)", so that it
    // cannot be read as the current value.
    if (derived.Is == State::Known && derived.Count) return CountTimeText(*derived.Count);
    std::string text = StateWord(derived.Is);
    if (derived.Count)
        text += std::string(derived.Is == State::Uncertain ? " (was " : " (before: ") +
                CountTimeText(*derived.Count) + ")";
    return text;
}

// Where a setting's value comes from, or why it is not known.
std::string Provenance(const KnownSetting &setting) {
    switch (setting.Is) {
    case State::Known:
        return "set " + JournalTimeText(setting.Since) + " by " + setting.By;
    case State::Uncertain:
        return "uncertain: " + setting.Why;
    case State::Unknown:
        break;
    }
    std::string text = "not sent since the connection";
    // The earlier value is told with its own time and writer, which differ from those of the
    // current connection.
    if (setting.Before)
        text += "; before it " + ValueText(*setting.Before) + ", set " +
                JournalTimeText(setting.BeforeSince) + " by " + setting.BeforeBy;
    return text;
}

std::string SettingText(const KnownSetting &setting) {
    if (setting.Is == State::Known && setting.Value) return ValueText(*setting.Value);
    std::string text = StateWord(setting.Is);
    // Only an uncertain setting shows its old value here; for an unknown one, Provenance tells
    // what was there before.
    if (setting.Is == State::Uncertain && setting.Value)
        text += " (was " + ValueText(*setting.Value) + ")";
    return text;
}

std::string SettingJson(const KnownSetting &setting) {
    // "state", "command" and "value" are in each object, with null for a missing value. The other
    // keys depend on the state: "set" and "by" unless it is unknown, "why" when it is uncertain,
    // and "before" when it is unknown and an earlier value exists. A reader should therefore look
    // at "state" first.
    std::string json = "{\"state\":\"" + std::string(StateWord(setting.Is)) + "\"";
    if (setting.Value)
        json += ",\"command\":" + JsonString(setting.Value->Key) +
                ",\"value\":" + JsonString(setting.Value->Value);
    else
        json += ",\"command\":null,\"value\":null";
    if (setting.Is != State::Unknown)
        json += ",\"set\":" + JsonString(JournalTimeText(setting.Since)) +
                ",\"by\":" + JsonString(setting.By);
    if (setting.Is == State::Uncertain) json += ",\"why\":" + JsonString(setting.Why);
    if (setting.Is == State::Unknown && setting.Before)
        json += ",\"before\":{\"command\":" + JsonString(setting.Before->Key) +
                ",\"value\":" + JsonString(setting.Before->Value) +
                ",\"set\":" + JsonString(JournalTimeText(setting.BeforeSince)) +
                ",\"by\":" + JsonString(setting.BeforeBy) + "}";
    return json + "}";
}

std::string DerivedJson(const DerivedCount &derived) {
    return "{\"state\":\"" + std::string(StateWord(derived.Is)) +
           "\",\"count\":" + JsonNumber(derived.Count) +
           ",\"fromBefore\":" + (derived.FromBefore ? "true" : "false") + "}";
}

std::optional<bool> OutputOf(const TimingAtMoment &answer, int channel) {
    const KnownSetting &outputs = answer.Outputs();
    // An uncertain mask counts as no answer, so the text leaves the output out and the JSON gives
    // null instead of a doubtful on or off. The channel must lie in 0 to 4, as it indexes the
    // array unchecked.
    if (outputs.Is != State::Known || !outputs.Value) return std::nullopt;
    const std::optional<std::array<bool, 5>> on = OutputsOfMask(outputs.Value->Value);
    if (!on) return std::nullopt;
    return (*on)[static_cast<size_t>(channel)];
}

void PrintAnswerText(const TimingAtMoment &answer, const CtlPrinter &printer) {
    const auto line = [&printer](std::string_view label, const std::string &text) {
        printer.Record(Padded(label) + text);
    };
    line("controller", answer.Device);
    line("at", JournalTimeText(answer.At));
    line("answer", AnswerWord(answer.Verdict));
    for (const std::string &reason : answer.Reasons)
        line("why", reason);
    // Without a connection there are no settings to tell, so the text ends after the verdict and
    // its reasons. PrintAnswerJson goes on in this case and writes its keys all the same.
    if (!answer.Connection) return;
    const JournalRecord &connection = *answer.Connection;
    line("connection", connection.TimeText + " by " + connection.Writer() +
                           (connection.Line.empty() ? "" : ": " + TrimControl(connection.Line)));
    // The note says more than the event, so the event's word only stands in when the note is
    // empty.
    if (answer.Ended)
        line("ended", answer.Ended->TimeText + " (" +
                          (answer.Ended->Note.empty() ? std::string(EventWord(answer.Ended->Event))
                                                      : answer.Ended->Note) +
                          ")");
    line("trigger", SettingText(answer.Trigger()) + "   " + Provenance(answer.Trigger()));
    for (int ch = 0; ch < 5; ++ch) {
        const KnownSetting &start = answer.Start(ch);
        const KnownSetting &end = answer.End(ch);
        std::string text =
            "delay " + DerivedText(answer.Delay(ch)) + ", width " + DerivedText(answer.Width(ch));
        if (const std::optional<bool> on = OutputOf(answer, ch))
            text += *on ? ", output on" : ", output off";
        text += "   " + Provenance(start);
        // Start and end are separate settings, each with its own history. The end's is added only
        // when its state, time or writer differs from the start's, which keeps the usual line
        // short.
        if (end.Is != start.Is || end.Since != start.Since || end.By != start.By)
            text += " | end: " + Provenance(end);
        line(ChannelNames[static_cast<size_t>(ch)], text);
    }
    line("outputs", SettingText(answer.Outputs()) + "   " + Provenance(answer.Outputs()));
    line("delta t", DerivedText(answer.DeltaT()) + " (AUX 2 - AUX 1)");
    line("piv", "AUX 1 delay " + DerivedText(answer.Delay(3)) + ", AUX 1 - laser 1 " +
                    DerivedText(answer.Laser1Lead()) + ", AUX 2 - laser 2 " +
                    DerivedText(answer.Laser2Lead()) + ", delta t " + DerivedText(answer.DeltaT()));
}

void PrintAnswerJson(const TimingAtMoment &answer, const CtlPrinter &printer) {
    // The object is built whole and handed over as one record. Its top-level keys do not depend on
    // the answer: a missing connection is null, and delta t stands both at the top and within
    // "piv". "endCause" is the bare note, without the event word that the text form falls back on.
    std::string json = "{\"device\":" + JsonString(answer.Device) +
                       ",\"at\":" + JsonString(JournalTimeText(answer.At)) + ",\"answer\":\"" +
                       AnswerWord(answer.Verdict) + "\",\"reasons\":[";
    for (size_t i = 0; i < answer.Reasons.size(); ++i)
        json += (i ? "," : "") + JsonString(answer.Reasons[i]);
    json += "],\"connection\":";
    if (answer.Connection) {
        json += "{\"time\":" + JsonString(answer.Connection->TimeText) +
                ",\"program\":" + JsonString(answer.Connection->Writer()) +
                ",\"identification\":" + JsonString(TrimControl(answer.Connection->Line)) +
                ",\"ended\":" + (answer.Ended ? JsonString(answer.Ended->TimeText) : "null") +
                ",\"endCause\":" + (answer.Ended ? JsonString(answer.Ended->Note) : "null") + "}";
    } else {
        json += "null";
    }
    json += ",\"trigger\":" + SettingJson(answer.Trigger()) + ",\"channels\":[";
    for (int ch = 0; ch < 5; ++ch) {
        // Three outcomes, not two: null says that the output's state is not known, which differs
        // from false for an output that is off.
        const std::optional<bool> on = OutputOf(answer, ch);
        json += std::string(ch ? "," : "") + "{\"channel\":" + std::to_string(ch) + ",\"name\":\"" +
                ChannelNames[static_cast<size_t>(ch)] +
                "\",\"delay\":" + DerivedJson(answer.Delay(ch)) +
                ",\"width\":" + DerivedJson(answer.Width(ch)) +
                ",\"output\":" + (on ? (*on ? "true" : "false") : "null") +
                ",\"start\":" + SettingJson(answer.Start(ch)) +
                ",\"end\":" + SettingJson(answer.End(ch)) + "}";
    }
    json += "],\"outputs\":" + SettingJson(answer.Outputs()) +
            ",\"deltaT\":" + DerivedJson(answer.DeltaT()) +
            ",\"piv\":{\"aux1Delay\":" + DerivedJson(answer.Delay(3)) +
            ",\"laser1Lead\":" + DerivedJson(answer.Laser1Lead()) +
            ",\"laser2Lead\":" + DerivedJson(answer.Laser2Lead()) +
            ",\"deltaT\":" + DerivedJson(answer.DeltaT()) + "}}";
    printer.Record(json);
}

std::string SourceKindWord(JournalSource::Kind kind) {
    using K = JournalSource::Kind;
    switch (kind) {
    case K::Operator:
        return "operator";
    case K::Script:
        return "script";
    case K::Reconnect:
        return "reconnect";
    case K::Program:
        return "program";
    case K::None:
        break;
    }
    // The empty word for a source of kind None becomes null in RecordJson.
    return {};
}

std::string RecordJson(const JournalRecord &record) {
    const JournalSource &source = record.Source;
    // Fields that may be missing go through this helper, so an empty one reads as null and not as
    // an empty string. The time and the program do not, and are written as strings in any case.
    const auto text = [](const std::string &value) {
        return value.empty() ? std::string("null") : JsonString(value);
    };
    return "{\"time\":" + JsonString(record.TimeText) +
           ",\"program\":" + JsonString(record.Program) +
           ",\"pid\":" + std::to_string(record.ProcessId) + ",\"event\":\"" +
           std::string(EventWord(record.Event)) + "\",\"source\":" + text(SourceText(source)) +
           ",\"sourceKind\":" + text(SourceKindWord(source.Who)) +
           ",\"sourceProgram\":" + text(source.Program) +
           ",\"sourcePid\":" + (source.ProcessId > 0 ? std::to_string(source.ProcessId) : "null") +
           ",\"device\":" + text(record.Device) + ",\"line\":" + text(record.Line) + ",\"echo\":" +
           (record.Echo == JournalEcho::NotApplicable
                ? std::string("null")
                : "\"" + std::string(EchoWord(record.Echo)) + "\"") +
           ",\"reply\":" + text(record.Reply) + ",\"note\":" + text(record.Note) + "}";
}

} // namespace

int RunJournalQuery(const CtlPlan &plan, const CtlOptions &options, const CtlPrinter &printer,
                    const fs::path &folder) {
    // A moment takes precedence: when At is set, Since and Until are not looked at. Finding
    // nothing is not an error and returns ExitDone; only a missing folder and a failed output give
    // another status.
    const CtlJournalQuery &query = plan.Journal;
    if (folder.empty()) {
        Complain("journal: no home folder is known, so there is no journal (set HOME or "
                 "XDG_STATE_HOME)");
        return ExitBadArguments;
    }
    // Filled by the reads below. Their upper bound leaves out its own millisecond, hence the + 1
    // for a moment: asked about 5000, the journal is read up to 5001, so an entry at 5000 counts.
    std::vector<std::string> problems;
    // The moment's answer needs everything up to it, from the first day on (the connection may
    // be days old), and nothing after it. An entry telling of a gap carries the time the gap
    // began, though it is written when writing works again, so one of a gap begun by then is
    // kept: ReadJournal bounds the entries by their times, not the files by their days.
    std::vector<JournalRecord> records =
        query.At ? ReadJournal(folder, std::nullopt, *query.At + 1, problems)
                 : ReadJournal(folder, query.Since, query.Until, problems);
    if (query.At && records.empty()) {
        // Nothing up to the moment: the answer tells from when the journal knows, its oldest
        // entry, which only the whole journal holds.
        problems.clear();
        // This read takes in what the first one covered, so the problems were cleared before it;
        // otherwise one met by both reads would be told twice.
        records = ReadJournal(folder, std::nullopt, std::nullopt, problems);
    }
    // Problems are told before any result but do not stop the query or change its exit status:
    // what could be read is still answered.
    for (const std::string &problem : problems)
        Complain("journal: " + problem);
    std::vector<std::string> deviceNames;
    // Worked out once for all entries, since it asks the file system. Without --device the list
    // stays empty and is not consulted.
    if (options.Device) deviceNames = NamesOfDevice(*options.Device);

    if (query.At) {
        std::vector<std::string> devices;
        if (options.Device) {
            // The name the journal knows the device by; else the given one, which it does not.
            std::string known = deviceNames.front();
            // The first entry with a matching name decides which name TimingAt gets, because the
            // journal may hold the stable name while the user typed the tty's node. The search
            // takes the entries in the order they were read.
            for (const JournalRecord &record : records)
                if (Holds(deviceNames, record.Device)) {
                    known = record.Device;
                    break;
                }
            devices.push_back(known);
        }
        const std::vector<TimingAtMoment> answers = TimingAt(records, *query.At, devices);
        if (answers.empty()) {
            Complain("journal: the journal (" + folder.native() +
                     ") holds no connection to any controller before " +
                     JournalTimeText(*query.At));
            return ExitDone;
        }
        for (size_t i = 0; i < answers.size(); ++i) {
            if (options.Json) {
                PrintAnswerJson(answers[i], printer);
            } else {
                // The blank line parts the text answers of several controllers. The JSON form has
                // none, so that each record there is an object.
                if (i > 0) printer.Record("");
                PrintAnswerText(answers[i], printer);
            }
            // Checked after each answer, so that a closed output ends the work early and is
            // reported by the exit status.
            if (printer.Failed()) return ExitOutputFailed;
        }
        return ExitDone;
    }

    // The header belongs to the text form only; in JSON each record names its own fields.
    if (!options.Json) printer.Record(JournalHeader);
    size_t shown = 0;
    for (const JournalRecord &record : records) {
        // A Lost entry passes the filter whatever device it names, so asking for one device does
        // not hide it.
        if (options.Device && record.Event != JournalEvent::Lost &&
            !Holds(deviceNames, record.Device))
            continue;
        // The text form repeats the entry as the journal stored it, while the JSON form is built
        // anew from its fields.
        printer.Record(options.Json ? RecordJson(record) : record.Stored);
        if (printer.Failed()) return ExitOutputFailed;
        ++shown;
    }
    // Counted after the filter, so this is also told when the journal has entries but none for the
    // device asked for.
    if (shown == 0)
        Complain("journal: no entries (the journal is kept in " + folder.native() + ")");
    return ExitDone;
}
