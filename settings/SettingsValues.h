#pragma once
// The values of a settings file as plain data: read from its lines with the defaults of a
// missing key, and merged back into them in the file's key order. Every key of the file and
// every default is here (the pulse width's is the timing values' own). Standard library and the
// pure timing rules only; texts are code page 932 bytes as stored.
#include "settings/SettingsLines.h"
#include "timing/TimingValues.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The keys, in the order in which a merge appends them to a file that lacks them.
namespace SettingsKey {
inline constexpr std::string_view MainFormTop = "MainFormTop";
inline constexpr std::string_view MainFormLeft = "MainFormLeft";
inline constexpr std::string_view MainFormWidth = "MainFormWidth";
inline constexpr std::string_view MainFormHeight = "MainFormHeight";
inline constexpr std::string_view CameraFreq = "CameraFreq";
inline constexpr std::string_view CameraFUnit = "CameraFUnit";
// Per channel: camera, laser 1, laser 2, AUX 1, AUX 2; each delay is followed by its unit.
inline constexpr std::array<std::string_view, 5> Delay = {"CameraDelay", "Laser1Delay",
                                                          "Laser2Delay", "Aux1Delay", "Aux2Delay"};
inline constexpr std::array<std::string_view, 5> DelayUnit = {"CameraDlyUnit", "Laser1Unit",
                                                              "Laser2Unit", "Aux1Unit", "Aux2Unit"};
inline constexpr std::string_view ExtClkDiv = "ExtClkDiv";
inline constexpr std::array<std::string_view, 5> PulseWidth = {
    "PulsWidth1", "PulsWidth2", "PulsWidth3", "PulsWidth4", "PulsWidth5"};
inline constexpr std::string_view TitleName = "TitleName";
inline constexpr std::string_view SerialPortNo = "SerialPortNo";
inline constexpr std::string_view SerialBPS = "SerialBPS";
inline constexpr std::string_view SerialBits = "SerialBits";
inline constexpr std::string_view SerialParity = "SerialParity";
inline constexpr std::string_view SerialStopBit = "SerialStopBit";
inline constexpr std::string_view Separater = "Separater";
inline constexpr std::string_view CommadSepaStr = "CommadSepaStr";
// The timing chart's outer geometry, in the order of the main window's keys.
inline constexpr std::array<std::string_view, 4> ChartForm = {"ChartFormTop", "ChartFormLeft",
                                                              "ChartFormWidth", "ChartFormHeight"};
// The timing chart's own figures: the camera's name and frame-straddling figures (counts of
// 0.1 us), the external clock's expected rate (millihertz), the number of periods shown.
inline constexpr std::string_view ChartCameraName = "ChartCameraName";
inline constexpr std::string_view ChartExposure1 = "ChartExposure1";
inline constexpr std::string_view ChartInterframe = "ChartInterframe";
inline constexpr std::string_view ChartExtClock = "ChartExtClock";
inline constexpr std::string_view ChartPeriods = "ChartPeriods";
// The figures of a light at the frame edge (counts of 0.1 us): the camera's exposure start after
// its trigger, the laser's light after its Q-switch, the margin a light needs inside its frame.
inline constexpr std::string_view ChartExposureStart = "ChartExposureStart";
inline constexpr std::string_view ChartLightDelay = "ChartLightDelay";
inline constexpr std::string_view ChartFrameMargin = "ChartFrameMargin";
inline constexpr std::string_view AutoReconnect = "AutoReconnect";
inline constexpr std::string_view ControllerDevice = "ControllerDevice";
} // namespace SettingsKey

// The settings file that is loaded when no file is chosen; a save never records it as the
// last file.
inline constexpr std::string_view InitSetFileName = "INITSET.DAT";
// Where closing keeps the settings of a panel that never had a file of its own.
inline constexpr std::string_view ClosingSaveFileName = "LASTSETA.DAT";

// Stored as 0, 1, 2; a read turns any other number into Hz.
enum class FrequencyUnit : int32_t { Hz = 0, KHz = 1, ExternalClock = 2 };

struct DelayValue {
    std::string Text = "10"; // as entered, in its unit
    bool Usec = false; // stored 1 for μsec, 0 for msec; a read takes any other number as msec
    bool operator==(const DelayValue &) const = default;
};

