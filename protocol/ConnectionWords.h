#pragma once
// The connection's state and the causes of its end in the words every program of the project
// reads and writes: the session bus's Connection and ConnectionCause, kr7ctl's messages, the
// journal. Standard library and the controller session's causes.
#include "protocol/ControllerSession.h"

namespace ConnectionWords {
inline constexpr char Connected[] = "connected";
inline constexpr char Identifying[] = "identifying";
inline constexpr char NotConnected[] = "not connected";
inline constexpr char Requested[] = "requested";
inline constexpr char NoIdentification[] = "no identification";
inline constexpr char EchoTimeout[] = "echo time-out";
inline constexpr char DeviceGone[] = "device gone";
inline constexpr char NotFound[] = "not found";
inline constexpr char Busy[] = "busy";
inline constexpr char NoPermission[] = "no permission";
inline constexpr char OpenFailed[] = "open failed";
} // namespace ConnectionWords

// The word of why an open connection ended, or why a connect failed.
const char *CauseWord(ControllerSession::DropCause cause);
const char *CauseWord(ControllerSession::ConnectFailure cause);
