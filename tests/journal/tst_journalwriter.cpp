// The journal's writer and its files: entries written whole and in order by its own thread,
// from several threads at once, into the file of their day; the old files removed; a journal
// that cannot be written (its folder under a file, a full disk, a read-only folder) told once
// while appending goes on, the gap told once it can be written again; a disk that hangs never
// holding up the appending; two programs appending at once keeping every line whole; a program
// killed while it writes losing nothing written before, and its piece of a line never spoiling
// the next program's entry.
#include "journal/Journal.h"
#include "journal/JournalFiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utime.h>

namespace {

namespace fs = std::filesystem;

// 2024-05-01T12:03:07Z.
constexpr JournalMs May1 = 1714564987000;

JournalEntry Numbered(const std::string &tag, int n, JournalMs ms = May1, size_t length = 20) {
    JournalEntry entry;
    entry.Time = JournalClock::time_point(std::chrono::milliseconds(ms));
    entry.Event = JournalEvent::Sent;
    entry.Source = {JournalSource::Kind::Operator, {}, 0};
    entry.Device = "/dev/test";
    entry.Line = std::string(length, 'L');
    entry.Echo = JournalEcho::Match;
    entry.Reply = "ok";
    entry.Note = tag + " n=" + std::to_string(n);
    return entry;
}

std::vector<JournalRecord> ReadAll(const fs::path &folder, std::vector<std::string> *problems) {
    std::vector<std::string> own;
    std::vector<JournalRecord> records =
        ReadJournal(folder, std::nullopt, std::nullopt, problems ? *problems : own);
    return records;
}

// The numbers of the entries noted "TAG n=NUMBER", in the order read.
std::vector<int> NumbersOf(const std::vector<JournalRecord> &records, const std::string &tag) {
    std::vector<int> numbers;
    const std::string prefix = tag + " n=";
    for (const JournalRecord &record : records)
        if (record.Note.starts_with(prefix))
            numbers.push_back(std::stoi(record.Note.substr(prefix.size())));
    return numbers;
}

std::vector<int> Count(int count) {
    std::vector<int> numbers(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        numbers[static_cast<size_t>(i)] = i;
    return numbers;
}

QByteArray ReadFile(const fs::path &path) {
    QFile file(QString::fromStdString(path.native()));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void Touch(const fs::path &path, const QByteArray &content = "x") {
    QFile file(QString::fromStdString(path.native()));
    if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write %s", path.c_str());
    file.write(content);
}

// A helper program appending `count` entries as `name`.
void StartHelper(QProcess &helper, const fs::path &folder, const QString &name, int count,
                 int length) {
    helper.start(JOURNAL_WRITER_HELPER, {QString::fromStdString(folder.native()), name,
                                         QString::number(count), QString::number(length)});
}

const JournalDate May1Date{2024, 5, 1};

} // namespace

class JournalWriterTest : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> Dir;
    fs::path Folder;

  private slots:
    void initTestCase() {
        // The days of the files are those of UTC here, before any writer's thread reads them.
        qputenv("TZ", "UTC0");
        tzset();
    }
    void init() {
        Dir = std::make_unique<QTemporaryDir>();
        QVERIFY(Dir->isValid());
        Folder = fs::path(Dir->path().toStdString()) / "state" / "kr7panel";
    }
    void cleanup() {
        // A folder a test made read-only must let the temporary folder go.
        std::error_code error;
        if (fs::is_directory(Folder, error)) fs::permissions(Folder, fs::perms::owner_all, error);
        Dir.reset();
    }

    void WritesWholeLinesInOrder() {
        {
            Journal journal(Folder, "kr7panel");
            QCOMPARE(journal.Writer(), "kr7panel[" + std::to_string(getpid()) + "]");
            for (int n = 0; n < 100; ++n)
                journal.Append(Numbered("a", n));
            journal.Flush();
            QVERIFY(journal.Problem().empty());
        }
        const fs::path file = Folder / "journal-2024-05-01.tsv";
        const QByteArray content = ReadFile(file);
        QVERIFY(content.startsWith(QByteArray(JournalHeader) + "\n"));
        QVERIFY(content.endsWith("\n"));
        std::vector<std::string> problems;
        const std::vector<JournalRecord> records = ReadAll(Folder, &problems);
        QVERIFY(problems.empty());
        QCOMPARE(NumbersOf(records, "a"), Count(100));
        // The folder and the file are the user's alone.
        struct stat info {};
        QCOMPARE(::stat(Folder.c_str(), &info), 0);
        QCOMPARE(info.st_mode & 0777, mode_t(0700));
        QCOMPARE(::stat(file.c_str(), &info), 0);
        QCOMPARE(info.st_mode & 0777, mode_t(0600));
    }

    void SeveralThreadsAppendAtOnce() {
        constexpr int threads = 4, each = 1000;
        {
            Journal journal(Folder, "kr7panel");
            std::vector<std::thread> appending;
            for (int t = 0; t < threads; ++t)
                appending.emplace_back([&journal, t] {
                    for (int n = 0; n < each; ++n)
                        journal.Append(Numbered("t" + std::to_string(t), n));
                });
            for (std::thread &thread : appending)
                thread.join();
        }
        std::vector<std::string> problems;
        const std::vector<JournalRecord> records = ReadAll(Folder, &problems);
        QVERIFY(problems.empty());
        QCOMPARE(int(records.size()), threads * each);
        for (int t = 0; t < threads; ++t)
            QCOMPARE(NumbersOf(records, "t" + std::to_string(t)), Count(each));
    }

    void AFileEachDay() {
        {
            Journal journal(Folder, "kr7panel");
            const JournalMs midnight = May1 - (12 * 3600 + 3 * 60 + 7) * 1000;
            journal.Append(Numbered("d", 0, midnight - 1)); // 23:59:59.999
            journal.Append(Numbered("d", 1, midnight));     // 00:00:00.000
            journal.Append(Numbered("d", 2, May1));
        }
        QCOMPARE(ReadJournalText(ReadFile(Folder / "journal-2024-04-30.tsv").toStdString())
                     .Records.size(),
                 size_t(1));
        QCOMPARE(ReadJournalText(ReadFile(Folder / "journal-2024-05-01.tsv").toStdString())
                     .Records.size(),
                 size_t(2));
        QCOMPARE(NumbersOf(ReadAll(Folder, nullptr), "d"), Count(3));
    }

    void OldFilesRemoved() {
        QVERIFY(fs::create_directories(Folder));
        const auto day = [&](int daysBefore) {
            return Folder / DayFileName(DaysAfter(May1Date, -daysBefore));
        };
        for (int before : {400, 100, 90, 89, 1})
            Touch(day(before));
        Touch(Folder / "notes.txt");
        Touch(Folder / ".journal-left");
        Touch(Folder / ".journal-making");
        // A piece left by a writer that died while it made a day file, long ago.
        const utimbuf old{std::time(nullptr) - 7200, std::time(nullptr) - 7200};
        QCOMPARE(::utime((Folder / ".journal-left").c_str(), &old), 0);
        {
            // A writer starting the day removes what is older than 90 days.
            Journal journal(Folder, "kr7panel");
            journal.Append(Numbered("r", 0));
        }
        for (int before : {400, 100, 90})
            QVERIFY2(!fs::exists(day(before)), day(before).c_str());
        for (int before : {89, 1, 0})
            QVERIFY2(fs::exists(day(before)), day(before).c_str());
        QVERIFY(fs::exists(Folder / "notes.txt"));
        QVERIFY(!fs::exists(Folder / ".journal-left"));
        QVERIFY(fs::exists(Folder / ".journal-making"));
    }

    void SizeBoundRemovesTheOldestFirst() {
        QVERIFY(fs::create_directories(Folder));
        for (int before : {3, 2, 1})
            Touch(Folder / DayFileName(DaysAfter(May1Date, -before)), QByteArray(100, 'x'));
        Touch(Folder / DayFileName(May1Date), QByteArray(500, 'x'));
        QCOMPARE(RemoveOldDayFiles(Folder, May1Date, 650), 2);
        std::vector<DayFile> left = ListDayFiles(Folder);
        QCOMPARE(left.size(), size_t(2));
        QCOMPARE(left[0].Date, DaysAfter(May1Date, -1));
        // The newest day stays whatever its size.
        QCOMPARE(RemoveOldDayFiles(Folder, May1Date, 10), 1);
        left = ListDayFiles(Folder);
        QCOMPARE(left.size(), size_t(1));
        QCOMPARE(left[0].Date, May1Date);
    }

    void Unwritable_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("folder under a file") << "file";
        QTest::newRow("disk full") << "full";
        QTest::newRow("read-only folder") << "read-only";
    }
    void Unwritable() {
        QFETCH(QString, how);
        const fs::path file = Folder / "journal-2024-05-01.tsv";
        if (how == "file") {
            Touch(Folder.parent_path()); // "state" is a file: nothing can be made under it
        } else if (how == "full") {
            QVERIFY(fs::create_directories(Folder));
            fs::create_symlink("/dev/full", file);
        } else {
            if (geteuid() == 0) QSKIP("root writes into a read-only folder all the same");
            QVERIFY(fs::create_directories(Folder));
            fs::permissions(Folder, fs::perms::owner_read | fs::perms::owner_exec);
        }
        Journal journal(Folder, "kr7panel");
        QSignalSpy told(&journal, &Journal::Unwritable);
        for (int n = 0; n < 5; ++n)
            journal.Append(Numbered("u", n));
        journal.Flush();
        QVERIFY(told.wait(5000) || told.count() == 1);
        QVERIFY(!journal.Problem().empty());
        QVERIFY2(told.at(0).at(0).toString().contains(QString::fromStdString(Folder.native())),
                 qPrintable(told.at(0).at(0).toString()));
        // Told once, however many entries follow.
        for (int n = 5; n < 10; ++n)
            journal.Append(Numbered("u", n));
        journal.Flush();
        QTest::qWait(50);
        QCOMPARE(told.count(), 1);

        // Writable again: the gap is told first, then the entries go on.
        if (how == "file") fs::remove(Folder.parent_path());
        if (how == "full") fs::remove(file);
        if (how == "read-only") fs::permissions(Folder, fs::perms::owner_all);
        journal.Append(Numbered("u", 10));
        journal.Flush();
        std::vector<std::string> problems;
        const std::vector<JournalRecord> records = ReadAll(Folder, &problems);
        QVERIFY(problems.empty());
        QCOMPARE(records.size(), size_t(2));
        QCOMPARE(records[0].Event, JournalEvent::Lost);
        QVERIFY2(records[0].Note.starts_with("10 entries could not be written, from "
                                             "2024-05-01T12:03:07.000+00:00 to "),
                 records[0].Note.c_str());
        QCOMPARE(NumbersOf(records, "u"), std::vector<int>{10});
        QCOMPARE(told.count(), 1);
    }

