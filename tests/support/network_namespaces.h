// Two network namespaces of a test's own, joined by a veth pair, each with
// an address from 198.18.0.0/15 (set aside for tests): a server in one, its
// clients in the other, as two machines on one network. No traffic reaches
// the machine's own interfaces or another host. Making them needs root and
// `ip netns`; a test skips where they cannot be made.
#ifndef KOV_TESTS_SUPPORT_NETWORK_NAMESPACES_H
#define KOV_TESTS_SUPPORT_NETWORK_NAMESPACES_H

#include <string>
#include <vector>

namespace testsupport {

constexpr const char *kServerAddress = "198.18.0.1";
constexpr const char *kClientAddress = "198.18.0.2";

// Both namespaces, the pair between them, loopback up in both; all gone
// when it ends.
class NamespacePair {
public:
    NamespacePair();
    ~NamespacePair();
    NamespacePair(const NamespacePair &) = delete;
    NamespacePair &operator=(const NamespacePair &) = delete;

    // Why the pair could not be made; "" when it was.
    const std::string &Problem() const { return problem_; }
    const std::string &Server() const { return server_; }
    const std::string &Client() const { return client_; }

private:
    std::string server_;
    std::string client_;
    std::string problem_;
    int made_ = 0;
};

struct CurlAnswer {
    int status = 0; // 0: no answer
    std::string headers;
};

// One GET with curl inside namespace `name`, with `headers` ("Name: value")
// added; its status and headers.
CurlAnswer GetInNamespace(const std::string &name, const std::string &url,
                          const std::vector<std::string> &headers = {});

} // namespace testsupport

#endif
