#include "journal/Journal.h"

#include "journal/JournalFiles.h"
#include "link/TtyDriver.h"

#include <QMetaObject>
#include <QSocketNotifier>
#include <cerrno>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace fs = std::filesystem;

namespace {

// strerror() may share its buffer between threads; the category's message does not.
std::string ErrorText(int error) {
    return std::generic_category().message(error);
}

bool EndsInNewline(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size == 0) return true;
    char last = '\n';
    return ::pread(fd, &last, 1, info.st_size - 1) != 1 || last == '\n';
}

} // namespace

Journal::Journal(fs::path folder, std::string program, QObject *parent)
    : QObject(parent), Where(std::move(folder)), WriterText(ProgramText(program, ::getpid())) {
    Bell = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (Bell >= 0) {
        BellNotifier = new QSocketNotifier(Bell, QSocketNotifier::Read, this);
        connect(BellNotifier, &QSocketNotifier::activated, this, &Journal::TellProblem);
    }
    try {
        Writing = std::thread([this] { Run(); });
    } catch (const std::system_error &error) {
        NoWriter = true;
        NoteProblem(std::string("its writing thread cannot start: ") + error.what());
    }
}

Journal::~Journal() {
    {
        std::lock_guard lock(Mutex);
        Stopping = true;
    }
    WakeWriter.notify_one();
    if (Writing.joinable()) Writing.join();
    delete BellNotifier;
    BellNotifier = nullptr;
    if (Bell >= 0) ::close(Bell);
}

void Journal::Append(JournalEntry entry) {
    {
        std::lock_guard lock(Mutex);
        if (Waiting.size() >= MaxWaiting || NoWriter) {
            if (DroppedWhileBehind++ == 0) DroppedFrom = entry.Time;
            DroppedUntil = entry.Time;
            return;
        }
        Waiting.push_back(std::move(entry));
    }
    WakeWriter.notify_one();
}

void Journal::Flush() {
    std::unique_lock lock(Mutex);
    Drained.wait(lock, [this] { return (Waiting.empty() && !Busy) || NoWriter; });
}

std::string Journal::Problem() const {
    std::lock_guard lock(Mutex);
    return ProblemText;
}

void Journal::Run() {
    // Swapped with the queue, so that both keep their room and the sending path rarely
    // allocates.
    std::vector<JournalEntry> batch;
    std::unique_lock lock(Mutex);
    for (;;) {
        WakeWriter.wait(lock, [this] { return !Waiting.empty() || Stopping; });
        if (Waiting.empty()) break;
        batch.swap(Waiting);
        const uint64_t dropped = std::exchange(DroppedWhileBehind, 0);
        const auto droppedFrom = DroppedFrom;
        const auto droppedUntil = DroppedUntil;
        Busy = true;
        lock.unlock();
        if (dropped > 0) {
            if (LostCount == 0) {
                LostFrom = droppedFrom;
                LostWhy = "the journal's writing fell behind";
            }
            LostCount += dropped;
            LostUntil = droppedUntil;
        }
        WriteBatch(batch);
        batch.clear();
        lock.lock();
        Busy = false;
        Drained.notify_all();
    }
    lock.unlock();
    CloseFile();
}

void Journal::WriteBatch(std::vector<JournalEntry> &batch) {
    bool written = false;
    for (JournalEntry &entry : batch) {
        std::string device = DeviceName(entry);
        if (entry.Event == JournalEvent::Connected && device != entry.Device)
            entry.Note += (entry.Note.empty() ? "opened as " : "; opened as ") + entry.Device;
        if (!OpenFileFor(LocalDateOf(MsOf(entry.Time)))) {
            NoteLost(entry, LastOpenProblem);
            continue;
        }
        if (LostCount > 0) {
            // The gap is told before anything after it, with the time it began.
            JournalEntry lost;
            lost.Time = LostFrom;
            lost.Event = JournalEvent::Lost;
            lost.Note = std::to_string(LostCount) + (LostCount == 1 ? " entry" : " entries") +
                        " could not be written, from " + JournalTimeText(MsOf(LostFrom)) + " to " +
                        JournalTimeText(MsOf(LostUntil)) + ": " + LostWhy;
            if (!WriteLine(JournalLineOf(lost, WriterText, {}), entry)) continue;
            LostCount = 0;
            LostWhy.clear();
        }
        if (WriteLine(JournalLineOf(entry, WriterText, device), entry)) written = true;
    }
    // On the disk before the writer sleeps: what was written survives a crash of the system too.
    if (written && Fd >= 0) ::fdatasync(Fd);
    if (BytesSinceCleaning > MaxJournalBytes / 16) {
        RemoveOldDayFiles(Where, FileDate);
        BytesSinceCleaning = 0;
    }
}

