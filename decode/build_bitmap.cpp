#include "decode/build_bitmap.h"

#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "decode/bitmap_rows.h"
#include "decode/chunk_data.h"
#include "decode/filter_rows.h"
#include "decode/image_data.h"
#include "decode/palette.h"
#include "decode/row_work.h"
#if ORVANE_THREADS
#include "decode/row_pipeline.h"
#endif
#include "image/events.h"
#include "image/geometry.h"
#include "platform/inflate_stream.h"
#include "platform/page_hint.h"
#include "platform/zlib_binding.h"

namespace orvane {

namespace {

[[noreturn]] void FailImageData(const std::string& message) {
    throw LoadError(LoadError::Kind::ImageData, message);
}

// The error of image data that does not inflate to `size` bytes, saying why when the inflater
// itself failed rather than the stream.
[[noreturn]] void FailInflation(platform::InflateStatus status, std::int64_t size) {
    if (status == platform::InflateStatus::Unavailable) {
        FailImageData("the image data cannot be inflated: " +
                      platform::InflaterUnavailableReason());
    }
    std::string message = "the image data does not inflate to the " + std::to_string(size) +
                          " bytes of its scanlines";
    if (status == platform::InflateStatus::MemoryError) {
        message += " (" + std::string(platform::InflaterName()) + " ran out of memory)";
    }
    FailImageData(message);
}

// The bit count of the finished bitmap for a decodable format.
std::uint16_t FinalBitCount(const PNGHEADER& h, bool transparent) {
    switch (h.ColorType) {
    case 0:
    case 3:
        if (h.ColorType == 3 && transparent) {
            return 32;
        }
        return h.BitDepth == 2 || h.BitDepth == 16 ? 8 : h.BitDepth;
    case 2:
        return 24;
    default:
        return 32;
    }
}

// Refuses, before anything is allocated, an image whose row geometry or buffers would leave the
// signed 32-bit range. Every buffer of the build is at most the inflated data (L x Height) or
// the finished bitmap (its stride x Height) in size.
void CheckSizes(const PNGHEADER& h, std::uint16_t bitCount) {
    if (h.Width <= 0 || h.Height <= 0) {
        FailImageData("the image has no pixels (" + std::to_string(h.Width) + " x " +
                      std::to_string(h.Height) + ")");
    }
    if (!CheckedScanlineLength(h, h.Height) || !CheckedRowStride(h.Width, bitCount, h.Height)) {
        FailImageData("the image of " + std::to_string(h.Width) + " x " + std::to_string(h.Height) +
                      " pixels is too large to decode");
    }
}

#if ORVANE_THREADS
// The rows inflated, unfiltered and converted by the pipeline, with (4, 2) and (4, 3) raised on
// this thread; the bitmap's bytes, or nothing when the pipeline stepped aside before any event
// (it does not pay for the image, the inflater does not stream, or its memory or thread could
// not be had), the load then taking the road of one step after the other.
std::optional<Bytes> PipelinedBits(const ChunkStore& chunks, const RowWork& work,
                                   const RowPipelineShape& shape, const ProgressSink& progress) {
    if (RowPipeline::RingSize(work, shape) == 0) {
        return std::nullopt;
    }
    std::vector<platform::InflatePiece> pieces;
    std::unique_ptr<platform::InflateStream> stream;
    std::optional<RowPipeline> pipe;
    try {
        pieces = ImageDataPieces(chunks);
        stream = platform::OpenInflateStream();
        if (pieces.empty() || stream == nullptr) {
            return std::nullopt;
        }
        pipe.emplace(work, shape);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    } catch (const std::system_error&) {
        return std::nullopt;
    }
    const RowPipeline::Result inflated = pipe->Inflate(*stream, pieces);
    if (inflated == RowPipeline::Result::SteppedAside) {
        return std::nullopt;
    }
    stream.reset();
    progress(2);
    if (inflated == RowPipeline::Result::Failed) {
        FailInflation(pipe->FailureStatus(), static_cast<std::int64_t>(work.length * work.height));
    }
    Bytes bits = pipe->Finish();
    progress(3);
    return bits;
}
#endif

} // namespace

PNGBITMAP BuildBitmap(const ChunkStore& chunks, const PNGHEADER& header,
                      const ProgressSink& progress, const RowPipelineShape& shape) {
    if (!HasHeader(chunks)) {
        return PNGBITMAP{};
    }
    // A working copy: the 16-to-8 bit depth window below never touches the caller's header.
    PNGHEADER h = header;
    if (!IsAllowedBitDepth(h.ColorType, h.BitDepth)) {
        FailImageData("colour type " + std::to_string(h.ColorType) + " with bit depth " +
                      std::to_string(h.BitDepth) + " cannot be decoded");
    }
    // Only the first tRNS is consulted, and only palette images use it.
    PNGCHUNK trns;
    if (const PNGCHUNK* stored = chunks.Find("tRNS1")) {
        trns = *stored;
    }
    const bool transparent = EffectiveLength(trns) > 0;
    const std::uint16_t bitCount = FinalBitCount(h, transparent);
    CheckSizes(h, bitCount);

    const std::int32_t scanline = ScanlineLength(h);
    std::int32_t expected = scanline * h.Height; // in range: checked above
    const auto length = static_cast<std::size_t>(scanline);
    const auto rows = static_cast<std::size_t>(h.Height);
    const auto stride =
        static_cast<std::size_t>(RowStride(h.Width, static_cast<std::int16_t>(bitCount)));
    // The kernel set of this image's unfiltering and row conversion, chosen once.
    const KernelSet kernels = ChooseKernelSet();
    RowWork work{kernels,       static_cast<std::size_t>(h.Width), rows,    length,
                 FilterUnit(h), ConversionFor(h, transparent),     nullptr, stride};

    PNGBITMAP result;
    BITMAPINFOHEADER& info = result.Header;
    info.biSize = 40;
    info.biWidth = h.Width;
    info.biHeight = h.Height;
    info.biPlanes = 1;
    info.biBitCount = bitCount;

    std::optional<PixelTable> pixels;
    std::optional<Bytes> bits;
    const bool needsPixels = h.ColorType == 3 && transparent;
#if ORVANE_THREADS
    // The pipeline needs the pixel table before the first row; what cannot be allocated for it
    // here is allocated again on the other road, at its own moment.
    try {
        if (needsPixels) {
            pixels = MakePixelTable(trns, ReadPalette(chunks));
            work.pixels = &*pixels;
        }
    } catch (const std::bad_alloc&) {
        pixels.reset();
        work.pixels = nullptr;
    }
    if (!needsPixels || work.pixels != nullptr) {
        bits = PipelinedBits(chunks, work, shape, progress);
    }
#else
    (void)shape;
#endif
    if (!bits) {
        // One step after the other. The scanlines are inflated into a buffer allocated once at
        // its final size and not zero-filled first (InflateInto zeroes what the stream does not
        // produce); unfiltering and every later step work from it in place.
        std::unique_ptr<std::uint8_t[]> scanlines(new std::uint8_t[length * rows]);
        platform::PreferLargePages(scanlines.get(), length * rows);
        // Read from the stored pieces, or from a joined copy released before any event.
        const Inflation inflation = InflateImageData(chunks, scanlines.get(), expected);
        progress(2);
        if (!inflation) {
            FailInflation(inflation.status, std::int64_t{scanline} * h.Height);
        }

        UnfilterInPlace(kernels, scanlines.get(), rows, length, FilterUnit(h));
        progress(3);

        if (needsPixels) {
            pixels = MakePixelTable(trns, ReadPalette(chunks));
        }
        // Every row converted, aligned and put in bottom-up order in one pass, straight into
        // the bitmap.
        bits = ConvertRows(kernels, work.conversion, work.width, rows, scanlines.get() + 1, length,
                           length - 1, pixels ? &*pixels : nullptr, stride);
    }

    // The colour table.
    if (h.ColorType == 0) {
        result.Palette = GrayPalette(h.BitDepth);
    } else if (h.ColorType == 3) {
        result.Palette = PaletteToQuads(ReadPalette(chunks));
    }
    info.biClrUsed = bitCount <= 8 ? static_cast<std::uint32_t>(result.Palette.size()) : 0;
    result.Bits = std::move(*bits);
    progress(4);
    return result;
}

} // namespace orvane
