/*
 * Keeps the list of connected listeners and delivers events to them. Delivery walks a snapshot of
 * cookies, because a listener may connect or disconnect others while it is being called. Each
 * cookie is looked up again just before its call, so one removed meanwhile is skipped and one
 * added meanwhile waits for the next event.
 */
#include "image/cpng.h"

#include <algorithm>

#include "chunks/chunk_store.h"

namespace orvane {

// Starts with an empty store rather than null, as Chunks and HasHeader dereference it unchecked.
cPNG::cPNG() : chunks_(std::make_shared<const ChunkStore>()) {}

cPNG::~cPNG() = default;

cPNG::Cookie cPNG::Advise(cPNGEvents& listener) {
    const Cookie cookie = nextCookie_++;
    // After cookie 0xFFFFFFFF the counter wraps to 0, which is skipped.
    if (nextCookie_ == 0) {
        nextCookie_ = 1;
    }
    connections_.push_back(Connection{cookie, &listener});
    return cookie;
}

bool cPNG::Unadvise(Cookie cookie) {
    const auto it = std::find_if(connections_.begin(), connections_.end(),
                                 [cookie](const Connection& c) { return c.cookie == cookie; });
    if (it == connections_.end()) {
        return false;
    }
    connections_.erase(it);
    return true;
}

bool cPNG::HasHeader() const {
    return orvane::HasHeader(*chunks_);
}

std::vector<cPNG::Cookie> cPNG::Snapshot() const {
    std::vector<Cookie> cookies;
    cookies.reserve(connections_.size());
    for (const Connection& c : connections_) {
        cookies.push_back(c.cookie);
    }
    return cookies;
}

cPNGEvents* cPNG::Listener(Cookie cookie) const {
    for (const Connection& c : connections_) {
        if (c.cookie == cookie) {
            return c.listener;
        }
    }
    return nullptr;
}

void cPNG::RaiseChunkFound(PNGCHUNK& chunk) {
    if (connections_.empty()) {
        return;
    }
    for (const Cookie cookie : Snapshot()) {
        if (cPNGEvents* listener = Listener(cookie)) {
            // Passed by reference, so a listener's edits reach the next listener and then the
            // caller.
            listener->ChunkFound(chunk.ChkType, chunk.ChkLength, chunk.ChkData, chunk.ChkCRC);
        }
    }
}

void cPNG::RaiseLoadProgress(std::int32_t value) {
    for (const Cookie cookie : Snapshot()) {
        if (cPNGEvents* listener = Listener(cookie)) {
            // Each listener gets its own copies: what one of them changes reaches nobody.
            std::int32_t max = 4;
            std::int32_t stage = value;
            listener->LoadProgress(max, stage);
        }
    }
}

} // namespace orvane