struct SettingsValues {
    // The main window's outer geometry, taken as stored.
    int32_t Top = 20;
    int32_t Left = 20;
    int32_t Width = 340;
    int32_t Height = 630;
    std::string CameraFreq = "59.94"; // in the unit of CameraFUnit
    FrequencyUnit CameraFUnit = FrequencyUnit::Hz;
    std::array<DelayValue, 5> Delays{}; // camera, laser 1, laser 2, AUX 1, AUX 2
    // The external clock divider and edge, 0..5. A read always gives one (0 for a missing key or
    // a number outside 0..5); a merge leaves the file's key as it is when there is none (no
    // divider menu item checked).
    std::optional<int32_t> ExtClkDiv = 0;
    std::array<int32_t, 5> PulseWidth{DefaultPulseWidth, DefaultPulseWidth, DefaultPulseWidth,
                                      DefaultPulseWidth, DefaultPulseWidth}; // counts of 0.1 µs
    std::string Title;
    // The serial port name and the four serial list texts. A read gives nullopt for a missing
    // key: the port name is then emptied, and each list keeps its selection. A merge leaves the
    // file's key as it is for nullopt.
    std::optional<std::string> SerialPortNo;
    std::optional<std::string> SerialBPS;
    std::optional<std::string> SerialBits;
    std::optional<std::string> SerialParity;
    std::optional<std::string> SerialStopBit;
    std::string Separator = "/";
    // The command delimiter bytes: at most 31, never a NUL. Stored as hexadecimal pairs.
    std::string Delimiter = "\r";
    // What a read decoded from a present CommadSepaStr for the delimiter's text box and code
    // list (DecodeDelimiterHex); nullopt leaves them as they are. A merge does not use them.
    std::optional<std::string> DelimiterText;
    std::optional<int> DelimiterCode;
    // The timing chart's place: top, left, width, height. A read gives it only when the file has
    // all four as whole numbers; a merge writes the keys only when it is set, so the files of
    // operators who never open the chart stay as they were.
    std::optional<std::array<int32_t, 4>> ChartForm;
    // The chart's figures. A read gives the frames only when both numbers are whole numbers not
    // below zero, the rate only when above zero, the periods only from 1 to 10 (the camera's
    // name as its bytes, empty when missing). A merge writes the keys of a figure that is set
    // and removes those of one that is not but reads from the file; keys that do not read stay
    // as they are, so the files of operators who never use them stay as they were.
    struct ChartFrames {
        std::string CameraName;
        int32_t Exposure1 = 0, Interframe = 0;
        bool operator==(const ChartFrames &) const = default;
    };
    std::optional<ChartFrames> ChartCamera;
    std::optional<int32_t> ChartExtClock;
    std::optional<int32_t> ChartPeriods;
    // The frame edge's figures, each read only as a whole number not below zero.
    std::optional<int32_t> ChartExposureStart;
    std::optional<int32_t> ChartLightDelay;
    std::optional<int32_t> ChartFrameMargin;
    // Connect by itself when the controller comes back ("自動再接続"): stored 0 off, 1 on; a read
    // takes any other number as on, and so a file without the key (every older one). A merge
    // writes the key only when the file has it already or when it is off, so the files of
    // operators who never touch it stay as they were.
    bool AutoReconnect = true;
    // The controller's stable device name (a /dev/serial/by-id link) from an earlier
    // identification, tried first at the next start (after --device), as its bytes. A read gives
    // it only when the key has a value; a merge writes the key only when it is set, so the files
    // of older panels stay as they were until a controller with such a name was connected.
    std::optional<std::string> ControllerDevice;

    bool operator==(const SettingsValues &) const = default;
};

// Whether at least one line is named by one of the keys above (letter case ignored). A file with
// none of them is no settings file of the panel, whatever its name: a load would give every
// default.
bool HoldsAnySettingsKey(const SettingsLines &lines);

// Every key of the file, first line of a name wins, letter case ignored; a missing key, or a
// whole number that cannot be read, gives the default. A key present with an empty value
// gives an empty text.
SettingsValues ReadSettingsValues(const SettingsLines &lines);

// Merges every value into `lines` in key order (SettingsLines::Merge: the first line of a name
// is replaced, or removed for an empty value; a missing key is appended). Whole numbers go out
// in decimal, the delimiter as upper-case hexadecimal pairs.
void MergeSettingsValues(const SettingsValues &values, SettingsLines &lines);

// The timing that a settings file's values stand for, counted as the window counts its entries
// once the file is loaded (FrequencyCountOfEntry, DelayCountOfEntry of timing/TimingRules.h):
// the frequency in its unit (0 with the external clock), the external clock index (0 when
// there is none), each delay in its unit, the widths; every output off, PIV mode off.
TimingValues TimingValuesOf(const SettingsValues &values);

// A load of `path` shows a new file ("KR7usb 新規ファイル", no current file) rather than the
// file's name when `path` is exactly the bare name INITSET.DAT, letter case counting, or shorter
// than 5 bytes. The window's callers always pass a full path, so for them it never applies.
bool LoadsAsNewFile(std::string_view path);
