// A program that appends numbered entries to a journal, as a panel or kr7ctl of its own would,
// for the tests of several programs appending at once and of one killed while it writes.
// Usage: journal_writer_helper FOLDER NAME COUNT LENGTH
// Appends COUNT entries (0: until killed), each noted "n=NUMBER" with a line of LENGTH bytes,
// waiting for its writer every 32 entries so that none is given up for a writer that fell
// behind. Prints "writing" once the first entries are written.
#include "journal/Journal.h"

#include <QCoreApplication>
#include <cstdio>
#include <string>

int main(int argc, char **argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: journal_writer_helper FOLDER NAME COUNT LENGTH\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    const std::string name = argv[2];
    const long count = std::stol(argv[3]);
    const std::string line(static_cast<size_t>(std::stol(argv[4])), 'S');
    Journal journal(argv[1], name);
    for (long n = 0; count == 0 || n < count; ++n) {
        JournalEntry entry;
        entry.Time = JournalClock::now();
        entry.Event = JournalEvent::Sent;
        entry.Source = {JournalSource::Kind::Program, name, 0};
        entry.Device = "/dev/helper";
        entry.Line = line;
        entry.Echo = JournalEcho::Match;
        entry.Reply = "ok\r";
        entry.Note = "n=" + std::to_string(n);
        journal.Append(std::move(entry));
        if (n % 32 == 31) journal.Flush();
        if (n == 63) {
            std::puts("writing");
            std::fflush(stdout);
        }
    }
    journal.Flush();
    return journal.Problem().empty() ? 0 : 1;
}
