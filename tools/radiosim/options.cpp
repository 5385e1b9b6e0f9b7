/*
 * Declares the command line with CLI11 and converts what was typed into the LineOptions that shape
 * and time the replies. ParseOptions registers the options group by group, each bound to a field
 * of the caller's Options, and then lets the parser fill them in. Faults aimed at one reply stay
 * as text in Options: ParseAimed checks them during parsing and reads them again when
 * LineOptionsOf builds its maps. LineOptionsOf must therefore run only on options that
 * ParseOptions has accepted.
 */
#include "tools/radiosim/options.h"

#include "tools/common/command_line.h"

#include <CLI/CLI.hpp>
#include <kov_version.h>

#include <cctype>
#include <chrono>
#include <climits>
#include <exception>

namespace radiosim {

namespace {

// Shown below the option list in the help. Its numbers are typed by hand, so they must follow any
// change to the line speed or the defaults: 11 bits at 4800 bit/s make 2.292 ms, and the five
// bytes of a frame make 55 bits, or 11.458 ms.
constexpr const char *kFooter = R"(Session:
  The first line on standard output is the device a driver should open
  (e.g. /dev/pts/7); nothing else is written there. Point the driver at it,
  e.g. KOV_COM1=/dev/pts/7, or use --link for a fixed name. The simulator
  keeps the port open itself, so a driver may close and reopen it.

Line timing:
  Unpaced, replies are written as soon as they are due. With --paced every
  byte the radio sends takes 11 bits at 4800 bit/s (2.292 ms); a reply starts
  when its request has taken effect, plus --reply-delay-ms. Without
  --paced-input a frame takes effect as soon as the radio reads it. With it,
  the driver's bytes cross the same line one after another, each counted
  from when it was written: a frame takes effect, and the trace stamps it,
  when its last byte has crossed, and frames written at once take effect a
  frame's wire time (11.458 ms) apart. Requests queued behind a burst of
  frames are answered late, as on a real line where the driver's writes
  return before the bytes are out.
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
  With --trace-microseconds the stamp reads [    12.345 ms].
  A frame's line is stamped when it took effect; a reply's when its last
  byte went out. "held up N ms" lines say the machine kept the simulator
  from its due times (waiting for the processor, output or input late).
  Frames that the radio does not know read "unknown frame XX XX XX XX XX".

Exit status:
  0 after --exit-after-close, --hangup-after-frames, SIGINT, SIGTERM or
  SIGHUP; 1 on a system failure; 2 on a usage or seed file error; 3 when
  --timeout ran out.)";

// Accepts "ft990", "FT-990", "ft99", "ft736r", "FT-736R", "ft736", "ft73".
std::string NormalizeRadioName(std::string &value) {
    // Called by CLI11 as a transform: it rewrites value in place and reports success with an empty
    // string, anything else being the error text. "FT-736" becomes "ft736r".
    std::string plain;
    // tolower is undefined for negative values, hence the cast to unsigned char for bytes outside
    // ASCII.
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
    // value is overwritten only on a match, so the message quotes what the user typed.
    return "unknown radio '" + value + "': use ft990 or ft736r";
}

// Bounds are checked, but the help names them in words.
template <typename T> CLI::Validator Within(T low, T high) {
    // Both bounds are allowed values. T is deduced from the two of them, so they must have the
    // same type: 1u goes with UINT_MAX, where a plain 1 would not compile.
    return CLI::Range(low, high).description("");
}

// The lambda keeps the pointer what, not a copy of the text, so callers must pass something that
// outlives the app, such as a string literal.
CLI::Validator AimedCheck(const char *what, bool wholeValue) {
    return CLI::Validator(
        [what, wholeValue](std::string &text) -> std::string {
            // Only the verdict is used here; the parsed numbers are discarded and the option keeps
            // its text.
            if (ParseAimed(text, wholeValue)) return {};
            return "'" + text + "' is not " + what;
        },
        "", "");
}

// Like the other Add functions, this binds options by reference: the Options object must live
// until parsing is done, and a field whose option is not given keeps its initial value.
void AddDeviceOptions(CLI::App &app, Options &options) {
    const std::string device = "Device and session";
    app.add_option("--link", options.link,
                   "Also make PATH a symbolic link to the device; removed on exit")
        ->type_name("PATH")
        ->group(device);
    // A lower bound of 1 leaves the field's initial 0 to mean that the option was not given.
    app.add_option("--exit-after-close", options.exitAfterClose,
                   "Exit after the Nth closing frame (00 00 00 00 80)")
        ->type_name("N")
        ->check(Within(1u, UINT_MAX))
        ->group(device);
    app.add_option("--timeout", options.timeoutSeconds,
                   "Exit with status 3 after this many seconds, a safety net for tests")
        ->type_name("SECONDS")
        ->check(Within(0.001, 1e7))
        ->group(device);
    app.add_option("--hangup-after-frames", options.hangupAfterFrames,
                   "Hang up the line after the Nth frame received (it gets no reply) and exit 0")
        ->type_name("N")
        ->check(Within(1u, UINT_MAX))
        ->group(device);
}

void AddStateOptions(CLI::App &app, Options &options) {
    const std::string state = "Radio state";
    app.add_option("--seed", options.seedFile, "Start from the state in FILE (format below)")
        ->type_name("FILE")
        ->group(state);
    app.add_option("--state-out", options.stateOut,
                   "Keep the whole state in FILE: written at start and after every frame that "
                   "changes it, replaced atomically")
        ->type_name("FILE")
        ->group(state);
    // The default of 100 is also a valid reading, so the field alone cannot show whether the
    // option was typed; ParseOptions records that separately.
    app.add_option("--smeter", options.smeter, "S-meter reading 0..255 (default 100)")
        ->type_name("N")
        ->check(Within(0, 255))
        ->group(state);
    app.add_option("--smeter-step", options.smeterStep,
                   "Move the reading by N after each S-meter request, turning at 0 and 255")
        ->type_name("N")
        ->check(Within(-255, 255))
        ->group(state);
    app.add_option("--pace-step-ms", options.paceStepMs,
                   "FT-990: length of one pacing step between status bytes (default 5)")
        ->type_name("MS")
        ->check(Within(0.0, 1000.0))
        ->group(state);
}

void AddTraceOptions(CLI::App &app, Options &options) {
    const std::string traceGroup = "Trace";
    // The pointer is kept so that --quiet can name this option as its opposite. Giving both is a
    // usage error, in either order.
    auto *traceOption =
        app.add_option("--trace", options.traceFile, "Write the trace to FILE (default: stderr)")
            ->type_name("FILE")
            ->group(traceGroup);
    auto *quietOption = app.add_flag("-q,--quiet", options.quiet, "No trace")
                            ->excludes(traceOption)
                            ->group(traceGroup);
    app.add_flag("--trace-microseconds", options.traceMicroseconds,
                 "Stamp trace lines to the microsecond: [    12.345 ms]")
        ->excludes(quietOption)
        ->group(traceGroup);
}

void AddLineOptions(CLI::App &app, Options &options) {
    const std::string line = "Line (realistic and hostile)";
    app.add_flag("--paced", options.paced,
                 "Send the radio's bytes at the true wire speed: 4800 bit/s, 11 bits a byte")
        ->group(line);
    // Only pacedInput is set here. The implied --paced is added in LineOptionsOf, so
    // Options::paced can be false while the line is paced.
    app.add_flag("--paced-input", options.pacedInput,
                 "Also let the driver's bytes cross the line at the wire speed: a frame "
                 "takes effect when its last byte has crossed (implies --paced)")
        ->group(line);
    app.add_option("--reply-delay-ms", options.replyDelayMs,
                   "Wait this long after a request before its reply starts")
        ->type_name("MS")
        ->check(Within(0.0, 60000.0))
        ->group(line);
    app.add_option("--drop-first", options.dropFirst, "Answer none of the first N requests")
        ->type_name("N")
        ->group(line);
    // 1 leaves every request unanswered. 0 is refused here and remains the initial value for no
    // such drops.
    app.add_option("--drop-every", options.dropEvery, "Answer no Nth request (the Nth, 2Nth, ...)")
        ->type_name("N")
        ->check(Within(1u, UINT_MAX))
        ->group(line);
    app.add_option("--drop-chance", options.dropChance,
                   "Leave each request unanswered with probability P (0..1)")
        ->type_name("P")
        ->check(Within(0.0, 1.0))
        ->group(line);
    // 0 is a real choice, a reply with none of its bytes sent, so it cannot stand for "no cut";
    // cutGiven makes the difference.
    app.add_option("--cut-reply", options.cutReply, "Send only the first N bytes of every reply")
        ->type_name("N")
        ->group(line);
    app.add_flag("--silent", options.silent, "Accept every frame, answer nothing")->group(line);
    // On a paced line the upper bound already means about 229 seconds of noise before each reply
    // (100000 bytes of 11 bits at 4800 bit/s).
    app.add_option("--noise", options.noise, "Send N random bytes before every reply")
        ->type_name("N")
        ->check(Within(0u, 100000u))
        ->group(line);
    // Two spellings of one option. The seed also determines the bytes of --noise-burst, which come
    // from the same generator.
    app.add_option("--random-seed,--seed-random", options.randomSeed,
                   "Seed for --noise and --drop-chance, for repeatable runs (default 1)")
        ->type_name("N")
        ->group(line);
}

void AddAimedOptions(CLI::App &app, Options &options) {
    const std::string oneReply = "Faults aimed at one reply (each may be repeated)";
    // Fractions of a millisecond are accepted here, whereas the byte counts below must be whole.
    // The flag given to AimedCheck has to match the one LineOptionsOf passes to ParseAimed for the
    // same field.
    app.add_option("--late-reply", options.lateReplies, "The Nth reply starts MS later")
        ->type_name("N:MS")
        ->check(AimedCheck("N:MS", false))
        ->group(oneReply);
    app.add_option("--short-reply", options.shortReplies,
                   "Send only the first COUNT bytes of the Nth reply")
        ->type_name("N:COUNT")
        ->check(AimedCheck("N:COUNT", true))
        ->group(oneReply);
    // Needs no value beside the number, so CLI11 converts it directly and ParseAimed is not
    // involved.
    app.add_option("--lose-reply", options.lostReplies, "Send no Nth reply")
        ->type_name("N")
        ->check(Within(1u, UINT_MAX))
        ->group(oneReply);
    // Here N may be 0, which LineShaper::AtFirstFrame looks up.
    app.add_option("--noise-burst", options.noiseBursts,
                   "Send COUNT random bytes unasked right after the Nth reply; N 0 sends them "
                   "as the first frame arrives")
        ->type_name("N:COUNT")
        ->check(AimedCheck("N:COUNT", true))
        ->group(oneReply);
}

} // namespace

