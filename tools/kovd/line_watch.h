// Waits, on a thread of its own, for the radio's line to hang up or fail:
// the descriptor's own events (POLLHUP, POLLERR), so that an idle kovd does
// no work at all until the line changes. A USB serial adapter pulled out
// hangs its tty up; a pseudo-terminal whose other side closes does too.
#ifndef KOVD_LINE_WATCH_H
#define KOVD_LINE_WATCH_H

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace kovd {

class LineWatch {
public:
    // `event` runs on the watch's thread, once for each descriptor watched,
    // when it reports a hang-up or an error.
    explicit LineWatch(std::function<void()> event);
    ~LineWatch();
    LineWatch(const LineWatch &) = delete;
    LineWatch &operator=(const LineWatch &) = delete;

    // Watches `fd` (in place of any other); the thread starts with the first.
    // False when the thread or its wake-up cannot be made: the caller then
    // looks at the line itself now and then.
    bool Watch(int fd);
    // No descriptor watched once it returns: the caller may close it.
    void Forget();
    bool Watching() const;

private:
    void Run();
    void Poke() const;

    std::function<void()> event_;
    mutable std::mutex mutex_;
    std::condition_variable settled_;
    int wanted_ = -1;   // the descriptor to watch
    int watching_ = -1; // the one the thread polls now
    bool quit_ = false;
    bool ended_ = false; // the thread has ended
    int wake_ = -1;      // an eventfd that wakes the thread's poll
    std::thread thread_;
};

} // namespace kovd

#endif
