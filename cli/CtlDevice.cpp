/*
 * Judges and names device paths, and opens a device from the list while keeping hold of its path.
 * The two path functions only question the file system and keep no state. The driver stores its
 * choice in Last before it tries the open, so the path is there to be named even when the open
 * fails.
 */
#include "cli/CtlDevice.h"

#include "link/TtyDriver.h"

#include <climits>
#include <filesystem>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Whether the character device `rdev` is a tty: a pseudo-terminal's (majors 136-143), or one
// that sysfs files under the tty class. Without a sysfs entry it may still be one.
bool MayBeTty(dev_t rdev) {
    const unsigned major = ::major(rdev), minor = ::minor(rdev);
    if (major >= 136 && major <= 143) return true;
    const std::string entry =
        "/sys/dev/char/" + std::to_string(major) + ":" + std::to_string(minor) + "/subsystem";
    char target[PATH_MAX];
    const ssize_t length = readlink(entry.c_str(), target, sizeof target);
    // readlink adds no terminating zero, and a result that fills the buffer may be cut short. That
    // case and a failed read count as a possible tty, so doubt here refuses nothing.
    if (length <= 0 || static_cast<size_t>(length) >= sizeof target) return true;
    return std::filesystem::path(std::string(target, static_cast<size_t>(length))).filename() ==
           "tty";
}

} // namespace

std::string TtyPathProblem(const std::string &path) {
    struct stat node {};
    // stat follows symbolic links, so a link is judged by the node it leads to.
    if (stat(path.c_str(), &node) != 0) return {};
    if (S_ISDIR(node.st_mode)) return path + " is a folder, not a tty";
    if (S_ISREG(node.st_mode)) return path + " is a regular file, not a tty";
    if (S_ISFIFO(node.st_mode)) return path + " is a named pipe, not a tty";
    if (S_ISSOCK(node.st_mode)) return path + " is a socket, not a tty";
    if (S_ISBLK(node.st_mode)) return path + " is a block device, not a tty";
    if (S_ISCHR(node.st_mode) && !MayBeTty(node.st_rdev))
        return path + " is a character device but not a tty";
    return {};
}

std::string ShownDevicePath(const std::string &path) {
    std::error_code error;
    if (!std::filesystem::is_symlink(path, error)) return path;
    const std::filesystem::path node = std::filesystem::canonical(path, error);
    if (error) return path;
    return path + " (" + node.native() + ")";
}

int32_t CtlTtyDriver::OpenByIndex(int32_t Index, std::unique_ptr<LinkDevice> &Device) {
    // As the tty driver does: the preferred device needs no look through sysfs.
    const std::string preferred = PreferredDevice();
    if (Index == 0 && !preferred.empty()) {
        Last = preferred;
    } else {
        const std::vector<std::string> paths = ListDevices();
        // The sign is tested before the cast, which would turn -1 into a huge index.
        if (Index < 0 || static_cast<size_t>(Index) >= paths.size()) {
            Last.clear();
            return LinkDeviceNotFound;
        }
        Last = paths[static_cast<size_t>(Index)];
    }
    return TtyDriver::OpenPath(Last, Device);
}
