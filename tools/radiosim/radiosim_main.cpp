// radiosim: a simulated FT-990 or FT-736R behind a pseudo-terminal, so that
// the drivers can be run, watched and tested without a radio.
#include "tools/radiosim/frame.h"
#include "tools/radiosim/line.h"
#include "tools/radiosim/radio.h"
#include "tools/radiosim/trace.h"

#include "tools/common/command_line.h"

#include <CLI/CLI.hpp>
#include <fmt/format.h>
#include <kov_version.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

using radiosim::Byte;
using radiosim::Nanos;
using Clock = std::chrono::steady_clock;

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = tools::kExitUsage;
constexpr int kExitTimeout = 3;

volatile std::sig_atomic_t g_stopSignal = 0;
extern "C" void onStopSignal(int signal) { g_stopSignal = signal; }

struct Options {
    std::string radio;
    std::string link;
    unsigned exitAfterClose = 0;
    double timeoutSeconds = 0;
    unsigned hangupAfterFrames = 0;
    std::string seedFile;
    std::string stateOut;
    std::string traceFile;
    bool quiet = false;
    int smeter = 100;
    int smeterStep = 0;
    bool smeterGiven = false;
    bool smeterStepGiven = false;
    double paceStepMs = 5;
    bool paced = false;
    bool pacedInput = false;
    double replyDelayMs = 0;
    unsigned dropFirst = 0;
    unsigned dropEvery = 0;
    double dropChance = 0;
    std::size_t cutReply = 0;
    bool cutGiven = false;
    bool silent = false;
    unsigned noise = 0;
    std::uint64_t randomSeed = 1;
    std::vector<std::string> lateReplies;  // "N:MS"
    std::vector<std::string> shortReplies; // "N:COUNT"
    std::vector<unsigned> lostReplies;
    std::vector<std::string> noiseBursts; // "N:COUNT"
};

// "N:VALUE" of the options aimed at one reply.
struct Aimed {
    unsigned reply = 0;
    double value = 0;
};

