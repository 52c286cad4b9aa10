#include "link/TtyDriver.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <linux/serial.h>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <tuple>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const char *const DefaultStableNameFolder = "/dev/serial/by-id";

std::mutex PreferredMutex; // guards the three below
std::string Preferred;
std::string Remembered;
std::string StableFolder = DefaultStableNameFolder;

bool IsCharacterDevice(const std::string &Path) {
    struct stat St {};
    return !Path.empty() && stat(Path.c_str(), &St) == 0 && S_ISCHR(St.st_mode);
}

std::string ReadFirstLine(const std::filesystem::path &Path) {
    std::ifstream In(Path);
    std::string Line;
    std::getline(In, Line);
    while (!Line.empty() && (Line.back() == '\r' || Line.back() == ' ' || Line.back() == '\t'))
        Line.pop_back();
    return Line;
}

// The USB vendor of the device behind a tty entry of /sys/class/tty, "" when not a USB device.
std::string UsbVendorOf(const std::filesystem::path &Entry) {
    std::error_code Ec;
    std::filesystem::path Dir = std::filesystem::canonical(Entry / "device", Ec);
    if (Ec) return {};
    // The interface and the port sit below the USB device, which carries idVendor.
    for (int Depth = 0; Depth < 16 && Dir.has_relative_path(); ++Depth, Dir = Dir.parent_path()) {
        if (std::filesystem::exists(Dir / "idVendor", Ec)) return ReadFirstLine(Dir / "idVendor");
    }
    return {};
}

class TtyDevice : public LinkDevice {
  public:
    TtyDevice(int Fd, std::string Path)
        : Fd(Fd), InterruptFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), OpenedPath(std::move(Path)) {
    }
    ~TtyDevice() override {
        // Output the device would not take (a write cut short or timed out) is discarded: a
        // tty's close otherwise waits for it to drain (up to 30 s for a USB serial port), and
        // the window waits for the close.
        if (WriteCutShort.load(std::memory_order_acquire)) tcflush(Fd, TCOFLUSH);
        // Leave the tty open to the next program (exclusive mode outlives us while another
        // descriptor of the tty stays open, e.g. a pseudo-terminal's owner).
        ioctl(Fd, TIOCNXCL);
        close(Fd);
        if (InterruptFd >= 0) close(InterruptFd);
    }

    void Interrupt() override {
        Interrupted.store(true, std::memory_order_release);
        const uint64_t One = 1;
        if (InterruptFd >= 0) (void)!write(InterruptFd, &One, sizeof One);
    }

    std::string Path() const override { return OpenedPath; }

    int32_t SetTimeouts(uint32_t, uint32_t WriteTimeout) override {
        // Reads only ever ask for bytes already queued, so only the write time-out matters.
        WriteTimeoutMs.store(WriteTimeout, std::memory_order_relaxed);
        return LinkOk;
    }

    int32_t SetEventNotification(uint32_t Mask, LinkEvent *Event) override {
        if (!Event) return LinkInvalidHandle;
        if (Mask & LinkEventRxChar) Event->WatchSource(Fd);
        return LinkOk;
    }

    int32_t GetQueueStatus(uint32_t *RxBytes, uint32_t *TxBytes, uint32_t *EventStatus) override {
        int In = 0, Out = 0;
        if (ioctl(Fd, FIONREAD, &In) < 0) return errno == EIO ? LinkDeviceGone : LinkIoError;
        if (TxBytes && ioctl(Fd, TIOCOUTQ, &Out) < 0) Out = 0; // asked for only
        if (RxBytes) *RxBytes = static_cast<uint32_t>(std::max(In, 0));
        if (TxBytes) *TxBytes = static_cast<uint32_t>(std::max(Out, 0));
        if (EventStatus) *EventStatus = 0;
        return LinkOk;
    }

    int32_t Read(void *Buffer, uint32_t Count, uint32_t *BytesRead) override {
        *BytesRead = 0;
        for (;;) {
            const ssize_t N = read(Fd, Buffer, Count);
            if (N > 0) {
                *BytesRead = static_cast<uint32_t>(N);
                return LinkOk;
            }
            if (N == 0) return LinkDeviceGone; // a hung-up tty reads as end of file
            if (errno == EINTR) continue;
            if (errno == EAGAIN) return LinkOk;
            return errno == EIO ? LinkDeviceGone : LinkIoError;
        }
    }

    int32_t WriteNow(const void *Buffer, uint32_t Count, uint32_t *BytesWritten) override {
        *BytesWritten = 0;
        for (;;) {
            const ssize_t N = write(Fd, Buffer, Count); // the descriptor never blocks
            if (N >= 0) {
                *BytesWritten = static_cast<uint32_t>(N);
                return LinkOk;
            }
            if (errno == EINTR) continue;
            if (errno == EAGAIN) return LinkOk;
            return errno == EIO ? LinkDeviceGone : LinkIoError;
        }
    }

    // Writes everything within the write time-out; a time-out or failure reports how much went.
    int32_t Write(const void *Buffer, uint32_t Count, uint32_t *BytesWritten) override {
        using Clock = std::chrono::steady_clock;
        const auto Deadline = Clock::now() + std::chrono::milliseconds(
                                                 WriteTimeoutMs.load(std::memory_order_relaxed));
        const char *Bytes = static_cast<const char *>(Buffer);
        uint32_t Done = 0;
        *BytesWritten = 0;
        while (Done < Count) {
            if (Interrupted.load(std::memory_order_acquire)) {
                WriteCutShort.store(true, std::memory_order_release);
                return LinkInterrupted;
            }
            const ssize_t N = write(Fd, Bytes + Done, Count - Done);
            if (N > 0) {
                Done += static_cast<uint32_t>(N);
                *BytesWritten = Done;
                continue;
            }
            if (N < 0 && errno == EINTR) continue;
            if (N < 0 && errno != EAGAIN) return errno == EIO ? LinkDeviceGone : LinkIoError;
            const auto Left =
                std::chrono::ceil<std::chrono::milliseconds>(Deadline - Clock::now()).count();
            if (Left <= 0) {
                // What the device did not take in time may lie in the driver's buffer too.
                WriteCutShort.store(true, std::memory_order_release);
                return LinkTimeout;
            }
            // The device takes nothing now: wait for room, the time-out, or the link's end.
            pollfd P[2] = {{Fd, POLLOUT, 0}, {InterruptFd, POLLIN, 0}};
            const int R = poll(P, InterruptFd >= 0 ? 2 : 1, static_cast<int>(Left));
            if (R < 0 && errno != EINTR) return LinkIoError;
            if (R > 0 && (P[0].revents & (POLLHUP | POLLERR | POLLNVAL))) return LinkDeviceGone;
        }
        return LinkOk;
    }

  private:
    int Fd;
    int InterruptFd; // readable once Interrupt() was called; -1 when none could be made
    std::string OpenedPath;
    std::atomic<uint32_t> WriteTimeoutMs{1000};
    std::atomic<bool> Interrupted{false};
    std::atomic<bool> WriteCutShort{false}; // a write was given up (or timed out) with bytes left
};

} // namespace

