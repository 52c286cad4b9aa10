/*
 * Picks the folder for settings files, lists what it holds and creates it on request. An explicit
 * choice wins, then a program folder that already holds settings, then a folder under the user's
 * data directory. Nothing is cached, so a later call can give another answer once the environment
 * or the disk has changed. Choosing does not create the folder; that is a separate call, which
 * returns an error code.
 */
#include "settings/SettingsFolder.h"

#include "settings/SettingsFile.h"
#include "settings/SettingsValues.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

bool IsRegularFile(const fs::path &path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// An environment value that names an absolute folder; empty otherwise.
fs::path AbsoluteFromEnvironment(const char *name) {
    const char *value = std::getenv(name);
    if (!value || value[0] != '/') return {};
    return fs::path(value);
}

} // namespace

fs::path UserHomeFolder() {
    fs::path home = AbsoluteFromEnvironment("HOME");
    if (!home.empty()) return home;
    // sysconf gives -1 when the system states no limit, hence the fixed size. The strings of the
    // entry lie in this buffer, so it must outlive the copy into the returned path.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
    struct passwd entry {};
    struct passwd *found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && found->pw_dir[0] == '/')
        return fs::path(found->pw_dir);
    return {};
}

bool IsSettingsFileName(std::string_view name) {
    // The test for a leading dot also refuses a bare ".cfg"; the shortest name accepted is like
    // "a.cfg".
    if (name.empty() || name.front() == '.' || name.size() < 4) return false;
    const std::string_view extension = name.substr(name.size() - 4);
    const char lower[] = ".cfg";
    for (std::size_t i = 0; i < 4; ++i) {
        char c = extension[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i]) return false;
    }
    return true;
}

std::vector<std::string> ListSettingsFiles(const fs::path &folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::string name = it->path().filename().native();
        if (!IsSettingsFileName(name)) continue;
        // Kept apart from the loop's error, so that one entry whose status fails is skipped
        // without ending the listing.
        std::error_code statusError;
        if (!it->is_regular_file(statusError)) continue;
        names.push_back(std::move(name));
    }
    return names;
}

bool HoldsSettings(const fs::path &folder) {
    return IsRegularFile(folder / InitSetFileName) || IsRegularFile(folder / LastFileRecordName) ||
           !ListSettingsFiles(folder).empty();
}

fs::path UserSettingsFolder() {
    fs::path data = AbsoluteFromEnvironment("XDG_DATA_HOME");
    if (data.empty()) {
        const fs::path home = UserHomeFolder();
        if (home.empty()) return {};
        data = home / ".local" / "share";
    }
    return data / "kr7panel";
}

fs::path RunningProgramFolder() {
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : program.parent_path();
}

fs::path ChooseSettingsFolder(const fs::path &programFolder, const fs::path &chosen) {
    if (!chosen.empty()) {
        std::error_code error;
        const fs::path absolute = fs::absolute(chosen, error);
        return error ? chosen : absolute;
    }
    // Checked before the user's folder, so settings beside the program win even when both places
    // hold some.
    if (!programFolder.empty() && HoldsSettings(programFolder)) return programFolder;
    const fs::path user = UserSettingsFolder();
    return user.empty() ? programFolder : user;
}

std::error_code CreateSettingsFolder(const fs::path &folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return {};
    // Made one level at a time, so that every folder made here gets mode 0700, as the
    // freedesktop.org rules for data folders ask.
    fs::path partial;
    for (const fs::path &part : folder) {
        partial /= part;
        // The root cannot be made, and a trailing slash yields an empty last part. For "/a/b/"
        // only "/a" and "/a/b" reach mkdir.
        if (part.empty() || part == partial.root_path()) continue;
        if (::mkdir(partial.c_str(), 0700) == 0) continue;
        int error = errno;
        // An existing parent is normal here, and so is a folder another process has just made;
        // stat also accepts a link to a folder.
        if (error == EEXIST) {
            if (::stat(partial.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) continue;
            error = ENOTDIR;
        }
        return std::error_code(error, std::generic_category());
    }
    return {};
}
