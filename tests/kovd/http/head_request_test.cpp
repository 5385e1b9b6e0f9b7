// HEAD on every route: the headers GET would send, Content-Length as GET
// would have it, and no body, so that a client pipelining its requests
// reads the next answer where it begins.
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include "tests/kovd/http/server_fixture.h"
#include "tests/support/case_name.h"

namespace kovd::http {
namespace {

using namespace testing; // NOLINT: the fixture's names

class HeadTest : public ServerTest, public ::testing::WithParamInterface<const char *> {
protected:
    // Everything the server sends for `bytes` until it closes.
    std::string Exchange(const std::string &bytes) {
        tcp::socket socket = Connect();
        asio::write(socket, asio::buffer(bytes));
        std::string received;
        beast::error_code error;
        asio::read(socket, asio::dynamic_buffer(received), error);
        return received;
    }

    std::string Request(const std::string &method, const std::string &target,
                        bool last = false) const {
        return method + " " + target + " HTTP/1.1\r\nHost: " + Self() + "\r\n" +
               (last ? "Connection: close\r\n" : "") + "\r\n";
    }
};

// A header's value in a header block, lower-cased names; "" when absent.
std::string HeaderValue(const std::string &block, const std::string &name) {
    std::string lower;
    for (char c : block)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const size_t at = lower.find("\r\n" + name + ": ");
    if (at == std::string::npos) return {};
    const size_t start = at + name.size() + 4;
    return block.substr(start, block.find("\r\n", start) - start);
}

TEST_P(HeadTest, SendsGetsHeadersWithoutTheBody) {
    const std::string target = GetParam();
    const std::string get = Exchange(Request("GET", target, true));
    const size_t getEnd = get.find("\r\n\r\n");
    ASSERT_NE(getEnd, std::string::npos) << get;
    const std::string getBody = get.substr(getEnd + 4);
    ASSERT_FALSE(getBody.empty()) << target;

    // A HEAD, then a GET on the same connection.
    const std::string both = Exchange(Request("HEAD", target) + Request("GET", "/api/state", true));
    const size_t headEnd = both.find("\r\n\r\n");
    ASSERT_NE(headEnd, std::string::npos) << both;
    const std::string head = both.substr(0, headEnd + 2);
    EXPECT_EQ(head.substr(0, 12), get.substr(0, 12)) << "the HEAD's status is not GET's";
    EXPECT_EQ(HeaderValue(head, "content-length"), std::to_string(getBody.size()));
    EXPECT_EQ(HeaderValue(head, "content-type"), HeaderValue(get, "content-type"));
    const std::string next = both.substr(headEnd + 4);
    EXPECT_EQ(next.substr(0, 15), "HTTP/1.1 200 OK")
        << "after the HEAD's headers came " << next.substr(0, 60);
}

INSTANTIATE_TEST_SUITE_P(Routes, HeadTest,
                         ::testing::Values("/", "/panel.js", "/api/state", "/api/memory",
                                           "/api/memory/5", "/api/memory.csv", "/api/memory/90",
                                           "/api/stream", "/api/set", "/api/nothing",
                                           "/no-such-file"),
                         [](const ::testing::TestParamInfo<const char *> &row) {
                             return testsupport::CaseName(row.index, row.param);
                         });

} // namespace
} // namespace kovd::http
