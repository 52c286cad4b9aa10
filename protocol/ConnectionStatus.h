#pragma once
// What the panel says about its connection to the controller, for each thing the session
// tells: the port panel's status line and the red status beside the PIV button. The texts are
// the window's Japanese source texts (UTF-8, context "ConnectionStatus"), shown translated into
// the window's language (ShownStatusText); which text belongs to which cause is decided here,
// without widgets, so every front end that shows the panel's state says the same.
#include "protocol/ControllerSession.h"

#include <QString>
#include <string>

struct ConnectionStatusText {
    // The port panel's status line; empty: it stays as it is.
    std::string PortStatus;
    // The red status beside the PIV button, shown; it may hold a line break.
    std::string Warning;
};

// A connect that could not open the device: not found, busy with another program, no
// permission (with what to do about it), or failing otherwise.
ConnectionStatusText StatusTextOf(ControllerSession::ConnectFailure Cause);
// An open connection that ended: dropped by the operator, no identification, echoes missing,
// or the device unplugged.
ConnectionStatusText StatusTextOf(ControllerSession::DropCause Cause);

// The port panel's line while the identification is awaited, and once the controller answered.
extern const char *const IdentifyingText;
extern const char *const IdentifiedText;
// The note after an automatic reconnect, which switched every output off.
extern const char *const ReconnectNoteText;

// A text of this file as the window shows it: its translation, or the text itself.
QString ShownStatusText(const std::string &source);
