/*
 * Sleeps in one poll() on two descriptors: a counter that Set() raises and Wait() clears, and the
 * device's own, whose bytes Wait() leaves unread.
 */
#include "link/LinkDriver.h"

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

LinkEvent::LinkEvent() : WakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

LinkEvent::~LinkEvent() {
    if (WakeFd >= 0) close(WakeFd);
}

void LinkEvent::Set() {
    if (WakeFd < 0) return;
    const uint64_t One = 1;
    // EAGAIN only when the counter is saturated, i.e. already signalled.
    while (write(WakeFd, &One, sizeof One) < 0 && errno == EINTR) {
    }
}

void LinkEvent::Wait() {
    if (WakeFd < 0) return;
    pollfd Fds[2] = {{WakeFd, POLLIN, 0}, {SourceFd.load(std::memory_order_acquire), POLLIN, 0}};
    const nfds_t Count = Fds[1].fd >= 0 ? 2 : 1;
    if (poll(Fds, Count, -1) < 0) return; // EINTR: the caller looks again
    // Three Set() calls before this leave the counter at 3; one read takes it to 0, so together
    // they end one Wait().
    if (Fds[0].revents & POLLIN) {
        uint64_t Value;
        (void)!read(WakeFd, &Value, sizeof Value); // auto-reset
    }
    // poll() reports these three without being asked; Gone, once set, stays set.
    if (Count == 2 && (Fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)))
        Gone.store(true, std::memory_order_release);
}
