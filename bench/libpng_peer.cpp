/*
 * Decodes one PNG file with libpng through the tests' helper and moves the resulting bitmap's
 * pixels into a PeerImage, leaving only a format and an error text there on failure.
 */
#include <cstdio>

#include "bench/peers.h"
#include "support/libpng_bitmap.h"

namespace orvane::bench {

bool DecodeWithLibpng(const std::string& path, PeerImage& out, bool interlaced) {
    out = PeerImage{};
    out.format = "the same bitmap";
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        out.error = "cannot open";
        return false;
    }
    PNGBITMAP bitmap;
    test::LibpngOptions options;
    options.interlaced = interlaced;
    const bool ok = test::LibpngDecode(file, options, bitmap, out.error);
    std::fclose(file);
    if (ok) {
        const BITMAPINFOHEADER& h = bitmap.Header;
        out.width = h.biWidth;
        out.height = h.biHeight;
        out.bitsPerPixel = h.biBitCount;
        // Rows are padded to whole 32-bit units: 5 pixels of 24 bits give (120 + 31) / 32 * 4 = 16
        // bytes. The 64-bit product keeps wide images from overflowing.
        out.stride = static_cast<std::int32_t>(
            (static_cast<std::int64_t>(h.biWidth) * h.biBitCount + 31) / 32 * 4);
        out.bits = std::move(bitmap.Bits);
    }
    return ok;
}

} // namespace orvane::bench
