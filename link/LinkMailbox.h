// The receive thread's mailbox: what a link's receive thread reads (its line pieces, the end of
// its device) waits here, in order, until the link's owner takes it on the owner's own thread.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

class SerialLink;

// One hand-over of a link's receive thread.
struct LinkLetter {
    uint64_t Generation = 0; // which link posted it: the number its owner gave it at Attach
    bool DeviceGone = false; // the device is gone (hung up, unplugged); no Piece
    std::string Piece;       // a line piece as the link cut it, its CR included
};

// The receive thread posts letters; the owner's thread takes them, all that wait at once, in
// the order they were posted. The letters pass only through a mutex of the standard library and
// nothing of the owner's crosses threads, so the thread sanitizer sees the whole hand-over.
//
// The owner learns that letters wait from the bell: an eventfd, readable from the first letter
// after a Take() on, which an event loop watches (a Qt socket notifier). It rings once for each
// batch of letters, not for each letter. Where no eventfd is to be had (none left to the
// process), the wake-up given at construction is called instead, on the posting thread, once for
// each batch; it must only post a call to the owner's thread (a queued call) and return.
class LinkMailbox {
  public:
    explicit LinkMailbox(std::function<void()> WakeWithoutBell);
    // Closes the bell. The links attached must be gone (their receive threads ended).
    ~LinkMailbox();
    LinkMailbox(const LinkMailbox &) = delete;
    LinkMailbox &operator=(const LinkMailbox &) = delete;

    // The bell's descriptor, readable while letters may wait; -1 when there is none (the
    // wake-up stands in for it).
    int BellFd() const { return Bell; }
    // Routes the link's received lines and the end of its device here, as letters marked with
    // Generation. Before the link opens; the mailbox must outlive the link.
    void Attach(SerialLink &Link, uint64_t Generation);
    // Any thread: queues one letter and rings, unless the bell has rung for this batch already.
    void Post(LinkLetter Letter);
    // The owner's thread: every letter posted so far, oldest first; the bell falls silent.
    std::deque<LinkLetter> Take();

  private:
    const std::function<void()> WakeWithoutBell;
    int Bell = -1;
    std::mutex Mutex;
    std::deque<LinkLetter> Letters; // guarded by Mutex
    bool Rung = false;              // guarded by Mutex: the bell rang since the last Take()
};

// For tests: while set, new mailboxes make no eventfd, as when the process has none left.
void FailLinkMailboxBell(bool On);
