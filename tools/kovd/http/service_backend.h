// The panel's view of kovd's radio service: its state turned into the
// panel's snapshot, the panel's commands into the service's, and its change
// feed and S-meter interest passed through.
#ifndef KOVD_HTTP_SERVICE_BACKEND_H
#define KOVD_HTTP_SERVICE_BACKEND_H

#include <functional>

#include "tools/kovd/http/panel_backend.h"
#include "tools/kovd/radio_service.h"

namespace kovd::http {

class ServiceBackend : public PanelBackend {
public:
    // `readingToDb` is kovd's S-meter calibration; the meter's marks are
    // placed with it.
    ServiceBackend(RadioService &service, std::function<double(float)> readingToDb);

    PanelSnapshot Snapshot() const override;
    void Submit(const PanelCommand &command, std::function<void(PanelReply)> done) override;
    std::shared_ptr<void> Subscribe(std::function<void()> changed) override;
    std::shared_ptr<void> WantSMeter() override;
    uint64_t NewClient() override;
    void ClientLeft(uint64_t client) override;

private:
    RadioService &service_;
    std::function<double(float)> readingToDb_;
    std::vector<MeterMark> marks_;
};

// The reply as the panel answers it: 400 for what the radio refuses, 503
// while the line is down.
PanelReply ToPanelReply(const Reply &reply);

// Where the calibration reaches each S-unit and dB mark, for the bar.
std::vector<MeterMark> MeterMarks(const std::function<double(float)> &readingToDb);

} // namespace kovd::http

#endif
