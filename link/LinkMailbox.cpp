#include "link/LinkMailbox.h"

#include "link/SerialLink.h"

#include <atomic>
#include <cerrno>
#include <sys/eventfd.h>
#include <unistd.h>
#include <utility>

namespace {
std::atomic<bool> BellFails{false};
} // namespace

void FailLinkMailboxBell(bool On) {
    BellFails.store(On, std::memory_order_relaxed);
}

LinkMailbox::LinkMailbox(std::function<void()> WakeWithoutBell)
    : WakeWithoutBell(std::move(WakeWithoutBell)) {
    if (!BellFails.load(std::memory_order_relaxed)) Bell = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

LinkMailbox::~LinkMailbox() {
    if (Bell >= 0) ::close(Bell);
}

void LinkMailbox::Attach(SerialLink &Link, uint64_t Generation) {
    // Both run on the link's receive thread: copy, post and return at once, so the thread never
    // waits for the owner's.
    Link.OnLineReceived = [this, Generation](LinkReceiveThread *, int32_t Length,
                                             const char *Bytes) {
        Post({Generation, false, std::string(Bytes, Length > 0 ? static_cast<size_t>(Length) : 0)});
    };
    Link.OnDeviceGone = [this, Generation] { Post({Generation, true, {}}); };
}

void LinkMailbox::Post(LinkLetter Letter) {
    bool Ring = false;
    {
        std::lock_guard Lock(Mutex);
        Letters.push_back(std::move(Letter));
        Ring = !std::exchange(Rung, true);
    }
    if (!Ring) return;
    if (Bell >= 0) {
        const uint64_t One = 1;
        while (::write(Bell, &One, sizeof One) < 0 && errno == EINTR) {
        }
    } else if (WakeWithoutBell) {
        WakeWithoutBell();
    }
}

std::deque<LinkLetter> LinkMailbox::Take() {
    // Silenced before the letters are taken: a letter posted after this read is either among
    // those taken below or rings anew (its batch starts after them), so none waits unrung.
    if (Bell >= 0) {
        uint64_t Rings = 0;
        while (::read(Bell, &Rings, sizeof Rings) < 0 && errno == EINTR) {
        }
    }
    std::deque<LinkLetter> Taken;
    {
        std::lock_guard Lock(Mutex);
        Taken.swap(Letters);
        Rung = false;
    }
    return Taken;
}
