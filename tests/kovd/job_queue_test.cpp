// The worker queue's rules, alone: which sets merge into a newer one, who
// a client's going takes out, one refresh waiting, deadlines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/kovd/job_queue.h"

namespace kovd {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The queue is driven directly, with no worker or radio: a table checks Supersedes pair by pair,
// then the tests add jobs for numbered clients and look at what Jobs() holds. Time is passed in as
// an argument, so deadlines are tested without sleeping. Each test has its own queue, and the
// order of its Add calls is part of what it checks.
struct MergeCase {
    const char *name;
    Command older;
    Command newer;
    bool merges;
};

class Merging : public ::testing::TestWithParam<MergeCase> {};

TEST_P(Merging, OnlyWhatTheNewerMakesMoot) {
    // Supersedes takes the newer command first, while the table lists the older first; swapped,
    // the mode and filter rows would fail.
    EXPECT_EQ(Supersedes(GetParam().newer, GetParam().older), GetParam().merges);
}

// A newer set must cover every value the older one gave: SetMode{2, nullopt} after SetMode{1, 2}
// would lose filter 2, so both stay, while SetMode{2, 1} covers a mode alone. Keys and memory
// writes stay separate even when identical.
const MergeCase kMergeCases[] = {
    {"FrequencyOverFrequency", SetFrequency{7000000}, SetFrequency{7001000}, true},
    {"ModeOverFrequency", SetFrequency{7000000}, SetMode{1, std::nullopt}, false},
    {"ModeAloneOverModeWithFilter", SetMode{1, 2}, SetMode{2, std::nullopt}, false},
    {"ModeWithFilterOverModeAlone", SetMode{1, std::nullopt}, SetMode{2, 1}, true},
    {"ClarifierOverClarifier", SetClarifier{100}, SetClarifier{-50}, true},
    {"UplinkOverUplink", SetSplitValues{145800000, std::nullopt, std::nullopt},
     SetSplitValues{145801000, std::nullopt, std::nullopt}, true},
    {"UplinkAloneOverUplinkAndMode", SetSplitValues{145800000, 1, std::nullopt},
     SetSplitValues{145801000, std::nullopt, std::nullopt}, false},
    {"KeyOverKey", SetPtt{true, 1}, SetPtt{true, 1}, false},
    {"StoreOverStore", MemoryWrite{3, std::nullopt}, MemoryWrite{3, std::nullopt}, false},
};

// The names become part of the test names, so they must be unique and hold only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Sets, Merging, ::testing::ValuesIn(kMergeCases),
                         [](const auto &row) { return std::string(row.param.name); });

TEST(JobQueue, ASetMergesOnlyIntoTheLastJobOfTheSameClient) {
    JobQueue queue;
    const auto now = Clock::now();
    queue.Add(SetFrequency{7000000}, {1, {}}, now);
    queue.Add(SetFrequency{7001000}, {1, {}}, now); // merged
    queue.Add(SetFrequency{7002000}, {2, {}}, now); // another client's: its own job
    queue.Add(SetMode{1, std::nullopt}, {2, {}}, now);
    queue.Add(SetFrequency{7003000}, {2, {}}, now); // a mode between: kept in order
    // Five adds leave four jobs: 7001000 for client 1, then 7002000, the mode and 7003000 for
    // client 2.
    ASSERT_EQ(queue.Jobs().size(), 4U);
    EXPECT_EQ(std::get<SetFrequency>(queue.Jobs()[0].command).hertz, 7001000);
    // The merged job keeps both askers, so the older request can still be answered.
    EXPECT_EQ(queue.Jobs()[0].askers.size(), 2U);
    EXPECT_EQ(std::get<SetFrequency>(queue.Jobs()[1].command).hertz, 7002000);
    EXPECT_EQ(std::get<SetFrequency>(queue.Jobs()[3].command).hertz, 7003000);
}

TEST(JobQueue, RefreshesJoinTheOneWaiting) {
    JobQueue queue;
    const auto now = Clock::now();
    queue.Add(Refresh{}, {1, {}}, now);
    queue.Add(SetFrequency{7000000}, {2, {}}, now);
    // Unlike a set, a refresh joins across another job and another client: this one joins job 0
    // past client 2's set.
    queue.Add(Refresh{}, {3, {}}, now);
    ASSERT_EQ(queue.Jobs().size(), 2U);
    EXPECT_EQ(queue.Jobs()[0].askers.size(), 2U);
}

TEST(JobQueue, AClientsGoingTakesOutWhatOnlyItWaitsFor) {
    JobQueue queue;
    const auto now = Clock::now();
    int told = 0;
    auto count = [&told](const Reply &) { ++told; };
    queue.Add(Refresh{}, {1, count}, now);
    queue.Add(Refresh{}, {2, count}, now); // shares the refresh
    queue.Add(SetPtt{true, 1}, {1, count}, now);
    // Add returns the queued job itself, so marking it answered changes the entry DropClient
    // meets.
    Job &answered = queue.Add(SetFrequency{7000000}, {1, count}, now);
    answered.answered = true;                 // told Ok already: carried out all the same
    queue.Add(ReadSMeter{}, {0, count}, now); // kovd's own: never a client's
    std::vector<Asker> dropped = queue.DropClient(1);
    EXPECT_EQ(dropped.size(), 2U); // its share of the refresh, and its key
    // Four jobs were queued and only the key went: client 2 still waits for the refresh.
    ASSERT_EQ(queue.Jobs().size(), 3U);
    EXPECT_TRUE(std::holds_alternative<Refresh>(queue.Jobs()[0].command));
    EXPECT_EQ(queue.Jobs()[0].askers.size(), 1U);
    EXPECT_TRUE(std::holds_alternative<SetFrequency>(queue.Jobs()[1].command));
    // Client 0 drops nothing, although the S-meter read is queued under that number.
    EXPECT_TRUE(queue.DropClient(0).empty());
    // Client 2 was the refresh's last asker, so the whole job goes, leaving the set and the
    // S-meter read.
    EXPECT_EQ(queue.DropClient(2).size(), 1U);
    EXPECT_EQ(queue.Jobs().size(), 2U);
}

TEST(JobQueue, AJobPastItsWaitBoundIsTakenOutUnlessAnswered) {
    JobQueue queue;
    const auto now = Clock::now();
    queue.Add(SetPtt{true, 1}, {1, {}}, now);
    queue.Add(SetFrequency{7000000}, {1, {}}, now).answered = true;
    queue.Add(ReadSMeter{}, {1, {}}, now);
    // All three were added at the same moment, so the key's shorter bound comes first.
    EXPECT_EQ(queue.NextDeadline(), now + kTransmitWait);
    EXPECT_TRUE(queue.TakeExpired(now + kTransmitWait - 1ms).empty());
    // The bound is inclusive: nothing expires a millisecond before it, the key exactly at it.
    const std::vector<Job> late = queue.TakeExpired(now + kTransmitWait);
    ASSERT_EQ(late.size(), 1U);
    EXPECT_TRUE(std::holds_alternative<SetPtt>(late[0].command));
    EXPECT_EQ(queue.NextDeadline(), now + kCommandWait);
    EXPECT_EQ(queue.TakeExpired(now + kCommandWait).size(), 1U);
    EXPECT_EQ(queue.Jobs().size(), 1U); // the answered set stays
    // The latest possible time stands for no deadline, though the answered job is still queued.
    EXPECT_EQ(queue.NextDeadline(), Clock::time_point::max());
}

} // namespace
} // namespace kovd
