#include "tools/kovd/startup.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include <boost/asio/ip/address.hpp>

namespace kovd {

namespace {

// Until the shared module lookup lands: a path as is, else the build tree.
std::string LocateModule(const std::string &nameOrPath) {
    if (nameOrPath.find('/') != std::string::npos) return nameOrPath;
    std::string name = nameOrPath;
    if (name == "ft990") name = "kov_ft99";
    if (name == "ft736r") name = "kov_ft73";
    if (name.size() < 3 || name.compare(name.size() - 3, 3, ".so") != 0) name += ".so";
    std::error_code ignored;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ignored);
    return (exe.parent_path() / ".." / "lib" / name).string();
}

} // namespace

std::optional<PreparedRadio> PrepareRadio(const StartupConfig &config, std::string *error) {
    const std::string path = LocateModule(config.module);
    auto module = hostlib::DriverModule::Load(path, hostlib::BindBy::Name, error);
    if (!module) return std::nullopt;
    if (module->Layout() == nullptr) {
        *error = path + " is a module kovd does not know (" + module->ModuleName() + ")";
        return std::nullopt;
    }
    if (!config.device.empty()) {
        const std::string variable = "KOV_COM" + std::to_string(config.port);
        setenv(variable.c_str(), config.device.c_str(), 1);
    }
    PreparedRadio prepared;
    prepared.link = std::make_unique<DriverLink>(std::move(module));
    prepared.readingToDb = [](float reading) { return (reading - 100.0) * 0.5; };
    return prepared;
}

std::optional<boost::asio::ip::tcp::endpoint> ParseListenAddress(const std::string &text,
                                                                 std::string *error) {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) {
        *error = "expected ADDRESS:PORT";
        return std::nullopt;
    }
    std::string host = text.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    const std::string portText = text.substr(colon + 1);
    char *end = nullptr;
    const long port = std::strtol(portText.c_str(), &end, 10);
    if (*end != '\0' || port < 0 || port > 65535) {
        *error = "the port must be 0..65535";
        return std::nullopt;
    }
    boost::system::error_code parseError;
    const auto address = boost::asio::ip::make_address(host, parseError);
    if (parseError) {
        *error = "'" + host + "' is not an IP address";
        return std::nullopt;
    }
    return boost::asio::ip::tcp::endpoint(address, static_cast<unsigned short>(port));
}

} // namespace kovd
