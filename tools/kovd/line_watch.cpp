#include "tools/kovd/line_watch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace kovd {

LineWatch::LineWatch(std::function<void()> event) : event_(std::move(event)) {}

LineWatch::~LineWatch() {
    if (thread_.joinable()) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        Poke();
        thread_.join();
    }
    if (wake_ >= 0) close(wake_);
}

bool LineWatch::Watch(int fd) {
    if (fd < 0) {
        Forget();
        return false;
    }
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (ended_) return false;
    }
    if (!thread_.joinable()) {
        if (wake_ < 0) wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wake_ < 0) return false;
        try {
            thread_ = std::thread([this] { Run(); });
        } catch (const std::system_error &) {
            return false;
        }
    }
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        wanted_ = fd;
    }
    Poke();
    return true;
}

void LineWatch::Forget() {
    std::unique_lock<std::mutex> lock(mutex_);
    wanted_ = -1;
    if (!thread_.joinable()) return;
    lock.unlock();
    Poke();
    lock.lock();
    // The thread may be inside poll() on the old descriptor: it must be out
    // before the descriptor is closed and its number given to another file.
    settled_.wait(lock, [this] { return watching_ == -1; });
}

bool LineWatch::Watching() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return wanted_ >= 0;
}

void LineWatch::Poke() const {
    const uint64_t one = 1;
    (void)!write(wake_, &one, sizeof one);
}

void LineWatch::Run() {
    bool reported = false; // the event of the descriptor watched has run
    for (;;) {
        int fd = -1;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (quit_) break;
            if (wanted_ != watching_) reported = false;
            watching_ = wanted_;
            fd = reported ? -1 : watching_;
            settled_.notify_all();
        }
        // Events 0: only the hang-up, error and invalid descriptor that poll
        // always reports; the driver's own reads are left alone.
        pollfd fds[2] = {{wake_, POLLIN, 0}, {fd, 0, 0}};
        const int ready = poll(fds, fd >= 0 ? 2 : 1, -1);
        if (ready < 0 && errno != EINTR) break;
        if ((fds[0].revents & POLLIN) != 0) {
            uint64_t count = 0;
            (void)!read(wake_, &count, sizeof count);
        }
        if (fd >= 0 && (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
            // Level-triggered: reported once, then left until another comes.
            reported = true;
            if (event_) event_();
        }
    }
    // A poll that failed ends the watch: the caller looks at the line itself.
    const std::lock_guard<std::mutex> lock(mutex_);
    watching_ = wanted_ = -1;
    ended_ = true;
    settled_.notify_all();
}

} // namespace kovd
