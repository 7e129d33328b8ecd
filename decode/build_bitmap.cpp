#include "decode/build_bitmap.h"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include "decode/bitmap_rows.h"
#include "decode/chunk_data.h"
#include "decode/color_key.h"
#include "decode/deinterlace.h"
#include "decode/filter_rows.h"
#include "decode/fused_rows.h"
#include "decode/image_data.h"
#include "decode/palette.h"
#include "decode/road.h"
#include "decode/row_work.h"
#if ORVANE_THREADS
#include "decode/row_pipeline.h"
#endif
#if ORVANE_PARALLEL_INFLATE
#include "platform/parallel_inflate.h"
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

// The one order of the stages, for every road: once inflation has ended or failed, (4, 2); the
// error of a failed stream; then `finish`, the rest of the row work that comes before (4, 3).
template <typename Finish>
auto AfterInflation(const Inflation& inflation, std::int64_t expectedBytes,
                    const ProgressSink& progress, Finish finish) {
    progress(2);
    if (!inflation) {
        FailInflation(inflation.status, expectedBytes);
    }
    auto finished = finish();
    progress(3);
    return finished;
}

// The whole buffer: one sequence of scanlines inflated, then reconstructed in place (the rows lie
// after their filter bytes).
RawRows WholeBufferRows(const RowWork& work, const ChunkStore& chunks,
                        const ProgressSink& progress) {
    const std::size_t size = work.length * work.height; // in range: checked by CheckSizes
    auto expected = static_cast<std::int32_t>(size);
    // The scanlines are inflated into a buffer allocated once at its final size and not
    // zero-filled first (InflateInto zeroes what the stream does not produce); unfiltering
    // and every later step work from it in place.
    RawRows raw;
    raw.buffer.reset(new std::uint8_t[size]);
    platform::PreferLargePages(raw.buffer.get(), size);
    const Inflation inflation = InflateImageData(chunks, raw.buffer.get(), expected);
    return AfterInflation(inflation, static_cast<std::int64_t>(size), progress, [&] {
        UnfilterInPlace(work.kernels, raw.buffer.get(), work.height, work.length, work.unit);
        raw.first = raw.buffer.get() + 1;
        raw.stride = work.length;
        return std::move(raw);
    });
}

// The seven Adam7 passes, each inflated and reconstructed as an image of its own, then their
// pixels placed into the full image (rows of ScanlineLength - 1 bytes, no filter bytes).
RawRows InterlacedRows(const RowWork& work, const ChunkStore& chunks, const PNGHEADER& h,
                       const ProgressSink& progress) {
    const auto bpp = static_cast<std::uint32_t>(BitsPerPixel(h));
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
    AfterInflation(inflation, static_cast<std::int64_t>(layout.size), progress, [&] {
        UnfilterPasses(work.kernels, passes.get(), layout, work.unit);
        return 0;
    });

    // Within the 32-bit range: less than the scanlines' L x Height that CheckSizes allowed.
    const std::size_t rowBytes = work.length - 1;
    RawRows raw;
    raw.buffer.reset(new std::uint8_t[rowBytes * work.height]);
    platform::PreferLargePages(raw.buffer.get(), rowBytes * work.height);
    Deinterlace(passes.get(), layout, bpp, raw.buffer.get(), rowBytes, work.height);
    raw.first = raw.buffer.get();
    raw.stride = rowBytes;
    return raw;
}

// A road through a ring (RowPipeline or FusedRows): the rows inflated from the stored pieces
// straight into the bitmap, the stages raised on this thread. The bitmap's bytes, or the road to
// fall back to, with its reason, when the ring cannot start: no memory for its ring or bitmap
// (before any event) or, for the worker, no thread.
// `open` gives the stream over the pieces.
template <typename Ring, typename OpenStream>
std::variant<BitmapBytes, RoadChoice> RingRoad(Road road, const ChunkStore& chunks,
                                               const RowWork& work, const RowPipelineShape& shape,
                                               const ProgressSink& progress, OpenStream open) {
    std::vector<platform::InflatePiece> pieces;
    std::unique_ptr<platform::InflateStream> stream;
    std::optional<Ring> ring;
    try {
        pieces = ImageDataPieces(chunks);
        stream = open(std::span<const platform::InflatePiece>(pieces));
        ring.emplace(work, shape);
    } catch (const std::bad_alloc&) {
        return FallBackFrom(road, false);
    } catch (const std::system_error&) {
        return FallBackFrom(road, true);
    }
    // Pieces without data fail as a stream that produces nothing, without calling the inflater.
    const RingResult inflated =
        pieces.empty() ? RingResult::Failed : ring->Inflate(*stream, pieces);
    if (inflated == RingResult::SteppedAside) {
        return FallBackFrom(road, false);
    }
    stream.reset();
    const Inflation inflation{inflated == RingResult::Inflated,
                              pieces.empty() ? platform::InflateStatus::Ok : ring->FailureStatus()};
    return AfterInflation(inflation, static_cast<std::int64_t>(work.length * work.height), progress,
                          [&] { return ring->Finish(); });
}

