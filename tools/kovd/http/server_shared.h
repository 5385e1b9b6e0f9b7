// What the panel's connections share: the radio, the request guard, the
// connection count, and the state rendered once per change for every
// stream.
#ifndef KOVD_HTTP_SERVER_SHARED_H
#define KOVD_HTTP_SERVER_SHARED_H

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "tools/kovd/http/panel_backend.h"
#include "tools/kovd/http/request_guard.h"

namespace kovd::http {

// Closes a connection when the server stops.
class Closable {
public:
    virtual ~Closable() = default;
    virtual void Close() = 0;
    // Ends the connection politely as the server shuts down (a stream says
    // goodbye with a close frame); Close is called after a bound in any case.
    virtual void GoingAway() { Close(); }
};

struct RenderedState {
    uint64_t version = ~uint64_t{0};
    std::string state;  // StateJson, serialised
    std::string smeter; // SMeterJson, serialised; "" before a reading
    int64_t smeterTimeMs = 0;
};

struct ServerShared {
    ServerShared(PanelBackend &radio, RequestGuard requestGuard, size_t connectionLimit, int idle)
        : backend(radio), guard(std::move(requestGuard)), maxConnections(connectionLimit),
          idleSeconds(idle) {}

    PanelBackend &backend;
    RequestGuard guard;
    size_t maxConnections;
    int idleSeconds;
    size_t connections = 0;
    bool stopped = false;
    std::set<Closable *> open;
    // Called once the last connection is gone while the server shuts down.
    std::function<void()> onEmpty;

    // The state as the stream sends it, rendered again only when it changed.
    const RenderedState &Rendered();

private:
    RenderedState rendered_;
};

// Counts a connection for as long as it lives.
class ConnectionSlot {
public:
    ConnectionSlot(std::shared_ptr<ServerShared> shared, Closable *owner)
        : shared_(std::move(shared)), owner_(owner) {
        ++shared_->connections;
        shared_->open.insert(owner_);
    }
    ~ConnectionSlot() {
        --shared_->connections;
        shared_->open.erase(owner_);
        if (shared_->open.empty() && shared_->onEmpty) std::exchange(shared_->onEmpty, nullptr)();
    }
    ConnectionSlot(const ConnectionSlot &) = delete;
    ConnectionSlot &operator=(const ConnectionSlot &) = delete;
    ServerShared &Shared() const { return *shared_; }
    const std::shared_ptr<ServerShared> &SharedPtr() const { return shared_; }

private:
    std::shared_ptr<ServerShared> shared_;
    Closable *owner_;
};

} // namespace kovd::http

#endif
