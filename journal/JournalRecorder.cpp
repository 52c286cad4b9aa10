/*
 * Turns the events of a controller session into journal entries. RecordSession ties the session's
 * signals to a JournalRecorder, which remembers the link state, the last device and the sent lines
 * whose echo is still due. A tracked line is written only when its echo has been checked or can no
 * longer come, so that one entry tells both; a typed line is written at once, and its echo, if
 * recognised, becomes an entry of its own. When a connection ends, the waiting lines are written
 * before the entry that tells of the end.
 */
#include "journal/JournalRecorder.h"
#include "protocol/ConnectionWords.h"
#include "protocol/EchoCheck.h"

#include "link/SerialLink.h"
#include "link/TtyDriver.h"

#include <algorithm>
#include <utility>

JournalRecorder::JournalRecorder(Journal &journal) : Log(journal) {}

JournalRecorder::~JournalRecorder() {
    ProgramEnding();
}

// For entries that are not sent lines: the time is now, and source and echo keep their defaults.
void JournalRecorder::Append(JournalEvent event, std::string line, std::string note) {
    JournalEntry entry;
    entry.Time = JournalClock::now();
    entry.Event = event;
    entry.Device = Device;
    entry.Line = std::move(line);
    entry.Note = std::move(note);
    Log.Append(std::move(entry));
}

void JournalRecorder::EndAwaiting(const std::string &why) {
    // Nor does the echo of a typed line come over another connection.
    Typed.clear();
    while (!Awaiting.empty()) {
        PendingLine &pending = Awaiting.front();
        JournalEntry entry;
        // The time the line was sent, not the time the waiting ended, so this entry can be older
        // than ones written before it.
        entry.Time = pending.Time;
        entry.Event = JournalEvent::Sent;
        entry.Source = std::move(pending.Source);
        entry.Device = Device;
        entry.Line = std::move(pending.Line);
        entry.Echo = JournalEcho::None;
        entry.Note = why;
        Log.Append(std::move(entry));
        Awaiting.pop_front();
    }
}

void JournalRecorder::ConnectionChanged(Link state, const std::string &device,
                                        const std::string &cause,
                                        const std::string &identification) {
    // The new state is set first; what gets written depends on the step from `before` to it.
    const Link before = std::exchange(State, state);
    // A drop comes without a device, so the last known one is kept and the entries below still
    // name it.
    if (state != Link::NotConnected && !device.empty()) Device = device;
    switch (state) {
    case Link::Connected:
        if (before == Link::Connected) return;
        EndAwaiting("no echo before the controller identified itself again");
        Append(JournalEvent::Connected, identification, {});
        return;
    case Link::Identifying:
        // Going back to identifying without a disconnect ends the old connection, so it is written
        // as dropped. Coming from NotConnected nothing is written until the identification
        // arrives.
        if (before == Link::Connected) {
            EndAwaiting("no echo: the connection ended");
            Append(JournalEvent::Dropped, {}, cause);
        }
        return;
    case Link::NotConnected:
        break;
    }
    // Holds for a link that was still identifying too, so a Closed or Dropped entry may have no
    // Connected entry before it.
    if (before != Link::NotConnected) {
        EndAwaiting("no echo: the connection ended (" + cause + ")");
        Append(cause == ConnectionWords::Requested ? JournalEvent::Closed : JournalEvent::Dropped,
               {}, cause);
    } else if (!cause.empty()) {
        // No link was opened: the device is the one the connect tried.
        if (!device.empty()) Device = device;
        Append(JournalEvent::ConnectFailed, {}, cause);
    }
}

void JournalRecorder::LineSent(const std::string &line, const JournalSource &source) {
    // Nothing reaches the journal yet. Echoes are matched to lines in the order sent, so this must
    // be called in that order.
    Awaiting.push_back({JournalClock::now(), line, source});
}

void JournalRecorder::UntrackedLineSent(const std::string &line, const JournalSource &source) {
    JournalEntry entry;
    entry.Time = JournalClock::now();
    entry.Event = JournalEvent::Sent;
    entry.Source = source;
    entry.Device = Device;
    entry.Line = line;
    entry.Echo = JournalEcho::None;
    entry.Note = TypedLineNote;
    Log.Append(std::move(entry));
    // A bare delimiter has nothing to compare an echo with.
    if (TrimControl(line).empty()) return;
    Typed.push_back(line);
    // Forgets the oldest line, so that typed lines whose echo never comes do not pile up.
    if (Typed.size() > MaxTypedLines) Typed.pop_front();
}

