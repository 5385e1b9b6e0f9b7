/*
 * Decides whether a request may reach the panel, from its peer address and a shared token, and
 * keeps that token on disk. StateDirectory works out a directory from the environment;
 * LoadOrMakeToken returns the token stored in the directory it is given, or makes and writes a new
 * one. Admit receives the token as an argument, so nothing here holds state between calls. It
 * looks at the peer's address first, then the URL's parameter, then the cookie.
 */
#include "tools/kovd/http/access_token.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace kovd::http {
namespace {

constexpr size_t kTokenBytes = 32;

// Compares without stopping at the first difference, so the time taken
// says nothing of how much of a guess was right.
bool SameSecret(std::string_view given, const std::string &token) {
    if (given.size() != token.size()) return false;
    unsigned char difference = 0;
    for (size_t i = 0; i < token.size(); ++i)
        difference |= static_cast<unsigned char>(given[i] ^ token[i]);
    return difference == 0;
}

// The value of `name` in "a=1&b=2" or "a=1; b=2" (split by `separator`).
std::optional<std::string_view> ValueOf(std::string_view list, std::string_view name,
                                        char separator) {
    // Each pass takes one item and cuts it off the list with its separator. Leading spaces are
    // dropped, so in "a=1; b=2" the second name is "b" and not " b". The first item with the name
    // wins, even when its value is empty.
    while (!list.empty()) {
        const size_t end = list.find(separator);
        std::string_view item = list.substr(0, end);
        while (!item.empty() && item.front() == ' ')
            item.remove_prefix(1);
        const size_t equals = item.find('=');
        if (equals != std::string_view::npos && item.substr(0, equals) == name)
            return item.substr(equals + 1);
        if (end == std::string_view::npos) break;
        list.remove_prefix(end + 1);
    }
    return std::nullopt;
}

std::string Hex(const unsigned char *bytes, size_t count) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text;
}

} // namespace

bool IsLoopback(const boost::asio::ip::address &address) {
    if (address.is_v4()) return address.to_v4().is_loopback();
    const auto v6 = address.to_v6();
    if (v6.is_loopback()) return true;
    return v6.is_v4_mapped() &&
           boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, v6).is_loopback();
}

std::string_view PathOf(std::string_view target) { return target.substr(0, target.find('?')); }

Admission Admit(const boost::asio::ip::address &peer, std::string_view target,
                std::string_view cookies, const std::string &token) {
    if (IsLoopback(peer)) return Admission::Open;
    // Must come before the comparisons: an empty token would equal an empty `?token=` and admit
    // any peer.
    if (token.empty()) return Admission::Refused;
    const size_t query = target.find('?');
    if (query != std::string_view::npos) {
        const auto given = ValueOf(target.substr(query + 1), "token", '&');
        // A wrong token in the URL is not final: the cookie is still tried.
        if (given && SameSecret(*given, token)) return Admission::WithCookie;
    }
    const auto cookie = ValueOf(cookies, kTokenCookie, ';');
    if (cookie && SameSecret(*cookie, token)) return Admission::Open;
    return Admission::Refused;
}

std::string StateDirectory() {
    if (const char *systemd = std::getenv("STATE_DIRECTORY"); systemd && *systemd) {
        // systemd may list several, separated by colons; the first is ours.
        const std::string list = systemd;
        return list.substr(0, list.find(':'));
    }
    if (const char *xdg = std::getenv("XDG_STATE_HOME"); xdg && *xdg)
        return std::string(xdg) + "/kovd";
    const char *home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.local/state/kovd";
}

std::optional<std::string> LoadOrMakeToken(const std::string &directory, std::string *error) {
    const std::string path = directory + "/panel-token";
    std::string token;
    // getline drops the newline written below, so a whole file gives 64 characters for 32 bytes. A
    // missing file, or a first line of another length, falls through and is replaced by a new
    // token.
    if (std::ifstream in(path); in && std::getline(in, token) && token.size() == 2 * kTokenBytes)
        return token;
    std::error_code made;
    std::filesystem::create_directories(directory, made);
    if (made) {
        *error = "cannot make " + directory + ": " + made.message();
        return std::nullopt;
    }
    unsigned char bytes[kTokenBytes];
    // A short count is a failure too, so no token is made from bytes left unset.
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        *error = std::string("no random bytes for the panel's token: ") + std::strerror(errno);
        return std::nullopt;
    }
    token = Hex(bytes, sizeof bytes);
    // Readable by kovd's user alone.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const std::string line = token + "\n";
    if (fd < 0 || write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        if (fd >= 0) close(fd);
        return std::nullopt;
    }
    close(fd);
    return token;
}

} // namespace kovd::http