    void AHangingDiskNeverHoldsUpAppending() {
        // The day file leads to a pipe that nobody reads: the writer's thread stops in write()
        // once the pipe is full, as on a disk that hangs.
        QVERIFY(fs::create_directories(Folder));
        const fs::path pipe = Folder / "pipe";
        QCOMPARE(::mkfifo(pipe.c_str(), 0600), 0);
        const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
        QVERIFY(reader >= 0);
        const fs::path file = Folder / "journal-2024-05-01.tsv";
        fs::create_symlink(pipe, file);
        // The writer may hold a whole queue's worth when it stops: twice that and more is handed
        // over, so that the queue fills up behind it.
        const int total = 2 * int(Journal::MaxWaiting) + 600;
        QByteArray piped;
        {
            Journal journal(Folder, "kr7panel");
            for (int n = 0; n < total; ++n)
                journal.Append(Numbered("h", n, May1, 500));
            // Everything was handed over while the writer hangs; now the disk comes back.
            fs::remove(file);
            fs::remove(pipe);
            QVERIFY(WaitFor([&] {
                char bytes[65536];
                const ssize_t got = ::read(reader, bytes, sizeof bytes);
                if (got > 0) piped.append(bytes, got);
                return fs::exists(file);
            }));
            journal.Flush();
            char bytes[65536];
            for (ssize_t got; (got = ::read(reader, bytes, sizeof bytes)) > 0;)
                piped.append(bytes, got);
        }
        ::close(reader);
        const std::vector<JournalRecord> records = ReadAll(Folder, nullptr);
        const auto gap = std::find_if(records.begin(), records.end(), [](const JournalRecord &r) {
            return r.Event == JournalEvent::Lost;
        });
        QVERIFY(gap != records.end());
        QVERIFY2(gap->Note.find("fell behind") != std::string::npos, gap->Note.c_str());
        const int lost = std::stoi(gap->Note);
        QVERIFY(lost > 0);
        // Every entry went into the pipe, into the file, or is counted as lost.
        const int inPipe = int(piped.count('\n'));
        QCOMPARE(inPipe + int(NumbersOf(records, "h").size()) + lost, total);
    }

