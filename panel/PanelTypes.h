#pragma once
// The panel model's free types: its entries and their index helpers, the window places and
// serial lists a settings file keeps, what the connection shows, who asked for an action and
// how an action ended. QtCore and the standard library only.
#include "protocol/ConnectionWords.h"

#include <QString>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The panel's numeric entries. The delays are in channel order (0 camera, 1 laser 1, 2 laser 2,
// 3 AUX 1, 4 AUX 2); the four PIV entries give laser 1 to AUX 2 as one picture with AUX 1's
// delay as the reference.
enum class PanelEntry : int {
    Frequency,
    CameraDelay,
    Laser1Delay,
    Laser2Delay,
    Aux1Delay,
    Aux2Delay,
    PivAux1Delay,     // AUX 1's delay, the reference of the PIV picture
    PivLaser1Lead,    // AUX 1 - laser 1: how long laser 1's lamp fires before AUX 1's light
    PivLaser2Lead,    // AUX 2 - laser 2
    PivLightInterval, // AUX 2 - AUX 1: the time between the two light pulses
};
inline constexpr int PanelEntryCount = 10;
inline constexpr int ChannelCount = 5;
inline constexpr int PivEntryCount = 4;

constexpr PanelEntry DelayEntryOf(int channel) {
    return static_cast<PanelEntry>(static_cast<int>(PanelEntry::CameraDelay) + channel);
}
// The PIV entries by index, in the order of PanelEntry.
constexpr PanelEntry PivEntryOf(int index) {
    return static_cast<PanelEntry>(static_cast<int>(PanelEntry::PivAux1Delay) + index);
}
constexpr bool IsDelayEntry(PanelEntry entry) {
    return entry >= PanelEntry::CameraDelay && entry <= PanelEntry::Aux2Delay;
}
constexpr bool IsPivEntry(PanelEntry entry) {
    return entry >= PanelEntry::PivAux1Delay;
}
constexpr int ChannelOfDelayEntry(PanelEntry entry) {
    return static_cast<int>(entry) - static_cast<int>(PanelEntry::CameraDelay);
}
constexpr int PivIndexOf(PanelEntry entry) {
    return static_cast<int>(entry) - static_cast<int>(PanelEntry::PivAux1Delay);
}
// An entry as an English word, for messages to programs ("laser 2 delay").
std::string EntryName(PanelEntry entry);
// What a program gave, quoted for a message: at most 40 characters of it, so that a refusal of a
// long argument stays one readable line.
std::string QuotedArgument(std::string_view given);

// A window's outer place and size (frame included), as the settings files store it.
struct PanelPlace {
    int32_t Left = 0, Top = 0, Width = 0, Height = 0;
    friend bool operator==(const PanelPlace &, const PanelPlace &) = default;
};

// The serial settings lists of the port panel: a fixed display whose selections a settings
// file keeps.
enum class SerialList : int { Speed, Port, DataBits, Parity, StopBits };
inline constexpr int SerialListCount = 5;
// The items of a list, in order.
const std::vector<std::string> &SerialListItems(SerialList list);

// What the connection shows: the link state of the port panel, the connection warning under
// the PIV button, and the echo mismatch at the bottom of the window.
struct PanelStatus {
    QString LinkState;
    QString ConnectionWarning;
    bool ConnectionWarningShown = true;
    // The warning is the note of an automatic reconnect; it stays until the operator's next
    // click or key (EndReconnectNote).
    bool ReconnectNote = false;
    QString EchoMismatch;
    bool EchoMismatchShown = true;
    friend bool operator==(const PanelStatus &, const PanelStatus &) = default;
};

// The connection as programs see it.
enum class ConnectionState { NotConnected, Identifying, Connected };

// Who asked for an action. The operator acts in the window, where an action takes what the
// entries show (their texts are the operator's); a script (a program on the session bus,
// kr7ctl through the panel among them) acts for someone out of sight and gets the panel's
// refusals as English messages; the automatic reconnect acts by itself.
struct ActionOrigin {
    enum class Kind { Operator, Script, Reconnect };
    Kind Who = Kind::Operator;
    std::string Program; // a script's program name, as the bus tells it; empty if unknown
    int64_t ProcessId = 0;

    static ActionOrigin Operator() { return {}; }
    static ActionOrigin Script(std::string program = {}, int64_t processId = 0) {
        return {Kind::Script, std::move(program), processId};
    }
    bool IsOperator() const { return Who == Kind::Operator; }
};

// What a script's action was, for the window's note (its words are the window's).
enum class ScriptActionKind {
    Frequency,
    ExternalClock,
    Delay,
    Pulse,
    Width,
    Outputs,
    AllOutputsOff,
    PivMode,
    PivTiming,
    SettingsFile,
    SaveSettings,
};

// Why an action was refused; None when it was carried out.
enum class ActionRefusal {
    None,
    NotReady,     // the panel is still starting (its settings not loaded yet)
    ModalBox,     // a message box or dialog of the window awaits the operator
    NotConnected, // the controller is not connected and identified
    Refused,      // a value or a state the panel refuses (negative, out of range, PIV mode...)
    BadArgument,  // the request cannot be read (no such unit, channel or file name)
    NoSuchFile,   // the settings file does not exist or is no settings file
    FileFailed,   // the settings file could not be read or written
    // The operator has typed into an entry whose value the action would send or replace, and
    // not entered it yet: the text is the operator's.
    OperatorEditing,
    Forbidden, // the operator does not allow scripts to act on the panel
};

// How an action ended. A refusal changes nothing and sends nothing, unless it says otherwise.
struct ActionResult {
    ActionRefusal Refusal = ActionRefusal::None;
    std::string Message; // English; empty when carried out
    bool Done() const { return Refusal == ActionRefusal::None; }
};

// The word of a state.
const char *ConnectionStateWord(ConnectionState state);
