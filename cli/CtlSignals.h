#pragma once
// SIGINT, SIGTERM, SIGHUP and SIGPIPE end kr7ctl the orderly way. The handler only notes the
// first signal and writes a byte into a pipe, whose reading end wakes the event loop; the run
// then stops waiting, the session closes the device (releasing its lock and exclusive-open flag,
// which a killed process would leave set on a tty that stays open elsewhere) and kr7ctl exits
// with 128 + the signal's number. A signal that was ignored when kr7ctl started (nohup, a
// background job) stays ignored. POSIX only.
#include <string>

namespace CtlSignals {
// Installs the handlers; false when the pipe cannot be made (the signals then keep their
// default action).
bool Catch();
// The first signal caught; 0 while none.
int Caught();
// Readable once a signal was caught; -1 before Catch().
int WakeFd();
// "SIGINT", ...
std::string Name(int signal);
} // namespace CtlSignals
