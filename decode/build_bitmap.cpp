#include "decode/build_bitmap.h"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "decode/bitmap_rows.h"
#include "decode/chunk_data.h"
#include "decode/color_key.h"
#include "decode/deinterlace.h"
#include "decode/filter_rows.h"
#include "decode/fused_rows.h"
#include "decode/image_data.h"
#include "decode/palette.h"
#include "decode/row_work.h"
#if ORVANE_THREADS
#include "decode/row_pipeline.h"
#endif
#include "base/events.h"
#include "base/geometry.h"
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

// Refuses, as CheckSizes does, a header beyond the host's limits.
void CheckLimits(const PNGHEADER& h, std::uint16_t bitCount, const LoadOptions& options) {
    const std::string size = std::to_string(h.Width) + " x " + std::to_string(h.Height);
    if (h.Width > options.MaxWidth || h.Height > options.MaxHeight) {
        FailImageData("the image of " + size + " pixels is larger than the limit of " +
                      std::to_string(options.MaxWidth) + " x " + std::to_string(options.MaxHeight));
    }
    // The bitmap's size, in range here (CheckSizes).
    const auto bytes = static_cast<std::int64_t>(*CheckedRowStride(h.Width, bitCount, h.Height)) *
                       std::int64_t{h.Height};
    if (bytes > options.MaxBitmapBytes) {
        FailImageData("the bitmap of the " + size + " image takes " + std::to_string(bytes) +
                      " bytes, more than the limit of " + std::to_string(options.MaxBitmapBytes));
    }
}

// The unfiltered rows of an image, top row first, each `rowBytes` bytes of samples as stored
// in the file, `stride` bytes apart from `first` on.
struct RawRows {
    std::unique_ptr<std::uint8_t[]> buffer;
    const std::uint8_t* first = nullptr;
    std::size_t stride = 0;
};

// One sequence of scanlines, reconstructed in place: the rows lie after their filter bytes.
RawRows SequentialRows(KernelSet kernels, const ChunkStore& chunks, const PNGHEADER& h,
                       const ProgressSink& progress) {
    const std::int32_t scanline = ScanlineLength(h);
    std::int32_t expected = scanline * h.Height; // in range: checked by CheckSizes
    const auto length = static_cast<std::size_t>(scanline);
    const auto rows = static_cast<std::size_t>(h.Height);

    // The scanlines are inflated into a buffer allocated once at its final size and not
    // zero-filled first (InflateInto zeroes what the stream does not produce); unfiltering
    // and every later step work from it in place.
    RawRows raw;
    raw.buffer.reset(new std::uint8_t[length * rows]);
    platform::PreferLargePages(raw.buffer.get(), length * rows);
    const Inflation inflation = InflateImageData(chunks, raw.buffer.get(), expected);
    progress(2);
    if (!inflation) {
        FailInflation(inflation.status, std::int64_t{scanline} * h.Height);
    }
    UnfilterInPlace(kernels, raw.buffer.get(), rows, length, FilterUnit(h));
    progress(3);
    raw.first = raw.buffer.get() + 1;
    raw.stride = length;
    return raw;
}

