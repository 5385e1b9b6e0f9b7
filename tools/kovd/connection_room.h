// Room for one more connection at a door's limit: when the door is full,
// the connection that made no progress for longest is closed; one waiting
// for the radio is left to finish while an idle one can go. With every
// connection waiting for the radio, the one waiting longest goes (what it
// asked is dropped with it): nobody can hold every slot, and a client
// waiting on the radio never keeps a new one out. Both doors choose with it.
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
        Oldest &oldest = busy ? busy_ : idle_;
        if (oldest.found && since >= oldest.since) return;
        oldest = {std::move(connection), since, true};
    }

    // True when one more connection may come in: below the limit, or once
    // close(connection, waiting) has been called on the one idle longest
    // (waiting false), or with none idle on the one waiting for the radio
    // longest (waiting true). False only when the door holds none at all.
    template <typename Close> bool Make(Close &&close) {
        if (open_ < limit_) return true;
        const Oldest &oldest = idle_.found ? idle_ : busy_;
        if (!oldest.found) return false;
        std::forward<Close>(close)(oldest.connection, !idle_.found);
        return true;
    }

private:
    // Not std::optional, which GCC's flow analysis misreads here.
    struct Oldest {
        Connection connection{};
        std::uint64_t since = 0;
        bool found = false;
    };
    std::size_t limit_;
    std::size_t open_ = 0;
    Oldest idle_;
    Oldest busy_;
};

} // namespace kovd

#endif