void SetPreferredDevice(const std::string &path) {
    std::lock_guard Lock(PreferredMutex);
    Preferred = path;
}

std::string PreferredDevice() {
    std::lock_guard Lock(PreferredMutex);
    return Preferred;
}

void SetStableNameFolder(const std::string &Folder) {
    std::lock_guard Lock(PreferredMutex);
    StableFolder = Folder.empty() ? DefaultStableNameFolder : Folder;
}

std::string StableNameFolder() {
    std::lock_guard Lock(PreferredMutex);
    return StableFolder;
}

bool IsStableName(const std::string &Path) {
    const fs::path P(Path);
    const std::string Name = P.filename().string();
    fs::path Folder = fs::path(StableNameFolder()).lexically_normal();
    if (!Folder.has_filename()) Folder = Folder.parent_path(); // a trailing '/'
    return P.is_absolute() && !Name.empty() && Name != "." && Name != ".." &&
           P.lexically_normal() == P && P.parent_path() == Folder;
}

bool SetRememberedDevice(const std::string &Path) {
    if (!Path.empty() && !IsStableName(Path)) return false;
    std::lock_guard Lock(PreferredMutex);
    Remembered = Path;
    return true;
}

std::string RememberedDevice() {
    std::lock_guard Lock(PreferredMutex);
    return Remembered;
}

std::string StableNameOf(const std::string &Path) {
    struct stat Target {};
    if (Path.empty() || stat(Path.c_str(), &Target) != 0 || !S_ISCHR(Target.st_mode)) return {};
    if (IsStableName(Path)) return Path;
    // The names in the folder in order, so that the same one is found each time.
    std::vector<std::string> Names;
    std::error_code Ec;
    for (const auto &Entry : fs::directory_iterator(StableNameFolder(), Ec))
        Names.push_back(Entry.path().string());
    std::sort(Names.begin(), Names.end());
    for (const std::string &Name : Names) {
        struct stat Own {};
        struct stat Led {};
        if (lstat(Name.c_str(), &Own) == 0 && S_ISLNK(Own.st_mode) &&
            stat(Name.c_str(), &Led) == 0 && S_ISCHR(Led.st_mode) && Led.st_rdev == Target.st_rdev)
            return Name;
    }
    return {};
}

bool DeviceNode::operator==(const DeviceNode &Other) const {
    return Device == Other.Device && Inode == Other.Inode && Number == Other.Number;
}

bool DeviceNode::AttributesChangedSince(const DeviceNode &Before) const {
    return Changed.tv_sec != Before.Changed.tv_sec || Changed.tv_nsec != Before.Changed.tv_nsec;
}

std::optional<DeviceNode> DeviceNodeAt(const std::string &Path) {
    struct stat St {};
    if (Path.empty() || stat(Path.c_str(), &St) != 0) return std::nullopt;
    return DeviceNode{St.st_dev, St.st_ino, St.st_rdev, St.st_ctim};
}

