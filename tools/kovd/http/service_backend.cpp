/*
 * Adapts the core's radio service to what the panel asks for. A command goes through
 * ToServiceCommand to the service, and its reply comes back through ToPanelReply with an HTTP
 * status. Snapshot copies the core's state into a value of its own and fills in names the module
 * leaves blank. The meter's marks are worked out once, at construction, and copied into each
 * snapshot.
 */
#include "tools/kovd/http/service_backend.h"

#include <chrono>

#include "tools/hostlib/smeter_scale.h"

namespace kovd::http {
namespace {

using namespace std::chrono;

int64_t WallMs(system_clock::time_point at) {
    return duration_cast<milliseconds>(at.time_since_epoch()).count();
}

// Filled by position, so the order must follow PanelChannel's fields; the two switches are both
// bool, and swapping them would still compile.
PanelChannel ToPanelChannel(const Channel &channel) {
    return {channel.frequency,        channel.mode,
            channel.filter,           channel.clarifier,
            channel.clarifierSwitchA, channel.clarifierSwitchB};
}

Channel ToCoreChannel(const PanelChannel &channel) {
    Channel out;
    out.frequency = static_cast<int32_t>(channel.frequency);
    out.mode = channel.mode;
    out.filter = channel.filter;
    out.clarifier = channel.clarifier;
    out.clarifierSwitchA = channel.switchA;
    out.clarifierSwitchB = channel.switchB;
    return out;
}

Command ToServiceCommand(const PanelCommand &command) {
    using Kind = PanelCommand::Kind;
    // There is no default, so a compiler that checks enum switches can point out a new Kind. Until
    // it has a case, it would fall through to Refresh.
    switch (command.kind) {
    case Kind::SetFrequency:
        return SetFrequency{command.value};
    case Kind::SetMode:
        return SetMode{static_cast<int32_t>(command.value), std::nullopt};
    case Kind::SetFilter:
        return SetFilter{static_cast<int32_t>(command.value)};
    case Kind::SetClarifier:
        return SetClarifier{static_cast<int32_t>(command.value)};
    case Kind::SelectVfo:
        return SelectVfo{static_cast<int>(command.value)};
    case Kind::MemoryWrite:
        return MemoryWrite{command.channel, ToCoreChannel(command.values)};
    case Kind::MemoryRecall:
        return MemoryRecall{command.channel};
    case Kind::SetPtt:
        return SetPtt{command.value != 0, command.client};
    case Kind::Refresh:
        break;
    }
    return Refresh{};
}

} // namespace

PanelReply ToPanelReply(const Reply &reply) {
    PanelReply out;
    out.ok = reply.Ok();
    out.message = reply.message;
    // A command refused for what it asks gives 400; a radio that cannot be reached or a service
    // shutting down gives 503.
    switch (reply.code) {
    case ReplyCode::Ok:
        out.status = 200;
        break;
    case ReplyCode::InvalidArgument:
    case ReplyCode::NotAvailable:
        out.status = 400;
        break;
    case ReplyCode::LinkDown:
    case ReplyCode::ShuttingDown:
        out.status = 503;
        break;
    }
    // A failure without words of its own gets the code's name, so that the page has something to
    // show.
    if (!out.ok && out.message.empty()) out.message = ReplyCodeName(reply.code);
    return out;
}

std::vector<MeterMark> MeterMarks(const std::function<double(float)> &readingToDb) {
    std::vector<MeterMark> marks;
    if (!readingToDb) return marks;
    // The lowest reading whose dB reaches `db`; none when the scale never
    // gets there. The calibration rises with the reading.
    auto readingFor = [&](double db) -> std::optional<double> {
        double low = 0, high = hostlib::kSMeterFullScale;
        // The scale's top is tried first: if even that stays below `db`, the mark is left out, and
        // the search below can count on an answer lying in range.
        if (readingToDb(static_cast<float>(high)) < db) return std::nullopt;
        if (readingToDb(static_cast<float>(low)) >= db) return low;
        // Halves the interval while the reading at `low` stays below `db` and the one at `high`
        // reaches it. Forty halvings of a scale of 200 leave about 2e-10, far finer than a float
        // tells apart near 200.
        for (int i = 0; i < 40; ++i) {
            const double middle = (low + high) / 2;
            (readingToDb(static_cast<float>(middle)) >= db ? high : low) = middle;
        }
        // `high` is the end known to reach `db`; `low` is still just short of it.
        return high;
    };
    struct Mark {
        const char *label;
        double db;
    };
    // In dB relative to S9, with 6 dB to an S-unit: S7 is two units down, so -12, and S1 is eight
    // down, so -48.
    static constexpr Mark kMarks[] = {{"S1", -48}, {"S3", -36}, {"S5", -24}, {"S7", -12},
                                      {"S9", 0},   {"+20", 20}, {"+40", 40}, {"+60", 60}};
    for (const Mark &mark : kMarks)
        if (auto reading = readingFor(mark.db)) marks.push_back({mark.label, *reading});
    return marks;
}

// The marks are made from the member, as the parameter has been moved from by then. This needs
// readingToDb_ declared before marks_ in the class.
ServiceBackend::ServiceBackend(RadioService &service, std::function<double(float)> readingToDb)
    : service_(service), readingToDb_(std::move(readingToDb)), marks_(MeterMarks(readingToDb_)) {}

PanelSnapshot ServiceBackend::Snapshot() const {
    const RadioState &state = service_.State();
    PanelSnapshot out;
    out.version = state.version;
    out.module = state.moduleName;
    out.radio = state.radioName;
    out.device = state.device;
    out.phase = state.phase;
    if (state.phase == LinkPhase::Downloading) {
        // The steady clock's start on the wall clock, for the page's bar.
        const auto elapsed = steady_clock::now() - state.downloadStarted;
        // A steady clock's time means nothing to a page, so only the elapsed time is taken from
        // it: a download begun 3000 ms ago starts at the wall clock's now less 3000. In other
        // phases both fields stay 0.
        out.downloadStartMs =
            WallMs(system_clock::now()) - duration_cast<milliseconds>(elapsed).count();
        out.downloadExpectedMs = state.downloadExpected.count();
    }
    out.lastError = state.lastError;
    out.lastErrorMeaning = state.lastErrorMeaning;
    out.valuesStale = state.valuesStale;
    out.currentVfo = state.currentVfo;
    out.radioVfo = state.radioVfo;
    for (const Channel &vfo : state.vfos)
        out.vfos.push_back(ToPanelChannel(vfo));
    for (const Channel &channel : state.memories)
        out.memories.push_back(ToPanelChannel(channel));
    const RadioBounds &bounds = state.bounds;
    out.hasFilter = bounds.filterCount > 0;
    out.hasClarifier = bounds.hasClarifier;
    out.frequencyLow = bounds.frequencyLow;
    out.frequencyHigh = bounds.frequencyHigh;
    out.tuning = TuningBands(state.moduleName, bounds.frequencyLow, bounds.frequencyHigh);
    out.clarifierLow = bounds.clarifierLow;
    out.clarifierHigh = bounds.clarifierHigh;
    out.modeNames = state.names.modes;
    // Leaves exactly one name per mode, at the mode's number, cutting extra names and padding with
    // blanks. With 4 modes and 3 names, the last becomes "mode 3". A negative count is held at 0,
    // since the cast would turn it into a huge size.
    out.modeNames.resize(static_cast<size_t>(std::max(bounds.modeCount, 0)));
    for (size_t i = 0; i < out.modeNames.size(); ++i)
        if (out.modeNames[i].empty()) out.modeNames[i] = "mode " + std::to_string(i);
    if (out.hasFilter) {
        out.filterNames = state.names.filters;
        // Needs no such clamp: hasFilter already means the count is above 0.
        out.filterNames.resize(static_cast<size_t>(bounds.filterCount));
        for (size_t i = 0; i < out.filterNames.size(); ++i)
            if (out.filterNames[i].empty()) out.filterNames[i] = "filter " + std::to_string(i);
    }
    out.vfoNames = state.names.vfos;
    out.vfoNames.resize(state.vfos.size());
    // Blank names are lettered by position, so the second of two is "VFO B", while a lone one is
    // plain "VFO".
    for (size_t i = 0; i < out.vfoNames.size(); ++i)
        if (out.vfoNames[i].empty())
            out.vfoNames[i] =
                state.vfos.size() > 1 ? "VFO " + std::string(1, char('A' + i)) : "VFO";
    // Before the first valid reading smeterReading stays empty, which tells the page that the 0 in
    // smeterDb is no measurement.
    if (state.smeter.valid) {
        out.smeterReading = state.smeter.reading;
        out.smeterDb = state.smeter.dbOverS9;
        out.smeterText = hostlib::SUnitsText(state.smeter.dbOverS9);
        out.smeterTimeMs = WallMs(state.smeter.at);
    }
    out.smeterFullScale = hostlib::kSMeterFullScale;
    out.meterMarks = marks_;
    const TransmitState &transmit = state.transmit;
    out.transmit = {transmit.line, transmit.keyed, transmit.split, transmit.txFrequency};
    return out;
}

void ServiceBackend::Submit(const PanelCommand &command, std::function<void(PanelReply)> done) {
    // `done` moves into the handler and lives there until the reply comes.
    service_.Submit(ToServiceCommand(command),
                    [done = std::move(done)](const Reply &reply) { done(ToPanelReply(reply)); });
}

std::shared_ptr<void> ServiceBackend::Subscribe(std::function<void()> changed) {
    // The shared_ptr<void> hides the core's type but still destroys the Subscription properly when
    // its last copy goes. The state and the change are not passed on; a listener calls Snapshot
    // for them.
    return std::make_shared<RadioService::Subscription>(service_.Subscribe(
        [changed = std::move(changed)](const RadioState &, const Change &) { changed(); }));
}

std::shared_ptr<void> ServiceBackend::WantSMeter() {
    // Each call makes an interest of its own, so one stream dropping its handle leaves the others'
    // in place.
    return std::make_shared<RadioService::SMeterInterest>(service_.WatchSMeter());
}

uint64_t ServiceBackend::NewClient() { return service_.NewClientId(); }

void ServiceBackend::ClientLeft(uint64_t client) { service_.ClientLeft(client); }

} // namespace kovd::http