// The bound inflater's stream.
std::unique_ptr<platform::InflateStream> BoundStream(std::span<const platform::InflatePiece>) {
    return platform::OpenInflateStream();
}

#if ORVANE_PARALLEL_INFLATE
// The worker's ring of ParallelRingBytes fed by the parallel inflater's sliding window of parts
// on `road.threads` threads within ParallelPartsBytes of memory, each part's bytes handed to the
// ring as they are resolved: no buffer holds the whole scanlines. `road.parts` is set to the parts
// inflated (1 where the serial inflater answered), also when the stream fails.
std::variant<BitmapBytes, RoadChoice> ParallelRoad(const RowWork& work, const ChunkStore& chunks,
                                                   const RowPipelineShape& shape, RoadChoice& road,
                                                   const ProgressSink& progress) {
    // The stream's figures, kept once it is gone; the parts counted also when a listener or the
    // stream throws.
    platform::ParallelInflateStats stats;
    struct Count {
        RoadChoice& road;
        const platform::ParallelInflateStats& stats;
        ~Count() {
            road.parts = stats.serial ? 1 : stats.parts;
            road.stoppedGuessing = stats.stoppedGuessing;
        }
    } count{road, stats};
    class Counted final : public platform::InflateStream {
    public:
        Counted(std::span<const platform::InflatePiece> pieces, std::size_t capacity,
                unsigned threads, const RowPipelineShape& shape,
                platform::ParallelInflateStats& kept)
            : inner_(pieces, capacity, threads, shape.parallelPartBytes, ParallelPartsBytes(shape)),
              kept_(kept) {}
        Step Run(const std::uint8_t*& in, std::size_t& inLeft, std::uint8_t*& out,
                 std::size_t& outLeft) override {
            const Step step = inner_.Run(in, inLeft, out, outLeft);
            kept_ = inner_.Stats();
            return step;
        }

    private:
        platform::ParallelInflateStream inner_;
        platform::ParallelInflateStats& kept_;
    };
    RowPipelineShape ringShape = shape;
    ringShape.ringBytes = ParallelRingBytes(shape);
    return RingRoad<RowPipeline>(road.road, chunks, work, ringShape, progress,
                                 [&](std::span<const platform::InflatePiece> pieces)
                                     -> std::unique_ptr<platform::InflateStream> {
                                     return std::make_unique<Counted>(pieces,
                                                                      work.length * work.height,
                                                                      road.threads, shape, stats);
                                 });
}
#endif

// The bitmap's bytes by `choice`, or by the roads it falls back to; `choice` ends as the road
// that built them.
BitmapBytes RunRoad(RoadChoice& choice, const ChunkStore& chunks, const PNGHEADER& h,
                    const RowWork& work, const RowPipelineShape& shape,
                    const ProgressSink& progress) {
    for (;;) {
        std::variant<BitmapBytes, RoadChoice> ran;
        switch (choice.road) {
        case Road::WorkerRing:
#if ORVANE_THREADS
            ran = RingRoad<RowPipeline>(choice.road, chunks, work, shape, progress, BoundStream);
#else
            ran = FallBackFrom(choice.road, true); // never chosen in such a build
#endif
            break;
        case Road::FusedRing:
            ran = RingRoad<FusedRows>(choice.road, chunks, work, shape, progress, BoundStream);
            break;
        case Road::WholeBuffer: {
            const RawRows raw = WholeBufferRows(work, chunks, progress);
            return ConvertAllRows(work, raw.first, raw.stride);
        }
        case Road::InterlacedPasses: {
            const RawRows raw = InterlacedRows(work, chunks, h, progress);
            return ConvertAllRows(work, raw.first, raw.stride);
        }
        case Road::ParallelInflate: {
#if ORVANE_PARALLEL_INFLATE
            ran = ParallelRoad(work, chunks, shape, choice, progress);
            break;
#else
            const RawRows raw = WholeBufferRows(work, chunks, progress); // never chosen here
            return ConvertAllRows(work, raw.first, raw.stride);
#endif
        }
        }
        if (BitmapBytes* bits = std::get_if<BitmapBytes>(&ran)) {
            return std::move(*bits);
        }
        choice = std::get<RoadChoice>(ran);
    }
}

} // namespace

