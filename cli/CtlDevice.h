#pragma once
// The device kr7ctl opens: a path that cannot be the controller's tty is told apart before
// anything is opened, and the tty driver remembers which path it opened, so that messages name
// the device actually found (after a renumbering, or behind a symbolic link). Standard library,
// POSIX and link/.
#include "link/LinkDriver.h"

#include <string>

// Why `path` cannot be a tty, as a whole sentence naming it ("/dev/null is a character device
// but no tty"); empty when it may be one, or when only opening it can tell (a missing path, one
// that cannot be looked at). Nothing is opened: opening some devices acts on them.
std::string TtyPathProblem(const std::string &path);

// The path of a device as a message names it: with the node it leads to when it is a symbolic
// link ("/dev/serial/by-id/usb-FTDI_... (/dev/ttyUSB1)").
std::string ShownDevicePath(const std::string &path);

// The tty driver's device list and open (link/TtyDriver.h), remembering the path of the last
// attempt.
class CtlTtyDriver : public LinkDriver {
  public:
    int32_t OpenByIndex(int32_t Index, std::unique_ptr<LinkDevice> &Device) override;
    // The path last tried; "" when the list was empty.
    const std::string &LastPath() const { return Last; }

  private:
    std::string Last;
};
