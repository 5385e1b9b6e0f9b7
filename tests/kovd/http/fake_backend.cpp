/*
 * Keeps a radio's state in memory and lets panel commands change it without hardware. A command
 * enters through Submit, which records it and settles its reply; an accepted one is applied, the
 * listeners are told, and the submitter gets its answer last. One mutex covers the state, the
 * command log, the listeners and the counters. It is not recursive, so it is let go before
 * listeners run, and they may read the new state from inside their call.
 */
#include "tests/kovd/http/fake_backend.h"

namespace kovd::http::testing {

PanelSnapshot Ft990Snapshot() {
    PanelSnapshot state;
    state.version = 1;
    state.module = "kov_ft99";
    state.radio = "FT-990";
    state.device = "/dev/ttyUSB0";
    state.phase = LinkPhase::Ready;
    state.currentVfo = 0;
    // Mode and filter are indexes into modeNames and filterNames: VFO A at 14074000 Hz has mode 1,
    // USB, and filter 0, 2.4 kHz; VFO B has mode 2, CW 2.4k, filter 2, 500 Hz, and a clarifier of
    // -120.
    state.vfos = {{14074000, 1, 0, 0, false, false}, {7040000, 2, 2, -120, true, false}};
    state.memories.resize(90);
    state.memories[0] = {3573000, 0, 0, 0, false, false};
    state.memories[1] = {10136000, 1, 1, 0, false, false};
    state.hasFilter = true;
    state.hasClarifier = true;
    state.frequencyLow = 100000;
    state.frequencyHigh = 30000000;
    // Takes the module and both frequency limits from the state, so those must be set first.
    state.tuning = TuningBands(state.module, state.frequencyLow, state.frequencyHigh);
    state.clarifierLow = -9999;
    state.clarifierHigh = 9999;
    state.modeNames = {"LSB",  "USB",  "CW 2.4k",   "CW 500",    "AM 6k",    "AM 2.4k",
                       "FM 1", "FM 2", "RTTY(LSB)", "RTTY(USB)", "PKT(LSB)", "PKT(FM)"};
    state.filterNames = {"2.4 kHz", "2.0 kHz", "500 Hz", "250 Hz"};
    state.vfoNames = {"VFO A", "VFO B"};
    state.meterMarks = {{"S1", 10}, {"S3", 30},   {"S5", 50},   {"S7", 70},
                        {"S9", 90}, {"+20", 120}, {"+40", 150}, {"+60", 190}};
    return state;
}

PanelSnapshot Ft736Snapshot() {
    PanelSnapshot state;
    state.version = 1;
    state.module = "kov_ft73";
    state.radio = "FT-736R";
    state.device = "/dev/ttyUSB1";
    state.phase = LinkPhase::Ready;
    state.vfos = {{145000000, 4, 0, 0, false, false}};
    state.frequencyLow = 50000000;
    state.frequencyHigh = 1300000000;
    state.tuning = TuningBands(state.module, state.frequencyLow, state.frequencyHigh);
    state.modeNames = {"LSB", "USB", "CW", "CW-N", "FM", "FM-N"};
    state.meterMarks = {{"S9", 90}};
    return state;
}

FakeBackend::FakeBackend(PanelSnapshot initial) : state_(std::move(initial)) {}

PanelSnapshot FakeBackend::Snapshot() const {
    std::lock_guard lock(mutex_);
    return state_;
}

void FakeBackend::Submit(const PanelCommand &command, std::function<void(PanelReply)> done) {
    PanelReply reply;
    {
        std::lock_guard lock(mutex_);
        // Recorded before any check, so Commands() also lists the commands that were refused.
        commands_.push_back(command);
        // A reply set by FailWith stays in force for later commands, since it is not cleared here;
        // the two checks below can still replace it.
        if (failure_) reply = *failure_;
        // As kovd's core: an empty channel holds nothing to recall.
        if (command.kind == PanelCommand::Kind::MemoryRecall &&
            state_.memories[static_cast<size_t>(command.channel)].frequency == 0)
            reply = {false, 400, "memory channel " + std::to_string(command.channel) + " is empty"};
        // Only keying needs a line: value 0, the release, passes even when none is configured.
        if (command.kind == PanelCommand::Kind::SetPtt && command.value != 0 &&
            state_.transmit.line.empty())
            reply = {false, 400, "cannot key: no PTT line is configured"};
    }
    // The lock is released by now because Apply and Notify take it themselves. Listeners run
    // before done, so they have heard of the change when the submitter gets its answer.
    if (reply.ok) {
        Apply(command);
        Notify();
    }
    done(reply);
}

void FakeBackend::Apply(const PanelCommand &command) {
    std::lock_guard lock(mutex_);
    auto &vfo = state_.vfos[static_cast<size_t>(state_.currentVfo)];
    switch (command.kind) {
    case PanelCommand::Kind::SetFrequency:
        vfo.frequency = command.value;
        break;
    case PanelCommand::Kind::SetMode:
        vfo.mode = static_cast<int32_t>(command.value);
        break;
    case PanelCommand::Kind::SetFilter:
        vfo.filter = static_cast<int32_t>(command.value);
        break;
    case PanelCommand::Kind::SetClarifier:
        vfo.clarifier = static_cast<int32_t>(command.value);
        break;
    case PanelCommand::Kind::SelectVfo:
        state_.currentVfo = static_cast<int>(command.value);
        break;
    case PanelCommand::Kind::MemoryWrite:
        state_.memories[static_cast<size_t>(command.channel)] = command.values;
        break;
    case PanelCommand::Kind::MemoryRecall: {
        const PanelChannel &channel = state_.memories[static_cast<size_t>(command.channel)];
        vfo.frequency = channel.frequency;
        vfo.mode = channel.mode;
        vfo.filter = channel.filter;
        vfo.clarifier = channel.clarifier;
        break;
    }
    case PanelCommand::Kind::SetPtt:
        state_.transmit.keyed = command.value != 0;
        // 0 stands for nobody, which works because NewClient counts up from 1.
        keyedBy_ = command.value != 0 ? command.client : 0;
        break;
    case PanelCommand::Kind::Refresh:
        break;
    }
    // Goes up for every applied command, even a Refresh that changes nothing else.
    ++state_.version;
}

void FakeBackend::Notify() {
    std::list<std::function<void()>> listeners;
    {
        std::lock_guard lock(mutex_);
        // Calling from a copy with the mutex free lets a listener read the snapshot, subscribe or
        // drop its subscription without deadlock.
        listeners = listeners_;
    }
    for (auto &listener : listeners)
        listener();
}

std::shared_ptr<void> FakeBackend::Subscribe(std::function<void()> changed) {
    std::lock_guard lock(mutex_);
    listeners_.push_back(std::move(changed));
    auto where = std::prev(listeners_.end());
    // A shared_ptr runs its deleter even for a null pointer, so dropping the last copy of the
    // handle unsubscribes. The deleter uses the backend, so the handle must go first.
    return std::shared_ptr<void>(nullptr, [this, where](void *) {
        std::lock_guard inner(mutex_);
        listeners_.erase(where);
    });
}

std::shared_ptr<void> FakeBackend::WantSMeter() {
    std::lock_guard lock(mutex_);
    ++interests_;
    return std::shared_ptr<void>(nullptr, [this](void *) {
        std::lock_guard inner(mutex_);
        --interests_;
    });
}

uint64_t FakeBackend::NewClient() {
    std::lock_guard lock(mutex_);
    return ++lastClient_;
}

void FakeBackend::ClientLeft(uint64_t client) {
    bool released = false;
    {
        std::lock_guard lock(mutex_);
        left_.push_back(client);
        if (state_.transmit.keyed && keyedBy_ == client) {
            state_.transmit.keyed = false;
            keyedBy_ = 0;
            ++state_.version;
            released = true;
        }
    }
    if (released) Notify();
}

std::vector<uint64_t> FakeBackend::ClientsLeft() const {
    std::lock_guard lock(mutex_);
    return left_;
}

void FakeBackend::Change(const std::function<void(PanelSnapshot &)> &edit) {
    {
        std::lock_guard lock(mutex_);
        // The edit runs with the mutex held, so it must work on its argument and not call the
        // backend's methods.
        edit(state_);
        ++state_.version;
    }
    Notify();
}

void FakeBackend::FailWith(PanelReply reply) {
    std::lock_guard lock(mutex_);
    failure_ = std::move(reply);
}

std::vector<PanelCommand> FakeBackend::Commands() const {
    std::lock_guard lock(mutex_);
    return commands_;
}

int FakeBackend::SMeterInterests() const {
    std::lock_guard lock(mutex_);
    return interests_;
}

int FakeBackend::Subscribers() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(listeners_.size());
}

} // namespace kovd::http::testing