// The seven Adam7 passes, each inflated and reconstructed as an image of its own, then their
// pixels placed into the full image (rows of ScanlineLength - 1 bytes, no filter bytes).
RawRows InterlacedRows(KernelSet kernels, const ChunkStore& chunks, const PNGHEADER& h,
                       const ProgressSink& progress) {
    const auto bpp = static_cast<std::uint32_t>(BitsPerPixel(h));
    const auto rows = static_cast<std::size_t>(h.Height);
    const std::optional<InterlacedLayout> passLayout = Adam7Layout(h);
    if (!passLayout) {
        FailImageData("the image of " + std::to_string(h.Width) + " x " + std::to_string(h.Height) +
                      " pixels is too large to decode");
    }
    const InterlacedLayout& layout = *passLayout;
    const auto size = static_cast<std::size_t>(layout.size);
    std::unique_ptr<std::uint8_t[]> passes(new std::uint8_t[size]);
    platform::PreferLargePages(passes.get(), size);
    auto expected = static_cast<std::int32_t>(layout.size);
    const Inflation inflation = InflateImageData(chunks, passes.get(), expected);
    progress(2);
    if (!inflation) {
        FailInflation(inflation.status, static_cast<std::int64_t>(layout.size));
    }
    UnfilterPasses(kernels, passes.get(), layout, FilterUnit(h));
    progress(3);

    // Within the 32-bit range: less than the scanlines' L x Height that CheckSizes allowed.
    const auto rowBytes = static_cast<std::size_t>(ScanlineLength(h) - 1);
    RawRows raw;
    raw.buffer.reset(new std::uint8_t[rowBytes * rows]);
    platform::PreferLargePages(raw.buffer.get(), rowBytes * rows);
    Deinterlace(passes.get(), layout, bpp, raw.buffer.get(), rowBytes, rows);
    raw.first = raw.buffer.get();
    raw.stride = rowBytes;
    return raw;
}

// The stages of a road that streams the rows into the bitmap: inflation (and, as the road
// goes, the row work), (4, 2) once the stream has ended or failed, the image-data error of a
// failed stream, then the rest of the row work and (4, 3). Nothing when the road stepped aside
// before any event.
template <typename Road>
std::optional<Bytes> RunRoad(Road& road, std::unique_ptr<platform::InflateStream> stream,
                             std::span<const platform::InflatePiece> pieces,
                             std::int64_t scanlineBytes, const ProgressSink& progress) {
    const RingResult inflated = road.Inflate(*stream, pieces);
    if (inflated == RingResult::SteppedAside) {
        return std::nullopt;
    }
    stream.reset();
    progress(2);
    if (inflated == RingResult::Failed) {
        FailInflation(road.FailureStatus(), scanlineBytes);
    }
    Bytes bits = road.Finish();
    progress(3);
    return bits;
}

// The rows inflated from the stored pieces straight into the bitmap through a ring: by the worker
// where the image pays for it (builds with threads), fused on this thread otherwise, the stages
// raised on this thread. The bitmap's bytes, or nothing when neither road is taken or either
// stepped aside before any event (the inflater does not stream, or memory or a thread could not
// be had), the load then taking the road of one step after the other.
std::optional<Bytes> StreamedBits(const ChunkStore& chunks, const RowWork& work,
                                  const RowPipelineShape& shape, const ProgressSink& progress) {
#if ORVANE_THREADS
    const bool worker = RowPipeline::RingSize(work, shape) != 0;
#else
    const bool worker = false;
#endif
    if ((!worker && !shape.fused) || work.length < 2) {
        return std::nullopt;
    }
    const auto scanlineBytes = static_cast<std::int64_t>(work.length * work.height);
    std::vector<platform::InflatePiece> pieces;
    std::unique_ptr<platform::InflateStream> stream;
#if ORVANE_THREADS
    std::optional<RowPipeline> pipe;
#endif
    std::optional<FusedRows> fused;
    try {
        pieces = ImageDataPieces(chunks);
        stream = platform::OpenInflateStream();
        if (pieces.empty() || stream == nullptr) {
            return std::nullopt;
        }
#if ORVANE_THREADS
        if (worker) {
            pipe.emplace(work, shape);
        }
#endif
        if (!worker) {
            fused.emplace(work, shape);
        }
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    } catch (const std::system_error&) {
        return std::nullopt;
    }
#if ORVANE_THREADS
    if (pipe) {
        return RunRoad(*pipe, std::move(stream), pieces, scanlineBytes, progress);
    }
#endif
    return RunRoad(*fused, std::move(stream), pieces, scanlineBytes, progress);
}

} // namespace