// "3:250" gives reply 3 and value 250. Malformed text and numbers out of range all end in nullopt,
// never in an exception from the conversions.
std::optional<Aimed> ParseAimed(const std::string &text, bool wholeValue) {
    const std::size_t colon = text.find(':');
    // Both sides must be present: "250", ":250" and "3:" are refused.
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return std::nullopt;
    try {
        std::size_t used = 0;
        const std::string reply = text.substr(0, colon);
        const std::string value = text.substr(colon + 1);
        // stoul would skip leading blanks and accept a sign, turning "-1" into a huge number, so
        // anything but digits is refused first.
        if (reply.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
        Aimed aimed;
        const unsigned long number = std::stoul(reply, &used);
        // unsigned long may be wider than unsigned; without this test the cast below would
        // silently pick another reply.
        if (number > UINT_MAX) return std::nullopt;
        aimed.reply = static_cast<unsigned>(number);
        aimed.value = std::stod(value, &used);
        // stod stops at the first character it cannot use: for "250ms" it uses 3 of 5, which is
        // refused. The negated comparison also catches NaN, which stod accepts. The upper limit
        // shuts out infinity and keeps the later conversions to nanoseconds and byte counts in
        // range.
        if (used != value.size() || !(aimed.value >= 0) || aimed.value > 1e7) return std::nullopt;
        // Looks at the text rather than the number, so "2.0" and "1e3" are refused as counts
        // although their values are whole.
        if (wholeValue && value.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        return aimed;
    } catch (const std::exception &) {
        // Reached when a conversion throws, for instance on a reply number with too many digits or
        // a value such as "abc".
        return std::nullopt;
    }
}

Nanos Milliseconds(double value) {
    // The cast cuts off what is finer than a nanosecond; 2.5 becomes 2500000 ns.
    return std::chrono::duration_cast<Nanos>(std::chrono::duration<double, std::milli>(value));
}

LineOptions LineOptionsOf(const Options &options) {
    LineOptions line;
    // Input pacing implies output pacing, as the help promises.
    line.paced = options.paced || options.pacedInput;
    line.pacedInput = options.pacedInput;
    line.replyDelay = Milliseconds(options.replyDelayMs);
    line.dropFirst = options.dropFirst;
    line.dropEvery = options.dropEvery;
    line.dropChance = options.dropChance;
    // Left empty without --cut-reply, which LineShaper takes as no limit.
    if (options.cutGiven) line.cutReply = options.cutReply;
    line.silent = options.silent;
    line.noiseBytes = options.noise;
    line.randomSeed = options.randomSeed;
    for (const std::string &text : options.lateReplies) {
        // Dereferenced without a test because AimedCheck has already accepted the same text under
        // the same flag. Options filled in some other way must be checked first, as dereferencing
        // an empty optional is undefined.
        const Aimed aimed = *ParseAimed(text, false);
        // Assignment lets the last of several faults for one reply win: 3:250 followed by 3:100
        // delays reply 3 by 100 ms.
        line.lateReplies[aimed.reply] = Milliseconds(aimed.value);
    }
    for (const std::string &text : options.shortReplies) {
        const Aimed aimed = *ParseAimed(text, true);
        // The cast loses nothing, since the value consists of digits only and is at most 1e7.
        line.shortReplies[aimed.reply] = static_cast<std::size_t>(aimed.value);
    }
    // A reply number given twice is kept once.
    line.lostReplies.insert(options.lostReplies.begin(), options.lostReplies.end());
    for (const std::string &text : options.noiseBursts) {
        const Aimed aimed = *ParseAimed(text, true);
        line.noiseBursts[aimed.reply] = static_cast<unsigned>(aimed.value);
    }
    return line;
}

std::optional<int> ParseOptions(int argc, char **argv, Options &options) {
    CLI::App app{"radiosim: a simulated Yaesu FT-990 or FT-736R on a pseudo-terminal, for the "
                 "kov_ft99 and kov_ft73 drivers.",
                 "radiosim"};
    app.get_formatter()->column_width(36);
    app.footer(kFooter);
    // The two literals are joined at compile time, so KOV_VERSION must expand to a string literal.
    app.set_version_flag("--version", "radiosim " KOV_VERSION, "Print the version and exit");
    // The transform runs during parsing, so after a successful parse options.radio holds "ft990"
    // or "ft736r", whatever spelling was typed.
    app.add_option("-r,--radio", options.radio, "The radio to simulate: ft990 or ft736r")
        ->required()
        ->type_name("RADIO")
        ->transform(CLI::Validator(NormalizeRadioName, "", "radio"));
    AddDeviceOptions(app, options);
    AddStateOptions(app, options);
    AddTraceOptions(app, options);
    AddLineOptions(app, options);
    AddAimedOptions(app, options);
    // When the program ends here the flags below are not set, so a caller that receives a status
    // should not go on to use options.
    if (const auto exit = tools::ParseCommandLine(app, argc, argv)) return *exit;
    // Counts are known only after parsing. They tell a typed value from a default, even when the
    // two are equal, as with --smeter 100.
    options.smeterGiven = app.count("--smeter") != 0;
    options.smeterStepGiven = app.count("--smeter-step") != 0;
    options.cutGiven = app.count("--cut-reply") != 0;
    return std::nullopt;
}

} // namespace radiosim