bool Journal::WriteLine(const std::string &line, const JournalEntry &entry) {
    // One write() of the whole line: with O_APPEND it lands whole at the end of the file,
    // whichever other program appends at the same time.
    const std::string ended = FileEndsInLine ? std::string() : "\n";
    const std::string &bytes = ended.empty() ? line : ended + line;
    ssize_t written = 0;
    do {
        written = ::write(Fd, bytes.data(), bytes.size());
    } while (written < 0 && errno == EINTR);
    if (written == static_cast<ssize_t>(bytes.size())) {
        FileEndsInLine = true;
        BytesSinceCleaning += bytes.size();
        return true;
    }
    const int error = written < 0 ? errno : ENOSPC;
    NoteLost(entry,
             "cannot write " + (Where / DayFileName(FileDate)).native() + ": " + ErrorText(error));
    // Opened anew for the next line: the file may be another one once it can be written (a
    // full disk's file moved away, the folder made writable again).
    CloseFile();
    // A piece of the line went in: the next line starts on a line of its own, and the reader
    // leaves the piece out.
    if (written > 0) PieceLeft = true;
    return false;
}

bool Journal::OpenFileFor(const JournalDate &date) {
    if (Fd >= 0 && date == FileDate) {
        // A file removed meanwhile (by hand) is made anew rather than written into unseen.
        struct stat info {};
        if (::fstat(Fd, &info) == 0 && info.st_nlink > 0) return true;
    }
    CloseFile();
    // The old files go when a writer starts a day; several writers doing so at once remove
    // only files of days long past, which nobody writes any more.
    if (CleanedFor != date) {
        RemoveOldDayFiles(Where, date);
        CleanedFor = date;
        BytesSinceCleaning = 0;
    }
    const fs::path path = Where / DayFileName(date);
    std::error_code error;
    Fd = OpenDayFile(path, error);
    if (Fd < 0) {
        LastOpenProblem = "cannot open " + path.native() + ": " + error.message();
        return false;
    }
    FileDate = date;
    FileEndsInLine = !std::exchange(PieceLeft, false) && EndsInNewline(Fd);
    return true;
}

void Journal::CloseFile() {
    if (Fd >= 0) ::close(Fd);
    Fd = -1;
}

void Journal::NoteLost(const JournalEntry &entry, const std::string &why) {
    if (LostCount++ == 0) {
        LostFrom = entry.Time;
        LostWhy = why;
    }
    LostUntil = entry.Time;
    NoteProblem(why);
}

void Journal::NoteProblem(const std::string &why) {
    bool ring = false;
    {
        std::lock_guard lock(Mutex);
        if (ProblemText.empty()) ProblemText = why;
        ring = !std::exchange(Rung, true);
    }
    if (!ring) return;
    if (Bell >= 0) {
        const uint64_t one = 1;
        while (::write(Bell, &one, sizeof one) < 0 && errno == EINTR) {
        }
    } else {
        QMetaObject::invokeMethod(this, "TellProblem", Qt::QueuedConnection);
    }
}

void Journal::TellProblem() {
    if (Bell >= 0) {
        uint64_t rings = 0;
        while (::read(Bell, &rings, sizeof rings) < 0 && errno == EINTR) {
        }
    }
    const QString why = QString::fromStdString(Problem());
    if (Told || why.isEmpty()) return;
    Told = true;
    emit Unwritable(why);
}

std::string Journal::DeviceName(const JournalEntry &entry) {
    const std::string &path = entry.Device;
    if (path.empty()) return {};
    const auto known = DeviceNames.find(path);
    // A connection names the device anew: the same tty number may be another converter now.
    if (known != DeviceNames.end() && entry.Event != JournalEvent::Connected &&
        entry.Event != JournalEvent::ConnectFailed)
        return known->second;
    // The converter's stable name stays the same whatever tty number it gets and whichever
    // program names it how; a device without one keeps the name it was opened by (a symbolic
    // link of the lab's own stays, where the tty it leads to may change when plugged in again).
    std::string name = StableNameOf(path);
    if (name.empty()) name = path;
    DeviceNames[path] = name;
    return name;
}
