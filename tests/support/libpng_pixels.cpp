/*
 * Decodes a PNG through libpng into top-down rows without padding, in the requested pixel format.
 * LibpngPixels creates the structs and attaches the memory input, Run chooses the conversions from
 * the colour type and the format, and the structs are destroyed whether Run succeeds or not. A
 * libpng error reaches OnError, which stores the text and jumps back into Run; the caller then
 * gets false, that text and an empty result.
 */
#include "support/libpng_pixels.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <png.h>

#include "support/libpng_memory.h"

namespace orvane::test {

namespace {

// What outlives libpng's jump back to the setjmp lives in the caller's frame.
struct Work {
    PixelFormat format = PixelFormat::RGBA8;
    LibpngPixelRows* out = nullptr;
    std::vector<png_bytep> rows;
    char message[256] = {};
};

void OnError(png_structp png, png_const_charp message) {
    auto* work = static_cast<Work*>(png_get_error_ptr(png));
    std::snprintf(work->message, sizeof work->message, "%s", message);
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

bool Run(png_structp png, png_infop info, Work& work) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    png_set_benign_errors(png, 1);
    // Five bytes per name, four letters and a zero, with the last zero supplied by the literal.
    // The count passed below must match the number of names, and the call must precede
    // png_read_info, which meets these chunks.
    static const png_byte ignored[] = "gAMA\0cHRM\0sRGB\0iCCP";
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, ignored, 4);
    png_read_info(png, info);
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int depth = 0;
    int colorType = 0;
    int interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colorType, &interlace, nullptr, nullptr);
    if (interlace != PNG_INTERLACE_NONE) {
        png_set_interlace_handling(png);
    }
    png_bytep alphas = nullptr;
    int alphaCount = 0;
    png_color_16p key = nullptr;
    const bool paletteAlpha = colorType == PNG_COLOR_TYPE_PALETTE &&
                              png_get_tRNS(png, info, &alphas, &alphaCount, &key) != 0 &&
                              alphaCount > 0;
    const bool alpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || paletteAlpha;
    // The palette type carries the colour bit, so palette images count as colour here.
    const bool grey = (colorType & PNG_COLOR_MASK_COLOR) == 0;

    if (depth == 16) {
        png_set_strip_16(png);
    }
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(png); // with tRNS: to RGBA
    } else if (grey && depth < 8) {
        png_set_expand_gray_1_2_4_to_8(png); // never tRNS to alpha
    }
    switch (work.format) {
    case PixelFormat::RGBA8:
    case PixelFormat::BGRA8:
        if (grey) {
            png_set_gray_to_rgb(png);
        }
        if (!alpha) {
            // Adds an opaque fourth byte after the colour; images with alpha already have one.
            png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
        }
        if (work.format == PixelFormat::BGRA8) {
            png_set_bgr(png);
        }
        break;
    case PixelFormat::RGB8:
        if (grey) {
            png_set_gray_to_rgb(png);
        }
        if (alpha) {
            png_set_strip_alpha(png);
        }
        break;
    case PixelFormat::Grey8:
        if (!grey) {
            // Negative weights select libpng's defaults, and the error action lets coloured pixels
            // pass without complaint.
            png_set_rgb_to_gray_fixed(png, PNG_ERROR_ACTION_NONE, -1, -1);
        }
        if (alpha) {
            png_set_strip_alpha(png);
        }
        break;
    }
    png_read_update_info(png, info);
    const std::size_t rowBytes = std::size_t{width} * PixelBytes(work.format);
    // png_read_image writes libpng's own row size through each pointer, so a larger size would run
    // past the packed rows and a smaller one would leave gaps.
    if (png_get_rowbytes(png, info) != rowBytes) {
        png_error(png, "unexpected row size");
    }
    LibpngPixelRows& out = *work.out;
    out.width = static_cast<std::int32_t>(width);
    out.height = static_cast<std::int32_t>(height);
    // The depth stored in the file, not that of the converted rows.
    out.bitDepth = static_cast<std::uint8_t>(depth);
    out.rows.assign(rowBytes * height, 0);
    work.rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) {
        // Rows follow one another directly: at 9 bytes a row, row 2 starts at byte 18.
        work.rows[y] = out.rows.data() + y * rowBytes;
    }
    png_read_image(png, work.rows.data());
    png_read_end(png, nullptr);
    return true;
}

} // namespace

bool LibpngPixels(const Bytes& png, PixelFormat format, LibpngPixelRows& out, std::string& error) {
    out = LibpngPixelRows{};
    Work work;
    work.format = format;
    work.out = &out;
    LibpngMemoryInput input{png.data(), png.size(), 0};
    png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, &work, OnError, OnWarning);
    png_infop info = p != nullptr ? png_create_info_struct(p) : nullptr;
    bool ok = false;
    if (info != nullptr) {
        png_set_read_fn(p, &input, ReadLibpngMemory);
        ok = Run(p, info, work);
    }
    png_destroy_read_struct(&p, &info, nullptr);
    if (!ok) {
        error = work.message[0] != 0 ? work.message : "libpng failed";
        out = LibpngPixelRows{};
    }
    return ok;
}

} // namespace orvane::test
