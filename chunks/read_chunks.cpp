#include "chunks/read_chunks.h"

#include <utility>

#include "chunks/chunk_reader.h"

namespace orvane {

PNGErrorContants ReadChunks(platform::ByteSource& source, LoadState& state,
                            const ChunkSink& found) {
    for (;;) {
        ChunkHead head = ReadChunkHead(source);
        if (!PassesHeadRules(head, source, state)) {
            return pngeInvalidFile;
        }
        PNGCHUNK chunk = ReadChunkBody(source, std::move(head));
        const RecordPlace place{source.Position(), source.Length()};
        if (!PassesRules(chunk, state, place)) {
            return pngeInvalidFile;
        }
        found(chunk);
        const bool isEnd = chunk.ChkType == "IEND";
        state.store.Add(std::move(chunk));
        if (isEnd) {
            return PassesEndRules(state) ? pngeSucceeded : pngeInvalidFile;
        }
    }
}

} // namespace orvane
