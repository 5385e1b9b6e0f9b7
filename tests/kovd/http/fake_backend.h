// A radio behind the panel without a module: FT-990-like or FT-736R-like
// state, commands applied at once (or held until released), every command
// recorded, subscribers and S-meter interests counted.
#ifndef KOV_TESTS_KOVD_HTTP_FAKE_BACKEND_H
#define KOV_TESTS_KOVD_HTTP_FAKE_BACKEND_H

#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "tools/kovd/http/panel_backend.h"

namespace kovd::http::testing {

PanelSnapshot Ft990Snapshot();
PanelSnapshot Ft736Snapshot();

class FakeBackend : public PanelBackend {
public:
    explicit FakeBackend(PanelSnapshot initial);

    PanelSnapshot Snapshot() const override;
    void Submit(const PanelCommand &command, std::function<void(PanelReply)> done) override;
    std::shared_ptr<void> Subscribe(std::function<void()> changed) override;
    std::shared_ptr<void> WantSMeter() override;
    // As kovd's core: a client that leaves releases a transmitter it keyed.
    uint64_t NewClient() override;
    void ClientLeft(uint64_t client) override;

    // Call on the loop thread: change the state and tell the subscribers.
    void Change(const std::function<void(PanelSnapshot &)> &edit);
    // The next commands fail with this reply instead of being applied.
    void FailWith(PanelReply reply);

    std::vector<PanelCommand> Commands() const;
    int SMeterInterests() const;
    int Subscribers() const;
    std::vector<uint64_t> ClientsLeft() const;

private:
    void Apply(const PanelCommand &command);
    void Notify();

    mutable std::mutex mutex_;
    PanelSnapshot state_;
    std::vector<PanelCommand> commands_;
    std::list<std::function<void()>> listeners_;
    int interests_ = 0;
    uint64_t lastClient_ = 0;
    uint64_t keyedBy_ = 0;
    std::vector<uint64_t> left_;
    std::optional<PanelReply> failure_;
};

} // namespace kovd::http::testing

#endif
