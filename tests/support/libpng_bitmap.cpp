/*
 * Decodes a PNG through libpng into a bottom-up bitmap with its header and palette. The two public
 * overloads differ only in how they attach the input; Decode creates the libpng structs, calls Run
 * and destroys them, while Run picks the conversions by colour type and reads the rows straight
 * into place. Errors go from OnError by longjmp to the setjmp in Run, which returns false; Decode
 * then hands out the stored message and an emptied bitmap.
 */
#include "support/libpng_bitmap.h"

#include <csetjmp>
#include <cstring>
#include <vector>

#include <png.h>

#include "support/libpng_memory.h"

namespace orvane::test {

namespace {

// Everything that outlives libpng's jump back to the setjmp lives in the caller's frame, so
// that no object with a destructor is skipped.
struct Work {
    const LibpngOptions* options = nullptr;
    PNGBITMAP* out = nullptr;
    std::vector<png_bytep> rows;
    char message[256] = {};
};

// libpng requires that an error handler does not return, so this one jumps. The message is copied
// first, cut to 255 characters if longer, into the Work that Decode passed as error pointer.
void OnError(png_structp png, png_const_charp message) {
    auto* work = static_cast<Work*>(png_get_error_ptr(png));
    std::snprintf(work->message, sizeof work->message, "%s", message);
    png_longjmp(png, 1);
}

// Installed so that warnings are dropped; without a handler libpng would fall back to its own,
// which prints them.
void OnWarning(png_structp, png_const_charp) {}

std::vector<RGBQUAD> GreyRamp(int bitDepth) {
    // Depth 16 shares the 256 entries of depth 8, as its samples are cut to one byte. Depth 2
    // gives 4 entries: 0, 85, 170 and 255.
    const int entries = bitDepth >= 8 ? 256 : 1 << bitDepth;
    std::vector<RGBQUAD> ramp(static_cast<std::size_t>(entries));
    for (int i = 0; i < entries; ++i) {
        const auto v = static_cast<std::uint8_t>(i * 255 / (entries - 1));
        ramp[static_cast<std::size_t>(i)] = RGBQUAD{v, v, v, 0};
    }
    return ramp;
}

// Reads the image into work.out with the conversions of the layout. Holds no object with a
// destructor: libpng's errors jump back to the setjmp below.
bool Run(png_structp png, png_infop info, Work& work) {
    // An error in a libpng call below comes back here with a non-zero value, which ends the
    // decode.
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    if (work.options->ignoreCrcs) {
        png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    }
    // Benign errors are downgraded to warnings, so decoding carries on past them.
    png_set_benign_errors(png, 1);
    png_read_info(png, info);
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int depth = 0;
    int colorType = 0;
    int interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colorType, &interlace, nullptr, nullptr);
    if (interlace != PNG_INTERLACE_NONE) {
        if (!work.options->interlaced) {
            // Does not return: raising the refusal as a libpng error sends its text along the same
            // path as a decode failure.
            png_error(png, "interlaced");
        }
        png_set_interlace_handling(png);
    }
    const bool keyed = work.options->colorKey &&
                       (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_RGB) &&
                       png_get_valid(png, info, PNG_INFO_tRNS) != 0;

