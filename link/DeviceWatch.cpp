#include "link/DeviceWatch.h"

#include "link/TtyDriver.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

namespace fs = std::filesystem;

std::atomic<bool> StartFails{false};

// A name appearing (created, moved in, or its permissions set once udev has made the node), or
// the watched folder itself going away.
constexpr uint32_t WatchMask =
    IN_CREATE | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// Where the FTDI converters' ttys appear, and how their names begin (ftdi_sio's ttys).
const char *const DevDir = "/dev";
const char *const FtdiPrefix = "ttyUSB";

// A symbolic link to a symbolic link is followed this many times at most (a loop must end).
constexpr int MaxLinkHops = 8;

struct Wanted {
    std::set<std::string> Names;
    std::vector<std::string> Prefixes;
};

// The target of the symbolic link at Link (in Dir), as an absolute path; empty when unreadable.
fs::path LinkTarget(const fs::path &Dir, const fs::path &Link) {
    char Target[PATH_MAX];
    const ssize_t N = readlink(Link.c_str(), Target, sizeof Target - 1);
    if (N <= 0) return {};
    Target[N] = '\0';
    const fs::path To(Target);
    return To.is_absolute() ? To : Dir / To;
}

// The folders to watch for Path: walking down from the root, the folder that holds the first
// missing component (or the last one). A symbolic link on the way, to a folder or as the last
// component, may be re-pointed: its folder is watched for its name, and the rest of the path is
// followed from its target as well.
void AddPath(fs::path Path, int Hops, std::map<std::string, Wanted> &Out) {
    if (Path.empty()) return;
    if (Path.is_relative()) {
        std::error_code Ec;
        Path = fs::current_path(Ec) / Path;
        if (Ec) return;
    }
    Path = Path.lexically_normal();
    std::vector<fs::path> Parts;
    for (const fs::path &Part : Path.relative_path())
        if (!Part.empty() && Part != ".") Parts.push_back(Part);
    fs::path Dir = Path.root_path();
    for (size_t I = 0; I < Parts.size(); ++I) {
        const fs::path Next = Dir / Parts[I];
        struct stat Own {};
        const bool Last = I + 1 == Parts.size();
        const bool Exists = lstat(Next.c_str(), &Own) == 0;
        if (!Exists || Last || S_ISLNK(Own.st_mode)) {
            Out[Dir.string()].Names.insert(Parts[I].string());
            if (Exists && S_ISLNK(Own.st_mode) && Hops < MaxLinkHops) {
                fs::path Rest = LinkTarget(Dir, Next);
                if (Rest.empty()) return;
                for (size_t J = I + 1; J < Parts.size(); ++J)
                    Rest /= Parts[J];
                AddPath(Rest, Hops + 1, Out);
            }
            return;
        }
        if (!S_ISDIR(Own.st_mode)) {
            // Not a folder on the way (a file): watch for it to change.
            Out[Dir.string()].Names.insert(Parts[I].string());
            return;
        }
        Dir = Next;
    }
}

std::map<std::string, Wanted> WantedFolders() {
    std::map<std::string, Wanted> Out;
    const std::string Preferred = PreferredDevice();
    if (!Preferred.empty()) {
        AddPath(Preferred, 0, Out);
        return Out;
    }
    Out[DevDir].Prefixes.push_back(FtdiPrefix);
    // The controller's stable name, which comes a moment after its tty (udev makes it).
    AddPath(RememberedDevice(), 0, Out);
    return Out;
}

} // namespace

void FailDeviceWatchStart(bool On) {
    StartFails.store(On, std::memory_order_relaxed);
}

DeviceWatch::~DeviceWatch() {
    Stop();
}

bool DeviceWatch::Start() {
    Stop();
    if (StartFails.load(std::memory_order_relaxed)) return false;
    Fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (Fd_ < 0) return false;
    if (!Rearm()) {
        Stop();
        return false;
    }
    return true;
}

void DeviceWatch::Stop() {
    if (Fd_ >= 0) close(Fd_); // removes every watch
    Fd_ = -1;
    Folders.clear();
    NamesMade_ = false;
}

bool DeviceWatch::Rearm() {
    std::map<int, Folder> Made;
    // A folder may vanish between the walk and its watch: walk again, a few times.
    for (int Try = 0; Try < 3; ++Try) {
        Made.clear();
        bool Vanished = false;
        for (auto &[Path, Want] : WantedFolders()) {
            const int Wd = inotify_add_watch(Fd_, Path.c_str(), WatchMask);
            if (Wd < 0) {
                Vanished = Vanished || errno == ENOENT || errno == ENOTDIR;
                continue;
            }
            // Two paths of one folder share its watch.
            Folder &F = Made[Wd];
            if (F.Path.empty()) F.Path = Path;
            F.Names.insert(Want.Names.begin(), Want.Names.end());
            F.Prefixes.insert(F.Prefixes.end(), Want.Prefixes.begin(), Want.Prefixes.end());
        }
        if (!Vanished) break;
    }
    for (const auto &[Wd, F] : Folders)
        if (!Made.count(Wd)) inotify_rm_watch(Fd_, Wd);
    Folders = std::move(Made);
    return !Folders.empty();
}

bool DeviceWatch::Relevant(int Wd, const char *Name, unsigned Mask) const {
    if (Mask & IN_Q_OVERFLOW) return true; // events were lost: look anyway
    const auto It = Folders.find(Wd);
    if (It == Folders.end()) return false; // a watch given up since
    if (Mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) return true;
    const Folder &F = It->second;
    if (F.Names.count(Name)) return true;
    for (const std::string &Prefix : F.Prefixes)
        if (std::strncmp(Name, Prefix.c_str(), Prefix.size()) == 0) return true;
    return false;
}

bool DeviceWatch::TakeEvents() {
    if (Fd_ < 0) return false;
    alignas(inotify_event) char Buffer[4096];
    bool Found = false;
    // Bounded: a flood of events is taken in later calls.
    for (int Reads = 0; Reads < 64; ++Reads) {
        const ssize_t N = read(Fd_, Buffer, sizeof Buffer);
        if (N < 0 && errno == EINTR) continue;
        if (N <= 0) break;
        const auto Size = static_cast<size_t>(N);
        size_t Offset = 0;
        while (Offset + sizeof(inotify_event) <= Size) {
            inotify_event Event;
            std::memcpy(&Event, Buffer + Offset, sizeof Event);
            const size_t NameAt = Offset + sizeof Event;
            if (Event.len > Size - NameAt) break;
            // The name is padded with NULs within len; keep it bounded all the same.
            const std::string Name(Buffer + NameAt, strnlen(Buffer + NameAt, Event.len));
            if (Relevant(Event.wd, Name.c_str(), Event.mask)) {
                Found = true;
                // Anything but new attributes may be a node made anew (lost events included).
                if (Event.mask & ~static_cast<uint32_t>(IN_ATTRIB)) NamesMade_ = true;
            }
            Offset = NameAt + Event.len;
        }
    }
    // No watch left to make (limits reached): the owner sees Active() false and looks by itself.
    if (Found && !Rearm()) Stop();
    return Found;
}

bool DeviceWatch::TakeNamesMade() {
    return std::exchange(NamesMade_, false);
}

std::map<std::string, std::set<std::string>> DeviceWatch::Watched() const {
    std::map<std::string, std::set<std::string>> Out;
    for (const auto &[Wd, F] : Folders) {
        auto &Names = Out[F.Path];
        Names.insert(F.Names.begin(), F.Names.end());
        for (const std::string &Prefix : F.Prefixes)
            Names.insert(Prefix + "*");
    }
    return Out;
}
