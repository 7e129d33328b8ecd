/*
 * Turns raw fuzzer bytes into load options, draw plans, files and chunk lists, and aborts the
 * process when a bitmap, header or drawing breaks an invariant. Parsing goes through a ByteReader
 * that only moves forward, so the order of the reads is the input format. MakeLoadInput and
 * MakeDecodeInput write that same format by hand, so a change to ReadDrawPlan or to a parser must
 * be repeated in them. Both drawing functions share a wrapper that compares the number of live
 * device objects before and after.
 */
#include "fuzz/harness.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "chunks/chunk_reader.h"
#include "chunks/header.h"
#include "platform/soft_device.h"
#include "render/draw.h"

namespace orvane::fuzz {

namespace {

constexpr std::size_t kLoadHeadSize = 16;
constexpr std::size_t kDrawPlanSize = 11;

// Does no bounds check: the caller makes sure that at + 3 lies inside b. Bytes are widened before
// the shift, since 0x80 << 24 would not fit a signed int.
std::uint32_t BE32(const Bytes& b, std::size_t at) {
    return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 |
           std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

void PutBE16(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

// A signed value from its 32 bits, without relying on an implementation-defined conversion.
std::int32_t ToSigned(std::uint32_t v) {
    // In the second branch ~v is at most 0x7FFFFFFF, so the negation cannot overflow: 0xFFFFFFFF
    // gives -0 - 1 = -1 and 0x80000000 gives -2147483647 - 1.
    return v <= 0x7FFFFFFFu ? static_cast<std::int32_t>(v) : -static_cast<std::int32_t>(~v) - 1;
}

// The header a load validates from these 13 IHDR bytes: parsed, then turned to native order.
PNGHEADER HeaderFrom(const Bytes& ihdr) {
    PNGCHUNK chunk;
    chunk.ChkLength = 13;
    chunk.ChkData = ihdr;
    PNGHEADER h = ParseHeader(chunk);
    h.Width = SwapLong(h.Width);
    h.Height = SwapLong(h.Height);
    return h;
}

// An entry's position is its selector byte in decode inputs, so reordering changes what stored
// inputs mean, and even an entry added at the end takes over a selector that meant raw bytes
// before.
const char* const kTypes[] = {"IHDR", "PLTE", "tRNS", "IDAT", "IEND", "bKGD", "iDAT", "IDAt"};
constexpr std::uint8_t kTypeCount = sizeof kTypes / sizeof kTypes[0];

std::uint8_t SelectorFor(const std::string& type) {
    for (std::uint8_t i = 0; i < kTypeCount; ++i) {
        if (type == kTypes[i]) {
            return i;
        }
    }
    return 0xFF; // four raw bytes follow
}

// Rows are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
// words, 16 bytes. The width must not be negative, as the cast would wrap it.
std::uint64_t Stride(std::int64_t width, std::uint16_t bitCount) {
    return (static_cast<std::uint64_t>(width) * bitCount + 31) / 32 * 4;
}

} // namespace

std::uint8_t ByteReader::Byte() {
    return at_ < size_ ? data_[at_++] : 0;
}

std::uint16_t ByteReader::U16() {
    // The high byte is read in its own statement because C++ does not fix the order in which two
    // calls inside one such expression run.
    const std::uint16_t high = Byte();
    return static_cast<std::uint16_t>(high << 8 | Byte());
}

std::uint32_t ByteReader::U32() {
    const std::uint32_t high = U16();
    return high << 16 | U16();
}

Bytes ByteReader::Take(std::size_t n) {
    const std::size_t count = std::min(n, size_ - at_);
    Bytes out(data_ + at_, data_ + at_ + count);
    at_ += count;
    return out;
}

Bytes ByteReader::Rest() {
    return Take(size_ - at_);
}

bool IsTooLargeToDecode(const PNGHEADER& header) {
    if (header.Width <= 0 || header.Height <= 0) {
        return false; // refused before anything is allocated
    }
    // Widening before the multiplication keeps the product from overflowing at 32 bits. Exactly
    // 1024 x 1024 still passes; 1025 x 1024 is too large.
    return static_cast<std::uint64_t>(header.Width) * static_cast<std::uint64_t>(header.Height) >
           kMaxFuzzPixels;
}

bool FileDeclaresHugeImage(const Bytes& file, const LoadOptions& options) {
    // Signature, length and type fields and IHDR data make 29 bytes. The size is tested first so
    // that the reads at offsets 8 to 28 stay inside the file.
    if (file.size() < 8 + 8 + 13 || BE32(file, 8) != 13 ||
        std::string(file.begin() + 12, file.begin() + 16) != "IHDR") {
        return false;
    }
    const PNGHEADER h = HeaderFrom(Bytes(file.begin() + 16, file.begin() + 29));
    return (h.Interlace == 0 || options.DecodeInterlaced) && IsTooLargeToDecode(h);
}

LoadOptions ReadLoadOptions(std::uint8_t byte) {
    LoadOptions options;
    // Rows converted on the loading thread: with a worker, the coverage that guides the fuzzer
    // (and so the inputs it tries) would depend on the machine's cores and on scheduling. The
    // worker's road is the tests' to prove, under every sanitizer.
    options.Threads = 1;
    options.DecodeInterlaced = (byte & 1) != 0;
    options.ColorKey = (byte & 2) != 0;
    // n runs from 0 to 15, and 0 with a limit chosen sets that limit to zero. Byte 0x25 gives
    // DecodeInterlaced, limit kind 1 and n = 2, so MaxWidth = 16.
    const std::int64_t n = byte >> 4;
    switch (byte >> 2 & 3) {
    case 1:
        options.MaxWidth = n * 8;
        break;
    case 2:
        options.MaxHeight = n * 8;
        break;
    case 3:
        options.MaxBitmapBytes = n * 1024;
        break;
    default:
        break;
    }
    return options;
}

void RequireWithinLimits(const PNGBITMAP& bitmap, const LoadOptions& options) {
    if (bitmap.Bits.empty()) {
        return;
    }
    Require(bitmap.Header.biWidth <= options.MaxWidth &&
                bitmap.Header.biHeight <= options.MaxHeight &&
                static_cast<std::int64_t>(bitmap.Bits.size()) <= options.MaxBitmapBytes,
            "a decoded bitmap is within the limits");
}

void Require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

void RequireWellFormed(const PNGBITMAP& bitmap) {
    const BITMAPINFOHEADER& h = bitmap.Header;
    if (h.biSize == 0) {
        Require(h.biWidth == 0 && h.biHeight == 0 && h.biBitCount == 0 && h.biClrUsed == 0 &&
                    bitmap.Palette.empty() && bitmap.Bits.empty(),
                "the empty bitmap has an all-zero header and no bytes");
        return;
    }
    Require(h.biSize == 40 && h.biPlanes == 1 && h.biCompression == 0 && h.biSizeImage == 0,
            "fixed header fields");
    Require(h.biBitCount == 1 || h.biBitCount == 4 || h.biBitCount == 8 || h.biBitCount == 24 ||
                h.biBitCount == 32,
            "bit count is 1, 4, 8, 24 or 32");
    // Has to precede the stride check, where a negative width or height cast to unsigned would
    // become a huge number.
    Require(h.biWidth > 0 && h.biHeight > 0, "a built bitmap has pixels");
    Require(bitmap.Bits.size() ==
                Stride(h.biWidth, h.biBitCount) * static_cast<std::uint64_t>(h.biHeight),
            "Bits holds biHeight rows of the stride");
    if (h.biBitCount <= 8) {
        // A listener may leave a PLTE longer than the bit depth allows: all its entries count.
        Require(h.biClrUsed == bitmap.Palette.size(), "biClrUsed counts the palette");
    } else {
        Require(h.biClrUsed == 0, "biClrUsed is 0 above 8 bits");
    }
}

void RequireValidOrEmpty(const PNGHEADER& h) {
    if (h.Width == 0 && h.Height == 0 && h.BitDepth == 0 && h.ColorType == 0 &&
        h.Compression == 0 && h.Filter == 0 && h.Interlace == 0) {
        return;
    }
    Require(h.Width >= 1 && h.Height >= 1 && h.Compression == 0 && h.Filter == 0 &&
                h.Interlace <= 1,
            "the object's header passed validation");
}

DrawPlan ReadDrawPlan(ByteReader& in) {
    static constexpr std::int32_t kFar[] = {
        std::numeric_limits<std::int32_t>::min(),
        std::numeric_limits<std::int32_t>::min() + 1,
        -65536,
        -1,
        65535,
        std::numeric_limits<std::int32_t>::max() - 1,
        std::numeric_limits<std::int32_t>::max(),
        0,
    };
    DrawPlan plan;
    const std::uint8_t mode = in.Byte();
    plan.deviceWidth = 1 + in.Byte() % 32;
    plan.deviceHeight = 1 + in.Byte() % 32;
    // Both coordinates are read before the mode is looked at, so a plan takes 11 bytes in every
    // mode and the fields after it keep their place.
    const std::uint32_t x = in.U32();
    const std::uint32_t y = in.U32();
    switch (mode % 4) {
    case 0: // around the device, partly outside included
        plan.x = static_cast<std::int8_t>(x & 0xFF);
        plan.y = static_cast<std::int8_t>(y & 0xFF);
        break;
    case 1:
        plan.x = ToSigned(x);
        plan.y = ToSigned(y);
        break;
    case 2:
        plan.x = kFar[x % 8];
        plan.y = kFar[y % 8];
        break;
    default: // across the right and bottom edges
        // Starts 0 to 7 pixels before the edge: on a device 16 wide, x % 8 = 3 gives 13, and 0
        // gives 16, just past the last column.
        plan.x = plan.deviceWidth - static_cast<std::int32_t>(x % 8);
        plan.y = plan.deviceHeight - static_cast<std::int32_t>(y % 8);
        break;
    }
    return plan;
}

namespace {

template <typename Draw>
void DrawCounted(const DrawPlan& plan, Draw draw) {
    const soft::SurfaceDC device(plan.deviceWidth, plan.deviceHeight);
    Require(static_cast<bool>(device), "a small device can be made");
    soft::FillChecker(device.hdc(), 3, soft::MakePixel(200, 10, 10), soft::MakePixel(10, 10, 200));
    // Counted after the device exists, so that its own objects stand on both sides of the
    // comparison and only leftovers of the draw make a difference.
    const std::size_t before = soft::LiveObjects();
    draw(device.hdc());
    Require(soft::LiveObjects() == before, "drawing leaves no device object behind");
    soft::SurfacePixels pixels;
    Require(soft::ReadSurface(device.hdc(), pixels), "the device stays readable");
}

} // namespace

void DrawOnDevice(const cPNG& png, const DrawPlan& plan) {
    DrawCounted(plan, [&](gdi::HDC hdc) { png.DrawToDC(hdc, plan.x, plan.y); });
}

void DrawBitmapOnDevice(const PNGBITMAP& bitmap, const DrawPlan& plan) {
    DrawCounted(plan, [&](gdi::HDC hdc) {
        // The bit count picks the drawing routine: 32-bit pixels are blended, and the rest,
        // including an empty bitmap with bit count 0, go to DrawPlain.
        if (bitmap.Header.biBitCount == 32) {
            DrawBlended(hdc, plan.x, plan.y, bitmap);
        } else {
            DrawPlain(hdc, plan.x, plan.y, bitmap);
        }
    });
}

LoadInput ParseLoadInput(const std::uint8_t* data, std::size_t size) {
    ByteReader in(data, size);
    LoadInput input;
    input.listeners = in.Byte() % 4;
    // The lengths sit in the head but are used only after it. One that reaches beyond the input's
    // end yields a shorter part and leaves the later parts empty.
    const std::uint8_t scriptLength = in.Byte();
    input.draw = ReadDrawPlan(in);
    const std::uint16_t secondLength = in.U16();
    input.options = ReadLoadOptions(in.Byte());
    input.script = in.Take(scriptLength);
    input.secondFile = in.Take(secondLength);
    input.file = in.Rest();
    return input;
}

Bytes MakeLoadInput(const Bytes& file, const Bytes& script, const Bytes& secondFile,
                    std::uint8_t options) {
    Bytes out;
    out.push_back(1); // one listener
    // The length byte and the copy below are cut at the same 255; if they differed, the reader
    // would split script and files at the wrong place.
    out.push_back(static_cast<std::uint8_t>(std::min<std::size_t>(script.size(), 255)));
    out.insert(out.end(), {0, 15, 15, 0, 0, 0, 2, 0, 0, 0, 3}); // draw at (2, 3) on 16 x 16
    PutBE16(out, static_cast<std::uint16_t>(std::min<std::size_t>(secondFile.size(), 0xFFFF)));
    out.push_back(options);
    static_assert(kLoadHeadSize == 2 + kDrawPlanSize + 3, "the head's layout");
    out.insert(out.end(), script.begin(),
               script.begin() + std::min<std::size_t>(script.size(), 255));
    out.insert(out.end(), secondFile.begin(),
               secondFile.begin() + std::min<std::size_t>(secondFile.size(), 0xFFFF));
    out.insert(out.end(), file.begin(), file.end());
    return out;
}

std::string ChunkTypeFor(std::uint8_t selector, ByteReader& in) {
    // Any selector from 8 up, not just 0xFF, reads raw bytes; near the end of the input the type
    // can come out shorter than four characters.
    if (selector < kTypeCount) {
        return kTypes[selector];
    }
    const Bytes raw = in.Take(4);
    return std::string(raw.begin(), raw.end());
}

DecodeInput ParseDecodeInput(const std::uint8_t* data, std::size_t size) {
    ByteReader in(data, size);
    DecodeInput input;
    Bytes ihdr = in.Take(13);
    ihdr.resize(13, 0);
    input.header = HeaderFrom(ihdr);
    const std::uint8_t flags = in.Byte();
    input.storeHeader = (flags & 1) != 0;
    input.options = ReadLoadOptions(static_cast<std::uint8_t>(flags >> 1));
    input.draw = ReadDrawPlan(in);
    // Each pass reads at least the selector byte, so the loop ends. A record cut off by the
    // input's end reads missing fields as 0 and is still added.
    while (in.Left() > 0) {
        PNGCHUNK chunk;
        chunk.ChkType = ChunkTypeFor(in.Byte(), in);
        const std::uint8_t mode = in.Byte() % 3;
        const std::uint16_t dataLength = in.U16();
        std::uint32_t stated = 0;
        if (mode == 2) {
            stated = in.U32();
        }
        std::int8_t delta = 0;
        if (mode == 1) {
            delta = static_cast<std::int8_t>(in.Byte());
        }
        chunk.ChkData = in.Take(dataLength);
        switch (mode) {
        case 0:
            chunk.ChkLength = static_cast<std::int32_t>(chunk.ChkData.size());
            break;
        case 1:
            // Can be negative: no data and a delta of -1 give a ChkLength of -1.
            chunk.ChkLength = static_cast<std::int32_t>(chunk.ChkData.size()) + delta;
            break;
        default:
            chunk.ChkLength = ToSigned(stated);
            break;
        }
        input.chunks.push_back(std::move(chunk));
    }
    return input;
}

Bytes MakeDecodeInput(const Bytes& pngFile, std::uint8_t options) {
    Bytes out;
    Bytes records;
    Bytes ihdr(13, 0);
    bool haveHeader = false;
    std::size_t at = 8;
    while (at + 12 <= pngFile.size()) {
        const std::uint32_t length = BE32(pngFile, at);
        // The loop condition keeps the subtraction from wrapping. A record that runs past the file
        // or does not fit the 16-bit length field ends the conversion; those before it are kept.
        if (length > pngFile.size() - at - 12 || length > 0xFFFF) {
            break;
        }
        const std::string type(pngFile.begin() + static_cast<std::ptrdiff_t>(at) + 4,
                               pngFile.begin() + static_cast<std::ptrdiff_t>(at) + 8);
        const auto begin = pngFile.begin() + static_cast<std::ptrdiff_t>(at) + 8;
        const Bytes data(begin, begin + length);
        // The first 13-byte IHDR supplies the head and is written as a record as well.
        if (type == "IHDR" && data.size() == 13 && !haveHeader) {
            ihdr = data;
            haveHeader = true;
        }
        const std::uint8_t selector = SelectorFor(type);
        records.push_back(selector);
        if (selector == 0xFF) {
            records.insert(records.end(), type.begin(), type.end());
        }
        records.push_back(0); // ChkLength matches the data
        PutBE16(records, static_cast<std::uint16_t>(length));
        records.insert(records.end(), data.begin(), data.end());
        at += 12 + length;
    }
    out = ihdr;
    // The shift drops bit 7 of options, so n reaches at most 7 in a decode input. With options 3
    // and a header found the byte is 7.
    out.push_back(static_cast<std::uint8_t>((haveHeader ? 1 : 0) | options << 1));
    out.insert(out.end(), {0, 15, 15, 0, 0, 0, 1, 0, 0, 0, 1}); // draw at (1, 1) on 16 x 16
    out.insert(out.end(), records.begin(), records.end());
    return out;
}

} // namespace orvane::fuzz
