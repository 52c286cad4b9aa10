// Tells when the device that the link would open may have come (back): a watch of the folders
// where its tty appears, so that a program waiting for a device sleeps instead of looking for
// it over and over.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

// What is watched follows the tty driver's device list: the device named with
// SetPreferredDevice when there is one, otherwise the FTDI converters' ttys (names beginning
// with "ttyUSB" in /dev) and the controller's remembered stable name. For a path: its folder
// (the nearest existing folder above it while its folder is missing), and for every symbolic
// link on the way (a folder reached through one, or the last component) the link's folder and
// the rest of the path along its target, since the link may be re-pointed. A name created,
// moved in, or given new attributes (a new node's permissions) there is reported; so is a
// watched folder that goes away. The watches are made anew after each report, since the path's
// folders and the links' targets may have changed.
//
// Linux inotify. The owner waits until Fd() is readable (poll, or a Qt socket notifier) and then
// calls TakeEvents(). One thread at a time.
class DeviceWatch {
  public:
    DeviceWatch() = default;
    ~DeviceWatch();
    DeviceWatch(const DeviceWatch &) = delete;
    DeviceWatch &operator=(const DeviceWatch &) = delete;

    // Starts watching (again); false when the system offers no watch (no inotify, or its
    // limits reached): the owner then looks by itself, at most once a second.
    bool Start();
    void Stop();
    bool Active() const { return Fd_ >= 0; }
    // Readable when events wait; -1 when not active.
    int Fd() const { return Fd_; }
    // Reads every waiting event without blocking. True when one of them may mean that the
    // device has come; the watches then follow the paths as they stand now (when none can be
    // made any more, the watch stops: Active() turns false).
    bool TakeEvents();
    // Whether an event taken since the last call was more than new attributes of a name (a
    // name created or moved in, a folder gone, lost events): a node there may be made anew.
    bool TakeNamesMade();

    // The folders watched now, each with the names looked for in it (a prefix ends in "*");
    // for tests.
    std::map<std::string, std::set<std::string>> Watched() const;

  private:
    struct Folder {
        std::string Path;
        std::set<std::string> Names; // exact names looked for
        std::vector<std::string> Prefixes;
    };
    // Puts the watches where the device's path now leads; false when none could be made.
    bool Rearm();
    bool Relevant(int Wd, const char *Name, unsigned Mask) const;

    int Fd_ = -1;
    bool NamesMade_ = false;
    std::map<int, Folder> Folders; // by watch descriptor
};

// For tests: while set, Start() fails as on a system without inotify.
void FailDeviceWatchStart(bool On);
