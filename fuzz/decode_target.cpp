// Decoding alone: BuildBitmap over a chunk store built from the input, whose records may state a
// ChkLength that disagrees with their data, then the bitmap drawn on a small software device.
#include <cstdint>
#include <new>

#include "decode/build_bitmap.h"
#include "fuzz/harness.h"

// Each input is decoded under one rule: it ends in a well-formed bitmap, an image-data LoadError
// or std::bad_alloc. Another LoadError kind fails a Require, and other exceptions are not caught
// here.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvane;
    using namespace orvane::fuzz;

    DecodeInput input = ParseDecodeInput(data, size);
    if (IsTooLargeToDecode(input.header)) {
        // To libFuzzer, -1 means the input is not to be added to the corpus.
        return -1;
    }
    ChunkStore store;
    if (input.storeHeader) {
        PNGCHUNK ihdr;
        ihdr.ChkType = "IHDR";
        ihdr.ChkLength = 13;
        // The stored header is all zeros; the sizes to decode by are passed separately as
        // input.header.
        ihdr.ChkData.assign(13, 0);
        store.Add(std::move(ihdr));
    }
    for (PNGCHUNK& chunk : input.chunks) {
        store.Add(std::move(chunk));
    }

    // Starts at 1 so that the callback's first accepted value is 2; a skipped or repeated stage
    // fails the Require.
    int stage = 1;
    PNGBITMAP bitmap;
    try {
        bitmap = BuildBitmap(store, input.header, input.options, [&stage](std::int32_t value) {
            Require(value == stage + 1, "stages 2, 3 and 4 in order");
            stage = value;
        });
        if (HasHeader(store)) {
            Require(stage == 4, "a bitmap is returned after stage 4");
            Require(bitmap.Header.biWidth == input.header.Width &&
                        bitmap.Header.biHeight == input.header.Height,
                    "the bitmap has the header's size");
        } else {
            Require(stage == 1 && bitmap.Header.biSize == 0, "no header, no stage, no bitmap");
        }
    } catch (const LoadError& error) {
        Require(error.kind() == LoadError::Kind::ImageData,
                "decoding fails with an image-data error, or runs out of memory");
        // Stage 4 must not be announced before a failure, as callers would take it for completion.
        Require(stage < 4, "a failed decode raises no last stage");
        return 0;
    } catch (const std::bad_alloc&) {
        Require(stage < 4, "a failed decode raises no last stage");
        return 0;
    }
    RequireWellFormed(bitmap);
    RequireWithinLimits(bitmap, input.options);
    DrawBitmapOnDevice(bitmap, input.draw);
    return 0;
}
