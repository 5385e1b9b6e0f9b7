// kovd: owns one radio through its driver module and serves it to Linux
// radio programs over the rigctld protocol.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/signal_set.hpp>
#include <kov_version.h>

#include "tools/kovd/driver_link.h"
#include "tools/kovd/http/http_server.h"
#include "tools/kovd/http/service_backend.h"
#include "tools/kovd/log.h"
#include "tools/kovd/radio_service.h"
#include "tools/kovd/rigctld/server.h"
#include "tools/kovd/startup.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

struct Options {
    std::string module;
    std::string device;
    int port = 1;
    std::string listen = "127.0.0.1:4532";
    int refreshEverySeconds = 0;
    std::string smeterCalibration;
    std::string http = "127.0.0.1:8073";
};

constexpr const char *kDefaultHttp = "127.0.0.1:8073";

std::string PanelUrl(const kovd::http::PanelServer &panel, const std::string &address) {
    const bool v6 = address.find(':') != std::string::npos;
    return "http://" + (v6 ? "[" + address + "]" : address) + ":" + std::to_string(panel.Port()) +
           "/";
}

} // namespace

int main(int argc, char **argv) {
    Options options;
    CLI::App app{"kovd: serves a radio through its KOV driver module to programs that speak the "
                 "rigctld protocol (Hamlib's \"NET rigctl\", model 2).",
                 "kovd"};
    app.set_version_flag("--version", "kovd " KOV_VERSION, "Print the version and exit");
    app.add_option("-m,--module", options.module,
                   "Driver module: a path, or kov_ft99, kov_ft73, ft990, ft736r")
        ->required();
    auto *device = app.add_option("-d,--device", options.device,
                                  "Serial device of the radio, e.g. /dev/ttyUSB0");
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
    app.add_option("--smeter-cal", options.smeterCalibration,
                   "S-meter calibration file: one \"reading dB\" pair a line");
    app.add_option("--http", options.http,
                   "Address and port of the browser panel (port 0: any free port; \"none\": no "
                   "panel)")
        ->capture_default_str();
    app.footer("The first line on standard output is the address kovd listens on, once the "
               "radio is open, and the second the browser panel's address; log lines go to "
               "standard error. SIGINT or SIGTERM closes the port and ends kovd with status 0.");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &error) {
        return app.exit(error);
    }
    std::signal(SIGPIPE, SIG_IGN);

    std::string error;
    kovd::StartupConfig config;
    config.module = options.module;
    config.device = options.device;
    config.port = options.port;
    config.smeterCalibration = options.smeterCalibration;
    std::optional<kovd::PreparedRadio> prepared = kovd::PrepareRadio(config, &error);
    if (!prepared) {
        std::cerr << "kovd: " << error << "\n";
        return kExitFailure;
    }
    const auto endpoint = kovd::ParseListenAddress(options.listen, &error);
    if (!endpoint) {
        std::cerr << "kovd: --listen " << options.listen << ": " << error << "\n";
        return kExitUsage;
    }

    std::optional<boost::asio::ip::tcp::endpoint> httpEndpoint;
    if (options.http != "none") {
        httpEndpoint = kovd::ParseListenAddress(options.http, &error);
        if (!httpEndpoint) {
            std::cerr << "kovd: --http " << options.http << ": " << error << "\n";
            return kExitUsage;
        }
    }

    boost::asio::io_context io;
    kovd::ServiceOptions serviceOptions;
    serviceOptions.device = options.device;
    serviceOptions.port = config.port;
    serviceOptions.refreshEvery = std::chrono::seconds(options.refreshEverySeconds);
    serviceOptions.readingToDb = prepared->readingToDb;
    kovd::RadioService service(io, std::move(prepared->link), serviceOptions);
    std::unique_ptr<kovd::rigctld::Server> server;
    int exitCode = kExitOk;

    // The panel serves from the start, so that a page shows the open and the
    // status download as they happen.
    kovd::http::ServiceBackend panelBackend(service, serviceOptions.readingToDb);
    std::unique_ptr<kovd::http::PanelServer> panel;
    if (httpEndpoint) {
        kovd::http::ServerOptions panelOptions;
        panelOptions.address = httpEndpoint->address().to_string();
        panelOptions.port = httpEndpoint->port();
        panel = std::make_unique<kovd::http::PanelServer>(io, panelBackend, panelOptions);
        if (!panel->Start(&error)) {
            panel.reset();
            // Another kovd may hold the usual port; only a chosen one must work.
            if (options.http != kDefaultHttp) {
                std::cerr << "kovd: --http: " << error << "\n";
                return kExitFailure;
            }
            kovd::Log("no browser panel: " + error);
        } else {
            kovd::Log("browser panel on " + PanelUrl(*panel, panelOptions.address));
        }
    }

    boost::asio::signal_set signals(io, SIGINT, SIGTERM);
    signals.async_wait([&](boost::system::error_code signalError, int signal) {
        if (signalError) return;
        kovd::Log(std::string("stopping on ") + (signal == SIGINT ? "SIGINT" : "SIGTERM"));
        if (server) server->Stop();
        if (panel) panel->Stop();
        service.Stop();
        io.stop();
    });

    service.Start([&](const kovd::Reply &opened) {
        if (!opened.Ok()) {
            kovd::Log(opened.message);
            exitCode = kExitFailure;
            signals.cancel();
            service.Stop();
            io.stop();
            return;
        }
        try {
            server = std::make_unique<kovd::rigctld::Server>(io, service, *endpoint);
        } catch (const boost::system::system_error &listenError) {
            kovd::Log("cannot listen on " + options.listen + ": " + listenError.code().message());
            exitCode = kExitFailure;
            signals.cancel();
            service.Stop();
            io.stop();
            return;
        }
        const auto bound = server->LocalEndpoint();
        std::printf("%s:%u\n", bound.address().to_string().c_str(), bound.port());
        // The second line: the panel's address, when there is one.
        if (panel)
            std::printf("%s\n", PanelUrl(*panel, httpEndpoint->address().to_string()).c_str());
        std::fflush(stdout);
        kovd::Log("rigctld clients welcome on " + bound.address().to_string() + ":" +
                  std::to_string(bound.port()));
        server->Start();
    });

    io.run();
    if (server) server->Stop();
    if (panel) panel->Stop();
    service.Stop();
    return exitCode;
}
