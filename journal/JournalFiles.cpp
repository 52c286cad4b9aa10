/*
 * Finds, makes, opens, prunes and reads the journal's day files, one for each local date, with the
 * date in the name. ListDayFiles recognises them by that name and sorts them oldest first, and
 * both pruning and reading work from its list. A writer goes through OpenDayFile, which has a
 * missing file made and then opens it. Several programs may do this at once without a lock, so a
 * file that another writer made first counts as success.
 */
#include "journal/JournalFiles.h"

#include "settings/SettingsFolder.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view DayPrefix = "journal-";
constexpr std::string_view DaySuffix = ".tsv";
// A writer makes a new day file under such a name first, then links it in whole.
constexpr std::string_view MakingPrefix = ".journal-";
// A file being made is linked in at once; one this old was left by a writer that died.
constexpr int MakingLeftAfterSeconds = 3600;

// Takes errno as it stands, so it has to run before another call, such as close(), can overwrite
// it.
std::error_code LastError() {
    return {errno, std::generic_category()};
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        // An interrupted call has taken nothing and is repeated; a short write has its bytes cut
        // off the front and goes on with the rest.
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

// Makes the day file with its first line, complete before anyone can append to it.
std::error_code MakeDayFile(const fs::path &path) {
    const fs::path folder = path.parent_path();
    if (std::error_code error = CreateSettingsFolder(folder)) return error;
    const std::string header = std::string(JournalHeader) + "\n";
    // Lies in the same folder as the day file because link() cannot cross file systems. mkostemp()
    // overwrites the X's in place, so pattern then holds the real name for link() and unlink().
    std::string pattern = (folder / (std::string(MakingPrefix) + "XXXXXX")).native();
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC); // mode 0600
    if (fd < 0) return LastError();
    const bool written = WriteAll(fd, header);
    std::error_code error = written ? std::error_code() : LastError();
    ::close(fd);
    // link() refuses a name that exists, where rename() would replace a file another writer has
    // made and perhaps already filled.
    if (!error && ::link(pattern.c_str(), path.c_str()) != 0 && errno != EEXIST) {
        // A file system without hard links: made in place, where a writer that opens the file
        // in the same instant may get its entry in before the column names.
        const int direct =
            ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (direct >= 0) {
            if (!WriteAll(direct, header)) error = LastError();
            ::close(direct);
        } else if (errno != EEXIST) {
            error = LastError();
        }
    }
    ::unlink(pattern.c_str());
    return error;
}

std::string ReadWholeFile(const fs::path &path, bool &failed) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    if (in) content << in.rdbuf();
    failed = !in && !in.eof();
    return std::move(content).str();
}

} // namespace

fs::path UserJournalFolder() {
    const char *state = std::getenv("XDG_STATE_HOME");
    // A relative path is passed over, since the folder would then depend on the directory the
    // program runs in.
    if (state && state[0] == '/') return fs::path(state) / "kr7panel";
    const fs::path home = UserHomeFolder();
    if (home.empty()) return {};
    return home / ".local" / "state" / "kr7panel";
}

std::string DayFileName(const JournalDate &date) {
    return std::string(DayPrefix) + DateText(date) + std::string(DaySuffix);
}

std::optional<JournalDate> DateOfDayFileName(const std::string &name) {
    const std::string_view text = name;
    // The exact length makes the 10 characters cut out below the whole date part:
    // "journal-2024-03-09.tsv" passes, and the same name with "-2" before the suffix does not.
    if (text.size() != DayPrefix.size() + 10 + DaySuffix.size() || !text.starts_with(DayPrefix) ||
        !text.ends_with(DaySuffix))
        return std::nullopt;
    const std::string_view date = text.substr(DayPrefix.size(), 10);
    std::string error;
    // A date is read as ReadTimeArgument reads one, so that only real dates count.
    if (date.find_first_not_of("0123456789-") != std::string_view::npos ||
        !ReadTimeArgument(date, 0, error))
        return std::nullopt;
    const auto number = [&](size_t at, size_t count) {
        int value = 0;
        for (size_t i = at; i < at + count; ++i)
            value = value * 10 + (date[i] - '0');
        return value;
    };
    return JournalDate{number(0, 4), number(5, 2), number(8, 2)};
}

