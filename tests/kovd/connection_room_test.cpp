// Who makes room at a door's limit: the connection idle longest, and one
// that waits for the radio only when none is idle.
#include "tools/kovd/connection_room.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kovd {
namespace {

struct Open {
    int id;
    uint64_t since;
    bool busy;
};

struct RoomCase {
    std::string name;
    size_t limit;
    std::vector<Open> open;
    bool room;
    std::optional<int> closed; // the one closed for it, if any
};

TEST(ConnectionRoomTest, ClosesTheOneIdleLongestOnlyWhenFull) {
    const std::vector<RoomCase> cases = {
        {"empty door", 2, {}, true, std::nullopt},
        {"below the limit", 3, {{1, 5, false}, {2, 1, false}}, true, std::nullopt},
        {"full: the oldest goes", 3, {{1, 5, false}, {2, 1, false}, {3, 9, false}}, true, 2},
        {"full: a busy oldest stays", 3, {{1, 5, false}, {2, 1, true}, {3, 9, false}}, true, 1},
        {"full and every one busy: the one waiting longest goes",
         2,
         {{1, 5, true}, {2, 1, true}},
         true,
         2},
        {"past the limit still closes one", 1, {{1, 7, false}, {2, 8, false}}, true, 1},
        {"a tie goes to the first counted", 2, {{1, 4, false}, {2, 4, false}}, true, 1},
        {"no room at all", 0, {}, false, std::nullopt},
    };
    for (const RoomCase &c : cases) {
        ConnectionRoom<int> room(c.limit);
        for (const Open &open : c.open)
            room.Count(open.id, open.since, open.busy);
        std::vector<int> closed;
        EXPECT_EQ(room.Make([&](int id, bool) { closed.push_back(id); }), c.room) << c.name;
        const std::vector<int> expected =
            c.closed ? std::vector<int>{*c.closed} : std::vector<int>{};
        EXPECT_EQ(closed, expected) << c.name;
    }
}

} // namespace
} // namespace kovd
