// The POSIX tty backend of the link driver: an FTDI converter appears as a tty (/dev/ttyUSB*)
// through the kernel's ftdi_sio driver; a path given with --device (any tty, a pseudo-terminal
// too) stands first in the device list, then the controller's remembered stable name.
#pragma once

#include "link/LinkDriver.h"

#include <ctime>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// The device named with --device; "" clears it.
void SetPreferredDevice(const std::string &path);
std::string PreferredDevice();

// Where the kernel's stable names of serial converters live: /dev/serial/by-id. Tests name a
// folder of their own; "" restores the default.
void SetStableNameFolder(const std::string &Folder);
std::string StableNameFolder();
// A stable name is a name directly inside the stable-name folder (no "..", no further folder).
bool IsStableName(const std::string &Path);
// The controller's stable name as remembered from an earlier identification. Without a
// preferred device it stands first in the device list while it leads to a character device.
// Anything but a stable name is refused (false; the remembered name stays as it was): a name
// read from a settings file must not make the panel open an arbitrary path. "" forgets it.
bool SetRememberedDevice(const std::string &Path);
std::string RememberedDevice();
// The stable name of the device at Path: Path itself when it is a stable name, else the link
// in the stable-name folder that leads to the same character device; "" when there is none
// (a pseudo-terminal, a converter without a serial number).
std::string StableNameOf(const std::string &Path);

// What a device path leads to now: the node's file system, inode, device number and last
// change of its attributes. A node made anew (plugged in again) compares unequal; one whose
// attributes changed (new permissions, a udev change event) is the same node.
struct DeviceNode {
    dev_t Device = 0;
    ino_t Inode = 0;
    dev_t Number = 0;
    timespec Changed{};
    bool operator==(const DeviceNode &Other) const;
    bool AttributesChangedSince(const DeviceNode &Before) const;
};
// nullopt when the path leads to nothing (a dangling link included).
std::optional<DeviceNode> DeviceNodeAt(const std::string &Path);

// The preferred device (if any), else the remembered stable name (while it leads to a
// character device), then the FTDI converters in device-number order, each device once. Only
// the first is ever opened (OpenByIndex(0)).
std::vector<std::string> ListDevices();
// The first of ListDevices(): what a connect opens now; "" when there is none.
std::string FirstDevicePath();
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