std::vector<DayFile> ListDayFiles(const fs::path &folder) {
    std::vector<DayFile> files;
    std::error_code error;
    // A folder that is missing or cannot be read sets error, so the loop does not start and the
    // list is empty.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::optional<JournalDate> date = DateOfDayFileName(it->path().filename().native());
        std::error_code statusError;
        if (!date || !it->is_regular_file(statusError)) continue;
        const std::uintmax_t bytes = it->file_size(statusError);
        files.push_back({*date, it->path(), statusError ? 0 : bytes});
    }
    std::sort(files.begin(), files.end(),
              [](const DayFile &a, const DayFile &b) { return a.Date < b.Date; });
    return files;
}

int RemoveOldDayFiles(const fs::path &folder, const JournalDate &today, std::uintmax_t maxBytes) {
    int removed = 0;
    const auto remove = [&removed](const fs::path &path) {
        if (::unlink(path.c_str()) == 0) ++removed;
    };
    // Today is one of the kept days: were KeepDays 30, the oldest kept would be 29 days back.
    const JournalDate oldestKept = DaysAfter(today, -(KeepDays - 1));
    std::vector<DayFile> kept;
    for (DayFile &file : ListDayFiles(folder)) {
        if (file.Date < oldestKept)
            remove(file.Path);
        else
            kept.push_back(std::move(file));
    }
    std::uintmax_t total = 0;
    for (const DayFile &file : kept)
        total += file.Bytes;
    // With older files of 50, 40 and 30 bytes and a limit of 80, the total of 120 drops to 70 once
    // the oldest goes, and the loop ends. Files of today or later stay even over the limit, as
    // writers may have them open.
    for (const DayFile &file : kept) {
        if (total <= maxBytes || !(file.Date < today)) break;
        remove(file.Path);
        total -= file.Bytes;
    }
    std::error_code error;
    const auto now = fs::file_time_type::clock::now();
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (!it->path().filename().native().starts_with(MakingPrefix)) continue;
        std::error_code timeError;
        const auto changed = it->last_write_time(timeError);
        // A young file may belong to another writer still between mkostemp() and link(), so age
        // decides; one whose time cannot be read is left alone.
        if (!timeError && now - changed > std::chrono::seconds(MakingLeftAfterSeconds))
            remove(it->path());
    }
    return removed;
}

int OpenDayFile(const fs::path &path, std::error_code &error) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Without O_CREAT a missing file has to come from MakeDayFile, which puts the header in.
        // Read access is needed because the journal's writer looks at the last byte to see whether
        // it ends a line.
        const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
        if (fd >= 0) {
            error.clear();
            return fd;
        }
        error = LastError();
        // Other failures would not be cured by making the file, and the second round is there just
        // to open what was made.
        if (errno != ENOENT || attempt > 0) break;
        if (std::error_code made = MakeDayFile(path)) {
            error = made;
            break;
        }
    }
    return -1;
}

std::vector<JournalRecord> ReadJournal(const fs::path &folder, std::optional<JournalMs> from,
                                       std::optional<JournalMs> to,
                                       std::vector<std::string> &problems) {
    std::optional<JournalDate> firstDay;
    // Files are named by the local date at writing, so after a change of time zone an entry from
    // the start of the span may lie in the file of the day before.
    if (from) firstDay = DaysAfter(LocalDateOf(*from), -1);
    std::vector<JournalRecord> records;
    for (const DayFile &file : ListDayFiles(folder)) {
        if (firstDay && file.Date < *firstDay) continue;
        bool failed = false;
        const std::string content = ReadWholeFile(file.Path, failed);
        if (failed) {
            problems.push_back(file.Path.native() + " cannot be read: " + std::strerror(errno));
            continue;
        }
        JournalText text = ReadJournalText(content);
        if (text.Unreadable > 0)
            problems.push_back(file.Path.native() + ": " + std::to_string(text.Unreadable) +
                               (text.Unreadable == 1 ? " line is" : " lines are") +
                               " not a whole entry and left out");
        for (JournalRecord &record : text.Records)
            if ((!from || record.Time >= *from) && (!to || record.Time < *to))
                records.push_back(std::move(record));
    }
    // Stable, so entries with equal times keep the order in which they were read.
    std::stable_sort(
        records.begin(), records.end(),
        [](const JournalRecord &a, const JournalRecord &b) { return a.Time < b.Time; });
    return records;
}
