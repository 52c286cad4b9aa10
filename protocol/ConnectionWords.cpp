/*
 * Turns the cause of an ended connection or a failed connect into its fixed word; the argument's
 * enum type picks the overload, and the returned pointers refer to static strings nobody frees.
 */
#include "protocol/ConnectionWords.h"

const char *CauseWord(ControllerSession::DropCause cause) {
    using C = ControllerSession::DropCause;
    switch (cause) {
    case C::Requested:
        return ConnectionWords::Requested;
    case C::NoIdentification:
        return ConnectionWords::NoIdentification;
    case C::EchoTimeout:
        return ConnectionWords::EchoTimeout;
    case C::DeviceGone:
        return ConnectionWords::DeviceGone;
    }
    // Reached only by a value outside the four enumerators; without a default label, compilers can
    // warn about a newly added cause.
    return "";
}

const char *CauseWord(ControllerSession::ConnectFailure cause) {
    using F = ControllerSession::ConnectFailure;
    switch (cause) {
    case F::NotFound:
        return ConnectionWords::NotFound;
    case F::Busy:
        return ConnectionWords::Busy;
    case F::AccessDenied:
        // The one constant here not named like its enumerator: AccessDenied gives "no permission".
        return ConnectionWords::NoPermission;
    case F::OpenFailed:
        return ConnectionWords::OpenFailed;
    }
    return "";
}