    PNGBITMAP& out = *work.out;
    std::uint16_t bits = 0;
    if (depth == 16) {
        png_set_strip_16(png);
    }
    switch (colorType) {
    case PNG_COLOR_TYPE_GRAY:
        if (keyed) {
            // The alpha expansion also widens shallow greys to whole bytes, so a pixel of any
            // depth ends up as four bytes.
            png_set_tRNS_to_alpha(png);
            png_set_gray_to_rgb(png); // grey, grey, grey, alpha
            bits = 32;
        } else {
            if (depth == 2) {
                png_set_packing(png); // one byte (0..3) per pixel
            }
            bits = static_cast<std::uint16_t>(depth == 2 || depth == 16 ? 8 : depth);
        }
        out.Palette = GreyRamp(depth);
        break;
    case PNG_COLOR_TYPE_PALETTE: {
        png_colorp entries = nullptr;
        int count = 0;
        if (png_get_PLTE(png, info, &entries, &count) == PNG_INFO_PLTE) {
            for (int i = 0; i < count; ++i) {
                out.Palette.push_back(
                    RGBQUAD{entries[i].blue, entries[i].green, entries[i].red, 0});
            }
        }
        png_bytep alphas = nullptr;
        int alphaCount = 0;
        // An empty tRNS counts as none, and the image then stays indexed.
        if (png_get_tRNS(png, info, &alphas, &alphaCount, nullptr) == PNG_INFO_tRNS &&
            alphaCount > 0) {
            png_set_palette_to_rgb(png);
            png_set_tRNS_to_alpha(png);
            png_set_bgr(png);
            bits = 32;
        } else {
            if (depth == 2) {
                png_set_packing(png);
            }
            bits = static_cast<std::uint16_t>(depth == 2 ? 8 : depth);
        }
        break;
    }
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        png_set_gray_to_rgb(png); // grey, grey, grey, alpha
        bits = 32;
        break;
    case PNG_COLOR_TYPE_RGB:
        if (keyed) {
            png_set_tRNS_to_alpha(png);
        }
        png_set_bgr(png);
        bits = keyed ? 32 : 24;
        break;
    default: // RGBA
        png_set_bgr(png);
        bits = 32;
        break;
    }
    // The conversions have to be registered before this call, which settles the row layout that
    // png_read_image will write.
    png_read_update_info(png, info);

    BITMAPINFOHEADER& h = out.Header;
    h.biSize = 40;
    h.biWidth = static_cast<std::int32_t>(width);
    h.biHeight = static_cast<std::int32_t>(height);
    h.biPlanes = 1;
    h.biBitCount = bits;
    h.biClrUsed = bits <= 8 ? static_cast<std::uint32_t>(out.Palette.size()) : 0;

    // libpng's row holds exactly the pixel bytes (packed bits rounded up to a byte); the rows
    // are read straight into their place in the bottom-up bitmap.
    const std::uint64_t stride = (std::uint64_t{width} * bits + 31) / 32 * 4;
    // Tested before the allocation. A row of 5 pixels at 24 bits has 120 bits, so its stride is
    // 151 / 32 * 4 = 16 bytes, the last one padding.
    if (stride * height > work.options->maxBitmapBytes) {
        png_error(png, "image too large for the reference decoder");
    }
    // Filled with zeros because libpng writes only the pixel bytes, which leaves the padding at 0.
    out.Bits.assign(static_cast<std::size_t>(stride * height), 0);
    work.rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) {
        // The top image row gets the last place: with 3 rows and a stride of 16, row 0 starts at
        // byte 32 and row 2 at byte 0.
        work.rows[y] = out.Bits.data() + static_cast<std::size_t>((height - 1 - y) * stride);
    }
    png_read_image(png, work.rows.data());
    // Reads on to the end of the file, so an error after the image data also fails the decode.
    png_read_end(png, nullptr);
    return true;
}

// Runs the decode over the input that `attach` sets up on the read struct.
template <typename Attach>
bool Decode(const LibpngOptions& options, PNGBITMAP& out, std::string& error, Attach attach) {
    out = PNGBITMAP{};
    Work work;
    work.options = &options;
    work.out = &out;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &work, OnError, OnWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    if (info != nullptr) {
        attach(png);
        ok = Run(png, info, work);
    }
    // Also right after a failed creation, since libpng accepts null structs here.
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok) {
        error = work.message[0] != 0 ? work.message : "libpng failed";
        out = PNGBITMAP{};
    }
    return ok;
}

} // namespace

bool LibpngDecode(const Bytes& png, const LibpngOptions& options, PNGBITMAP& out,
                  std::string& error) {
    // The read position lives in this frame and so outlasts the libpng struct that points to it.
    LibpngMemoryInput input{png.data(), png.size(), 0};
    return Decode(options, out, error,
                  [&](png_structp p) { png_set_read_fn(p, &input, ReadLibpngMemory); });
}

bool LibpngDecode(std::FILE* file, const LibpngOptions& options, PNGBITMAP& out,
                  std::string& error) {
    return Decode(options, out, error, [&](png_structp p) { png_init_io(p, file); });
}

} // namespace orvane::test
