// Who may pass without the token, and what counts as showing it.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "tools/kovd/http/access_token.h"

namespace kovd::http {
namespace {

// The token the server is taken to hold in these cases, as long as the ones LoadOrMakeToken makes.
// One repeated letter lets a row spell a near miss by hand: a shorter run of the same letter
// matches from the start and must still be refused.
const std::string kToken(64, 'a');

// One caller: its address, the request target and the Cookie header. target and cookies may hold
// the marker $GOOD, which the test body swaps for kToken, because a literal row cannot splice in a
// std::string.
struct PeerCase {
    const char *name;
    const char *peer;
    const char *target;
    const char *cookies;
    Admission expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name when a case fails;
// without it the struct would be shown as raw bytes.
void PrintTo(const PeerCase &c, std::ostream *out) { *out << c.name; }

class AdmitTest : public ::testing::TestWithParam<PeerCase> {};

TEST_P(AdmitTest, DecidesByPeerAndToken) {
    const PeerCase &c = GetParam();
    // "$GOOD" alone is the right token in its place; within a value, the
    // token itself.
    const std::string target = std::string(c.target) == "$GOOD" ? "/?token=" + kToken : c.target;
    // The right token is put behind another cookie, so Admit has to pick kovd_token out of a list
    // and not just compare the whole header.
    std::string cookies =
        std::string(c.cookies) == "$GOOD" ? "a=1; kovd_token=" + kToken : c.cookies;
    // Handles the marker inside a longer value; 5 is the length of "$GOOD". "x_kovd_token=$GOOD"
    // becomes the right token under a wrong name, which a plain search for "kovd_token=" would let
    // in.
    if (const size_t at = cookies.find("$GOOD"); at != std::string::npos)
        cookies.replace(at, 5, kToken);
    EXPECT_EQ(Admit(boost::asio::ip::make_address(c.peer), target, cookies, kToken), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Peers, AdmitTest,
    ::testing::Values(
        PeerCase{"LoopbackV4", "127.0.0.1", "/", "", Admission::Open},
        PeerCase{"LoopbackV4Other", "127.8.9.10", "/api/state", "", Admission::Open},
        PeerCase{"LoopbackV6", "::1", "/", "", Admission::Open},
        PeerCase{"LoopbackV4MappedIntoV6", "::ffff:127.0.0.1", "/", "", Admission::Open},
        PeerCase{"LanV4WithoutToken", "192.168.1.20", "/", "", Admission::Refused},
        PeerCase{"BenchmarkNetV4", "198.18.0.2", "/api/state", "", Admission::Refused},
        PeerCase{"LanV4MappedIntoV6", "::ffff:192.168.1.20", "/", "", Admission::Refused},
        PeerCase{"OtherV6", "fe80::1", "/", "", Admission::Refused},
        PeerCase{"Unspecified", "0.0.0.0", "/", "", Admission::Refused},
        PeerCase{"V4CompatibleLoopbackIsNotLoopback", "::127.0.0.1", "/", "", Admission::Refused},
        PeerCase{"TokenInTheUrlSetsTheCookie", "192.168.1.20", "$GOOD", "", Admission::WithCookie},
        PeerCase{"TokenInTheCookie", "192.168.1.20", "/api/state", "$GOOD", Admission::Open},
        PeerCase{"WrongTokenInTheUrl", "192.168.1.20", "/?token=abc", "", Admission::Refused},
        PeerCase{"TokenOneShort", "192.168.1.20",
                 "/?token=aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "",
                 Admission::Refused},
        PeerCase{"EmptyToken", "192.168.1.20", "/?token=", "kovd_token=", Admission::Refused},
        PeerCase{"WrongCookie", "192.168.1.20", "/", "kovd_token=b", Admission::Refused},
        PeerCase{"TokenUnderAnotherCookieName", "192.168.1.20", "/", "x_kovd_token=$GOOD",
                 Admission::Refused}),
    [](const auto &param) { return std::string(param.param.name); });

TEST(AdmitTest, WithoutATokenOnlyLoopbackIsAdmitted) {
    EXPECT_EQ(Admit(boost::asio::ip::make_address("127.0.0.1"), "/", "", ""), Admission::Open);
    // With no token set, the expected value and the ones shown are both empty, so a bare equality
    // check would admit this caller.
    EXPECT_EQ(Admit(boost::asio::ip::make_address("192.168.1.20"), "/?token=", "kovd_token=", ""),
              Admission::Refused);
}

TEST(TokenFileTest, IsMadeOnceRandomAndPrivateThenKept) {
    // The process id keeps test runs going on at the same time out of each other's files.
    const auto directory =
        std::filesystem::temp_directory_path() / ("kovd-token-" + std::to_string(getpid()));
    // A directory left under a reused process id would hold an old token, and the first call below
    // would load it instead of making one.
    std::filesystem::remove_all(directory);
    std::string error;
    const auto first = LoadOrMakeToken((directory / "state").string(), &error);
    ASSERT_TRUE(first) << error;
    EXPECT_EQ(first->size(), 64u);
    EXPECT_EQ(first->find_first_not_of("0123456789abcdef"), std::string::npos);
    // The mask leaves just the nine permission bits, which must be exactly read and write for the
    // owner, octal 600.
    const auto mode = std::filesystem::status(directory / "state" / "panel-token").permissions();
    EXPECT_EQ(mode & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // The second call has to give back the stored token; a fresh one would shut out browsers that
    // hold the first in a cookie.
    EXPECT_EQ(LoadOrMakeToken((directory / "state").string(), &error), first);
    // A second empty directory must yield a different token, which rules out a fixed or derived
    // value.
    const auto other = LoadOrMakeToken((directory / "other").string(), &error);
    ASSERT_TRUE(other) << error;
    EXPECT_NE(*other, *first);
    std::filesystem::remove_all(directory);
}

TEST(TokenFileTest, StateDirectoryFollowsTheEnvironment) {
    // The variable may list several directories parted by colons. The first is used as it stands,
    // without the kovd suffix that the other two sources get.
    setenv("STATE_DIRECTORY", "/var/lib/kovd:/var/lib/other", 1);
    EXPECT_EQ(StateDirectory(), "/var/lib/kovd");
    // Each variable is cleared before the next step, so the next answer cannot come from it.
    unsetenv("STATE_DIRECTORY");
    setenv("XDG_STATE_HOME", "/home/op/.state", 1);
    EXPECT_EQ(StateDirectory(), "/home/op/.state/kovd");
    unsetenv("XDG_STATE_HOME");
    setenv("HOME", "/home/op", 1);
    EXPECT_EQ(StateDirectory(), "/home/op/.local/state/kovd");
}

} // namespace
} // namespace kovd::http
