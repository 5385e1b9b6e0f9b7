// What the panel's connections share: the radio (kovd's core), the meter's
// marks, the request guard, the open connections, and the state rendered
// for every stream once per change the streams send.
#ifndef KOVD_HTTP_SERVER_SHARED_H
#define KOVD_HTTP_SERVER_SHARED_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/kovd/http/request_guard.h"
#include "tools/kovd/http/state_json.h"
#include "tools/kovd/radio_service.h"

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

// StateJson, serialised at the core's `version`; `serial` grows each time
// the text differs from the one before, so that a stream compares numbers.
struct RenderedState {
    uint64_t version = ~uint64_t{0};
    uint64_t serial = 0;
    std::string text;
};

// A request connection and a stream are counted apart, so that open
// streams never keep a page or an API call out.
enum class SlotKind { Request, Stream };

struct SlotEntry {
    SlotKind kind;
    uint64_t since;    // when it last made progress, as a count of such events
    bool busy = false; // waiting for the radio
    bool evicted = false;
};

struct ServerShared {
    ServerShared(RadioService &service, std::vector<MeterMark> meterMarks,
                 RequestGuard requestGuard, size_t connectionLimit, size_t streamLimit, int idle)
        : radio(service), marks(std::move(meterMarks)), guard(std::move(requestGuard)),
          maxConnections(connectionLimit), maxStreams(streamLimit), idleSeconds(idle) {}

    RadioService &radio;
    std::vector<MeterMark> marks;
    RequestGuard guard;
    size_t maxConnections; // request connections
    size_t maxStreams;
    int idleSeconds;
    int requestSeconds = 5;
    std::string token; // asked of clients beyond loopback
    bool stopped = false;
    std::map<Closable *, SlotEntry> open;
    uint64_t progress = 0; // counts openings and answers, to order them
    // Called once the last connection is gone while the server shuts down.
    std::function<void()> onEmpty;

    // Makes room for one more connection of `kind`: at the limit, the one
    // of that kind that made no progress for longest is closed (one waiting
    // for the radio is left to finish), so that nobody can hold every slot.
    // False when every one of them waits for the radio.
    bool MakeRoom(SlotKind kind);

    // The state as the stream sends it. A stream asks only after a change
    // other than an S-meter reading (those go alone); it is rendered again
    // only when the core's version has moved since.
    const RenderedState &Rendered();

private:
    RenderedState rendered_;
};

// Counts a connection for as long as it lives.
class ConnectionSlot {
public:
    ConnectionSlot(std::shared_ptr<ServerShared> shared, Closable *owner, SlotKind kind)
        : shared_(std::move(shared)), owner_(owner) {
        shared_->open.emplace(owner_, SlotEntry{kind, ++shared_->progress});
    }
    ~ConnectionSlot() {
        shared_->open.erase(owner_);
        if (shared_->open.empty() && shared_->onEmpty) std::exchange(shared_->onEmpty, nullptr)();
    }
    ConnectionSlot(const ConnectionSlot &) = delete;
    ConnectionSlot &operator=(const ConnectionSlot &) = delete;
    ServerShared &Shared() const { return *shared_; }
    const std::shared_ptr<ServerShared> &SharedPtr() const { return shared_; }
    // The connection made progress (an answer went out).
    void Touch() { shared_->open.at(owner_).since = ++shared_->progress; }
    void SetBusy(bool busy) { shared_->open.at(owner_).busy = busy; }

private:
    std::shared_ptr<ServerShared> shared_;
    Closable *owner_;
};

} // namespace kovd::http

#endif
