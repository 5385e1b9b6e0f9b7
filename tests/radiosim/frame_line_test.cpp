/*
 * Checks the steps between bytes read and bytes sent back: cutting a stream into five-byte frames,
 * deciding what the line makes of each reply, working out when each byte is due, and formatting
 * the trace. A Transmission links the middle two: LineShaper yields its bytes, noise and stray
 * counts and pause, and LineTimer turns those into one due time per byte. Here the timer is given
 * hand-built transmissions, so the two are tested apart. Assembler, shaper and timer carry state
 * from call to call, so the order of calls matters and each test builds its own. Times are plain
 * numbers passed in, so nothing waits on a clock.
 */
#include "tools/radiosim/frame.h"
#include "tools/radiosim/line.h"
#include "tools/radiosim/trace.h"

#include <gtest/gtest.h>

#include <random>

namespace radiosim {
namespace {

using namespace std::chrono_literals;

TEST(FrameAssemblerTest, ReassemblesFramesSplitAtAnyReadBoundary) {
    const std::vector<Frame> sent = {{0x00, 0x95, 0x41, 0x01, 0x0A},
                                     {0x00, 0x00, 0x00, 0x00, 0x10},
                                     {0x32, 0x0C, 0xFF, 0x81, 0x09},
                                     {0x00, 0x00, 0x00, 0x00, 0xF7}};
    std::vector<Byte> stream;
    for (const Frame &f : sent)
        stream.insert(stream.end(), f.begin(), f.end());

    // The fixed seed gives the same read lengths on every run with a given library, so a failing
    // trial number can be reproduced. The generator lives outside the loop so that trials differ
    // from each other.
    std::mt19937 random(7);
    for (int trial = 0; trial < 200; ++trial) {
        FrameAssembler assembler;
        std::vector<Frame> received;
        std::size_t at = 0;
        while (at < stream.size()) {
            // Reads of 1 to 7 bytes, one byte a read in the first trial.
            const std::size_t length = std::min<std::size_t>(
                stream.size() - at, trial == 0 ? 1 : std::uniform_int_distribution<>(1, 7)(random));
            for (const Frame &f : assembler.Feed(std::span(stream).subspan(at, length)))
                received.push_back(f);
            at += length;
        }
        // Stops at the first bad trial. The stream is exactly four frames, so nothing may be left
        // pending after it.
        ASSERT_EQ(received, sent) << "trial " << trial;
        EXPECT_EQ(assembler.PendingBytes(), 0u);
    }
}

TEST(FrameAssemblerTest, KeepsAPartialFrameForTheNextRead) {
    FrameAssembler assembler;
    const Byte head[] = {0x00, 0x95, 0x41};
    const Byte tail[] = {0x01, 0x0A, 0x00};
    EXPECT_TRUE(assembler.Feed(head).empty());
    EXPECT_EQ(assembler.PendingBytes(), 3u);
    // Three held bytes and three new ones make six: five complete the frame and the sixth, 0x00,
    // stays pending as the start of the next.
    EXPECT_EQ(assembler.Feed(tail), (std::vector<Frame>{{0x00, 0x95, 0x41, 0x01, 0x0A}}));
    EXPECT_EQ(assembler.PendingBytes(), 1u);
}

// The eight byte values differ, so a test can tell which part of the reply survived. The text is
// what every expected summary of a reply begins with.
const Reply kStatusLike{std::vector<Byte>{1, 2, 3, 4, 5, 6, 7, 8}, 5ms, "status request"};

// What the line makes of a run of requests: the bytes each one gets, or
// nothing for a dropped reply.
struct ShapeCase {
    const char *name;
    LineOptions options;
    std::vector<std::string> summaries; // one per request
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of its
// contents.
void PrintTo(const ShapeCase &c, std::ostream *os) { *os << c.name; }

class LineShaperTest : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(LineShaperTest, ShapesEachRequestInTurn) {
    // One shaper serves the whole run because it counts replies: with dropEvery at 3, the third
    // and sixth are the ones dropped.
    LineShaper shaper(GetParam().options);
    for (const std::string &expected : GetParam().summaries) {
        const Transmission t = shaper.Shape(kStatusLike);
        EXPECT_EQ(t.summary, expected);
        // The wording decides whether bytes are expected. This holds only while no case here joins
        // a lost reply with a noise burst: such a reply reads "dropped" yet still carries stray
        // bytes.
        if (expected.find("dropped") != std::string::npos ||
            expected.find("silent") != std::string::npos)
            EXPECT_TRUE(t.bytes.empty()) << expected;
        else
            EXPECT_FALSE(t.bytes.empty()) << expected;
    }
}

// Takes a plain function pointer, so the lambdas passed in can't capture anything. Options that
// the lambda leaves alone keep their defaults.
LineOptions With(void (*set)(LineOptions &)) {
    LineOptions options;
    set(options);
    return options;
}

// Case names become part of the test names, so they must be unique and use only letters, digits
// and underscores. Keys in lateReplies, shortReplies and noiseBursts, and the numbers in
// lostReplies, count replies from 1.
INSTANTIATE_TEST_SUITE_P(
    Options, LineShaperTest,
    ::testing::Values(
        ShapeCase{"clean", {}, {"status request, 8 bytes sent", "status request, 8 bytes sent"}},
        ShapeCase{
            "silent",
            With([](LineOptions &o) { o.silent = true; }),
            {"status request, no reply (silent radio)", "status request, no reply (silent radio)"}},
        ShapeCase{"drop_first",
                  With([](LineOptions &o) { o.dropFirst = 2; }),
                  {"status request, reply dropped (first 2)",
                   "status request, reply dropped (first 2)", "status request, 8 bytes sent"}},
        ShapeCase{"drop_every",
                  With([](LineOptions &o) { o.dropEvery = 3; }),
                  {"status request, 8 bytes sent", "status request, 8 bytes sent",
                   "status request, reply dropped (every 3)", "status request, 8 bytes sent",
                   "status request, 8 bytes sent", "status request, reply dropped (every 3)"}},
        ShapeCase{"drop_always",
                  With([](LineOptions &o) { o.dropChance = 1.0; }),
                  {"status request, reply dropped (by chance)"}},
        ShapeCase{"cut",
                  With([](LineOptions &o) { o.cutReply = 3; }),
                  {"status request, 3 of 8 bytes sent (reply cut)"}},
        ShapeCase{"cut_beyond_the_reply",
                  With([](LineOptions &o) { o.cutReply = 100; }),
                  {"status request, 8 bytes sent"}},
        ShapeCase{"noise",
                  With([](LineOptions &o) { o.noiseBytes = 4; }),
                  {"status request, 4 noise bytes then 8 bytes sent"}},
        ShapeCase{"one_late",
                  With([](LineOptions &o) { o.lateReplies[2] = 150ms; }),
                  {"status request, 8 bytes sent", "status request, 8 bytes sent 150 ms late",
                   "status request, 8 bytes sent"}},
        ShapeCase{
            "one_short",
            With([](LineOptions &o) { o.shortReplies[1] = 3; }),
            {"status request, 3 of 8 bytes sent (reply cut)", "status request, 8 bytes sent"}},
        ShapeCase{"one_lost",
                  With([](LineOptions &o) {
                      // Two neighbouring numbers show that a lost reply still counts: after losing
                      // reply 2, the next request is reply 3, not 2 again.
                      o.lostReplies = {2, 3};
                  }),
                  {"status request, 8 bytes sent", "status request, reply dropped (reply 2)",
                   "status request, reply dropped (reply 3)", "status request, 8 bytes sent"}},
        ShapeCase{"noise_burst",
                  With([](LineOptions &o) { o.noiseBursts[2] = 7; }),
                  {"status request, 8 bytes sent",
                   "status request, 8 bytes sent, then 7 stray bytes",
                   "status request, 8 bytes sent"}}),
    [](const auto &test) { return std::string(test.param.name); });

TEST(LineShaperTest, CutKeepsTheFirstBytesAndNoiseComesFirst) {
    LineOptions options;
    options.cutReply = 3;
    options.noiseBytes = 2;
    LineShaper shaper(options);
    const Transmission t = shaper.Shape(kStatusLike);
    // Two noise bytes plus the three kept of eight. The cut applies to the reply alone, not to the
    // noise before it.
    ASSERT_EQ(t.bytes.size(), 5u);
    EXPECT_EQ(t.noiseBytes, 2u);
    EXPECT_EQ(std::vector<Byte>(t.bytes.begin() + 2, t.bytes.end()), (std::vector<Byte>{1, 2, 3}));
    EXPECT_EQ(t.pauseBetweenReplyBytes, 5ms);
}

TEST(LineShaperTest, NoiseBurstFollowsItsReplyWhetherSentOrLost) {
    LineOptions options;
    // Key 0 stands for the time before any reply, and AtFirstFrame hands out that burst. Keys 1
    // and 2 belong to the first and second replies.
    options.noiseBursts = {{0, 2}, {1, 3}, {2, 1}};
    options.lostReplies = {2};
    LineShaper shaper(options);
    const Transmission atOpen = shaper.AtFirstFrame();
    EXPECT_EQ(atOpen.bytes.size(), 2u);
    EXPECT_EQ(atOpen.summary, "2 stray bytes unasked");

    const Transmission first = shaper.Shape(kStatusLike);
    // Eight reply bytes, then three stray ones. Bytes after the reply count as strayBytes and not
    // as noiseBytes, which covers only those in front.
    ASSERT_EQ(first.bytes.size(), 11u);
    EXPECT_EQ(std::vector<Byte>(first.bytes.begin(), first.bytes.begin() + 8), kStatusLike.bytes);
    EXPECT_EQ(first.noiseBytes, 0u);
    EXPECT_EQ(first.strayBytes, 3u);

    const Transmission lost = shaper.Shape(kStatusLike);
    // Losing the reply removes its eight bytes but not the burst that follows it.
    EXPECT_EQ(lost.bytes.size(), 1u);
    EXPECT_EQ(lost.summary, "status request, reply dropped (reply 2), then 1 stray byte");
    EXPECT_TRUE(LineShaper(LineOptions{}).AtFirstFrame().bytes.empty());
}

TEST(LineShaperTest, RandomSeedMakesNoiseAndDropsRepeatable) {
    // Builds a fresh shaper per call, so each run starts its random sequence from the seed.
    const auto run = [](std::uint64_t seed) {
        LineOptions options;
        options.noiseBytes = 16;
        options.dropChance = 0.5;
        options.randomSeed = seed;
        LineShaper shaper(options);
        std::vector<std::vector<Byte>> out;
        for (int i = 0; i < 20; ++i)
            out.push_back(shaper.Shape(kStatusLike).bytes);
        return out;
    };
    EXPECT_EQ(run(42), run(42));
    EXPECT_NE(run(42), run(43));
    const auto runOf42 = run(42);
    // A reply that gets through has 16 noise bytes and 8 of its own, so an empty one can only be a
    // drop. The bounds below rule out a chance that drops none or all 20.
    const auto dropped = std::count_if(runOf42.begin(), runOf42.end(),
                                       [](const auto &bytes) { return bytes.empty(); });
    EXPECT_GT(dropped, 0);
    EXPECT_LT(dropped, 20);
}

TEST(LineTimerTest, WireTimeIsElevenBitsAt4800BitsPerSecond) {
    EXPECT_EQ(WireTime(0), 0ns);
    EXPECT_EQ(WireTime(1), 2291666ns);
    // 55 bits at 4800 bit/s, rounded down once at the end. Five times the one-byte figure would
    // give 11458330, so wire times must be taken for the whole count, not summed byte by byte.
    EXPECT_EQ(WireTime(5), 11458333ns);
    EXPECT_EQ(WireTime(1493), 3421458333ns);
}

// The bytes are all zero because only their number and the counts matter to the timing.
Transmission TransmissionOf(std::size_t noise, std::size_t reply, Nanos pause) {
    Transmission t;
    t.bytes.assign(noise + reply, 0);
    t.noiseBytes = noise;
    t.pauseBetweenReplyBytes = pause;
    return t;
}

TEST(LineTimerTest, UnpacedBytesAreDueAfterTheDelayWithPausesBetweenReplyBytesOnly) {
    LineOptions options;
    options.replyDelay = 20ms;
    LineTimer timer(options);
    // The start is 100 + 20 = 120 ms. Both noise bytes and the first reply byte are due then, and
    // each later reply byte 5 ms after the one before.
    EXPECT_EQ(timer.Schedule(100ms, TransmissionOf(2, 3, 5ms)),
              (std::vector<Nanos>{120ms, 120ms, 120ms, 125ms, 130ms}));
}

TEST(LineTimerTest, ALateReplyStartsLaterAndStrayBytesFollowWithoutPauses) {
    LineOptions options;
    options.paced = true;
    LineTimer timer(options);
    Transmission t = TransmissionOf(1, 3, 5ms);
    t.bytes.resize(6); // two stray bytes after the reply
    // The timer needs this count to know where the reply ends: 6 bytes less 1 noise and 2 stray
    // leaves 3 reply bytes, hence two pauses.
    t.strayBytes = 2;
    t.extraDelay = 250ms;
    // Stray bytes add no pause of their own but still come after the 10 ms that the reply's pauses
    // used up.
    EXPECT_EQ(timer.Schedule(0ms, t),
              (std::vector<Nanos>{250ms + WireTime(1), 250ms + WireTime(2),
                                  250ms + WireTime(3) + 5ms, 250ms + WireTime(4) + 10ms,
                                  250ms + WireTime(5) + 10ms, 250ms + WireTime(6) + 10ms}));
}

TEST(LineTimerTest, PacedReplyStartsWhenItsRequestTookEffect) {
    LineOptions options;
    options.paced = true;
    LineTimer timer(options);
    EXPECT_EQ(timer.Schedule(7ms, TransmissionOf(0, 2, 0ms)),
              (std::vector<Nanos>{7ms + WireTime(1), 7ms + WireTime(2)}));
}

TEST(LineTimerTest, PacedRepliesTravelOneAfterAnother) {
    LineOptions options;
    options.paced = true;
    LineTimer timer(options);
    const std::vector<Nanos> first = timer.Schedule(0ms, TransmissionOf(0, 3, 1ms));
    EXPECT_EQ(first, (std::vector<Nanos>{WireTime(1), WireTime(2) + 1ms, WireTime(3) + 2ms}));
    // A reply to a request that came in meanwhile waits for the line.
    const std::vector<Nanos> second = timer.Schedule(1ms, TransmissionOf(0, 1, 0ms));
    // Alone, this byte would be due at about 3.29 ms. The first reply holds the line until 8.875
    // ms, so it is due one byte time later, at about 11.17 ms.
    EXPECT_EQ(second, (std::vector<Nanos>{first.back() + WireTime(1)}));
}

TEST(TraceLineTest, StampsWholeMillisecondsOrMicroseconds) {
    // The digits after the microseconds are 901 ns, so a stamp that rounded up would end in .679.
    // Stamps are cut off instead, and the whole milliseconds are padded to six places.
    const Nanos at = 12'345'678'901ns;
    EXPECT_EQ(TraceLine(at, "FT-990", "<- 00 00 00 00 F7"), "[ 12345 ms] FT-990 <- 00 00 00 00 F7");
    EXPECT_EQ(TraceLine(at, "FT-990", "x", true), "[ 12345.678 ms] FT-990 x");
    EXPECT_EQ(TraceLine(7'000'001ns, "FT-736R", "x", true), "[     7.000 ms] FT-736R x");
    // One nanosecond short of a millisecond still prints as 0.
    EXPECT_EQ(TraceLine(999'999ns, "FT-736R", "x"), "[     0 ms] FT-736R x");
}

} // namespace
} // namespace radiosim
