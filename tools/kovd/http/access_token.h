// The key to the panel from beyond loopback: a random token kept in kovd's
// state directory. A request from another machine must carry it, in the
// first URL (`?token=`, which sets a cookie) or in that cookie after.
#ifndef KOVD_HTTP_ACCESS_TOKEN_H
#define KOVD_HTTP_ACCESS_TOKEN_H

#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/ip/address.hpp>

namespace kovd::http {

constexpr std::string_view kTokenCookie = "kovd_token";

// 127.0.0.0/8, ::1, and 127.0.0.0/8 mapped into IPv6.
bool IsLoopback(const boost::asio::ip::address &address);

enum class Admission { Open, WithCookie, Refused };

// Whether a request is let in: a loopback peer always is; another needs the
// token, in the target's `token` parameter (the answer then sets the
// cookie) or in the Cookie header. An empty token admits loopback only.
Admission Admit(const boost::asio::ip::address &peer, std::string_view target,
                std::string_view cookies, const std::string &token);

// The target without its query, as the routes know it.
std::string_view PathOf(std::string_view target);

// The directory kovd keeps its state in: $STATE_DIRECTORY (systemd's),
// else $XDG_STATE_HOME/kovd, else ~/.local/state/kovd.
std::string StateDirectory();

// The token kept in `directory`/panel-token, made (32 random bytes, in hex)
// when there is none yet. Nothing, with a sentence, when it cannot be.
std::optional<std::string> LoadOrMakeToken(const std::string &directory, std::string *error);

} // namespace kovd::http

#endif
