// The POSIX tty backend of the link driver: an FTDI converter appears as a tty (/dev/ttyUSB*)
// through the kernel's ftdi_sio driver; a path given with --device (any tty, a pseudo-terminal
// too) stands first in the device list.
#pragma once

#include "link/LinkDriver.h"

#include <string>
#include <vector>

// The device named with --device; "" clears it.
void SetPreferredDevice(const std::string &path);
std::string PreferredDevice();
// The preferred device (if any), then the FTDI converters in device-number order.
std::vector<std::string> ListDevices();
// The FTDI converters (USB vendor 0403) among the ttys of SysClassTty, as paths in DevDir,
// ordered by device number.
std::vector<std::string> ListFtdiDevices(const std::string &SysClassTty = "/sys/class/tty",
                                         const std::string &DevDir = "/dev");

// Opens ListDevices()[Index]: raw 9600 baud 8N1 without flow control, one program at a time
// (an exclusive lock and TIOCEXCL), low-latency mode where offered.
class TtyDriver : public LinkDriver {
  public:
    int32_t OpenByIndex(int32_t Index, std::unique_ptr<LinkDevice> &Device) override;
    // Opens one tty by path, as OpenByIndex does.
    static int32_t OpenPath(const std::string &Path, std::unique_ptr<LinkDevice> &Device);
};

TtyDriver &DefaultTtyDriver();
