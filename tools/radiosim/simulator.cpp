#include "tools/radiosim/simulator.h"

#include "tools/common/command_line.h"
#include "tools/radiosim/trace.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <poll.h>
#include <sstream>
#include <unistd.h>

namespace radiosim {

static_assert(kExitUsage == tools::kExitUsage);

namespace {

// The handler does nothing but this store, which is allowed at any point of the program; Serve
// acts on it at the top of its loop.
volatile std::sig_atomic_t g_stopSignal = 0;
extern "C" void OnStopSignal(int signal) { g_stopSignal = signal; }

std::string ErrnoText() { return std::strerror(errno); }

} // namespace

// Members are built in the order the class declares them, so lineOptions_ has to stay declared
// ahead of shaper_ and timer_, which are built from it.
Simulator::Simulator(const Options &options)
    : options_(options), lineOptions_(LineOptionsOf(options)), shaper_(lineOptions_),
      timer_(lineOptions_) {}

int Simulator::Run() {
    CatchStopSignals();
    if (const int code = SetUp(); code != kExitOk) return code;
    return Serve();
}

void Simulator::Trace(const std::string &text, Nanos at) {
    if (traceOut_ == nullptr) return;
    *traceOut_ << TraceLine(at, radio_->Name(), text, options_.traceMicroseconds) << '\n';
    traceOut_->flush();
}

int Simulator::Fail(const std::string &message, int code) {
    std::cerr << "radiosim: " << message << '\n';
    return code;
}

// A bad seed file ends the run before any terminal or link exists. The device path is printed
// last, once the link and the first state file are in place, so a program waiting for that line
// can use them at once.
int Simulator::SetUp() {
    if (const int code = LoadRadio(); code != kExitOk) return code;
    if (const int code = OpenTrace(); code != kExitOk) return code;
    if (const std::string error = terminal_.Open(); !error.empty()) return Fail(error);
    if (!options_.link.empty())
        if (const std::string error = link_.Create(options_.link, terminal_.DevicePath());
            !error.empty())
            return Fail(error);
    if (!options_.stateOut.empty()) {
        stateFile_.emplace(options_.stateOut);
        if (const std::string error = stateFile_->WriteFirst(*radio_); !error.empty())
            return Fail(error);
    }

    std::printf("%s\n", terminal_.DevicePath().c_str());
    // Into a pipe, stdout is buffered in full; without the flush the reader would wait for a path
    // that stays in the buffer.
    std::fflush(stdout);
    // Time zero on the monotonic clock, which every process on the machine
    // shares: lines of this trace can be set beside another program's times.
    const auto zero = std::chrono::duration_cast<Nanos>(start_.time_since_epoch()).count();
    Trace(fmt::format("ready on {}{} (time 0 is {}.{:09} s on the monotonic clock)",
                      terminal_.DevicePath(),
                      options_.link.empty() ? std::string() : " (link " + options_.link + ")",
                      zero / 1'000'000'000, zero % 1'000'000'000));
    return kExitOk;
}

int Simulator::LoadRadio() {
    RadioSettings settings;
    settings.paceStep = Milliseconds(options_.paceStepMs);
    radio_ =
        MakeRadio(options_.radio == "ft736r" ? RadioModel::Ft736r : RadioModel::Ft990, settings);
    if (!options_.seedFile.empty())
        if (const std::string error = LoadSeedFile(options_.seedFile, *radio_); !error.empty())
            return Fail(error, kExitUsage);
    // Applied after the seed file so that the command line wins, and only when given, since the
    // defaults would otherwise overwrite the meter values just loaded.
    if (options_.smeterGiven) radio_->Meter().reading = options_.smeter;
    if (options_.smeterStepGiven) radio_->Meter().step = options_.smeterStep;
    return kExitOk;
}

int Simulator::OpenTrace() {
    // Quiet wins over a trace file, which is then not even created.
    if (options_.quiet) return kExitOk;
    if (options_.traceFile.empty()) {
        traceOut_ = &std::cerr;
        return kExitOk;
    }
    traceFile_.open(options_.traceFile, std::ios::trunc);
    if (!traceFile_)
        return Fail("cannot write the trace file " + options_.traceFile + ": " + ErrnoText());
    traceOut_ = &traceFile_;
    return kExitOk;
}

// Stop signals are blocked from the start and only delivered inside ppoll,
// so none is lost: neither one sent as soon as the device line appears, nor
// one between the check of the flag and the wait.
void Simulator::CatchStopSignals() {
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&stopSignals, signal);
    sigprocmask(SIG_BLOCK, &stopSignals, &waitMask_);
    // waitMask_ starts as the mask inherited from the parent process. Taking the three signals out
    // lets them through during ppoll even if the parent had them blocked.
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigdelset(&waitMask_, signal);
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
    // Writing to a pipe whose reader has gone, such as one taking the trace, then fails with an
    // error instead of killing the process.
    std::signal(SIGPIPE, SIG_IGN);
}

