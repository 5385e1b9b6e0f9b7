// The simulator: one radio served over a pseudo-terminal until the session
// ends, with the trace of every frame and reply.
#ifndef RADIOSIM_SIMULATOR_H
#define RADIOSIM_SIMULATOR_H

#include "tools/radiosim/frame.h"
#include "tools/radiosim/input_line.h"
#include "tools/radiosim/line.h"
#include "tools/radiosim/options.h"
#include "tools/radiosim/processor_wait.h"
#include "tools/radiosim/pseudo_terminal.h"
#include "tools/radiosim/radio.h"
#include "tools/radiosim/state_file.h"

#include <chrono>
#include <csignal>
#include <deque>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace radiosim {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kExitTimeout = 3;

class Simulator {
public:
    explicit Simulator(const Options &options);
    Simulator(const Simulator &) = delete;
    Simulator &operator=(const Simulator &) = delete;

    // Serves the radio until the session ends; returns the exit status.
    int Run();

private:
    using Clock = std::chrono::steady_clock;

    struct PendingByte {
        Nanos due;
        Byte byte;
        std::string doneSummary; // set on the last byte of a transmission
    };

    Nanos Elapsed() const { return Clock::now() - start_; }
    void Trace(const std::string &text) { Trace(text, Elapsed()); }
    void Trace(const std::string &text, Nanos at);
    int Fail(const std::string &message, int code = kExitFailure);

    int SetUp();
    int LoadRadio();
    int OpenTrace();
    void CatchStopSignals();
    int Serve();
    std::optional<int> WaitForTheLine(const std::optional<Nanos> &deadline);
    std::optional<int> ReadInput();
    std::optional<int> TakeDueFrames();
    std::optional<int> HandleFrame(const Frame &frame, Nanos taken);
    void Queue(const std::vector<Nanos> &due, const Transmission &sent);
    std::optional<int> WriteDueOutput(Nanos now);

    Options options_;
    LineOptions lineOptions_;
    std::unique_ptr<Radio> radio_;
    LineShaper shaper_;
    LineTimer timer_;
    FrameAssembler assembler_; // the driver's bytes unpaced
    InputLine input_;          // the driver's bytes on a paced line
    // Bytes a paced line holds before the simulator reads no more: the
    // driver's writes then wait, as for a full transmit queue.
    static constexpr std::size_t kInputQueue = 4096;
    std::deque<PendingByte> output_;
    bool outputBlocked_ = false;
    ProcessorWait processorWait_;
    bool heldByReader_ = false; // the line was full: lateness is the driver's
    // Lateness worth a trace line: a tenth of the drivers' read time-out.
    static constexpr Nanos kNotableHoldUp = std::chrono::milliseconds(10);
    std::ofstream traceFile_;
    std::ostream *traceOut_ = nullptr;
    Clock::time_point start_ = Clock::now();
    sigset_t waitMask_{};
    // The link goes before the pseudo-terminal closes.
    PseudoTerminal terminal_;
    DeviceLink link_;
    std::optional<StateFile> stateFile_;
    unsigned framesReceived_ = 0;
    unsigned closingFrames_ = 0;
};

} // namespace radiosim

#endif
