// kovd: owns one radio through its driver module and serves it to Linux
// radio programs over the rigctld protocol and flrig's XML-RPC, and to a
// browser as a panel.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <kov_version.h>

#include "tools/common/command_line.h"
#include "tools/kovd/flrig/server.h"
#include "tools/kovd/http/access_token.h"
#include "tools/kovd/http/http_server.h"
#include "tools/kovd/http/request_guard.h"
#include "tools/kovd/http/state_json.h"
#include "tools/kovd/log.h"
#include "tools/kovd/ptt/transmit_line.h"
#include "tools/kovd/radio_service.h"
#include "tools/kovd/rigctld/server.h"
#include "tools/kovd/service_notify.h"
#include "tools/kovd/startup.h"
#include "tools/kovd/wire_watch.h"

namespace {

using boost::asio::ip::tcp;

// Turns a command line into one running daemon. The main function parses the options, reads the
// addresses, starts the log, prepares the driver module and the PTT line, and hands them all to
// Daemon. Run then opens the doors in a fixed order, because each prints its address on standard
// output, and drives the service and the doors from one io_context. A signal and the end of the
// loop both lead to StopAll, which stops the doors first, the radio service next and the frame
// watch last.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
// How long a stop waits for the driver, inside the service manager's patience.
constexpr std::chrono::milliseconds kStopBound{1500};
// Also compared as text in StartPanel: failing to listen on this address is only logged, while
// failing on a different one ends kovd.
constexpr const char *kDefaultHttp = "127.0.0.1:8073";

// The initialisers are the defaults and must be in place before DescribeOptions runs, because
// capture_default_str copies the value held at that moment into the help text. CLI11 writes parsed
// values straight into these fields through references, and Daemon keeps a reference to the same
// object, so it has to outlive both.
struct Options {
    std::string module;
    std::string device;
    int port = 1;
    std::string listen = "127.0.0.1:4532";
    int refreshEverySeconds = 0;
    std::string smeterCalibration;
    std::string http = kDefaultHttp;
    std::vector<std::string> httpOriginHosts;
    std::string flrig; // empty: no flrig door
    int verbosity = 0;
    std::string logFile;
    std::string ptt;
    bool pttInvert = false;
    int pttTimeoutSeconds = static_cast<int>(kovd::kDefaultTransmitLimit.count());
    int pttDelayMs = static_cast<int>(kovd::kDefaultPttDelay.count());
    std::string radioVfo = "a";
};

void DescribeDoorOptions(CLI::App &app, Options &options);
void DescribeTransmitOptions(CLI::App &app, Options &options);

// Binds each option to its field in `options`; nothing is written until the command line is
// parsed. Limits that concern one option or a pair (ranges, excludes, needs) are stated here and
// end as usage errors. What depends on the radio's type is checked in main, once the module is
// loaded.
void DescribeOptions(CLI::App &app, Options &options) {
    app.set_version_flag("--version", "kovd " KOV_VERSION, "Print the version and exit");
    app.add_option("-m,--module", options.module,
                   "Driver module: a path, or kov_ft99, kov_ft73, ft990, ft736r")
        ->required();
    auto *device = app.add_option("-d,--device", options.device,
                                  "Serial device of the radio, e.g. /dev/ttyUSB0");
    // Giving both --port and --device is an error. With neither, the device stays empty and the
    // port stays 1, a line the link keeper names COM1.
    app.add_option("-p,--port", options.port,
                   "COM port number instead of --device (COM<n> is KOV_COM<n>, else "
                   "/dev/ttyS<n-1>)")
        ->check(CLI::Range(1, 255))
        ->excludes(device);
    app.add_option("-l,--listen", options.listen,
                   "Address and port for rigctld clients (port 0: any free port)")
        ->capture_default_str();
    app.add_option("--refresh-every", options.refreshEverySeconds,
                   "Reopen the port and read the radio's status again every S seconds, between "
                   "client commands (0: never)")
        ->check(CLI::Range(0, 86400));
    app.add_option("--smeter-calibration", options.smeterCalibration,
                   "S-meter calibration file: one \"reading dB\" pair a line (dB over S9)")
        ->type_name("FILE");
    // The name kovd gave it first, kept for existing set-ups.
    app.add_option("--smeter-cal", options.smeterCalibration)->group("");
    // Help lists options in the order they are added, so these two calls put the doors and the
    // transmit line between the S-meter and the VFO.
    DescribeDoorOptions(app, options);
    DescribeTransmitOptions(app, options);
    app.add_option("--radio-vfo", options.radioVfo,
                   "FT-990: the VFO selected on the radio itself (a or b), which every set "
                   "reaches; the driver can neither read nor change it, so the other VFO is "
                   "read from the status download and never set")
        ->check(CLI::IsMember({"a", "b"}, CLI::ignore_case))
        ->capture_default_str();
    // A flag bound to an int counts how often it is given: -vv stores 2, which is kLogCommands,
    // and -vvv stores 3, the level at which Run also starts the frame watch.
    app.add_flag("-v,--verbose", options.verbosity,
                 "Log more, once for each -v: -v clients connecting and disconnecting, -vv each "
                 "client command with its reply code and time, -vvv every frame on the serial "
                 "line both ways, in hex and in words");
    app.add_option("--log-file", options.logFile,
                   "Append log lines to FILE instead of standard error")
        ->type_name("FILE");
    app.footer("The first line on standard output is the address kovd listens on, at once, "
               "the second the browser panel's address, and with --flrig the next one the flrig "
               "door's address; a command that needs the radio waits for its first status "
               "download (up to 20 s). A radio that is off or unplugged, or a device that does "
               "not exist yet, is waited for: radio commands get RPRT -6 meanwhile. Log lines go "
               "to standard error. Under systemd (NOTIFY_SOCKET), kovd says READY=1 once it "
               "serves clients, and the radio's state in STATUS=. SIGINT or SIGTERM closes the "
               "port and ends kovd with status 0.");
}

// The panel's and the flrig door's addresses.
void DescribeDoorOptions(CLI::App &app, Options &options) {
    app.add_option("--http", options.http,
                   "Address and port of the browser panel (port 0: any free port; \"none\": no "
                   "panel)")
        ->capture_default_str();
    app.add_option("--http-origin-host", options.httpOriginHosts,
                   "A further host name (or address) the panel's page is opened with, e.g. a "
                   "name in the local DNS; repeatable. Beyond it, a page must come from "
                   "loopback, the --http address or, on 0.0.0.0 or ::, one of the machine's "
                   "own addresses")
        ->type_name("NAME")
        ->check(CLI::Validator(
            [](std::string &name) {
                // A CLI11 validator answers with an empty string for a good value and with the
                // error text otherwise. It runs on each name given, so StartPanel later meets
                // names that OriginHostName has already accepted.
                return kovd::http::OriginHostName(name) ? std::string()
                                                        : "'" + name + "' is no host name";
            },
            ""));
    app.add_option("--flrig", options.flrig,
                   "Address and port of an flrig-compatible XML-RPC server, for programs set to "
                   "flrig (fldigi, Hamlib's FLRig model 4 in WSJT-X, JTDX, JS8Call); flrig's own "
                   "port is 12345, a port alone listens on 127.0.0.1 (port 0: any free port)")
        ->type_name("ADDR:PORT");
}

// The transmit line and its timing.
void DescribeTransmitOptions(CLI::App &app, Options &options) {
    // The pointer is kept so that the options below can name it in needs(): inverting, a time
    // limit or a delay without --ptt is refused instead of being silently ignored.
    auto *ptt = app.add_option("--ptt", options.ptt,
                               "The line that keys the transmitter for rigctld's T and the panel: "
                               "rts:DEVICE or dtr:DEVICE (a serial port's modem line, raised to "
                               "transmit), cm108:/dev/hidrawN[:GPIO] (GPIO 3 by default)")
                    ->type_name("KIND:DEVICE");
    app.add_flag("--ptt-invert", options.pttInvert,
                 "The interface keys on a low line: lower it to transmit")
        ->needs(ptt);
    app.add_option("--ptt-timeout", options.pttTimeoutSeconds,
                   "Release the transmitter after S seconds of continuous transmission")
        ->check(CLI::Range(1, 3600))
        ->capture_default_str()
        ->needs(ptt);
    // Zero is allowed and means no added wait at either end; the upper limit keeps the delay
    // within one second.
    app.add_option("--ptt-delay", options.pttDelayMs,
                   "Key MS milliseconds after the transmit frequency has crossed the serial line, "
                   "and tune back MS milliseconds after the unkey")
        ->check(CLI::Range(0, 1000))
        ->capture_default_str()
        ->needs(ptt);
}

// What ReadAddresses hands to Daemon. An empty optional is the one sign that a door is not wanted,
// and StartPanel and ListenFlrig return success at once when they find it. Port 0 may still stand
// here, so the port really in use has to be asked of the server once it listens.
struct Addresses {
    tcp::endpoint rigctld;
    std::optional<tcp::endpoint> panel; // none: no panel
    std::optional<tcp::endpoint> flrig; // none: no flrig door
};

// The two listening addresses, or a usage error's exit status.
std::optional<int> ReadAddresses(const Options &options, Addresses *addresses) {
    // Shared by the three parses below; each one that fails returns at once, so the text always
    // belongs to the address named in front of it.
    std::string error;
    const auto rigctld = kovd::ParseListenAddress(options.listen, &error);
    if (!rigctld) return tools::UsageError("kovd", "--listen " + options.listen + ": " + error);
    addresses->rigctld = *rigctld;
    if (!options.flrig.empty()) {
        // A port alone is a port on loopback.
        const bool portAlone = options.flrig.find_first_not_of("0123456789") == std::string::npos;
        addresses->flrig = kovd::ParseListenAddress(
            portAlone ? "127.0.0.1:" + options.flrig : options.flrig, &error);
        if (!addresses->flrig)
            return tools::UsageError("kovd", "--flrig " + options.flrig + ": " + error);
    }
    // Tested after the flrig address, so that turning the panel off does not skip the check of
    // --flrig. The panel's optional stays empty.
    if (options.http == "none") return std::nullopt;
    addresses->panel = kovd::ParseListenAddress(options.http, &error);
    if (!addresses->panel)
        return tools::UsageError("kovd", "--http " + options.http + ": " + error);
    return std::nullopt;
}

std::string PanelUrl(const kovd::http::PanelServer &panel, const std::string &address,
                     const std::string &token) {
    const bool v6 = address.find(':') != std::string::npos;
    return "http://" + (v6 ? "[" + address + "]" : address) + ":" + std::to_string(panel.Port()) +
           "/" + (token.empty() ? "" : "?token=" + token);
}

// The radio service and its doors on one loop, from the first open to
// a signal.
class Daemon {
public:
    Daemon(const Options &options, kovd::PreparedRadio prepared, const Addresses &addresses,
           std::shared_ptr<kovd::ptt::TransmitLine> pttLine);
    int Run();

private:
    kovd::ServiceOptions ServiceOptionsFor(const Options &options,
                                           const kovd::PreparedRadio &prepared,
                                           std::shared_ptr<kovd::ptt::TransmitLine> pttLine) const;
    bool StartPanel();
    bool ListenRigctld();
    bool ListenFlrig();
    void TellStatus(const kovd::RadioState &state);
    void Notify(const std::string &state);
    void StopAll();

