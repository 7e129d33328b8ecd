#include "decode/build_bitmap.h"

#include <new>
#include <string>

#include "decode/buffer_size.h"
#include "decode/chunk_data.h"
#include "decode/image_data.h"
#include "decode/palette.h"
#include "decode/row_layout.h"
#include "decode/unfilter.h"
#include "image/events.h"
#include "image/geometry.h"

namespace orvane {

namespace {

[[noreturn]] void FailImageData(const std::string& message) {
    throw LoadError(LoadError::Kind::ImageData, message);
}

// True for the colour type and bit depth pairs that a PNG header may carry.
bool IsDecodableFormat(std::uint8_t colorType, std::uint8_t bitDepth) {
    switch (colorType) {
    case 0:
        return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8 || bitDepth == 16;
    case 3:
        return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8;
    case 2:
    case 4:
    case 6:
        return bitDepth == 8 || bitDepth == 16;
    default:
        return false;
    }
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
    const auto width = static_cast<std::uint64_t>(h.Width);
    const auto height = static_cast<std::uint64_t>(h.Height);
    const std::uint64_t rowBits = width * static_cast<std::uint64_t>(BitsPerPixel(h));
    const std::uint64_t scanline = (rowBits + 7) / 8 + 1;
    const std::uint64_t bitmapBits = width * bitCount;
    const std::uint64_t stride = (bitmapBits + 31) / 32 * 4;
    if (rowBits + 7 > kMaxBufferBytes || bitmapBits + 31 > kMaxBufferBytes ||
        scanline * height > kMaxBufferBytes || stride * height > kMaxBufferBytes) {
        FailImageData("the image of " + std::to_string(h.Width) + " x " + std::to_string(h.Height) +
                      " pixels is too large to decode");
    }
}

} // namespace

PNGBITMAP BuildBitmap(const ChunkStore& chunks, const PNGHEADER& header,
                      const ProgressSink& progress) {
    if (!HasHeader(chunks)) {
        return PNGBITMAP{};
    }
    // A working copy: the 16-to-8 bit depth window below never touches the caller's header.
    PNGHEADER h = header;
    if (!IsDecodableFormat(h.ColorType, h.BitDepth)) {
        FailImageData("colour type " + std::to_string(h.ColorType) + " with bit depth " +
                      std::to_string(h.BitDepth) + " cannot be decoded");
    }
    try {
        // Only the first tRNS is consulted, and only palette images use it.
        PNGCHUNK trns;
        if (const PNGCHUNK* stored = chunks.Find("tRNS1")) {
            trns = *stored;
        }
        const bool transparent = EffectiveLength(trns) > 0;
        CheckSizes(h, FinalBitCount(h, transparent));

        const std::int32_t scanline = ScanlineLength(h);
        std::int32_t expected = scanline * h.Height; // in range: checked above
        Bytes buffer;
        {
            const Bytes joined = JoinImageData(chunks);
            buffer = Inflate(joined, expected);
        } // the joined data is released here, before any event
        progress(2);
        if (buffer.empty()) {
            FailImageData("the image data does not inflate to the " +
                          std::to_string(std::int64_t{scanline} * h.Height) +
                          " bytes of its scanlines");
        }

        buffer = Unfilter(h, buffer);
        if (buffer.empty()) {
            FailImageData("the image data cannot be unfiltered");
        }
        progress(3);

        PNGBITMAP result;
        BITMAPINFOHEADER& info = result.Header;
        info.biSize = 40;
        info.biWidth = h.Width;
        info.biHeight = h.Height;
        info.biPlanes = 1;

        // The colour step; `aligned` notes the steps that already leave rows at their stride.
        std::uint16_t bitCount = 0;
        bool aligned = false;
        switch (h.ColorType) {
        case 0:
            result.Palette = GrayPalette(h.BitDepth);
            if (h.BitDepth == 2) {
                bitCount = 8;
                Expand2Bit(h.Width, h.Height, buffer, scanline);
                aligned = true;
            } else if (h.BitDepth == 16) {
                ReduceTo8Bit(buffer);
                bitCount = 8;
            } else {
                bitCount = h.BitDepth;
            }
            break;
        case 2:
            if (h.BitDepth == 16) {
                ReduceTo8Bit(buffer);
            }
            bitCount = 24;
            SwapRGB(buffer);
            break;
        case 3: {
            const std::vector<PNGRGB> entries = ReadPalette(chunks);
            if (h.BitDepth == 2) {
                bitCount = 8;
                Expand2Bit(h.Width, h.Height, buffer, scanline);
                aligned = true;
            } else {
                bitCount = h.BitDepth;
            }
            if (transparent) {
                if (!aligned) {
                    AlignRows(h, static_cast<std::int16_t>(bitCount), buffer);
                }
                if (!ApplyTransparency(h.Width, h.Height, static_cast<std::int16_t>(bitCount),
                                       buffer, trns, entries)) {
                    FailImageData("the palette indices cannot be expanded");
                }
                bitCount = 32;
                aligned = true;
            }
            result.Palette = PaletteToQuads(entries);
            break;
        }
        case 4:
            if (h.BitDepth == 16) {
                ReduceTo8Bit(buffer);
            }
            ExpandGrayAlpha(buffer);
            bitCount = 32;
            break;
        default: // 6
            if (h.BitDepth == 16) {
                ReduceTo8Bit(buffer);
            }
            bitCount = 32;
            SwapRGBA(buffer);
            break;
        }

        if (!aligned) {
            // After ReduceTo8Bit the rows are those of 8-bit samples, and the row length comes
            // from the header: it reads 8 for this one step. No event is raised meanwhile.
            const bool wide = h.BitDepth == 16;
            if (wide) {
                h.BitDepth = 8;
            }
            AlignRows(h, static_cast<std::int16_t>(bitCount), buffer);
            if (wide) {
                h.BitDepth = 16;
            }
        }
        FlipRows(buffer, RowStride(h.Width, static_cast<std::int16_t>(bitCount)));

        info.biBitCount = bitCount;
        info.biClrUsed = bitCount <= 8 ? static_cast<std::uint32_t>(result.Palette.size()) : 0;
        result.Bits = std::move(buffer);
        progress(4);
        return result;
    } catch (const std::bad_alloc&) {
        throw LoadError(LoadError::Kind::OutOfMemory, "out of memory while decoding the image");
    }
}

} // namespace orvane