PNGBITMAP BuildBitmap(const ChunkStore& chunks, const PNGHEADER& header,
                      const ProgressSink& progress, const RowPipelineShape& shape) {
    return BuildBitmap(chunks, header, LoadOptions{}, progress, shape);
}

PNGBITMAP BuildBitmap(const ChunkStore& chunks, const PNGHEADER& header, const LoadOptions& options,
                      const ProgressSink& progress, const RowPipelineShape& shape,
                      RoadChoice* taken) {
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
    const ChunkView trns = chunks.Find("tRNS1").value_or(ChunkView{});
    const bool transparent = EffectiveLength(trns) > 0;
    const std::optional<ColorKey> key =
        options.ColorKey ? ReadColorKey(h, trns) : std::optional<ColorKey>{};
    const std::uint16_t bitCount = key ? 32 : FinalBitCount(h, transparent);
    CheckSizes(h, bitCount);
    CheckLimits(h, bitCount, options);

    // What becomes of each row, with the kernel set of this image's unfiltering and row
    // conversion, chosen once.
    RowWork work{ChooseKernelSet(),
                 static_cast<std::size_t>(h.Width),
                 static_cast<std::size_t>(h.Height),
                 static_cast<std::size_t>(ScanlineLength(h)),
                 FilterUnit(h),
                 ConversionFor(h, transparent),
                 nullptr,
                 static_cast<std::size_t>(RowStride(h.Width, static_cast<std::int16_t>(bitCount))),
                 std::nullopt,
                 {}};
    std::optional<PixelTable> pixels;
    if (h.ColorType == 3 && transparent) {
        pixels = MakePixelTable(trns, ReadPalette(chunks));
    } else if (key) {
        work.keyed = KeyedConversionFor(h);
        work.key = *key;
        if (!work.keyed) { // grey of 8 bits or fewer: the samples index a table of keyed pixels
            pixels = GreyKeyTable(h.BitDepth, *key);
            work.conversion = IndexToPixelFor(h.BitDepth);
        }
    }
    work.pixels = pixels ? &*pixels : nullptr;

    // The road, chosen once, and kept in `taken` as it falls back: also when the road throws.
    RoadChoice chosen;
    RoadChoice& road = taken != nullptr ? *taken : chosen;
    // The cores free now are counted only for an image whose road weighs them.
    const unsigned usable = UsableCores();
    const unsigned cores = RoadWeighsCores(h, options, shape) ? FreeCores() : usable;
    road = ChooseRoad(h, bitCount, options, {platform::InflaterStreams(), cores, cores < usable},
                      shape, ImageDataBytes(chunks));
    BitmapBytes bits = RunRoad(road, chunks, h, work, shape, progress);

    PNGBITMAP result;
    BITMAPINFOHEADER& info = result.Header;
    info.biSize = 40;
    info.biWidth = h.Width;
    info.biHeight = h.Height;
    info.biPlanes = 1;
    // The colour table.
    if (h.ColorType == 0) {
        result.Palette = GrayPalette(h.BitDepth);
    } else if (h.ColorType == 3) {
        result.Palette = PaletteToQuads(ReadPalette(chunks));
    }
    info.biBitCount = bitCount;
    info.biClrUsed = bitCount <= 8 ? static_cast<std::uint32_t>(result.Palette.size()) : 0;
    result.Bits = std::move(bits);
    progress(4);
    return result;
}

} // namespace orvane
