#pragma once
// The timing a controller held at a moment, rebuilt from the journal: the commands of the lines
// whose echoes matched since the last connection before that moment, each with the time and
// source of the line that set it. What the journal cannot know is said, per value and as a
// whole: a value not sent since that connection (the controller kept what it had, which only an
// earlier connection tells, without certainty), a line whose echo did not match or did not come,
// a line typed into the command-line panel (sent with no echo check), a line the controller
// answered that the journal never saw, entries that could not be written, another program
// holding the controller, and a moment after the connection ended.
// Standard library only (and the protocol's way of cutting a line into its parts, and the
// shared words of the external clock's dividers and of the output mask, timing/ChannelWords.h).
#include "journal/JournalFormat.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One command of a line as the controller reads it: "S1" and "10000".
struct JournalCommand {
    std::string Key;
    std::string Value;
    friend bool operator==(const JournalCommand &, const JournalCommand &) = default;
};
// The commands of a sent line ("S1 10000/E1 15000\r") or of a reply ("S1=10000/E1=15000\r"):
// F (frequency in Hz), X (the external clock: 1, 2, 4, -1, -2, -4), S0-S4 and E0-E4 (counts of
// 0.1 us), O (the output mask); nothing when any part is not one of these with a value of its
// form, or there is none.
std::optional<std::vector<JournalCommand>> CommandsOfSentLine(std::string_view line);
std::optional<std::vector<JournalCommand>> CommandsOfReply(std::string_view reply);

// What the journal knows of one setting of the controller.
struct KnownSetting {
    enum class State {
        Unknown,   // not sent since the connection
        Known,     // set by a line whose echo matched
        Uncertain, // a line for it went without a matching echo, or the journal has a gap
    };
    State Is = State::Unknown;
    // Known: the value. Uncertain: the value known before it became uncertain, if any.
    std::optional<JournalCommand> Value;
    JournalMs Since = 0; // the line that set it or made it uncertain
    std::string By;      // who sent that line: "operator via kr7panel[1234]"
    std::string Why;     // Uncertain: why
    // Unknown: the value a matched line gave it before the connection (the controller may
    // still hold it), and when.
    std::optional<JournalCommand> Before;
    JournalMs BeforeSince = 0;
    std::string BeforeBy;
};

// A value made of two settings (a width is the end minus the start, delta t AUX 2 - AUX 1).
struct DerivedCount {
    KnownSetting::State Is = KnownSetting::State::Unknown;
    // Both settings known; or, while one is not, from what was known before (FromBefore).
    std::optional<int64_t> Count;
    bool FromBefore = false;
};

struct TimingAtMoment {
    std::string Device;
    JournalMs At = 0;
    enum class Answer {
        Known,       // connected at that moment, every setting set since the connection
        PartlyKnown, // connected, but some settings are unknown or uncertain
        LastKnown,   // no program of the journal was connected then: what it was last sent
        Unknown,     // no connection to this controller before that moment
    };
    Answer Verdict = Answer::Unknown;
    std::vector<std::string> Reasons;        // English, each a sentence without its full stop
    std::optional<JournalRecord> Connection; // the connection's entry
    std::optional<JournalRecord> Ended;      // its end, when before the moment

    // By setting: the trigger (F or X), S0-S4, E0-E4, O.
    static constexpr int TriggerSetting = 0;
    static constexpr int OutputsSetting = 11;
    static constexpr int StartSetting(int channel) { return 1 + channel; }
    static constexpr int EndSetting(int channel) { return 6 + channel; }
    std::array<KnownSetting, 12> Settings;

    const KnownSetting &Trigger() const { return Settings[TriggerSetting]; }
    const KnownSetting &Outputs() const { return Settings[OutputsSetting]; }
    const KnownSetting &Start(int channel) const { return Settings[StartSetting(channel)]; }
    const KnownSetting &End(int channel) const { return Settings[EndSetting(channel)]; }
    // The channel's delay (its start), its width (end - start), delta t (AUX 2 - AUX 1) and the
    // PIV picture's leads of the lamps (AUX 1 - laser 1, AUX 2 - laser 2).
    DerivedCount Delay(int channel) const;
    DerivedCount Width(int channel) const;
    DerivedCount DeltaT() const;
    DerivedCount Laser1Lead() const;
    DerivedCount Laser2Lead() const;
};

// The timing each controller held at `at`, from every record of the journal (sorted by time):
// the controllers named in `devices` (an unknown one answers Unknown), or, when none is named,
// every controller the journal has a connection of before `at`.
std::vector<TimingAtMoment> TimingAt(const std::vector<JournalRecord> &records, JournalMs at,
                                     const std::vector<std::string> &devices = {});

// Who sent a record's line, as the answer names it: "operator via kr7panel[1234]",
// "script busctl[4242] via kr7panel[1234]", "kr7ctl[5678]".
std::string SenderOf(const JournalRecord &record);
