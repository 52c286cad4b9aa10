#pragma once
// What a program acting for someone out of sight (a script over the session bus, kr7ctl through a
// running panel) may ask of the panel, done as the operator does it: the same entries typed, the
// same units and buttons chosen and the same keys pressed, in the order the window forwards them
// to the model, so that the lines on the wire are those the operator would send for the same
// values. A request the operator could not make, or whose value the panel would refuse, is
// refused before anything changes or is sent, with an English message for the caller.
//
// QtCore and the standard library only; single-threaded like the model.
#include "panel/PanelModel.h"

#include <QString>
#include <array>
#include <string>

// Why a request was refused; None when it was carried out.
enum class ScriptRefusal {
    None,
    NotReady,     // the panel is still starting (its settings not loaded yet)
    ModalBox,     // a message box or dialog of the window awaits the operator
    NotConnected, // the controller is not connected and identified
    Refused,      // a value or a state the panel refuses (negative, out of range, PIV mode...)
    BadArgument,  // the request cannot be read (not a number, no such unit or channel)
    NoSuchFile,   // the settings file does not exist or is no settings file
    FileFailed,   // the settings file could not be read or written
};

struct ScriptOutcome {
    ScriptRefusal Refusal = ScriptRefusal::None;
    std::string Message; // English; empty when carried out
    bool Done() const { return Refusal == ScriptRefusal::None; }
};

// The internal frequency: `text` a plain number ("59.94"), in Hz or kHz. In the other unit the
// number is typed and the unit chosen, which sends the frequency with the camera's timing; from
// the external clock the unit is chosen first, then the number typed and Enter pressed.
ScriptOutcome ScriptSetFrequency(PanelModel &model, const std::string &text, FrequencyMode unit);
// The external clock: `divider` 1, 2 or 4, on the falling or the rising edge. With the external
// clock chosen the divider list's item is picked; otherwise the menu item, then the external
// clock choice.
ScriptOutcome ScriptSetExternalClock(PanelModel &model, int divider, bool fallingEdge);
// A channel's delay and width, each a plain number in msec or usec. The delay's unit is chosen
// when it differs, the delay typed, the width given through the pulse widths dialog when it
// changes (which sends the channel while its output is on), and otherwise Enter pressed in the
// delay entry: one line with the channel's S and E.
ScriptOutcome ScriptSetPulse(PanelModel &model, int channel, const std::string &delay,
                             bool delayMsec, const std::string &width, bool widthMsec);
// The outputs to be on (channel order), every other one off: each button whose state differs
// is clicked, those going off first.
ScriptOutcome ScriptSetOutputs(PanelModel &model, const std::array<bool, ChannelCount> &on);
// Every output off: "O 00000".
ScriptOutcome ScriptSwitchAllOutputsOff(PanelModel &model);
// Opens a settings file as the file menu does (every output off, the file's values shown), then
// presses Enter in the frequency entry (with the external clock: picks the divider list's item),
// so that the controller runs at the file's frequency. `file`: a name of the settings folder,
// or an absolute path; a file outside the settings folder does not become the current file
// (closing keeps the settings in LASTSETA.DAT rather than writing a file of that name there).
ScriptOutcome ScriptApplySettingsFile(PanelModel &model, const QString &file);
// Saves the panel's settings with `title` as the save command does: `file` a name of the
// settings folder (".CFG" added when it has no extension) or an absolute path, which becomes the
// current file. An existing file that is no settings file is refused. Nothing is sent.
ScriptOutcome ScriptSaveSettingsFile(PanelModel &model, const QString &file, const QString &title);

// Whether the panel takes a request now: ready, no modal box, and for a request that sends,
// the controller identified and a line framing that can carry a line.
ScriptOutcome ScriptCanAct(const PanelModel &model, bool sends);
