// Frames written at once into radiosim, judged by its trace: on a paced
// input line each takes effect when its last byte has crossed the 4800 bit/s
// line, so its stamp is never early; unpaced, the radio takes them as it
// reads them. Nothing here measures the test's own time: a late stamp is
// the machine's load, an early one is a fault.
#include "tools/radiosim/frame.h"
#include "tools/radiosim/line.h"

#include "tests/support/judged_run.h"
#include "tests/support/radiosim_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace radiosim {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testsupport::TimedEvent;

constexpr Nanos kFrameTime = WireTime(kFrameSize);

constexpr Frame kSMeterRequest{0x00, 0x00, 0x00, 0x00, 0xF7};
constexpr Frame kClosingFrame{0x00, 0x00, 0x00, 0x00, 0x80};
constexpr std::size_t kSMeterAt = 10;

// FT-990 "set frequency" to 14.000 MHz + n kHz: BCD in 10 Hz, least
// significant pair first.
Frame SetFrequency(int n) {
    int tens = 1'400'000 + n * 100;
    Frame frame{0, 0, 0, 0, 0x0A};
    for (std::size_t i = 0; i < 4; ++i, tens /= 100)
        frame[i] = static_cast<Byte>((tens % 100 / 10) << 4 | tens % 10);
    return frame;
}

// 20 frames (19 frequency sets and an S-meter request among them), then the
// closing frame that ends radiosim's session.
std::vector<Frame> Burst() {
    std::vector<Frame> frames;
    for (int n = 0; n < 19; ++n) {
        if (frames.size() == kSMeterAt) frames.push_back(kSMeterRequest);
        frames.push_back(SetFrequency(n));
    }
    frames.push_back(kClosingFrame);
    return frames;
}

// Writes the frames in one write; the time just before it.
Clock::time_point WriteAtOnce(const std::string &device, const std::vector<Frame> &frames) {
    std::vector<Byte> bytes;
    for (const Frame &f : frames)
        bytes.insert(bytes.end(), f.begin(), f.end());
    const int fd = open(device.c_str(), O_RDWR | O_NOCTTY);
    EXPECT_GE(fd, 0) << device;
    const Clock::time_point written = Clock::now();
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
    return written;
}

struct Taken {
    std::vector<TimedEvent> frames; // "<- ..." in the order taken
    std::vector<TimedEvent> replies;
};

Taken TakenFrom(const testsupport::RadioSimProcess &radio) {
    Taken taken;
    for (const TimedEvent &event : radio.TimedTraffic())
        (event.text.rfind("<- ", 0) == 0 ? taken.frames : taken.replies).push_back(event);
    return taken;
}

void ExpectTheFramesSent(const Taken &taken, const std::vector<Frame> &sent) {
    ASSERT_EQ(taken.frames.size(), sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i)
        EXPECT_EQ(taken.frames[i].text, "<- " + HexBytes(sent[i])) << "frame " << i;
}

// The trace in whole milliseconds (an event stamped t came before t + 1 ms),
// and to the microsecond.
struct Stamps {
    const char *name;
    std::vector<std::string> options;
    Nanos step;
};

TEST(PacedInputTest, FramesWrittenAtOnceTakeEffectAsTheyCrossTheLine) {
    for (const Stamps &stamps :
         {Stamps{"milliseconds", {"--paced-input"}, 1ms},
          Stamps{"microseconds", {"--paced-input", "--trace-microseconds"}, 1us}}) {
        SCOPED_TRACE(stamps.name);
        testsupport::RadioSimProcess radio("ft990", stamps.options);
        ASSERT_TRUE(radio.Started()) << radio.StartError();
        const std::vector<Frame> sent = Burst();
        const Clock::time_point written = WriteAtOnce(radio.Device(), sent);
        ASSERT_EQ(radio.Finish(), 0);

        const Taken taken = TakenFrom(radio);
        ASSERT_NO_FATAL_FAILURE(ExpectTheFramesSent(taken, sent)) << radio.TraceText();
        for (std::size_t i = 0; i < sent.size(); ++i) {
            // Frame i has crossed once 5 (i + 1) bytes have, counted from the
            // write: the 20th no sooner than 229.2 ms after it.
            const Nanos crossed = WireTime(kFrameSize * (i + 1));
            EXPECT_GT(taken.frames[i].at + stamps.step, written + crossed)
                << "frame " << i << " took effect before it had crossed the line\n"
                << radio.TraceText();
            if (i > 0) {
                EXPECT_GT(taken.frames[i].at - taken.frames[i - 1].at + stamps.step, kFrameTime)
                    << "frames " << i - 1 << " and " << i
                    << " less than a frame's wire time apart\n"
                    << radio.TraceText();
            }
        }
        // The S-meter reply starts once its request took effect, and its
        // five bytes take their wire time.
        ASSERT_EQ(taken.replies.size(), 1u) << radio.TraceText();
        EXPECT_EQ(taken.replies[0].text, "-> S-meter request, 5 bytes sent");
        EXPECT_GT(taken.replies[0].at + stamps.step - taken.frames[kSMeterAt].at, kFrameTime)
            << radio.TraceText();
    }
}

// Unpaced input is the default, also with --paced (the radio's own bytes
// only): the frames take effect as the radio reads them, all in one read,
// however late that read is. Only a radio the machine held up between two
// reads could spread them; such a run is repeated, saying so.
TEST(PacedInputTest, UnpacedInputTakesFramesWrittenAtOnceTogether) {
    for (const std::vector<std::string> &options :
         {std::vector<std::string>{}, std::vector<std::string>{"--paced"}}) {
        SCOPED_TRACE(options.empty() ? "no line options" : options[0]);
        std::unique_ptr<testsupport::RadioSimProcess> radio;
        testsupport::RunJudgedByTheRadio(
            [&] {
                radio = std::make_unique<testsupport::RadioSimProcess>("ft990", options);
                ASSERT_TRUE(radio->Started()) << radio->StartError();
                const std::vector<Frame> sent = Burst();
                WriteAtOnce(radio->Device(), sent);
                ASSERT_EQ(radio->Finish(), 0);
                const Taken taken = TakenFrom(*radio);
                ASSERT_NO_FATAL_FAILURE(ExpectTheFramesSent(taken, sent)) << radio->TraceText();
                EXPECT_LT(taken.frames.back().at - taken.frames.front().at, kFrameTime)
                    << radio->TraceText();
            },
            [&] {
                const auto held = radio->LongestHoldUp(1s);
                return held > 0ms ? "held up " + std::to_string(held.count()) + " ms" : "";
            });
    }
}

} // namespace
} // namespace radiosim
