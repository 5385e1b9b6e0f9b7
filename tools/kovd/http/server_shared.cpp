/*
 * Finds a slot for a new connection when its kind is at the limit, and keeps one rendering of the
 * radio's state that the streams share.
 */
#include "tools/kovd/http/server_shared.h"

#include "tools/kovd/connection_room.h"

namespace kovd::http {

using nlohmann::json;

bool ServerShared::MakeRoom(SlotKind kind) {
    using Slot = std::pair<Closable *const, SlotEntry>;
    ConnectionRoom<Slot *> room(kind == SlotKind::Stream ? maxStreams : maxConnections);
    // An evicted connection stays in `open` until its ConnectionSlot is destroyed; counting it
    // again could pick it twice.
    for (Slot &slot : open)
        if (slot.second.kind == kind && !slot.second.evicted)
            room.Count(&slot, slot.second.since, slot.second.busy);
    return room.Make([](Slot *oldest, bool) {
        // Marked before Close, which may end the connection and erase this entry.
        oldest->second.evicted = true;
        oldest->first->Close();
    });
}

const RenderedState &ServerShared::Rendered() {
    const RadioState &state = radio.State();
    if (state.version == rendered_.version) return rendered_;
    rendered_.version = state.version;
    // Bytes that are not valid UTF-8 are replaced; by default dump would throw on them.
    std::string text = StateJson(state, marks).dump(-1, ' ', false, json::error_handler_t::replace);
    if (text != rendered_.text) {
        rendered_.text = std::move(text);
        ++rendered_.serial;
    }
    return rendered_;
}

} // namespace kovd::http