    // A reference to main's object, which must outlive the daemon.
    const Options &options_;
    Addresses addresses_;
    wire::CatRadio catRadio_; // whose frames -vvv shows
    // Declared before the service, the doors and the watch, which are all built on it: members are
    // destroyed in reverse order, so the loop outlives everything that holds a reference to it.
    // The same holds for service_, which the doors and the subscription below it use.
    boost::asio::io_context io_;
    boost::asio::signal_set signals_{io_, SIGINT, SIGTERM};
    kovd::RadioService service_;
    std::vector<kovd::http::MeterMark> meterMarks_; // the panel's S-meter bar
    std::unique_ptr<kovd::http::PanelServer> panel_;
    // Stays empty for a panel on loopback, and PanelUrl then leaves the query out.
    std::string panelToken_; // asked of pages beyond loopback
    std::unique_ptr<kovd::rigctld::Server> rigctld_;
    std::unique_ptr<kovd::flrig::Server> flrig_;
    std::unique_ptr<kovd::WireWatch> wireWatch_;
    kovd::RadioService::Subscription statusFeed_;
    std::string statusTold_; // the last STATUS= said
    bool stopping_ = false;  // STOPPING=1 said
    bool notifyProblemLogged_ = false;
};

// The order of the members matters here: catRadio_ is declared before service_, so it asks the
// session for the radio's type before the session is moved away. ServiceOptionsFor does not touch
// the session, so it makes no difference whether that argument or the moved one is evaluated
// first. The calibration is copied into the service's options, which leaves it intact for
// meterMarks_.
Daemon::Daemon(const Options &options, kovd::PreparedRadio prepared, const Addresses &addresses,
               std::shared_ptr<kovd::ptt::TransmitLine> pttLine)
    : options_(options), addresses_(addresses),
      catRadio_(prepared.session->IsFt990() ? wire::CatRadio::Ft990 : wire::CatRadio::Ft736r),
      service_(io_, std::move(prepared.session),
               ServiceOptionsFor(options, prepared, std::move(pttLine))),
      meterMarks_(kovd::http::MeterMarks(prepared.readingToDb)) {}

// Runs while the constructor is still initialising members, service_ among them, so it must read
// its arguments only and no member declared from service_ on.
kovd::ServiceOptions
Daemon::ServiceOptionsFor(const Options &options, const kovd::PreparedRadio &prepared,
                          std::shared_ptr<kovd::ptt::TransmitLine> pttLine) const {
    kovd::ServiceOptions serviceOptions;
    serviceOptions.device = options.device;
    serviceOptions.port = options.port;
    // Zero seconds passes through unchanged; the link keeper takes a zero period as no periodic
    // refresh.
    serviceOptions.refreshEvery = std::chrono::seconds(options.refreshEverySeconds);
    serviceOptions.readingToDb = prepared.readingToDb;
    // The lock taken during preparation is shared, not taken anew. It travels with the path it
    // covers, because the link keeper claims that path again when the device file has been
    // replaced.
    serviceOptions.lock = prepared.deviceLock;
    serviceOptions.lockPath = prepared.devicePath;
    serviceOptions.knownBounds = prepared.knownBounds;
    serviceOptions.transmit.line = std::move(pttLine);
    serviceOptions.transmit.limit = std::chrono::seconds(options.pttTimeoutSeconds);
    serviceOptions.transmit.settle = std::chrono::milliseconds(options.pttDelayMs);
    // The driver's VFO index: 0 for A, 1 for B. Both cases of the letter are accepted, as the
    // option's check ignores case.
    serviceOptions.radioVfo = options.radioVfo == "b" || options.radioVfo == "B" ? 1 : 0;
    return serviceOptions;
}

// The panel must start before rigctld listens, because ListenRigctld prints the panel's address as
// its second line and needs the bound port for it. ListenFlrig comes last and flushes what was
// printed. The || stops at the first door that fails, before the service has been started, and
// that door has already said why.
int Daemon::Run() {
    // The doors serve from the start, so that a program started beside kovd
    // finds its port open and a page shows the open and the status download
    // as they happen.
    if (!StartPanel() || !ListenRigctld() || !ListenFlrig()) return kExitFailure;
    // Waits for one signal only. When StopAll cancels a wait that is still pending, the handler is
    // called with an error and must do nothing, or the stop would begin again.
    signals_.async_wait([this](boost::system::error_code error, int signal) {
        if (error) return;
        kovd::Log(std::string("stopping on ") + (signal == SIGINT ? "SIGINT" : "SIGTERM"));
        Notify("STOPPING=1");
        // The doors close before the panel says goodbye, so no new client command comes in while
        // the pages are being told. StopAll stops them a second time, so their Stop has to bear
        // repeated calls.
        if (rigctld_) rigctld_->Stop();
        if (flrig_) flrig_->Stop();
        // Pages are told the panel is going away before the loop ends.
        if (panel_) return panel_->Shutdown([this] { StopAll(); });
        StopAll();
    });
    if (kovd::LogVerbosity() >= kovd::kLogFrames) {
        // Built before service_.Start(), so that the watch is in place for the frames of the first
        // open. If it cannot start, the reason is logged and kovd serves the radio without showing
        // frames.
        wireWatch_ = std::make_unique<kovd::WireWatch>(
            io_, catRadio_, [](const std::string &line) { kovd::Log(line); });
        std::string error;
        if (!wireWatch_->Start(&error)) kovd::Log(error);
    }
    // Clients are served from here on, whatever the radio does: it may be
    // off, unplugged or not there yet, and kovd waits for it.
    Notify("READY=1");
    // Subscribed before the service starts, so that the first phases also reach the service
    // manager.
    statusFeed_ = service_.Subscribe(
        [this](const kovd::RadioState &state, const kovd::Change &) { TellStatus(state); });
    service_.Start();
    io_.run();
    // Runs again after a signal has already called it from inside the loop, and for the first time
    // when the loop ends for lack of work. Its steps must therefore allow being repeated.
    StopAll();
    return kExitOk;
}

// The radio's state in words, each time it changes.
void Daemon::TellStatus(const kovd::RadioState &state) {
    // Called on every change of the state, most of which leave the words alone, so the text is
    // compared with the one last told. Nothing is sent after STOPPING=1, so that a late phase does
    // not replace it.
    if (state.status.empty() || state.status == statusTold_ || stopping_) return;
    statusTold_ = state.status;
    Notify("STATUS=" + state.status);
}

// Returns true when there is no panel to start or when kovd can go on without one, and false only
// when it must end. Afterwards panel_ is set exactly when a panel is listening, and the other
// methods go by that.
bool Daemon::StartPanel() {
    if (!addresses_.panel) return true;
    kovd::http::ServerOptions panelOptions;
    panelOptions.address = addresses_.panel->address().to_string();
    panelOptions.port = addresses_.panel->port();
    for (const std::string &name : options_.httpOriginHosts)
        panelOptions.originHosts.push_back(kovd::http::OriginHostName(name).value_or(name));
    // Beyond loopback, anyone on the network could tune (and key) the radio.
    if (!kovd::http::IsLoopback(addresses_.panel->address())) {
        const std::string directory = kovd::http::StateDirectory();
        std::string tokenError;
        // Without a token the panel is not opened at all beyond loopback, and kovd ends, even
        // though rigctld could still have been served.
        const auto token = kovd::http::LoadOrMakeToken(directory, &tokenError);
        if (!token) {
            std::cerr << "kovd: --http " << options_.http << " needs a token: " << tokenError
                      << "\n";
            return false;
        }
        panelToken_ = panelOptions.token = *token;
    }
    panelOptions.meterMarks = meterMarks_;
    panel_ = std::make_unique<kovd::http::PanelServer>(io_, service_, panelOptions);
    std::string error;
    if (panel_->Start(&error)) {
        kovd::Log("browser panel on " + PanelUrl(*panel_, panelOptions.address, panelToken_));
        return true;
    }
    // Cleared so that ListenRigctld prints no panel address and a stop does not wait for the
    // panel's shutdown.
    panel_.reset();
    // Another kovd may hold the usual port; only a chosen one must work.
    if (options_.http != kDefaultHttp) {
        std::cerr << "kovd: --http: " << error << "\n";
        return false;
    }
    kovd::Log("no browser panel: " + error);
    return true;
}

bool Daemon::ListenRigctld() {
    try {
        rigctld_ = std::make_unique<kovd::rigctld::Server>(io_, service_, addresses_.rigctld);
    } catch (const boost::system::system_error &listenError) {
        std::cerr << "kovd: cannot listen on " << options_.listen << ": "
                  << listenError.code().message() << "\n";
        return false;
    }
    const auto bound = rigctld_->LocalEndpoint();
    std::printf("%s:%u\n", bound.address().to_string().c_str(), bound.port());
    // The second line: the panel's address, when there is one.
    if (panel_)
        std::printf(
            "%s\n",
            PanelUrl(*panel_, addresses_.panel->address().to_string(), panelToken_).c_str());
    if (!kovd::http::IsLoopback(bound.address()))
        kovd::Log("warning: the rigctld protocol has no authentication; anyone who reaches " +
                  bound.address().to_string() + " can drive the radio");
    kovd::Log("rigctld clients welcome on " + bound.address().to_string() + ":" +
              std::to_string(bound.port()));
    rigctld_->Start();
    return true;
}

// The flrig door, when asked for; its address is the next line on standard
// output.
bool Daemon::ListenFlrig() {
    if (addresses_.flrig) {
        try {
            flrig_ = std::make_unique<kovd::flrig::Server>(io_, service_, *addresses_.flrig);
        } catch (const boost::system::system_error &listenError) {
            std::cerr << "kovd: --flrig: cannot listen on " << options_.flrig << ": "
                      << listenError.code().message() << "\n";
            return false;
        }
        const auto bound = flrig_->LocalEndpoint();
        std::printf("%s:%u\n", bound.address().to_string().c_str(), bound.port());
        if (!kovd::http::IsLoopback(bound.address()))
            kovd::Log("warning: XML-RPC has no authentication; anyone who reaches " +
                      bound.address().to_string() + " can drive the radio through the flrig door");
        kovd::Log("flrig clients welcome on " + bound.address().to_string() + ":" +
                  std::to_string(bound.port()));
        flrig_->Start();
    }
    // Outside the test for flrig on purpose: into a pipe standard output is buffered, and a
    // program waiting for the rigctld line would not see it until this flush.
    std::fflush(stdout);
    return true;
}

// Sends one line to the service manager. STOPPING=1 goes out once, and stopping_ is set before the
// attempt, so it holds even when the sending fails; TellStatus reads it to fall silent.
void Daemon::Notify(const std::string &state) {
    if (state == "STOPPING=1") {
        if (stopping_) return;
        stopping_ = true;
    }
    const std::string problem = kovd::NotifyServiceManager(state);
    // Said once: a manager that does not read would fill the log.
    if (problem.empty() || notifyProblemLogged_) return;
    notifyProblemLogged_ = true;
    kovd::Log(problem + " (further such problems are not logged)");
}

// The order is the point: the doors go first, so that no client hands the service new work while
// it stops, and the frame watch goes after the service, so that it can still show the last frames.
// Stopping the loop comes last and lets Run return.
void Daemon::StopAll() {
    signals_.cancel();
    if (rigctld_) rigctld_->Stop();
    if (flrig_) flrig_->Stop();
    if (panel_) panel_->Stop();
    // A status download holds the driver for up to 11 s, past the service
    // manager's patience: kovd then ends without the closing frame, the
    // transmit line released.
    if (!service_.Stop(kStopBound)) {
        kovd::Log("the radio is busy with a status download: kovd ends without sending the "
                  "closing frame");
        // Ends the process with no destructors and no exit handlers, so nothing is left that could
        // wait for the busy driver. The status is still 0, since the stop was asked for.
        std::_Exit(kExitOk);
    }
    if (wireWatch_) wireWatch_->Stop(); // the driver is done with the line
    io_.stop();
}

// The PTT line, opened and locked before anything is served; nullptr and
// *why when it cannot be (the CAT port itself, busy, missing).
std::shared_ptr<kovd::ptt::TransmitLine>
OpenPttLine(const Options &options, const std::string &catDevice, std::string *why) {
    std::string error;
    auto setting = kovd::ptt::ParseLineSetting(options.ptt, &error);
    if (!setting) {
        *why = "--ptt " + options.ptt + ": " + error;
        return nullptr;
    }
    // The --ptt text does not carry the inversion, so it is added to the parsed setting before
    // Open receives it; the line is opened with its polarity already known.
    setting->invert = options.pttInvert;
    kovd::ptt::LineHooks hooks;
    hooks.report = [](const std::string &text) { kovd::Log(text); };
    std::shared_ptr<kovd::ptt::TransmitLine> line =
        kovd::ptt::TransmitLine::Open(*setting, catDevice, why, hooks);
    if (line) kovd::Log("PTT line " + kovd::ptt::Describe(*setting) + " open, not keyed");
    return line;
}

// The last way out: an end with no unwinding (std::terminate) still
// releases the line. The worker may be mid-call; the process dies anyway.
std::weak_ptr<kovd::ptt::TransmitLine> g_pttLine;

// A terminate handler must not return, hence the abort. The global holds a weak pointer, so it
// does not keep the line open: once the owners are gone, lock() gives null and only the abort is
// left. The reason for a failed release is dropped, as the process is ending.
[[noreturn]] void ReleaseAndAbort() {
    if (auto line = g_pttLine.lock()) {
        std::string why;
        line->Release(&why);
    }
    std::abort();
}

} // namespace

