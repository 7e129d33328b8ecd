/*
 * Decodes a non-interlaced PNG with libspng into a bottom-up image with rows padded to four bytes,
 * the layout of a Windows bitmap. The header and any palette transparency are read first, because
 * they decide the output format, and that format decides the buffer's size. The rows are then
 * decoded one at a time straight into their final places. A failing step leaves its name and
 * libspng's error text in the result.
 */
#include <cstdio>

#include <spng.h>

#include "bench/peers.h"

namespace orvane::bench {

namespace {

struct Choice {
    int format;
    int flags;
    int bits;
    const char* name;
};

// The output closest to Orvane's bitmap for each kind of image.
Choice Choose(const spng_ihdr& ihdr, bool paletteAlpha) {
    const int depth = ihdr.bit_depth;
    switch (ihdr.color_type) {
    case SPNG_COLOR_TYPE_GRAYSCALE:
        // No 8-bit grey output from 16-bit samples: those stay 16-bit.
        return {SPNG_FMT_PNG, 0, depth,
                depth == 16 ? "PNG (16-bit grey samples)" : "PNG (stored grey samples)"};
    case SPNG_COLOR_TYPE_INDEXED:
        // Palette indices have no room for alpha, so an indexed image with tRNS is expanded to 32
        // bits; the other colour types are decoded without applying tRNS.
        if (paletteAlpha) {
            return {SPNG_FMT_RGBA8, SPNG_DECODE_TRNS, 32, "RGBA8 (tRNS applied)"};
        }
        return {SPNG_FMT_PNG, 0, depth, "PNG (palette indices)"};
    case SPNG_COLOR_TYPE_TRUECOLOR:
        return {SPNG_FMT_RGB8, 0, 24, "RGB8"};
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
        return {SPNG_FMT_GA8, 0, 16, "GA8"};
    default:
        return {SPNG_FMT_RGBA8, 0, 32, "RGBA8"};
    }
}

// Returns false so that a caller can record the error and leave in one statement.
bool Fail(PeerImage& out, const char* doing, int code) {
    out.error = std::string(doing) + ": " + spng_strerror(code);
    return false;
}

bool Decode(spng_ctx* ctx, std::FILE* file, PeerImage& out) {
    int rc = spng_set_png_file(ctx, file);
    if (rc != 0) {
        return Fail(out, "spng_set_png_file", rc);
    }
    spng_ihdr ihdr{};
    rc = spng_get_ihdr(ctx, &ihdr);
    if (rc != 0) {
        return Fail(out, "spng_get_ihdr", rc);
    }
    if (ihdr.interlace_method != 0) {
        out.error = "interlaced";
        return false;
    }
    spng_trns trns{};
    // tRNS is optional: a failing spng_get_trns just means an opaque palette and is not treated as
    // an error.
    const bool paletteAlpha = ihdr.color_type == SPNG_COLOR_TYPE_INDEXED &&
                              spng_get_trns(ctx, &trns) == 0 && trns.n_type3_entries > 0;
    const Choice choice = Choose(ihdr, paletteAlpha);
    std::size_t size = 0;
    rc = spng_decoded_image_size(ctx, choice.format, &size);
    if (rc != 0) {
        return Fail(out, "spng_decoded_image_size", rc);
    }
    out.width = static_cast<std::int32_t>(ihdr.width);
    out.height = static_cast<std::int32_t>(ihdr.height);
    out.bitsPerPixel = choice.bits;
    out.format = choice.name;
    // The size covers the whole image without padding, so this is the packed row. Five RGB8 pixels
    // take 15 bytes, and the stride below becomes 16.
    const std::size_t rowBytes = size / ihdr.height;
    out.stride = static_cast<std::int32_t>((rowBytes + 3) / 4 * 4);
    out.bits.assign(static_cast<std::size_t>(out.stride) * ihdr.height, 0);
    // With the progressive flag and no buffer this call only prepares decoding; the pixels come
    // from the spng_decode_row calls.
    rc = spng_decode_image(ctx, nullptr, 0, choice.format, choice.flags | SPNG_DECODE_PROGRESSIVE);
    if (rc != 0) {
        return Fail(out, "spng_decode_image", rc);
    }
    for (std::uint32_t y = 0; y < ihdr.height; ++y) {
        // PNG stores the top row first and the bitmap the bottom row first: with a height of 3, y
        // = 0 goes to row 2 of the buffer.
        std::uint8_t* row = out.bits.data() + std::size_t{ihdr.height - 1 - y} * out.stride;
        rc = spng_decode_row(ctx, row, rowBytes);
        // libspng reports the end of the image together with the last row, so SPNG_EOI is success
        // there and a failure on an earlier row.
        if (rc != 0 && !(rc == SPNG_EOI && y + 1 == ihdr.height)) {
            return Fail(out, "spng_decode_row", rc);
        }
    }
    return true;
}

} // namespace

bool DecodeWithLibspng(const std::string& path, PeerImage& out) {
    out = PeerImage{};
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        out.error = "cannot open";
        return false;
    }
    spng_ctx* ctx = spng_ctx_new(0);
    const bool ok = ctx != nullptr && Decode(ctx, file, out);
    spng_ctx_free(ctx);
    std::fclose(file);
    return ok;
}

} // namespace orvane::bench
