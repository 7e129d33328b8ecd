#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <png.h>

#include "bench/peers.h"

namespace orvane::bench {

namespace {

struct Failure {
    char message[200] = {};
};

void OnError(png_structp png, png_const_charp message) {
    auto* failure = static_cast<Failure*>(png_get_error_ptr(png));
    std::snprintf(failure->message, sizeof failure->message, "%s", message);
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// Everything that survives libpng's jump back lives in the caller's frame.
struct Work {
    std::vector<png_bytep> rows;
    PeerImage* out = nullptr;
    std::vector<RGBQUAD> palette;
};

bool Run(png_structp png, png_infop info, std::FILE* file, Work& work) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int depth = 0;
    int colorType = 0;
    int interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colorType, &interlace, nullptr, nullptr);
    if (interlace != PNG_INTERLACE_NONE) {
        png_error(png, "interlaced");
    }
    bool transparent = false;
    int bits = 0;
    if (depth == 16) {
        png_set_strip_16(png);
    }
    switch (colorType) {
    case PNG_COLOR_TYPE_GRAY:
        if (depth == 2) {
            png_set_packing(png);
        }
        bits = depth == 2 || depth == 16 ? 8 : depth;
        work.palette.resize(depth >= 8 ? 256 : std::size_t{1} << depth);
        for (std::size_t i = 0; i < work.palette.size(); ++i) {
            const auto v = static_cast<std::uint8_t>(i * 255 / (work.palette.size() - 1));
            work.palette[i] = RGBQUAD{v, v, v, 0};
        }
        break;
    case PNG_COLOR_TYPE_PALETTE: {
        png_colorp entries = nullptr;
        int count = 0;
        png_get_PLTE(png, info, &entries, &count);
        for (int i = 0; i < count; ++i) {
            work.palette.push_back(RGBQUAD{entries[i].blue, entries[i].green, entries[i].red, 0});
        }
        png_bytep alphas = nullptr;
        int alphaCount = 0;
        transparent = png_get_tRNS(png, info, &alphas, &alphaCount, nullptr) == PNG_INFO_tRNS &&
                      alphaCount > 0;
        if (transparent) {
            png_set_palette_to_rgb(png);
            png_set_tRNS_to_alpha(png);
            png_set_bgr(png);
            bits = 32;
        } else {
            if (depth == 2) {
                png_set_packing(png);
            }
            bits = depth == 2 ? 8 : depth;
        }
        break;
    }
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        png_set_gray_to_rgb(png);
        bits = 32;
        break;
    case PNG_COLOR_TYPE_RGB:
        png_set_bgr(png);
        bits = 24;
        break;
    default:
        png_set_bgr(png);
        bits = 32;
        break;
    }
    png_read_update_info(png, info);

    PeerImage& out = *work.out;
    out.width = static_cast<std::int32_t>(width);
    out.height = static_cast<std::int32_t>(height);
    out.bitsPerPixel = bits;
    out.stride = static_cast<std::int32_t>((std::uint64_t{width} * bits + 31) / 32 * 4);
    out.bits.assign(static_cast<std::size_t>(out.stride) * height, 0);
    work.rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) {
        work.rows[y] = out.bits.data() + std::size_t{height - 1 - y} * out.stride;
    }
    png_read_image(png, work.rows.data());
    png_read_end(png, nullptr);
    return true;
}

} // namespace

bool DecodeWithLibpng(const std::string& path, PeerImage& out) {
    out = PeerImage{};
    out.format = "the same bitmap";
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        out.error = "cannot open";
        return false;
    }
    Failure failure;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &failure, OnError, OnWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    Work work;
    work.out = &out;
    const bool ok = info != nullptr && Run(png, info, file, work);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    if (!ok) {
        out.error = failure.message[0] != 0 ? failure.message : "libpng failed";
    }
    return ok;
}

} // namespace orvane::bench