void JournalRecorder::EchoChecked(const std::string &sent, const std::string &reply, bool match,
                                  std::string_view sentPart, std::string_view replyPart) {
    JournalEntry entry;
    entry.Event = JournalEvent::Sent;
    entry.Device = Device;
    entry.Echo = match ? JournalEcho::Match : JournalEcho::Mismatch;
    entry.Reply = reply;
    if (!match)
        entry.Note = "first difference: sent \"" + std::string(sentPart) + "\", reply \"" +
                     std::string(replyPart) + "\"";
    // With no line waiting, the entry is made from the echo report alone: it bears the present
    // time and no source. Otherwise the oldest waiting line gives time, source and text, and
    // `sent` is not used.
    if (Awaiting.empty()) {
        entry.Time = JournalClock::now();
        entry.Line = sent;
    } else {
        PendingLine &pending = Awaiting.front();
        entry.Time = pending.Time;
        entry.Source = std::move(pending.Source);
        entry.Line = std::move(pending.Line);
        Awaiting.pop_front();
    }
    Log.Append(std::move(entry));
}

void JournalRecorder::LineReceived(const std::string &line) {
    // While a tracked line waits, a received line is left to EchoChecked, which records it as the
    // reply.
    if (State != Link::Connected || !Awaiting.empty()) return;
    if (line.find(ControllerSession::IdentificationMark) != std::string::npos) return;
    const auto answered =
        std::find_if(Typed.begin(), Typed.end(),
                     [&line](const std::string &typed) { return CompareEcho(typed, line).Match; });
    if (answered != Typed.end()) {
        // Older typed lines go along with the answered one, since echoes come in order: with A, B
        // and C typed, an echo of B leaves only C.
        Typed.erase(Typed.begin(), answered + 1);
        Append(JournalEvent::Received, line, std::string(TypedEchoNote));
        return;
    }
    Append(JournalEvent::Received, line, "answers no line this program sent");
}

// May run twice, by a call and again from the destructor: the first run empties the queues and
// sets NotConnected, so the second finds nothing to write.
void JournalRecorder::ProgramEnding() {
    EndAwaiting("no echo: the program ended first");
    if (State != Link::NotConnected) Append(JournalEvent::Closed, {}, "the program ended");
    State = Link::NotConnected;
}

// The lambdas hold `recorder` by reference and the connections last as long as the session, so the
// recorder must outlive it.
void RecordSession(ControllerSession &session, JournalRecorder &recorder) {
    using L = JournalRecorder::Link;
    using S = ControllerSession;
    ControllerSession *const from = &session;
    // Asked anew at each signal, as the link may have changed. Without a link it gives an empty
    // path, which ConnectionChanged ignores.
    const auto device = [from] {
        const SerialLink *link = from->CommLink();
        return link ? link->DevicePath() : std::string();
    };
    QObject::connect(from, &S::Opened, from, [&recorder, device] {
        recorder.ConnectionChanged(L::Identifying, device(), {}, {});
    });
    QObject::connect(from, &S::Identified, from, [&recorder, device](const std::string &line) {
        recorder.ConnectionChanged(L::Connected, device(), {}, line);
    });
    QObject::connect(from, &S::LineReceived, from,
                     [&recorder](const std::string &line) { recorder.LineReceived(line); });
    const auto echoed = [&recorder](const EchoReport &report) {
        recorder.EchoChecked(report.Sent, report.Reply, report.Result.Match, report.Result.SentPart,
                             report.Result.ReplyPart);
    };
    QObject::connect(from, &S::EchoMatched, from, echoed);
    QObject::connect(from, &S::EchoMismatch, from, echoed);
    QObject::connect(from, &S::Dropped, from, [&recorder](S::DropCause cause) {
        recorder.ConnectionChanged(L::NotConnected, {}, CauseWord(cause), {});
    });
    QObject::connect(from, &S::ConnectFailed, from, [&recorder](S::ConnectFailure cause) {
        // No link is open to ask after a failed connect, so the device is looked up here.
        recorder.ConnectionChanged(L::NotConnected, FirstDevicePath(), CauseWord(cause), {});
    });
}