PNGBITMAP BuildBitmap(const ChunkStore& chunks, const PNGHEADER& header,
                      const ProgressSink& progress, const RowPipelineShape& shape) {
    return BuildBitmap(chunks, header, LoadOptions{}, progress, shape);
}

PNGBITMAP BuildBitmap(const ChunkStore& chunks, const PNGHEADER& header, const LoadOptions& options,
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
    // Only the first tRNS is consulted: by palette images, and with the colour-key option by grey
    // and RGB images.
    PNGCHUNK trns;
    if (const PNGCHUNK* stored = chunks.Find("tRNS1")) {
        trns = *stored;
    }
    const bool transparent = EffectiveLength(trns) > 0;
    const std::optional<ColorKey> key =
        options.ColorKey ? ReadColorKey(h, trns) : std::optional<ColorKey>{};
    const std::uint16_t bitCount = key ? 32 : FinalBitCount(h, transparent);
    CheckSizes(h, bitCount);
    CheckLimits(h, bitCount, options);

    // The kernel set of this image's unfiltering and row conversion, chosen once.
    const KernelSet kernels = ChooseKernelSet();
    const bool interlaced = options.DecodeInterlaced && h.Interlace != 0;
    const auto rows = static_cast<std::size_t>(h.Height);
    const auto length = static_cast<std::size_t>(ScanlineLength(h));
    const auto rowBytes = length - 1;
    const auto width = static_cast<std::size_t>(h.Width);
    const auto stride =
        static_cast<std::size_t>(RowStride(h.Width, static_cast<std::int16_t>(bitCount)));

    PNGBITMAP result;
    BITMAPINFOHEADER& info = result.Header;
    info.biSize = 40;
    info.biWidth = h.Width;
    info.biHeight = h.Height;
    info.biPlanes = 1;

    std::optional<PixelTable> pixels;
    RowConversion conversion = ConversionFor(h, transparent);
    const bool needsPixels = h.ColorType == 3 && transparent;
    std::optional<Bytes> bits;
    // One sequence of scanlines converted without a colour key: streamed through a ring into the
    // bitmap. Either streaming road needs the pixel table before the first row; what cannot be
    // allocated for it here is allocated again on the other road, at its own moment.
    if (!interlaced && !key) {
        RowWork work{kernels, width, rows, length, FilterUnit(h), conversion, nullptr, stride};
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
            bits = StreamedBits(chunks, work, shape, progress);
        }
    }
    if (!bits) {
        // One step after the other: the rows inflated and unfiltered, then every row converted,
        // aligned and put in bottom-up order in one pass, straight into the bitmap.
        RawRows raw = interlaced ? InterlacedRows(kernels, chunks, h, progress)
                                 : SequentialRows(kernels, chunks, h, progress);
        if (needsPixels && !pixels) {
            pixels = MakePixelTable(trns, ReadPalette(chunks));
        }
        if (const std::optional<KeyedConversion> keyed =
                key ? KeyedConversionFor(h) : std::nullopt) {
            bits =
                ConvertKeyedRows(kernels, *keyed, *key, width, rows, raw.first, raw.stride, stride);
        } else {
            if (key) { // grey of 8 bits or fewer: the samples index a table of keyed pixels
                pixels = GreyKeyTable(h.BitDepth, *key);
                conversion = IndexToPixelFor(h.BitDepth);
            }
            bits = ConvertRows(kernels, conversion, width, rows, raw.first, raw.stride, rowBytes,
                               pixels ? &*pixels : nullptr, stride);
        }
    }

    // The colour table.
    if (h.ColorType == 0) {
        result.Palette = GrayPalette(h.BitDepth);
    } else if (h.ColorType == 3) {
        result.Palette = PaletteToQuads(ReadPalette(chunks));
    }
    info.biBitCount = bitCount;
    info.biClrUsed = bitCount <= 8 ? static_cast<std::uint32_t>(result.Palette.size()) : 0;
    result.Bits = std::move(*bits);
    progress(4);
    return result;
}

} // namespace orvane
