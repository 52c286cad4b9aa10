// The automatic reconnect's rule: where it looks for the controller's device and whether what it
// finds there is tried. Pure: the device finder (DeviceFinder.h) gathers the facts from the file
// system and the folder watch, and acts on the answer.
//
// The rule's aim: a device that came (back) is connected by itself, but the same device node is
// never opened again by itself, so that neither a device that did not identify itself nor one
// another program holds is written to over and over. Only a node made anew at the path (plugged
// in again) is new, or, after a refused permission, the node given new permissions (udev sets
// them just after it made the node).
#pragma once

#include "link/TtyDriver.h"

#include <optional>

// Where the search looks.
enum class LookPlace {
    PreferredDevice, // the path named to use (--device): nothing else is ever opened
    RememberedName,  // the controller's stable name, after a device with that name went away
    FirstOfList,     // the first device of the list, as a connect opens it now
};

// A named path always wins; after a device with the remembered stable name went away, that name
// alone is looked at (the converter may come back under another ttyUSB number, while a program
// still holds the old one).
LookPlace WhereToLook(bool DevicePreferred, bool RememberedNameWentAway);

// What the finder knows when it looks.
struct LookFacts {
    std::optional<DeviceNode> Found; // what the path leads to now; none: nothing there
    // The node the last attempt, or the connection lost, left behind; none: any node is new.
    std::optional<DeviceNode> Known;
    // The folder watch saw the name made (created, moved in) since the last attempt: the node
    // is new even when it comes back with the same numbers (a pseudo-terminal's index, a ttyUSB
    // number).
    bool NameMadeSinceAttempt = false;
    bool RefusedForPermission = false; // the last attempt was refused for lack of permission
    // A folder watch runs, which tells a name made from new attributes of the same node; without
    // one (looking by the clock) new attributes are all there is to go by.
    bool Watched = false;
};

enum class LookVerdict {
    NothingThere, // the path leads nowhere: whatever comes there next is new
    LeaveAlone,   // the node the last attempt left behind: not tried by itself
    Connect,      // a node not tried yet: connect now
};

// New attributes alone (a udev change event, a chmod) count only after a refused permission, or
// where no watch tells them from a node made anew.
LookVerdict JudgeLook(const LookFacts &Facts);
