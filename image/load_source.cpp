// The load proper over a byte source: the signature, the chunk loop, the hand-over to the object
// and decoding.
#include "image/load_source.h"

#include <memory>
#include <utility>

#include "chunks/chunk_reader.h"
#include "chunks/header.h"
#include "chunks/read_chunks.h"
#include "decode/build_bitmap.h"
#include "image/load_errors.h"

namespace orvane {

PNGErrorContants LoadSource(cPNG& png, std::unique_ptr<platform::ByteSource> source,
                            const std::string& name) {
    // The options this load started with, whatever a listener sets meanwhile.
    const LoadOptions options = png.options_;
    png.reason_ = LoadReason{};
    auto state = std::make_unique<LoadState>();
    const PNGErrorContants read = InLoadStage(LoadStage::ReadingChunks, name, [&] {
        if (!HasSignature(*source)) {
            state->refusal = SignatureRefusal();
            return pngeInvalidFile;
        }
        AsListenerCall([&] { png.RaiseLoadProgress(0); });
        const ChunkSink sink{
            [&png] { return !png.connections_.empty(); },
            [&png](PNGCHUNK& chunk) { AsListenerCall([&] { png.RaiseChunkFound(chunk); }); }};
        return ReadChunks(*source, *state, sink);
    });
    source.reset();
    if (read != pngeSucceeded) {
        png.reason_ = std::move(state->refusal);
        return read;
    }

    // Hand over. Decoding works on the store and header of this load, which a nested load from a
    // listener cannot replace under it.
    const std::shared_ptr<const ChunkStore> chunks =
        std::make_shared<const ChunkStore>(std::move(state->store));
    const PNGHEADER header = state->header;
    state.reset();
    png.chunks_ = chunks;
    png.header_ = header;
    png.RaiseLoadProgress(1);

    PNGBITMAP bitmap;
    if (header.Interlace != 0 && !options.DecodeInterlaced) {
        bitmap = ClearBitmap();
    } else {
        bitmap = InLoadStage(LoadStage::Decoding, name, [&] {
            return BuildBitmap(*chunks, header, options, [&png](std::int32_t value) {
                AsListenerCall([&] { png.RaiseLoadProgress(value); });
            });
        });
    }
    png.bitmap_ = std::move(bitmap);
    png.reason_ = LoadReason{}; // also over what a load nested in a listener left
    return pngeSucceeded;
}

} // namespace orvane