std::optional<Aimed> parseAimed(const std::string &text, bool wholeValue) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return std::nullopt;
    try {
        std::size_t used = 0;
        const std::string reply = text.substr(0, colon);
        const std::string value = text.substr(colon + 1);
        if (reply.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
        Aimed aimed;
        const unsigned long number = std::stoul(reply, &used);
        if (number > UINT_MAX) return std::nullopt;
        aimed.reply = static_cast<unsigned>(number);
        aimed.value = std::stod(value, &used);
        if (used != value.size() || !(aimed.value >= 0) || aimed.value > 1e7) return std::nullopt;
        if (wholeValue && value.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        return aimed;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

Nanos milliseconds(double value) {
    return std::chrono::duration_cast<Nanos>(std::chrono::duration<double, std::milli>(value));
}

std::string errnoText() { return std::strerror(errno); }

// Writes text to path through a temporary file and a rename, so that a
// reader sees either the old or the new content, never half of one.
bool writeFileAtomically(const std::string &path, const std::string &text) {
    const std::string temporary = path + ".tmp" + std::to_string(getpid());
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << text;
        out.flush();
        if (!out) {
            std::remove(temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

std::string firstLineOf(const std::string &path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// The --link a running process was started with, absolute from its own
// working directory; empty when it has none.
std::filesystem::path linkOf(const std::filesystem::path &process) {
    std::ifstream in(process / "cmdline", std::ios::binary);
    std::vector<std::string> args;
    for (std::string arg; std::getline(in, arg, '\0');)
        args.push_back(arg);
    std::string link;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--link" && i + 1 < args.size()) link = args[i + 1];
        if (args[i].rfind("--link=", 0) == 0) link = args[i].substr(7);
    }
    if (link.empty()) return {};
    std::error_code error;
    const std::filesystem::path path(link);
    if (path.is_absolute()) return path.lexically_normal();
    return (std::filesystem::read_symlink(process / "cwd", error) / path).lexically_normal();
}

// The running radiosim that serves device through link, or 0: the owner of
// the link. A simulator that merely holds a device of the same name (the
// system reuses pseudo-terminal numbers) does not own a link it never made.
pid_t simulatorHolding(const std::string &device, const std::string &link) {
    namespace fs = std::filesystem;
    const std::string ownName = firstLineOf("/proc/self/comm");
    const fs::path ownLink = fs::absolute(link).lexically_normal();
    std::error_code error;
    for (const fs::directory_entry &process : fs::directory_iterator("/proc", error)) {
        const std::string name = process.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        if (pid == getpid() || firstLineOf(process.path() / "comm") != ownName) continue;
        if (linkOf(process.path()) != ownLink) continue;
        std::error_code fdError;
        for (const fs::directory_entry &fd : fs::directory_iterator(process.path() / "fd", fdError))
            if (fs::read_symlink(fd.path(), fdError) == device) return pid;
    }
    return 0;
}

class Simulator {
public:
    explicit Simulator(const Options &options)
        : options_(options), lineOptions_(lineOptions(options)), shaper_(lineOptions_),
          timer_(lineOptions_) {}
    ~Simulator() { cleanUp(); }
    Simulator(const Simulator &) = delete;
    Simulator &operator=(const Simulator &) = delete;

    int run() {
        catchStopSignals();
        if (const int code = setUp(); code != kExitOk) return code;
        return serve();
    }

private:
    struct PendingByte {
        Nanos due;
        Byte byte;
        std::string doneSummary; // set on the last byte of a transmission
    };

    static radiosim::LineOptions lineOptions(const Options &o) {
        radiosim::LineOptions line;
        line.paced = o.paced || o.pacedInput;
        line.pacedInput = o.pacedInput;
        line.replyDelay = milliseconds(o.replyDelayMs);
        line.dropFirst = o.dropFirst;
        line.dropEvery = o.dropEvery;
        line.dropChance = o.dropChance;
        if (o.cutGiven) line.cutReply = o.cutReply;
        line.silent = o.silent;
        line.noiseBytes = o.noise;
        line.randomSeed = o.randomSeed;
        for (const std::string &text : o.lateReplies) {
            const Aimed aimed = *parseAimed(text, false);
            line.lateReplies[aimed.reply] = milliseconds(aimed.value);
        }
        for (const std::string &text : o.shortReplies) {
            const Aimed aimed = *parseAimed(text, true);
            line.shortReplies[aimed.reply] = static_cast<std::size_t>(aimed.value);
        }
        line.lostReplies.insert(o.lostReplies.begin(), o.lostReplies.end());
        for (const std::string &text : o.noiseBursts) {
            const Aimed aimed = *parseAimed(text, true);
            line.noiseBursts[aimed.reply] = static_cast<unsigned>(aimed.value);
        }
        return line;
    }

    Nanos elapsed() const { return Clock::now() - start_; }

    void trace(const std::string &text) {
        if (traceOut_ == nullptr) return;
        *traceOut_ << radiosim::traceLine(elapsed(), radio_->name(), text) << '\n';
        traceOut_->flush();
    }

    int fail(const std::string &message, int code = kExitFailure) {
        std::cerr << "radiosim: " << message << '\n';
        return code;
    }

    int setUp() {
        radiosim::RadioSettings settings;
        settings.paceStep = milliseconds(options_.paceStepMs);
        radio_ = radiosim::makeRadio(options_.radio == "ft736r" ? radiosim::RadioModel::Ft736r
                                                                : radiosim::RadioModel::Ft990,
                                     settings);
        if (!options_.seedFile.empty()) {
            std::ifstream in(options_.seedFile);
            struct stat info {};
            if (in && stat(options_.seedFile.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
                return fail("the seed file " + options_.seedFile + " is a directory", kExitUsage);
            if (!in)
                return fail("cannot read the seed file " + options_.seedFile + ": " + errnoText(),
                            kExitUsage);
            std::ostringstream text;
            text << in.rdbuf();
            try {
                radio_->loadState(text.str());
            } catch (const radiosim::StateTextError &error) {
                return fail("seed file " + options_.seedFile + ", " + error.what(), kExitUsage);
            }
        }
        if (options_.smeterGiven) radio_->smeter().reading = options_.smeter;
        if (options_.smeterStepGiven) radio_->smeter().step = options_.smeterStep;

        if (!options_.quiet) {
            if (options_.traceFile.empty()) {
                traceOut_ = &std::cerr;
            } else {
                traceFile_.open(options_.traceFile, std::ios::trunc);
                if (!traceFile_)
                    return fail("cannot write the trace file " + options_.traceFile + ": " +
                                errnoText());
                traceOut_ = &traceFile_;
            }
        }

        if (const int code = openPseudoTerminal(); code != kExitOk) return code;
        if (!options_.link.empty())
            if (const int code = createLink(); code != kExitOk) return code;
        if (!options_.stateOut.empty()) {
            writtenState_ = radio_->stateText();
            if (!writeFileAtomically(options_.stateOut, writtenState_))
                return fail("cannot write the state file " + options_.stateOut + ": " +
                            errnoText());
        }

        std::printf("%s\n", devicePath_.c_str());
        std::fflush(stdout);
        // Time zero on the monotonic clock, which every process on the machine
        // shares: lines of this trace can be set beside another program's times.
        const auto zero = std::chrono::duration_cast<Nanos>(start_.time_since_epoch()).count();
        trace(fmt::format("ready on {}{} (time 0 is {}.{:09} s on the monotonic clock)",
                          devicePath_,
                          options_.link.empty() ? std::string() : " (link " + options_.link + ")",
                          zero / 1'000'000'000, zero % 1'000'000'000));
        return kExitOk;
    }

    int openPseudoTerminal() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0) return fail("cannot create a pseudo-terminal: " + errnoText());
        if (grantpt(master_) != 0 || unlockpt(master_) != 0)
            return fail("cannot unlock the pseudo-terminal: " + errnoText());
        char path[256];
        if (ptsname_r(master_, path, sizeof path) != 0)
            return fail("cannot name the pseudo-terminal: " + errnoText());
        devicePath_ = path;
        // Our own slave descriptor: without it, a driver that closes the port
        // would leave the master hung up until it reopens.
        slave_ = open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave_ < 0) return fail("cannot open " + devicePath_ + ": " + errnoText());
        termios settings{};
        if (tcgetattr(slave_, &settings) != 0)
            return fail("cannot read the terminal settings: " + errnoText());
        // Raw: no echo, no line editing, no byte translation in either direction.
        cfmakeraw(&settings);
        settings.c_cflag |= CLOCAL | CREAD;
        cfsetispeed(&settings, B4800);
        cfsetospeed(&settings, B4800);
        if (tcsetattr(slave_, TCSANOW, &settings) != 0)
            return fail("cannot set the terminal to raw mode: " + errnoText());
        const int flags = fcntl(master_, F_GETFL);
        if (flags < 0 || fcntl(master_, F_SETFL, flags | O_NONBLOCK) != 0)
            return fail("cannot make the pseudo-terminal non-blocking: " + errnoText());
        return kExitOk;
    }

    int createLink() {
        const std::string &link = options_.link;
        struct stat existing {};
        if (lstat(link.c_str(), &existing) == 0 && !S_ISLNK(existing.st_mode))
            return fail("--link " + link + ": a file that is not a symbolic link is in the way");
        // A link left by a simulator that has gone is replaced; one in use is not.
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(link, error);
        if (const pid_t owner = error ? 0 : simulatorHolding(target, link); owner != 0)
            return fail("--link " + link + ": another radiosim (pid " + std::to_string(owner) +
                        ") serves " + target + " through it");
        // A new link under a temporary name, renamed over any old one.
        const std::string temporary = link + ".tmp" + std::to_string(getpid());
        std::remove(temporary.c_str());
        if (symlink(devicePath_.c_str(), temporary.c_str()) != 0)
            return fail("--link " + link + ": cannot create a symbolic link: " + errnoText());
        if (std::rename(temporary.c_str(), link.c_str()) != 0) {
            const std::string reason = errnoText();
            std::remove(temporary.c_str());
            return fail("--link " + link + ": cannot create a symbolic link: " + reason);
        }
        linkCreated_ = true;
        return kExitOk;
    }

    void cleanUp() {
        if (linkCreated_) {
            // Only our own link: another simulator may have taken the name since.
            char target[PATH_MAX];
            const ssize_t length = readlink(options_.link.c_str(), target, sizeof target - 1);
            if (length > 0 && std::string(target, static_cast<std::size_t>(length)) == devicePath_)
                unlink(options_.link.c_str());
            linkCreated_ = false;
        }
        if (master_ >= 0) close(master_);
        if (slave_ >= 0) close(slave_);
        master_ = slave_ = -1;
    }

    // Replacing a file costs milliseconds on some file systems, so the state
    // is written only when it changed, and after due replies have gone out.
    void writeStateIfChanged() {
        if (options_.stateOut.empty()) return;
        std::string text = radio_->stateText();
        if (text == writtenState_) return;
        if (writeFileAtomically(options_.stateOut, text)) {
            writtenState_ = std::move(text);
        } else if (!stateWarned_) {
            std::cerr << "radiosim: cannot write the state file " << options_.stateOut << ": "
                      << errnoText() << '\n';
            stateWarned_ = true;
        }
    }

    // Puts a transmission's bytes in line for their due times; the last one
    // carries its summary into the trace.
    void queue(const std::vector<Nanos> &due, const radiosim::Transmission &sent) {
        for (std::size_t i = 0; i < sent.bytes.size(); ++i)
            output_.push_back(
                {due[i], sent.bytes[i], i + 1 == sent.bytes.size() ? sent.summary : std::string()});
    }

    // Returns an exit code when this frame ends the session.
    std::optional<int> handleFrame(const radiosim::Frame &frame, Nanos arrival) {
        ++framesReceived_;
        const radiosim::FrameOutcome outcome = radio_->receive(frame);
        trace(radiosim::receivedText(frame, outcome.description));
        if (framesReceived_ == 1) {
            const radiosim::Transmission babble = shaper_.atFirstFrame();
            if (!babble.bytes.empty()) queue(timer_.schedule(arrival, babble), babble);
        }
        if (options_.hangupAfterFrames != 0 && framesReceived_ == options_.hangupAfterFrames) {
            trace("hanging up after " + std::to_string(framesReceived_) + " frames");
            close(master_);
            master_ = -1;
            return kExitOk;
        }
        if (outcome.reply) {
            const radiosim::Transmission sent = shaper_.shape(*outcome.reply);
            if (sent.bytes.empty())
                trace(radiosim::sentText(sent.summary));
            else
                queue(timer_.schedule(arrival, sent), sent);
        }
        if (outcome.closing) {
            ++closingFrames_;
            if (options_.exitAfterClose != 0 && closingFrames_ == options_.exitAfterClose) {
                trace("exiting after closing frame " + std::to_string(closingFrames_));
                return kExitOk;
            }
        }
        return std::nullopt;
    }

    std::optional<int> readInput() {
        Byte buffer[4096];
        const ssize_t count = read(master_, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EAGAIN || errno == EINTR) return std::nullopt;
            return fail("reading the pseudo-terminal failed: " + errnoText());
        }
        const Nanos now = elapsed();
        radiosim::Frame frame{};
        for (ssize_t i = 0; i < count; ++i) {
            const Nanos arrival = timer_.arrival(now);
            if (assembler_.feedByte(buffer[i], frame))
                if (const auto code = handleFrame(frame, arrival)) return code;
        }
        return std::nullopt;
    }

    // Writes every byte that is due; stops when the pseudo-terminal is full.
    std::optional<int> writeDueOutput(Nanos now) {
        Byte buffer[4096];
        while (!output_.empty() && output_.front().due <= now) {
            std::size_t count = 0;
            while (count < output_.size() && count < sizeof buffer && output_[count].due <= now) {
                buffer[count] = output_[count].byte;
                ++count;
            }
            const ssize_t written = write(master_, buffer, count);
            if (written < 0) {
                if (errno == EINTR) continue;
                if (errno == EAGAIN) {
                    outputBlocked_ = true;
                    return std::nullopt;
                }
                return fail("writing the pseudo-terminal failed: " + errnoText());
            }
            for (ssize_t i = 0; i < written; ++i) {
                if (!output_.front().doneSummary.empty())
                    trace(radiosim::sentText(output_.front().doneSummary));
                output_.pop_front();
            }
            if (static_cast<std::size_t>(written) < count) {
                outputBlocked_ = true;
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

    // Stop signals are blocked from the start and only delivered inside
    // ppoll, so none is lost: neither one sent as soon as the device line
    // appears, nor one between the check of the flag and the wait.
    void catchStopSignals() {
        sigset_t stopSignals;
        sigemptyset(&stopSignals);
        for (int signal : {SIGINT, SIGTERM, SIGHUP})
            sigaddset(&stopSignals, signal);
        sigprocmask(SIG_BLOCK, &stopSignals, &waitMask_);
        for (int signal : {SIGINT, SIGTERM, SIGHUP})
            sigdelset(&waitMask_, signal);
        struct sigaction action {};
        action.sa_handler = onStopSignal;
        sigemptyset(&action.sa_mask);
        for (int signal : {SIGINT, SIGTERM, SIGHUP})
            sigaction(signal, &action, nullptr);
        std::signal(SIGPIPE, SIG_IGN);
    }

    int serve() {
        const std::optional<Nanos> deadline =
            options_.timeoutSeconds > 0
                ? std::optional<Nanos>(milliseconds(options_.timeoutSeconds * 1000.0))
                : std::nullopt;
        for (;;) {
            if (g_stopSignal != 0) {
                trace(std::string("stopped by SIG") + sigabbrev_np(g_stopSignal));
                return kExitOk;
            }
            Nanos now = elapsed();
            if (deadline && now >= *deadline) {
                std::ostringstream seconds;
                seconds << options_.timeoutSeconds;
                trace("timeout of " + seconds.str() + " s reached");
                std::cerr << "radiosim: stopped: the --timeout of " << options_.timeoutSeconds
                          << " s has passed\n";
                return kExitTimeout;
            }
            if (!outputBlocked_)
                if (const auto code = writeDueOutput(now)) return *code;

            std::optional<Nanos> wait;
            if (deadline) wait = *deadline - now;
            if (!output_.empty() && !outputBlocked_) {
                const Nanos untilDue = std::max(Nanos{0}, output_.front().due - elapsed());
                wait = wait ? std::min(*wait, untilDue) : untilDue;
            }
            timespec waitTime{};
            if (wait) {
                waitTime.tv_sec = static_cast<time_t>(wait->count() / 1'000'000'000);
                waitTime.tv_nsec = static_cast<long>(wait->count() % 1'000'000'000);
            }
            pollfd port{master_, static_cast<short>(POLLIN | (outputBlocked_ ? POLLOUT : 0)), 0};
            const int ready = ppoll(&port, 1, wait ? &waitTime : nullptr, &waitMask_);
            if (ready < 0) {
                if (errno == EINTR) continue;
                return fail("waiting for the pseudo-terminal failed: " + errnoText());
            }
            if (ready == 0) continue;
            if (port.revents & POLLOUT) outputBlocked_ = false;
            if (port.revents & POLLIN) {
                const auto code = readInput();
                if (!code && !outputBlocked_)
                    if (const auto failed = writeDueOutput(elapsed())) return *failed;
                writeStateIfChanged();
                if (code) return *code;
            } else if (port.revents & (POLLHUP | POLLERR | POLLNVAL)) {
                return fail("the pseudo-terminal was hung up");
            }
        }
    }

    Options options_;
    radiosim::LineOptions lineOptions_;
    std::unique_ptr<radiosim::Radio> radio_;
    radiosim::LineShaper shaper_;
    radiosim::LineTimer timer_;
    radiosim::FrameAssembler assembler_;
    std::deque<PendingByte> output_;
    bool outputBlocked_ = false;
    std::ofstream traceFile_;
    std::ostream *traceOut_ = nullptr;
    Clock::time_point start_ = Clock::now();
    sigset_t waitMask_{};
    int master_ = -1;
    int slave_ = -1;
    std::string devicePath_;
    bool linkCreated_ = false;
    std::string writtenState_;
    bool stateWarned_ = false;
    unsigned framesReceived_ = 0;
    unsigned closingFrames_ = 0;
};

// Accepts "ft990", "FT-990", "ft99", "ft736r", "FT-736R", "ft736", "ft73".
std::string normalizeRadioName(std::string &value) {
    std::string plain;
    for (char c : value)
        if (c != '-' && c != '_')
            plain += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (plain == "ft990" || plain == "ft99") {
        value = "ft990";
        return {};
    }
    if (plain == "ft736r" || plain == "ft736" || plain == "ft73") {
        value = "ft736r";
        return {};
    }
    return "unknown radio '" + value + "': use ft990 or ft736r";
}

constexpr const char *kFooter = R"(Session:
  The first line on standard output is the device a driver should open
  (e.g. /dev/pts/7); nothing else is written there. Point the driver at it,
  e.g. KOV_COM1=/dev/pts/7, or use --link for a fixed name. The simulator
  keeps the port open itself, so a driver may close and reopen it.

Line timing:
  Unpaced, replies are written as soon as they are due. With --paced every
  byte the radio sends takes 11 bits at 4800 bit/s (2.292 ms); a reply starts
  when its request has arrived, plus --reply-delay-ms. With --paced-input the
  driver's bytes take their wire time to arrive as well, so requests queued
  behind a burst of frames are answered late, as on a real line where the
  driver's writes return before the bytes are out.
  --late-reply, --short-reply, --lose-reply and --noise-burst aim a fault at
  one reply, the Nth request that the radio answers (status and S-meter
  requests, counted from 1), e.g. --late-reply 3:250 --noise-burst 5:7.
  The FT-990's pacing pause (its pacing frame 00 00 00 P4 0E asks for P4
  steps of --pace-step-ms) always falls between the bytes of its status reply.

State file (--seed reads it, --state-out writes it):
  One statement a line, '#' starts a comment. A statement is "key value"
  pairs; its first key says what it sets, and fields left out keep their
  values. Numbers are decimal integers, frequencies in Hz.
    radio ft990                      must match --radio when present
    smeter 128 step 0                reading 0..255; step -255..255 sweeps it
  FT-990:
    vfo a frequency 14195000 mode 1 filter 0 clarifier 300 switch-a 1 switch-b 0
    vfo b frequency 7050000 mode 0   (any subset of the fields)
    memory 5 frequency 7050000 mode 0 filter 0 clarifier -300 switch-a 0 switch-b 0
    current-vfo a                    the VFO that frames act on (a or b)
    pacing 1                         pacing steps, as set by the pacing frame
  FT-736R:
    frequency 145000000 mode 4
  Defaults: FT-990 VFO A 14195000 Hz mode 1, VFO B 7050000 Hz mode 0, empty
  memories; FT-736R 145000000 Hz mode 4; S-meter 100.

Trace lines:
  [    12 ms] FT-990 <- 00 95 41 01 0A  set frequency 14.195000 MHz
  [  7480 ms] FT-990 -> status request, 1493 bytes sent
  Frames that the radio does not know read "unknown frame XX XX XX XX XX".

Exit status:
  0 after --exit-after-close, --hangup-after-frames, SIGINT, SIGTERM or
  SIGHUP; 1 on a system failure; 2 on a usage or seed file error; 3 when
  --timeout ran out.)";

} // namespace

int main(int argc, char **argv) {
    Options options;
    // Bounds are checked, but the help names them in words.
    const auto within = [](auto low, auto high) { return CLI::Range(low, high).description(""); };
    CLI::App app{"radiosim: a simulated Yaesu FT-990 or FT-736R on a pseudo-terminal, for the "
                 "kov_ft99 and kov_ft73 drivers.",
                 "radiosim"};
    app.get_formatter()->column_width(36);
    app.footer(kFooter);
    app.set_version_flag("--version", "radiosim " KOV_VERSION, "Print the version and exit");

    app.add_option("-r,--radio", options.radio, "The radio to simulate: ft990 or ft736r")
        ->required()
        ->type_name("RADIO")
        ->transform(CLI::Validator(normalizeRadioName, "", "radio"));

    const std::string device = "Device and session";
    app.add_option("--link", options.link,
                   "Also make PATH a symbolic link to the device; removed on exit")
        ->type_name("PATH")
        ->group(device);
    app.add_option("--exit-after-close", options.exitAfterClose,
                   "Exit after the Nth closing frame (00 00 00 00 80)")
        ->type_name("N")
        ->check(within(1u, UINT_MAX))
        ->group(device);
    app.add_option("--timeout", options.timeoutSeconds,
                   "Exit with status 3 after this many seconds, a safety net for tests")
        ->type_name("SECONDS")
        ->check(within(0.001, 1e7))
        ->group(device);
    app.add_option("--hangup-after-frames", options.hangupAfterFrames,
                   "Hang up the line after the Nth frame received (it gets no reply) and exit 0")
        ->type_name("N")
        ->check(within(1u, UINT_MAX))
        ->group(device);

    const std::string state = "Radio state";
    app.add_option("--seed", options.seedFile, "Start from the state in FILE (format below)")
        ->type_name("FILE")
        ->group(state);
    app.add_option("--state-out", options.stateOut,
                   "Keep the whole state in FILE: written at start and after every frame that "
                   "changes it, replaced atomically")
        ->type_name("FILE")
        ->group(state);
    app.add_option("--smeter", options.smeter, "S-meter reading 0..255 (default 100)")
        ->type_name("N")
        ->check(within(0, 255))
        ->group(state);
    app.add_option("--smeter-step", options.smeterStep,
                   "Move the reading by N after each S-meter request, turning at 0 and 255")
        ->type_name("N")
        ->check(within(-255, 255))
        ->group(state);
    app.add_option("--pace-step-ms", options.paceStepMs,
                   "FT-990: length of one pacing step between status bytes (default 5)")
        ->type_name("MS")
        ->check(within(0.0, 1000.0))
        ->group(state);

    const std::string traceGroup = "Trace";
    auto *traceOption =
        app.add_option("--trace", options.traceFile, "Write the trace to FILE (default: stderr)")
            ->type_name("FILE")
            ->group(traceGroup);
    app.add_flag("-q,--quiet", options.quiet, "No trace")->excludes(traceOption)->group(traceGroup);

    const std::string line = "Line (realistic and hostile)";
    app.add_flag("--paced", options.paced,
                 "Send the radio's bytes at the true wire speed: 4800 bit/s, 11 bits a byte")
        ->group(line);
    app.add_flag("--paced-input", options.pacedInput,
                 "Also let the driver's bytes take their wire time to reach the radio "
                 "(implies --paced)")
        ->group(line);
    app.add_option("--reply-delay-ms", options.replyDelayMs,
                   "Wait this long after a request before its reply starts")
        ->type_name("MS")
        ->check(within(0.0, 60000.0))
        ->group(line);
    app.add_option("--drop-first", options.dropFirst, "Answer none of the first N requests")
        ->type_name("N")
        ->group(line);
    app.add_option("--drop-every", options.dropEvery, "Answer no Nth request (the Nth, 2Nth, ...)")
        ->type_name("N")
        ->check(within(1u, UINT_MAX))
        ->group(line);
    app.add_option("--drop-chance", options.dropChance,
                   "Leave each request unanswered with probability P (0..1)")
        ->type_name("P")
        ->check(within(0.0, 1.0))
        ->group(line);
    app.add_option("--cut-reply", options.cutReply, "Send only the first N bytes of every reply")
        ->type_name("N")
        ->group(line);
    app.add_flag("--silent", options.silent, "Accept every frame, answer nothing")->group(line);
    app.add_option("--noise", options.noise, "Send N random bytes before every reply")
        ->type_name("N")
        ->check(within(0u, 100000u))
        ->group(line);
    const auto aimed = [](const char *what, bool wholeValue) {
        return CLI::Validator(
            [what, wholeValue](std::string &text) -> std::string {
                if (parseAimed(text, wholeValue)) return {};
                return "'" + text + "' is not " + what;
            },
            "", "");
    };
    const std::string oneReply = "Faults aimed at one reply (each may be repeated)";
    app.add_option("--late-reply", options.lateReplies, "The Nth reply starts MS later")
        ->type_name("N:MS")
        ->check(aimed("N:MS", false))
        ->group(oneReply);
    app.add_option("--short-reply", options.shortReplies,
                   "Send only the first COUNT bytes of the Nth reply")
        ->type_name("N:COUNT")
        ->check(aimed("N:COUNT", true))
        ->group(oneReply);
    app.add_option("--lose-reply", options.lostReplies, "Send no Nth reply")
        ->type_name("N")
        ->check(within(1u, UINT_MAX))
        ->group(oneReply);
    app.add_option("--noise-burst", options.noiseBursts,
                   "Send COUNT random bytes unasked right after the Nth reply; N 0 sends them "
                   "as the first frame arrives")
        ->type_name("N:COUNT")
        ->check(aimed("N:COUNT", true))
        ->group(oneReply);
    app.add_option("--random-seed,--seed-random", options.randomSeed,
                   "Seed for --noise and --drop-chance, for repeatable runs (default 1)")
        ->type_name("N")
        ->group(line);

    if (const auto exit = tools::ParseCommandLine(app, argc, argv)) return *exit;
    options.smeterGiven = app.count("--smeter") != 0;
    options.smeterStepGiven = app.count("--smeter-step") != 0;
    options.cutGiven = app.count("--cut-reply") != 0;

    try {
        Simulator simulator(options);
        return simulator.run();
    } catch (const std::exception &error) {
        std::cerr << "radiosim: " << error.what() << '\n';
        return kExitFailure;
    }
}
