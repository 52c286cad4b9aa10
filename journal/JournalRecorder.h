#pragma once
// What a program that talks to the controller tells the journal, made into its entries. A line
// sent waits here until its echo is checked, or until the connection or the program ends
// without one, and goes to the journal then as one entry with the time it was sent, its source,
// its echo and the verdict; the connection's changes go as they come. The program's own thread
// only (the panel's window thread, kr7ctl's): it moves entries into the journal's queue and never
// waits for the disk. QtCore (the session's signals) and the standard library.
#include "journal/Journal.h"
#include "protocol/ControllerSession.h"

#include <deque>
#include <string>
#include <string_view>

class JournalRecorder {
  public:
    enum class Link { NotConnected, Identifying, Connected };

    // The journal must outlive the recorder.
    explicit JournalRecorder(Journal &journal);
    // As ProgramEnding().
    ~JournalRecorder();
    JournalRecorder(const JournalRecorder &) = delete;
    JournalRecorder &operator=(const JournalRecorder &) = delete;

    // The connection as it stands now, told at each change: the device its link opened (empty
    // when there is none: the last one is kept), why it is not connected (a ConnectionWords word;
    // empty while it is), and the controller's identification once connected. A connection
    // that ends writes the lines still awaiting their echo (none came), then its end; a connect
    // that fails while none was open writes the failure.
    void ConnectionChanged(Link state, const std::string &device, const std::string &cause,
                           const std::string &identification);
    // A line handed to the link, its echo awaited.
    void LineSent(const std::string &line, const JournalSource &source);
    // A line handed to the link with no echo awaited (typed into the command-line panel): written
    // at once with no echo (TypedLineNote); what it did to the controller is not known. It is
    // kept until its echo comes, so that the echo is not told as answering nothing.
    void UntrackedLineSent(const std::string &line, const JournalSource &source);
    // The echo of the oldest line awaiting one, compared (lines are echoed in order); for a
    // mismatch, the first parts that differ.
    void EchoChecked(const std::string &sent, const std::string &reply, bool match,
                     std::string_view sentPart = {}, std::string_view replyPart = {});
    // A line the controller sent (before any echo check of it). One that answers none of the
    // lines awaiting an echo is written: as the echo of a typed line (TypedEchoNote) when it
    // matches one kept (CompareEcho, as any echo is checked; echoes come in order, so the typed
    // lines before it got none), else as answering nothing this program sent, so that the
    // journal knows the controller may have taken something it did not see.
    void LineReceived(const std::string &line);
    // The program ends: the lines still awaiting their echo are written without one, and an open
    // connection's end ("closed").
    void ProgramEnding();

    // The lines awaiting their echo.
    std::size_t LinesAwaitingEcho() const { return Awaiting.size(); }

  private:
    struct PendingLine {
        JournalClock::time_point Time;
        std::string Line;
        JournalSource Source;
    };
    void Append(JournalEvent event, std::string line, std::string note);
    void EndAwaiting(const std::string &why);

    Journal &Log;
    std::deque<PendingLine> Awaiting;
    // The typed lines whose echo has not come, oldest first. The operator types a few at a time;
    // one the controller never answers leaves once more are kept, or with the connection.
    static constexpr std::size_t MaxTypedLines = 8;
    std::deque<std::string> Typed;
    Link State = Link::NotConnected;
    std::string Device; // the device of the connection open, or of the last one
};

// Has the recorder follow a session that the program drives itself (kr7ctl with the device): its
// connection, echoes and received lines. The lines the program sends it tells LineSent() itself.
// The recorder must outlive the session, or the session must be gone first.
void RecordSession(ControllerSession &session, JournalRecorder &recorder);