int main(int argc, char **argv) {
    Options options;
    CLI::App app{"kovd: serves a radio through its KOV driver module to programs that speak the "
                 "rigctld protocol (Hamlib's \"NET rigctl\", model 2).",
                 "kovd"};
    DescribeOptions(app, options);
    // A value means the program ends here with that status; an empty optional means the options
    // are filled in and the start goes on.
    if (const auto exit = tools::ParseCommandLine(app, argc, argv)) return *exit;
    Addresses addresses;
    if (const auto exit = ReadAddresses(options, &addresses)) return *exit;
    std::string logError;
    if (!kovd::StartLog({options.verbosity, options.logFile}, &logError))
        return tools::UsageError("kovd", "--log-file " + logError);
    // Writing to a client that has closed its connection would otherwise kill the process with
    // SIGPIPE; with the signal ignored, the write fails with an error instead.
    std::signal(SIGPIPE, SIG_IGN);

    kovd::StartupConfig config;
    config.module = options.module;
    config.device = options.device;
    config.port = options.port;
    config.smeterCalibration = options.smeterCalibration;
    std::string error;
    std::optional<kovd::PreparedRadio> prepared = kovd::PrepareRadio(config, &error);
    if (!prepared) {
        std::cerr << "kovd: " << error << "\n";
        return kExitFailure;
    }
    const bool radioOnB = options.radioVfo == "b" || options.radioVfo == "B";
    // Can be checked only now, because the loaded module tells which radio it drives. It also has
    // to come before the session is moved into the daemon.
    if (radioOnB && !prepared->session->IsFt990())
        return tools::UsageError("kovd", "--radio-vfo b: " + prepared->session->RadioName() +
                                             " has one VFO");
    std::shared_ptr<kovd::ptt::TransmitLine> pttLine;
    if (!options.ptt.empty()) {
        pttLine = OpenPttLine(options, prepared->devicePath, &error);
        if (!pttLine) {
            std::cerr << "kovd: " << error << "\n";
            return kExitFailure;
        }
        // The line is recorded before the handler is installed, so the handler finds it from its
        // first possible call. Without --ptt there is nothing to release and the default handler
        // stays.
        g_pttLine = pttLine;
        std::set_terminate(ReleaseAndAbort);
    }
    Daemon daemon(options, std::move(*prepared), addresses, std::move(pttLine));
    // A fatal error unwinds through the daemon, whose worker releases the
    // transmitter as it stops.
    try {
        // The daemon lives outside the try block, so it still exists while the error is logged and
        // is destroyed as main returns.
        return daemon.Run();
    } catch (const std::exception &fatal) {
        kovd::Log(std::string("fatal: ") + fatal.what());
        return kExitFailure;
    }
}
