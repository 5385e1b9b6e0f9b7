// The worker's work on the radio's items: tuning for the split, the sets on
// the current VFO, memory stores and recalls, and what it publishes of them.
#include "tools/kovd/radio_worker.h"

#include "tools/kovd/radio_vfo.h"

namespace kovd {

// Sets the current VFO to `to`, item by item where it differs, and believes
// it only when the driver holds it after and the line is still there.
bool RadioWorker::Tune(const Channel &to, std::string *why) {
    if (session_->SelectedVfo() != options_.radioVfo) {
        *why = "the radio tunes only " + VfoLetterName(options_.radioVfo) + ", and " +
               VfoLetterName(session_->SelectedVfo()) + " is selected";
        return false;
    }
    const Channel from = ChannelFrom(session_->ReadVfo(session_->SelectedVfo()));
    if (to.frequency != from.frequency) (void)session_->SetItem(ITEM_FREQUENCY, to.frequency);
    if (to.mode != from.mode) (void)session_->SetItem(ITEM_MODE, to.mode);
    if (session_->Bounds().filterCount > 0 && (to.filter != from.filter || to.mode != from.mode))
        (void)session_->SetItem(ITEM_FILTER, to.filter);
    if (!keeper_.CheckLine()) {
        *why = "the radio link was lost";
        return false;
    }
    PublishCurrentVfo();
    const Channel now = ChannelFrom(session_->ReadVfo(session_->SelectedVfo()));
    if (now.frequency == to.frequency && now.mode == to.mode) return true;
    *why = "the radio holds " + std::to_string(now.frequency) + " Hz, mode " +
           std::to_string(now.mode);
    return false;
}

// The sets, each on the current VFO.
void RadioWorker::SetOnCurrentVfo(const Command &command) {
    if (const auto *set = std::get_if<SetFrequency>(&command)) {
        (void)session_->SetItem(ITEM_FREQUENCY, static_cast<int32_t>(set->hertz));
    } else if (const auto *mode = std::get_if<SetMode>(&command)) {
        (void)session_->SetItem(ITEM_MODE, mode->mode);
        if (mode->filter) (void)session_->SetItem(ITEM_FILTER, *mode->filter);
    } else if (const auto *filter = std::get_if<SetFilter>(&command)) {
        (void)session_->SetItem(ITEM_FILTER, filter->filter);
    } else if (const auto *clarifier = std::get_if<SetClarifier>(&command)) {
        (void)session_->SetItem(ITEM_CLARIFIER_A, clarifier->offset);
    } else {
        return;
    }
    PublishCurrentVfo();
}

// The radio stores its current VFO on the memory-write frame, whatever the
// driver's image of the channel is told. Values of their own reach the
// channel through the VFO: set to them, stored, and set back; the clarifier
// switches, which no item sets, are the VFO's.
void RadioWorker::WriteMemory(const MemoryWrite &write, Reply *reply) {
    const hostlib::ChannelFields current =
        FieldsOf(ChannelFrom(session_->ReadVfo(session_->SelectedVfo())));
    if (!write.values) {
        (void)session_->WriteMemory(write.channel, current);
        return PublishChannel(write.channel, reply);
    }
    hostlib::ChannelFields fields = FieldsOf(*write.values);
    fields.switchA = current.switchA;
    fields.switchB = current.switchB;
    SetVfoItems(current, fields);
    (void)session_->WriteMemory(write.channel, fields);
    SetVfoItems(fields, current);
    PublishCurrentVfo();
    PublishChannel(write.channel, reply);
}

// The items of the current VFO that differ, from `from` to `to`.
void RadioWorker::SetVfoItems(const hostlib::ChannelFields &from,
                              const hostlib::ChannelFields &to) {
    if (to.frequency != from.frequency) (void)session_->SetItem(ITEM_FREQUENCY, to.frequency);
    if (to.mode != from.mode) (void)session_->SetItem(ITEM_MODE, to.mode);
    if (to.filter != from.filter || to.mode != from.mode)
        (void)session_->SetItem(ITEM_FILTER, to.filter);
    if (to.clarifier != from.clarifier) (void)session_->SetItem(ITEM_CLARIFIER_A, to.clarifier);
}

// The driver has no recall of its own: the channel's values are set item by
// item, in one job, so that no other command comes between them.
void RadioWorker::RecallMemory(const MemoryRecall &recall, Reply *reply) {
    hostlib::ChannelFields fields;
    (void)session_->ReadMemory(recall.channel, &fields);
    if (fields.frequency == 0) {
        *reply = Reply::Error(ReplyCode::InvalidArgument,
                              "memory channel " + std::to_string(recall.channel) + " is empty");
        return;
    }
    const hostlib::RecordBounds bounds = session_->Bounds();
    (void)session_->SetItem(ITEM_FREQUENCY, fields.frequency);
    (void)session_->SetItem(ITEM_MODE, fields.mode);
    if (bounds.filterCount > 0) (void)session_->SetItem(ITEM_FILTER, fields.filter);
    if (bounds.hasClarifier) (void)session_->SetItem(ITEM_CLARIFIER_A, fields.clarifier);
    PublishCurrentVfo();
    reply->channel = ChannelFrom(fields);
}

void RadioWorker::PublishCurrentVfo() {
    const int vfo = session_->SelectedVfo();
    const Channel values = ChannelFrom(session_->ReadVfo(vfo));
    keeper_.Remember(values);
    outlet_.Publish(
        [vfo, values](RadioState &state) {
            if (static_cast<size_t>(vfo) < state.vfos.size())
                state.vfos[static_cast<size_t>(vfo)] = values;
        },
        {ChangeKind::Vfo, vfo});
}

void RadioWorker::PublishChannel(int channel, Reply *reply) {
    hostlib::ChannelFields fields;
    (void)session_->ReadMemory(channel, &fields);
    const Channel values = ChannelFrom(fields);
    reply->channel = values;
    outlet_.Publish(
        [channel, values](RadioState &state) {
            if (static_cast<size_t>(channel) < state.memories.size())
                state.memories[static_cast<size_t>(channel)] = values;
        },
        {ChangeKind::Memory, channel});
}

void RadioWorker::ReadAndPublishSMeter(Reply *reply) {
    const hostlib::SMeterReading reading = session_->ReadSMeter();
    SMeterState meter;
    meter.valid = true;
    meter.reading = reading.reading;
    meter.raw = reading.raw;
    meter.dbOverS9 = options_.readingToDb ? options_.readingToDb(reading.reading) : 0.0;
    meter.at = std::chrono::system_clock::now();
    if (reply != nullptr) reply->smeter = meter;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        lastSMeter_ = meter;
        lastSMeterAt_ = Clock::now();
    }
    outlet_.Publish([meter](RadioState &state) { state.smeter = meter; }, {ChangeKind::SMeter, -1});
}

} // namespace kovd
