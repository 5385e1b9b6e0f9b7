// Room for one more connection at a door's limit: when the door is full,
// the connection that made no progress for longest is closed; one waiting
// for the radio is left to finish. So nobody can hold every slot, and no
// command the radio is carrying out loses its answer. Both doors choose
// with it.
#ifndef KOVD_CONNECTION_ROOM_H
#define KOVD_CONNECTION_ROOM_H

#include <cstddef>
#include <cstdint>
#include <utility>

namespace kovd {

// Connection is a cheap handle (a pointer, a shared_ptr) that default-
// constructs.
template <typename Connection> class ConnectionRoom {
public:
    explicit ConnectionRoom(std::size_t limit) : limit_(limit) {}

    // One open connection: when it last made progress (a count that only
    // grows) and whether it waits for the radio.
    void Count(Connection connection, std::uint64_t since, bool busy) {
        ++open_;
        if (busy || (found_ && since >= oldestSince_)) return;
        oldest_ = std::move(connection);
        oldestSince_ = since;
        found_ = true;
    }

    // True when one more connection may come in: below the limit, or once
    // close(connection) has been called on the one idle longest. False when
    // the door is full and every connection waits for the radio.
    template <typename Close> bool Make(Close &&close) {
        if (open_ < limit_) return true;
        if (!found_) return false;
        std::forward<Close>(close)(oldest_);
        return true;
    }

private:
    std::size_t limit_;
    std::size_t open_ = 0;
    // Not std::optional, which GCC's flow analysis misreads here.
    Connection oldest_{};
    std::uint64_t oldestSince_ = 0;
    bool found_ = false;
};

} // namespace kovd

#endif
