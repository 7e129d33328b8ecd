// The chunk loop of a load: records read one after another from a byte source, each judged and
// announced, then kept in the load's own store.
#pragma once

#include <functional>

#include "base/records.h"
#include "chunks/load_rules.h"
#include "platform/file.h"

namespace orvane {

/// Hears every record that passes its rules, before it is stored: `found` is handed the record
/// as a PNGCHUNK of its own whenever `listening` answers true for it; what it leaves in the
/// record is what is stored, and its type as left decides the key and whether the loop ends
/// there. A record nobody listens to is stored as read, with no PNGCHUNK made of it.
struct ChunkSink {
    std::function<bool()> listening;
    std::function<void(PNGCHUNK& chunk)> found;
};

/// Reads records from the source's read position (just after the signature) until one whose
/// type, as the sink left it, is "IEND", applying the rules of the load (chunks/load_rules.h):
/// each record's head before its data is read, then the whole record, its data read straight into
/// state.store; a record that passes is handed to the sink and added to state.store. Returns
/// pngeSucceeded when every record passed and the whole file passes the end rules, pngeInvalidFile
/// at the first rule that does not hold. Throws what reading throws (LoadError for a read fault,
/// std::bad_alloc) and what the sink throws, all as they were thrown.
PNGErrorContants ReadChunks(platform::ByteSource& source, LoadState& state, const ChunkSink& found);

} // namespace orvane