    void TwoProgramsAppendAtOnce() {
        constexpr int count = 1500;
        QProcess first, second;
        // Lines of a few hundred bytes, so that appends often cross the file's pages.
        StartHelper(first, Folder, "first", count, 300);
        StartHelper(second, Folder, "second", count, 300);
        QVERIFY(first.waitForFinished(60000) && second.waitForFinished(60000));
        QCOMPARE(first.exitCode(), 0);
        QCOMPARE(second.exitCode(), 0);
        std::vector<std::string> problems;
        const std::vector<JournalRecord> records = ReadAll(Folder, &problems);
        QVERIFY2(problems.empty(), problems.empty() ? "" : problems.front().c_str());
        QCOMPARE(int(records.size()), 2 * count);
        const auto numbers = [&](const std::string &program) {
            std::vector<int> found;
            for (const JournalRecord &record : records)
                if (record.Program == program) found.push_back(std::stoi(record.Note.substr(2)));
            return found;
        };
        QCOMPARE(numbers("first"), Count(count));
        QCOMPARE(numbers("second"), Count(count));
        // Only the first line of the day's file names the columns.
        const QByteArray content = ReadFile(ListDayFiles(Folder).back().Path);
        QCOMPARE(content.count(QByteArray(JournalHeader)), qsizetype(1));
        QVERIFY(content.startsWith(JournalHeader));
    }

