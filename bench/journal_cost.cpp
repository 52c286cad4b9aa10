// The journal's cost on the sending path: what the program's own thread does for each line it
// sends (the recorder keeps the line with its time when it goes, and hands the whole entry to
// the journal's queue when its echo is checked), with the journal's thread writing to a folder
// of its own meanwhile. Lines one at a time with a pause between them, as a panel or a sweep sends
// them (the writer sleeps between lines and each hand-over wakes it), and in one burst as long
// as the journal's queue holds (the writer behind, the queue filling, yet no entry given up as
// lost, which would cost less than keeping it); then how fast the writer's thread puts lines on
// the disk. What was written is read back and counted. QtCore only.
#include "bench/BenchSupport.h"
#include "journal/Journal.h"
#include "journal/JournalFiles.h"
#include "journal/JournalRecorder.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using bench::Clock;
using bench::Us;

constexpr char Line[] = "S1 100000/E1 150000\r";
constexpr char Echo[] = "S1=100000/E1=150000\r";
constexpr int PacedLines = 2000;
// Not more than the queue holds when the burst begins empty: a longer burst would be timed partly
// on entries the journal counts as lost and drops.
constexpr int BurstLines = static_cast<int>(Journal::MaxWaiting);
constexpr int WriterLines = 20000;

const JournalSource Operator{JournalSource::Kind::Operator, {}, 0};

// The recorder's work for one line: kept when sent, handed over with its echo.
double OneLine(JournalRecorder &recorder) {
    const auto begin = Clock::now();
    recorder.LineSent(Line, Operator);
    recorder.EchoChecked(Line, Echo, true);
    return Us(Clock::now() - begin);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "journal_cost: no temporary folder\n");
        return 1;
    }
    Journal journal(folder.path().toStdString(), "journal_cost");
    std::vector<double> paced, burst;
    {
        JournalRecorder recorder(journal);
        recorder.ConnectionChanged(JournalRecorder::Link::Connected, "/dev/bench", {},
                                   "KR7usb Ver1.00\r");
        journal.Flush();
        // A line every 250 us, about as fast as kr7ctl's sweep sends them against the simulator.
        for (int i = 0; i < PacedLines; ++i) {
            paced.push_back(OneLine(recorder));
            std::this_thread::sleep_for(std::chrono::microseconds(250));
        }
        journal.Flush();
        for (int i = 0; i < BurstLines; ++i)
            burst.push_back(OneLine(recorder));
    }
    const auto drainBegin = Clock::now();
    journal.Flush();
    const double drainMs = Us(Clock::now() - drainBegin) / 1000.0;
    if (!journal.Problem().empty()) {
        std::fprintf(stderr, "journal_cost: the journal could not be written: %s\n",
                     journal.Problem().c_str());
        return 1;
    }

    // Every line of the paced run and of the burst is in the journal, none counted as lost.
    std::vector<std::string> problems;
    const std::vector<JournalRecord> written =
        ReadJournal(folder.path().toStdString(), std::nullopt, std::nullopt, problems);
    const auto count = [&written](JournalEvent event) {
        return std::count_if(written.begin(), written.end(), [event](const JournalRecord &record) {
            return record.Event == event;
        });
    };
    const std::ptrdiff_t sentWritten = count(JournalEvent::Sent),
                         lostEntries = count(JournalEvent::Lost);
    if (sentWritten != PacedLines + BurstLines || lostEntries != 0) {
        std::fprintf(stderr,
                     "journal_cost: %td of %d lines written, %td entries telling of lost ones\n",
                     sentWritten, PacedLines + BurstLines, lostEntries);
        return 1;
    }

    // The writer alone: entries handed over at once, then the time until all are on the disk.
    std::vector<JournalEntry> entries(WriterLines);
    for (JournalEntry &entry : entries) {
        entry.Time = JournalClock::now();
        entry.Source = Operator;
        entry.Device = "/dev/bench";
        entry.Line = Line;
        entry.Echo = JournalEcho::Match;
        entry.Reply = Echo;
    }
    int handed = 0;
    const auto writeBegin = Clock::now();
    for (JournalEntry &entry : entries) {
        journal.Append(std::move(entry));
        // Not more than the queue holds: none is to be counted lost here.
        if (++handed % int(Journal::MaxWaiting / 2) == 0) journal.Flush();
    }
    journal.Flush();
    const double writeSeconds = Us(Clock::now() - writeBegin) / 1e6;

    const bench::Figures p = bench::Summarise(paced), b = bench::Summarise(burst);
    std::printf("the journal's cost per line on the sending path (kept when sent, handed over "
                "with its echo)\n");
    const std::string pacedLabel = "a line every 250 us (" + std::to_string(PacedLines) + "):";
    const std::string burstLabel =
        "a burst of " + std::to_string(BurstLines) + ", all the queue holds:";
    std::printf("  %-38s median %6.2f us   p99 %6.2f us   (goal: under 50 us)\n",
                pacedLabel.c_str(), p.Median, p.P99);
    std::printf("  %-38s median %6.2f us   p99 %6.2f us   (every line written; the writer then "
                "needed %.1f ms more)\n",
                burstLabel.c_str(), b.Median, b.P99, drainMs);
    std::printf("  the writer's thread alone, %d lines: %.0f lines per second (formatted, "
                "appended, fdatasync after each batch)\n",
                WriterLines, WriterLines / writeSeconds);
    return 0;
}
