// The driver's bytes on a paced line towards the radio: when each frame has
// crossed it, whatever the pattern of writes and however late the radio
// takes the frames.
#include "tools/radiosim/input_line.h"
#include "tools/radiosim/line.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace radiosim {
namespace {

using namespace std::chrono_literals;

constexpr Nanos kByte = WireTime(1);

struct Write {
    Nanos at;
    std::size_t bytes;
};

struct InputCase {
    const char *name;
    std::vector<Write> writes;
    std::vector<Nanos> due;      // when each frame has crossed the line
    std::vector<Nanos> lateness; // how long after that the radio takes it (none: at once)
};

void PrintTo(const InputCase &c, std::ostream *os) { *os << c.name; }

class InputLineTest : public ::testing::TestWithParam<InputCase> {};

TEST_P(InputLineTest, EachFrameIsDueWhenItsLastByteHasCrossed) {
    const InputCase &c = GetParam();
    InputLine line;
    // Bytes numbered from 0 in the order written, so that each frame taken
    // shows it is the next one.
    Byte next = 0;
    std::size_t written = 0;
    for (const Write &w : c.writes) {
        std::vector<Byte> bytes(w.bytes);
        std::iota(bytes.begin(), bytes.end(), next);
        next = static_cast<Byte>(next + w.bytes);
        written += w.bytes;
        line.Push(bytes, w.at);
    }
    ASSERT_EQ(line.Waiting(), written);
    Byte expected = 0;
    for (std::size_t i = 0; i < c.due.size(); ++i) {
        const std::optional<Nanos> due = line.NextFrameDue();
        ASSERT_TRUE(due.has_value()) << "frame " << i;
        EXPECT_EQ(*due, c.due[i]) << "frame " << i;
        const Nanos late = i < c.lateness.size() ? c.lateness[i] : 0ns;
        const Frame frame = line.TakeFrame(*due + late);
        for (std::size_t b = 0; b < kFrameSize; ++b)
            EXPECT_EQ(frame[b], expected++) << "frame " << i << ", byte " << b;
    }
    // What is left is less than a frame: it is due at no time.
    EXPECT_EQ(line.Waiting(), written - kFrameSize * c.due.size());
    EXPECT_LT(line.Waiting(), kFrameSize);
    EXPECT_FALSE(line.NextFrameDue().has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Writes, InputLineTest,
    ::testing::Values(
        InputCase{"one_frame_on_an_idle_line", {{7ms, 5}}, {7ms + 5 * kByte}, {}},
        InputCase{"frames_written_at_once_one_frame_time_apart",
                  {{0ms, 20}},
                  {5 * kByte, 10 * kByte, 15 * kByte, 20 * kByte},
                  {}},
        InputCase{"a_write_on_the_idle_line_starts_afresh",
                  {{0ms, 5}, {1s, 5}},
                  {5 * kByte, 1s + 5 * kByte},
                  {}},
        InputCase{"a_write_while_the_line_is_busy_waits_behind_it",
                  {{0ms, 5}, {3ms, 5}},
                  {5 * kByte, 10 * kByte},
                  {}},
        InputCase{"a_frame_split_across_writes_on_an_idle_line",
                  {{0ms, 3}, {100ms, 2}},
                  {100ms + 2 * kByte},
                  {}},
        InputCase{"a_frame_split_across_writes_while_busy", {{0ms, 3}, {2ms, 2}}, {5 * kByte}, {}},
        InputCase{"a_partial_frame_is_never_due", {{0ms, 9}}, {5 * kByte}, {}},
        // Taken 40 ms late, a frame keeps the line busy until then: the one
        // behind it still comes a frame's wire time later, not at once.
        InputCase{"a_frame_taken_late_holds_back_those_behind_it",
                  {{0ms, 15}},
                  {5 * kByte, 40ms + 10 * kByte, 40ms + 15 * kByte},
                  {40ms}},
        // Once the line has gone idle, lateness no longer matters.
        InputCase{"lateness_is_forgotten_on_an_idle_line",
                  {{0ms, 5}, {1s, 5}},
                  {5 * kByte, 1s + 5 * kByte},
                  {40ms}}),
    [](const auto &test) { return std::string(test.param.name); });

TEST(InputLineTest, NothingWrittenIsNothingDue) {
    InputLine line;
    EXPECT_EQ(line.Waiting(), 0u);
    EXPECT_FALSE(line.NextFrameDue().has_value());
    // Asked for a frame it does not have, the line gives none and keeps
    // what it has.
    const Byte two[] = {1, 2};
    line.Push(two, 0ms);
    EXPECT_EQ(line.TakeFrame(1s), Frame{});
    EXPECT_EQ(line.Waiting(), 2u);
}

} // namespace
} // namespace radiosim