    void KilledWhileWriting() {
        QProcess helper;
        StartHelper(helper, Folder, "killed", 0, 400);
        QVERIFY(helper.waitForReadyRead(30000));
        QTest::qWait(30);
        QCOMPARE(::kill(static_cast<pid_t>(helper.processId()), SIGKILL), 0);
        QVERIFY(helper.waitForFinished(10000));
        std::vector<std::string> problems;
        const std::vector<JournalRecord> killed = ReadAll(Folder, &problems);
        // At most the line being written is lost or left in pieces; every earlier one is whole.
        QVERIFY(problems.size() <= 1);
        std::vector<int> written;
        for (const JournalRecord &record : killed)
            written.push_back(std::stoi(record.Note.substr(2)));
        QVERIFY(written.size() >= 64);
        QCOMPARE(written, Count(int(written.size())));

        // The next program's entry is read whole, whatever the killed one left.
        {
            Journal journal(Folder, "kr7panel");
            journal.Append(Numbered("next", 0, MsOf(JournalClock::now())));
        }
        problems.clear();
        const std::vector<JournalRecord> after = ReadAll(Folder, &problems);
        QVERIFY(problems.size() <= 1);
        QCOMPARE(NumbersOf(after, "next"), std::vector<int>{0});
    }

    void APieceOfALineNeverSpoilsTheNextEntry() {
        // What a writer killed in the middle of its write() leaves: a line without its end.
        {
            Journal journal(Folder, "kr7panel");
            journal.Append(Numbered("p", 0));
        }
        const fs::path file = Folder / "journal-2024-05-01.tsv";
        {
            QFile open(QString::fromStdString(file.native()));
            QVERIFY(open.open(QIODevice::Append));
            open.write("2024-05-01T12:03:07.500+00:00\tkr7ctl[9]\tsent\tkr7ctl\t/dev/te");
        }
        {
            Journal journal(Folder, "kr7panel");
            journal.Append(Numbered("p", 1));
        }
        std::vector<std::string> problems;
        const std::vector<JournalRecord> records = ReadAll(Folder, &problems);
        QCOMPARE(NumbersOf(records, "p"), Count(2));
        QCOMPARE(problems.size(), size_t(1)); // the piece, told as not a whole entry
    }

  private:
    static bool WaitFor(const std::function<bool()> &done) {
        for (int i = 0; i < 2000; ++i) {
            if (done()) return true;
            QTest::qWait(5);
        }
        return false;
    }
};

QTEST_GUILESS_MAIN(JournalWriterTest)
#include "tst_journalwriter.moc"