int Simulator::Serve() {
    const bool limited = options_.timeoutSeconds > 0;
    const Nanos deadline = limited ? Milliseconds(options_.timeoutSeconds * 1000.0) : Nanos::max();
    for (;;) {
        if (g_stopSignal != 0) {
            Trace(std::string("stopped by SIG") + sigabbrev_np(g_stopSignal));
            return kExitOk;
        }
        const Nanos now = Elapsed();
        if (limited && now >= deadline) {
            std::ostringstream seconds;
            seconds << options_.timeoutSeconds;
            Trace("timeout of " + seconds.str() + " s reached");
            std::cerr << "radiosim: stopped: the --timeout of " << options_.timeoutSeconds
                      << " s has passed\n";
            return kExitTimeout;
        }
        if (const auto code = TakeDueFrames()) return *code;
        if (!outputBlocked_)
            if (const auto code = WriteDueOutput(Elapsed())) return *code;
        std::optional<Nanos> wait;
        if (limited) wait = deadline - now;
        if (const auto code = WaitForTheLine(wait)) return *code;
    }
}

// Waits at most maxWait (for ever without it) for the driver's bytes, room
// for the radio's, the next reply byte's due time or the time the next frame
// has crossed a paced line, and serves what came. Returns an exit status
// when the session ends.
std::optional<int> Simulator::WaitForTheLine(const std::optional<Nanos> &maxWait) {
    std::optional<Nanos> wait = maxWait;
    const auto waitUntil = [&](Nanos due) {
        const Nanos untilDue = std::max(Nanos{0}, due - Elapsed());
        wait = wait ? std::min(*wait, untilDue) : untilDue;
    };
    if (!output_.empty() && !outputBlocked_) waitUntil(output_.front().due);
    if (const std::optional<Nanos> frameDue = input_.NextFrameDue()) waitUntil(*frameDue);
    timespec waitTime{};
    if (wait) {
        waitTime.tv_sec = static_cast<time_t>(wait->count() / 1'000'000'000);
        waitTime.tv_nsec = static_cast<long>(wait->count() % 1'000'000'000);
    }
    const bool readMore = input_.Waiting() < kInputQueue;
    pollfd port{terminal_.Master(),
                static_cast<short>((readMore ? POLLIN : 0) | (outputBlocked_ ? POLLOUT : 0)), 0};
    const int ready = ppoll(&port, 1, wait ? &waitTime : nullptr, &waitMask_);
    if (ready < 0) {
        if (errno == EINTR) return std::nullopt;
        return Fail("waiting for the pseudo-terminal failed: " + ErrnoText());
    }
    if (const std::optional<Nanos> waited = processorWait_.SinceLastLook();
        waited && *waited >= kNotableHoldUp)
        Trace(fmt::format("held up {} ms waiting for the processor",
                          std::chrono::duration_cast<std::chrono::milliseconds>(*waited).count()));
    if (ready == 0) return std::nullopt;
    if (port.revents & POLLOUT) outputBlocked_ = false;
    if (port.revents & POLLIN) {
        const auto code = ReadInput();
        if (!code && !outputBlocked_)
            if (const auto failed = WriteDueOutput(Elapsed())) return *failed;
        // After the due replies have gone out: the state file costs time.
        if (stateFile_) stateFile_->WriteIfChanged(*radio_);
        return code;
    }
    if (port.revents & (POLLHUP | POLLERR | POLLNVAL))
        return Fail("the pseudo-terminal was hung up");
    return std::nullopt;
}

std::optional<int> Simulator::ReadInput() {
    Byte buffer[4096];
    const ssize_t count = read(terminal_.Master(), buffer, sizeof buffer);
    if (count < 0) {
        if (errno == EAGAIN || errno == EINTR) return std::nullopt;
        return Fail("reading the pseudo-terminal failed: " + ErrnoText());
    }
    const Nanos now = Elapsed();
    if (lineOptions_.pacedInput) {
        input_.Push(std::span<const Byte>(buffer, static_cast<std::size_t>(count)), now);
        return std::nullopt;
    }
    // Unpaced, every frame takes effect as soon as it is read.
    Frame frame{};
    for (ssize_t i = 0; i < count; ++i)
        if (assembler_.FeedByte(buffer[i], frame))
            if (const auto code = HandleFrame(frame, now)) return code;
    return std::nullopt;
}

// On a paced line: every frame whose last byte has crossed takes effect now.
// One taken well past that time was held up by the machine; the trace says
// so, as for late output.
std::optional<int> Simulator::TakeDueFrames() {
    bool taken = false;
    for (std::optional<Nanos> due = input_.NextFrameDue(); due && *due <= Elapsed();
         due = input_.NextFrameDue()) {
        const Nanos now = Elapsed();
        if (const Nanos lateness = now - *due; lateness >= kNotableHoldUp)
            Trace(fmt::format(
                      "input held up {} ms past its due time",
                      std::chrono::duration_cast<std::chrono::milliseconds>(lateness).count()),
                  now);
        if (const auto code = HandleFrame(input_.TakeFrame(now), now)) return code;
        taken = true;
        // The replies due go out before the next frame is looked at.
        if (!outputBlocked_)
            if (const auto code = WriteDueOutput(Elapsed())) return code;
    }
    if (taken && stateFile_) stateFile_->WriteIfChanged(*radio_);
    return std::nullopt;
}

// The frame took effect at `taken`: the trace stamps it then, and its reply
// starts no sooner. Returns an exit status when this frame ends the session.
std::optional<int> Simulator::HandleFrame(const Frame &frame, Nanos taken) {
    ++framesReceived_;
    const FrameOutcome outcome = radio_->Receive(frame);
    Trace(ReceivedText(frame, outcome.description), taken);
    if (framesReceived_ == 1) {
        const Transmission babble = shaper_.AtFirstFrame();
        if (!babble.bytes.empty()) Queue(timer_.Schedule(taken, babble), babble);
    }
    if (options_.hangupAfterFrames != 0 && framesReceived_ == options_.hangupAfterFrames) {
        Trace("hanging up after " + std::to_string(framesReceived_) + " frames");
        terminal_.HangUp();
        return kExitOk;
    }
    if (outcome.reply) {
        const Transmission sent = shaper_.Shape(*outcome.reply);
        if (sent.bytes.empty())
            Trace(SentText(sent.summary));
        else
            Queue(timer_.Schedule(taken, sent), sent);
    }
    if (outcome.closing) {
        ++closingFrames_;
        if (options_.exitAfterClose != 0 && closingFrames_ == options_.exitAfterClose) {
            Trace("exiting after closing frame " + std::to_string(closingFrames_));
            return kExitOk;
        }
    }
    return std::nullopt;
}

// Puts a transmission's bytes in line for their due times; the last one
// carries its summary into the trace.
void Simulator::Queue(const std::vector<Nanos> &due, const Transmission &sent) {
    // Needs a due time for every byte. The loops that wait and write look at the front of output_
    // first, so a late byte there holds back those behind it.
    for (std::size_t i = 0; i < sent.bytes.size(); ++i)
        output_.push_back(
            {due[i], sent.bytes[i], i + 1 == sent.bytes.size() ? sent.summary : std::string()});
}

// Writes every byte that is due; stops when the pseudo-terminal is full.
std::optional<int> Simulator::WriteDueOutput(Nanos now) {
    Byte buffer[4096];
    while (!output_.empty() && output_.front().due <= now) {
        std::size_t count = 0;
        // Gathers the run of due bytes at the front without removing them: with due times of 1, 2
        // and 5 ms and now at 3 ms, two are offered.
        while (count < output_.size() && count < sizeof buffer && output_[count].due <= now) {
            buffer[count] = output_[count].byte;
            ++count;
        }
        // A byte that goes out well past its due time, while the line had
        // room for it, was held up by the machine, not by the driver: the
        // trace says so, for whoever must tell the two apart.
        const Nanos lateness = Elapsed() - output_.front().due;
        if (!heldByReader_ && lateness >= kNotableHoldUp)
            Trace(fmt::format(
                "output held up {} ms past its due time",
                std::chrono::duration_cast<std::chrono::milliseconds>(lateness).count()));
        const ssize_t written = write(terminal_.Master(), buffer, count);
        if (written < 0) {
            // Nothing has left the queue yet, so the retry builds the same bytes again.
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                outputBlocked_ = true;
                heldByReader_ = true;
                return std::nullopt;
            }
            return Fail("writing the pseudo-terminal failed: " + ErrnoText());
        }
        // Only what the terminal took leaves the queue: if 6 of 10 bytes went out, the other 4
        // stay in front for the next attempt.
        for (ssize_t i = 0; i < written; ++i) {
            if (!output_.front().doneSummary.empty()) Trace(SentText(output_.front().doneSummary));
            output_.pop_front();
        }
        if (static_cast<std::size_t>(written) < count) {
            outputBlocked_ = true;
            heldByReader_ = true;
            return std::nullopt;
        }
        // Cleared only after a whole batch has gone through, not as soon as there is room, so the
        // first write after a blockage is not blamed on the machine.
        heldByReader_ = false;
    }
    return std::nullopt;
}

} // namespace radiosim
