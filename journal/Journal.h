#pragma once
// The journal's writer: entries handed over from the sending path are written by a thread of
// the journal's own, so that no send waits for a disk. The sending path only moves the entry
// into a queue under a mutex; the thread takes every entry that waits, formats each into one
// line and appends it to the day's file with one write() (O_APPEND), then has the file's data
// reach the disk (fdatasync) before it sleeps again, so that a crash of the program or of the
// system loses at most the entries still on their way, never one written before them.
//
// A journal that cannot be written (its folder cannot be made, the disk is full, the folder is
// read-only) is told once, with the reason, through Unwritable(), emitted on the owner's thread
// (the one that made the journal, running its event loop): the writer's thread rings an eventfd
// that a notifier of the owner's hears, so the owner may show it in its window at once. The
// entries meanwhile are counted, and once writing works again an entry says how many were lost
// and when, so that a reader knows of the gap. Nothing else changes: sending goes on.
//
// QtCore (the signal and the notifier that carries it across threads) and the standard
// library.
#include "journal/JournalEntry.h"
#include "journal/JournalFormat.h"

#include <QObject>
#include <QString>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class QSocketNotifier;

class Journal : public QObject {
    Q_OBJECT
  public:
    // Appends to the day files of `folder` as `program` (its name; the process id is added).
    explicit Journal(std::filesystem::path folder, std::string program, QObject *parent = nullptr);
    // Writes what waits, then ends the thread.
    ~Journal() override;
    Journal(const Journal &) = delete;
    Journal &operator=(const Journal &) = delete;

    // Any thread: hands an entry to the writer and returns at once. While the writer is this far
    // behind (a disk that hangs), the entry is counted as lost instead of kept.
    static constexpr std::size_t MaxWaiting = 4096;
    void Append(JournalEntry entry);
    // Waits until every entry appended so far has been written, or given up as lost.
    void Flush();

    const std::filesystem::path &Folder() const { return Where; }
    // The writer as the program column names it: "kr7panel[1234]".
    const std::string &Writer() const { return WriterText; }
    // Why the journal could not be written, as first met; empty while it could.
    std::string Problem() const;

  signals:
    // The journal could not be written (the folder, and why); emitted once, on the owner's
    // thread.
    void Unwritable(const QString &why);

  private:
    // The writer's thread.
    void Run();
    void WriteBatch(std::vector<JournalEntry> &batch);
    bool WriteLine(const std::string &line, const JournalEntry &entry);
    // The file of `date` open for appending; false when it cannot be.
    bool OpenFileFor(const JournalDate &date);
    void CloseFile();
    void NoteLost(const JournalEntry &entry, const std::string &why);
    void NoteProblem(const std::string &why);
    std::string DeviceName(const JournalEntry &entry);
    // The owner's thread: the bell rang.
    Q_INVOKABLE void TellProblem();

    const std::filesystem::path Where;
    const std::string WriterText;

    mutable std::mutex Mutex;
    std::condition_variable WakeWriter;
    std::condition_variable Drained;
    std::vector<JournalEntry> Waiting; // guarded by Mutex
    bool Stopping = false;             // guarded by Mutex
    bool Busy = false;                 // guarded by Mutex: a batch is being written
    uint64_t DroppedWhileBehind = 0;   // guarded by Mutex
    JournalClock::time_point DroppedFrom, DroppedUntil; // guarded by Mutex
    std::string ProblemText;                            // guarded by Mutex
    bool Rung = false;                                  // guarded by Mutex
    bool NoWriter = false; // the thread could not start: entries are counted, never kept

    // The writer thread's own.
    int Fd = -1;
    JournalDate FileDate;
    bool FileEndsInLine = true; // false: a piece of a line was left; the next write ends it first
    bool PieceLeft = false;     // a failed write left a piece of a line in the file it closed
    std::optional<JournalDate> CleanedFor;
    uint64_t BytesSinceCleaning = 0;
    uint64_t LostCount = 0;
    JournalClock::time_point LostFrom, LostUntil;
    std::string LostWhy;
    std::string LastOpenProblem;
    std::map<std::string, std::string> DeviceNames; // path -> the controller's name

    // The owner's thread.
    int Bell = -1; // eventfd: the writer met a problem
    QSocketNotifier *BellNotifier = nullptr;
    bool Told = false;

    std::thread Writing; // last: started once everything above is ready
};
