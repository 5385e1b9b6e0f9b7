/*
 * Keeps the number of open connections of each kind within its limit and caches the serialised
 * state. An evicted connection stays in the map until its slot is destroyed, so the flag keeps it
 * from being counted or chosen again. The cache is keyed by the snapshot's version, so a change
 * that leaves the version alone is not rendered.
 */
#include "tools/kovd/http/server_shared.h"

#include "tools/kovd/http/state_json.h"

namespace kovd::http {

using nlohmann::json;

bool ServerShared::MakeRoom(SlotKind kind) {
    size_t count = 0;
    Closable *oldest = nullptr;
    SlotEntry *oldestEntry = nullptr;
    for (auto &[connection, entry] : open) {
        if (entry.kind != kind || entry.evicted) continue;
        ++count;
        if (!entry.busy && (!oldestEntry || entry.since < oldestEntry->since)) {
            oldest = connection;
            oldestEntry = &entry;
        }
    }
    const size_t limit = kind == SlotKind::Stream ? maxStreams : maxConnections;
    if (count < limit) return true;
    if (!oldest) return false;
    // The flag is set before Close, which may destroy the connection and with it this map entry.
    oldestEntry->evicted = true;
    oldest->Close();
    return true;
}

const RenderedState &ServerShared::Rendered() {
    const PanelSnapshot state = backend.Snapshot();
    if (state.version == rendered_.version) return rendered_;
    rendered_.version = state.version;
    rendered_.state = StateJson(state).dump(-1, ' ', false, json::error_handler_t::replace);
    const json smeter = SMeterJson(state);
    rendered_.smeter = smeter.is_null() ? "" : smeter.dump();
    rendered_.smeterTimeMs = state.smeterTimeMs;
    return rendered_;
}

} // namespace kovd::http