std::vector<std::string> ListFtdiDevices(const std::string &SysClassTty,
                                         const std::string &DevDir) {
    struct Found {
        unsigned Major, Minor;
        std::string Name;
    };
    std::vector<Found> List;
    std::error_code Ec;
    for (const auto &Entry : std::filesystem::directory_iterator(SysClassTty, Ec)) {
        if (UsbVendorOf(Entry.path()) != "0403") continue;
        Found F{~0u, ~0u, Entry.path().filename().string()};
        const std::string Dev = ReadFirstLine(Entry.path() / "dev"); // "major:minor"
        if (std::sscanf(Dev.c_str(), "%u:%u", &F.Major, &F.Minor) != 2) F.Major = F.Minor = ~0u;
        List.push_back(F);
    }
    std::sort(List.begin(), List.end(), [](const Found &A, const Found &B) {
        return std::tie(A.Major, A.Minor, A.Name) < std::tie(B.Major, B.Minor, B.Name);
    });
    std::vector<std::string> Paths;
    for (const auto &F : List)
        Paths.push_back(DevDir + "/" + F.Name);
    return Paths;
}

std::vector<std::string> ListDevices() {
    std::vector<std::string> Paths;
    std::string First, Stable;
    {
        std::lock_guard Lock(PreferredMutex);
        First = Preferred;
        Stable = Remembered;
    }
    if (First.empty() && IsCharacterDevice(Stable)) First = Stable;
    if (!First.empty()) Paths.push_back(First);
    // A converter already listed under its stable name is not listed again under its number.
    std::error_code Ec;
    const fs::path FirstNode = First.empty() ? fs::path() : fs::canonical(First, Ec);
    for (auto &P : ListFtdiDevices()) {
        if (std::find(Paths.begin(), Paths.end(), P) != Paths.end()) continue;
        if (!FirstNode.empty() && fs::canonical(P, Ec) == FirstNode) continue;
        Paths.push_back(std::move(P));
    }
    return Paths;
}

std::string FirstDevicePath() {
    const std::string Preferred = PreferredDevice();
    if (!Preferred.empty()) return Preferred;
    const auto Paths = ListDevices();
    return Paths.empty() ? std::string() : Paths.front();
}

int32_t TtyDriver::OpenByIndex(int32_t Index, std::unique_ptr<LinkDevice> &Device) {
    // The preferred device stands first: opening it needs no look through sysfs, which a
    // program waiting for its device does again and again.
    if (Index == 0) {
        const std::string Path = PreferredDevice();
        if (!Path.empty()) return OpenPath(Path, Device);
    }
    const auto Paths = ListDevices();
    if (Index < 0 || static_cast<size_t>(Index) >= Paths.size()) return LinkDeviceNotFound;
    return OpenPath(Paths[static_cast<size_t>(Index)], Device);
}

namespace {

// Why open() refused a device: a caller tells "not there", "in use" and "not allowed" apart.
int32_t OpenErrorStatus(int Error) {
    switch (Error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return LinkDeviceNotFound;
    case EBUSY: // another opener holds the tty in exclusive mode (TIOCEXCL)
        return LinkDeviceBusy;
    case EACCES:
    case EPERM:
        return LinkAccessDenied;
    default:
        return LinkDeviceNotOpened;
    }
}

} // namespace

int32_t TtyDriver::OpenPath(const std::string &Path, std::unique_ptr<LinkDevice> &Device) {
    const int Fd = open(Path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (Fd < 0) return OpenErrorStatus(errno);
    auto Fail = [Fd](int32_t Status = LinkDeviceNotOpened) {
        close(Fd);
        return Status;
    };
    if (!isatty(Fd)) return Fail();
    // One program at a time: the lock holds even against root, TIOCEXCL against other openers.
    if (flock(Fd, LOCK_EX | LOCK_NB) < 0)
        return Fail(errno == EWOULDBLOCK ? LinkDeviceBusy : LinkDeviceNotOpened);
    if (ioctl(Fd, TIOCEXCL) < 0) return Fail();

    termios T{};
    if (tcgetattr(Fd, &T) < 0) return Fail();
    cfmakeraw(&T);
    T.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    T.c_cflag |= CS8 | CLOCAL | CREAD;
    T.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    T.c_cc[VMIN] = 0;
    T.c_cc[VTIME] = 0;
    if (cfsetispeed(&T, B9600) < 0 || cfsetospeed(&T, B9600) < 0) return Fail();
    if (tcsetattr(Fd, TCSANOW, &T) < 0) {
        ioctl(Fd, TIOCNXCL);
        return Fail();
    }
    serial_struct Serial{};
    if (ioctl(Fd, TIOCGSERIAL, &Serial) == 0) {
        Serial.flags |= ASYNC_LOW_LATENCY;
        ioctl(Fd, TIOCSSERIAL, &Serial); // not every driver offers it
    }
    // A fresh connection starts with no stale input.
    tcflush(Fd, TCIFLUSH);
    Device = std::make_unique<TtyDevice>(Fd, Path);
    return LinkOk;
}

TtyDriver &DefaultTtyDriver() {
    static TtyDriver Driver;
    return Driver;
}
