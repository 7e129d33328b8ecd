#include "chunks/read_chunks.h"

#include <utility>

#include "chunks/chunk_reader.h"

namespace orvane {

PNGErrorContants ReadChunks(platform::ByteSource& source, LoadState& state, const ChunkSink& sink) {
    for (;;) {
        const ChunkHead head = ReadChunkHead(source);
        if (!PassesHeadRules(head, source, state)) {
            return pngeInvalidFile;
        }
        bool isEnd = false;
        if (sink.listening && sink.listening()) {
            // Listeners are handed the record as a PNGCHUNK of its own; the store takes it as
            // they leave it.
            PNGCHUNK chunk = ReadChunkBody(source, head);
            const RecordPlace place{source.Position(), source.Length()};
            if (!PassesRules(chunk, state, place)) {
                return pngeInvalidFile;
            }
            sink.found(chunk);
            isEnd = chunk.ChkType == "IEND";
            state.store.Add(std::move(chunk));
        } else {
            // The data go straight into the store's room for them; the record fits the source
            // (PassesHeadRules), so the bytes left bound the data still to come.
            const std::size_t size =
                head.ChkLength > 0 ? static_cast<std::size_t>(head.ChkLength) : 0;
            std::uint8_t* room =
                state.store.ReserveData(size, static_cast<std::uint64_t>(source.Remaining()));
            if (size > 0) {
                source.Read(room, size);
            }
            const ChunkView read(head.ChkLength, head.ChkType, {room, size}, ReadChunkCRC(source));
            const RecordPlace place{source.Position(), source.Length()};
            if (!PassesRules(read, state, place)) {
                return pngeInvalidFile;
            }
            isEnd = head.ChkType == "IEND";
            state.store.AddReserved(read.ChkLength, read.ChkType, size, read.ChkCRC);
        }
        if (isEnd) {
            return PassesEndRules(state) ? pngeSucceeded : pngeInvalidFile;
        }
    }
}

} // namespace orvane
