#include "support/reference_decoder.h"

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include <png.h>

namespace orvane::test {

namespace {

// Larger images are refused rather than decoded: the tests only use small ones.
constexpr std::uint64_t kMaxBitmapBytes = std::uint64_t{1} << 28;

struct MemoryInput {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t position;
};

// What the libpng pass produces. It lives in the caller's frame so that no object with a
// destructor is skipped when libpng's error handler jumps back.
struct Decoded {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bitDepth = 0;
    int colorType = 0;
    int interlace = 0;
    bool transparent = false;         // a palette image with a non-empty tRNS
    std::vector<png_color> plte;      // the PLTE entries, palette images only
    std::size_t rowBytes = 0;         // bytes of one output row of libpng
    std::vector<std::uint8_t> pixels; // height rows of rowBytes, top row first
    std::vector<png_bytep> rowPointers;
    char message[256] = {};
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
    auto* in = static_cast<MemoryInput*>(png_get_io_ptr(png));
    if (in->size - in->position < length) {
        png_error(png, "read past the end of the data");
    }
    std::memcpy(out, in->data + in->position, length);
    in->position += length;
}

void OnError(png_structp png, png_const_charp message) {
    auto* decoded = static_cast<Decoded*>(png_get_error_ptr(png));
    std::strncpy(decoded->message, message, sizeof decoded->message - 1);
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// Runs libpng over the input; false with decoded.message set on failure. Holds no object with a
// destructor: libpng's errors jump back to the setjmp below.
bool RunLibpng(png_structp png, png_infop info, MemoryInput& input, Decoded& decoded) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_set_read_fn(png, &input, ReadFromMemory);
    png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    png_set_benign_errors(png, 1);
    png_read_info(png, info);

    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colorType = 0;
    int interlace = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
    decoded.width = width;
    decoded.height = height;
    decoded.bitDepth = bitDepth;
    decoded.colorType = colorType;
    decoded.interlace = interlace;
    if (interlace != PNG_INTERLACE_NONE) {
        std::strcpy(decoded.message, "interlaced");
        return false;
    }

    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        png_colorp entries = nullptr;
        int count = 0;
        if (png_get_PLTE(png, info, &entries, &count) == PNG_INFO_PLTE) {
            decoded.plte.assign(entries, entries + count);
        }
        png_bytep alphas = nullptr;
        int alphaCount = 0;
        if (png_get_tRNS(png, info, &alphas, &alphaCount, nullptr) == PNG_INFO_tRNS) {
            decoded.transparent = alphaCount > 0;
        }
    }

    if (bitDepth == 16) {
        png_set_strip_16(png);
    }
    switch (colorType) {
    case PNG_COLOR_TYPE_GRAY:
        if (bitDepth == 2) {
            png_set_packing(png); // one byte (0..3) per pixel
        }
        break;
    case PNG_COLOR_TYPE_PALETTE:
        if (decoded.transparent) {
            png_set_palette_to_rgb(png);
            png_set_tRNS_to_alpha(png);
            png_set_bgr(png);
        } else if (bitDepth == 2) {
            png_set_packing(png);
        }
        break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        png_set_gray_to_rgb(png); // grey, grey, grey, alpha
        break;
    default: // RGB and RGBA: blue first
        png_set_bgr(png);
        break;
    }
    png_read_update_info(png, info);

    decoded.rowBytes = png_get_rowbytes(png, info);
    const std::uint64_t total = std::uint64_t{decoded.rowBytes} * height;
    if (total > kMaxBitmapBytes) {
        std::strcpy(decoded.message, "image too large for the reference decoder");
        return false;
    }
    decoded.pixels.resize(static_cast<std::size_t>(total));
    decoded.rowPointers.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) {
        decoded.rowPointers[y] = decoded.pixels.data() + std::size_t{y} * decoded.rowBytes;
    }
    png_read_image(png, decoded.rowPointers.data());
    return true;
}

std::uint16_t BitCount(const Decoded& d) {
    switch (d.colorType) {
    case PNG_COLOR_TYPE_GRAY:
        return static_cast<std::uint16_t>(d.bitDepth == 2 || d.bitDepth == 16 ? 8 : d.bitDepth);
    case PNG_COLOR_TYPE_PALETTE:
        if (d.transparent) {
            return 32;
        }
        return static_cast<std::uint16_t>(d.bitDepth == 2 ? 8 : d.bitDepth);
    case PNG_COLOR_TYPE_RGB:
        return 24;
    default:
        return 32;
    }
}

std::vector<RGBQUAD> GreyRamp(int bitDepth) {
    const int entries = bitDepth >= 8 ? 256 : 1 << bitDepth;
    std::vector<RGBQUAD> ramp(static_cast<std::size_t>(entries));
    for (int i = 0; i < entries; ++i) {
        const auto v = static_cast<std::uint8_t>(i * 255 / (entries - 1));
        ramp[static_cast<std::size_t>(i)] = RGBQUAD{v, v, v, 0};
    }
    return ramp;
}

ReferenceImage Layout(const Decoded& d) {
    ReferenceImage result;
    result.decodable = true;
    PNGBITMAP& bmp = result.bitmap;
    bmp.Header.biSize = 40;
    bmp.Header.biWidth = static_cast<std::int32_t>(d.width);
    bmp.Header.biHeight = static_cast<std::int32_t>(d.height);
    bmp.Header.biPlanes = 1;
    bmp.Header.biBitCount = BitCount(d);

    if (d.colorType == PNG_COLOR_TYPE_GRAY) {
        bmp.Palette = GreyRamp(d.bitDepth);
    } else if (d.colorType == PNG_COLOR_TYPE_PALETTE) {
        for (const png_color& c : d.plte) {
            bmp.Palette.push_back(RGBQUAD{c.blue, c.green, c.red, 0});
        }
    }
    if (bmp.Header.biBitCount <= 8) {
        bmp.Header.biClrUsed = static_cast<std::uint32_t>(bmp.Palette.size());
    }

    const std::uint64_t stride = (std::uint64_t{bmp.Header.biBitCount} * d.width + 31) / 32 * 4;
    // libpng's row holds exactly the pixel bytes: the packed bits rounded up to a byte.
    const std::size_t pixelBytes = d.rowBytes;
    bmp.Bits.assign(static_cast<std::size_t>(stride * d.height), 0);
    for (std::uint32_t y = 0; y < d.height; ++y) {
        const std::uint8_t* src = d.pixels.data() + std::size_t{y} * d.rowBytes;
        std::uint8_t* dst = bmp.Bits.data() + static_cast<std::size_t>((d.height - 1 - y) * stride);
        // libpng clears the bits of a packed row's last byte beyond the width.
        std::memcpy(dst, src, pixelBytes);
    }
    return result;
}

} // namespace

ReferenceImage ReferenceDecode(const Bytes& png) {
    ReferenceImage result;
    png_structp reader = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (reader == nullptr) {
        result.reason = "png_create_read_struct failed";
        return result;
    }
    png_infop info = png_create_info_struct(reader);
    if (info == nullptr) {
        png_destroy_read_struct(&reader, nullptr, nullptr);
        result.reason = "png_create_info_struct failed";
        return result;
    }
    Decoded decoded;
    png_set_error_fn(reader, &decoded, OnError, OnWarning);
    MemoryInput input{png.data(), png.size(), 0};
    const bool ok = RunLibpng(reader, info, input, decoded);
    png_destroy_read_struct(&reader, &info, nullptr);
    if (!ok) {
        result.reason = decoded.message;
        return result;
    }
    return Layout(decoded);
}

ReferenceImage ReferenceDecode(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ReferenceImage result;
        result.reason = "cannot open " + path.string();
        return result;
    }
    const Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return ReferenceDecode(data);
}

std::string BitmapDifference(const PNGBITMAP& expected, const PNGBITMAP& actual) {
    const BITMAPINFOHEADER& e = expected.Header;
    const BITMAPINFOHEADER& a = actual.Header;
    const auto field = [](const std::string& name, auto want, auto got) {
        return name + ": expected " + std::to_string(want) + ", got " + std::to_string(got);
    };
    struct Field {
        const char* name;
        std::int64_t want;
        std::int64_t got;
    };
    const Field fields[] = {
        {"biSize", e.biSize, a.biSize},
        {"biWidth", e.biWidth, a.biWidth},
        {"biHeight", e.biHeight, a.biHeight},
        {"biPlanes", e.biPlanes, a.biPlanes},
        {"biBitCount", e.biBitCount, a.biBitCount},
        {"biCompression", e.biCompression, a.biCompression},
        {"biSizeImage", e.biSizeImage, a.biSizeImage},
        {"biXPelsPerMeter", e.biXPelsPerMeter, a.biXPelsPerMeter},
        {"biYPelsPerMeter", e.biYPelsPerMeter, a.biYPelsPerMeter},
        {"biClrUsed", e.biClrUsed, a.biClrUsed},
        {"biClrImportant", e.biClrImportant, a.biClrImportant},
    };
    for (const Field& f : fields) {
        if (f.want != f.got) {
            return field(f.name, f.want, f.got);
        }
    }

    if (expected.Palette.size() != actual.Palette.size()) {
        return field("palette entries", expected.Palette.size(), actual.Palette.size());
    }
    for (std::size_t i = 0; i < expected.Palette.size(); ++i) {
        const RGBQUAD& pe = expected.Palette[i];
        const RGBQUAD& pa = actual.Palette[i];
        if (pe.rgbBlue != pa.rgbBlue || pe.rgbGreen != pa.rgbGreen || pe.rgbRed != pa.rgbRed ||
            pe.rgbReserved != pa.rgbReserved) {
            const auto quad = [](const RGBQUAD& q) {
                return std::to_string(q.rgbBlue) + "," + std::to_string(q.rgbGreen) + "," +
                       std::to_string(q.rgbRed) + "," + std::to_string(q.rgbReserved);
            };
            return "palette entry " + std::to_string(i) + ": expected (" + quad(pe) + "), got (" +
                   quad(pa) + ")";
        }
    }

    if (expected.Bits.size() != actual.Bits.size()) {
        return field("bytes of Bits", expected.Bits.size(), actual.Bits.size());
    }
    const std::uint64_t usedBits =
        std::uint64_t{e.biBitCount} * static_cast<std::uint32_t>(e.biWidth);
    const std::uint64_t stride = (usedBits + 31) / 32 * 4;
    // In packed rows the bits of the last pixel byte beyond the width are not compared.
    const std::uint64_t partialByte = usedBits % 8 != 0 ? usedBits / 8 : stride;
    const auto partialMask = static_cast<std::uint8_t>(0xFF << (8 - usedBits % 8));
    for (std::size_t i = 0; i < expected.Bits.size(); ++i) {
        std::uint8_t want = expected.Bits[i];
        std::uint8_t got = actual.Bits[i];
        if (stride != 0 && i % stride == partialByte) {
            want = static_cast<std::uint8_t>(want & partialMask);
            got = static_cast<std::uint8_t>(got & partialMask);
        }
        if (want != got) {
            const std::string where = stride == 0 ? "byte " + std::to_string(i)
                                                  : "stored row " + std::to_string(i / stride) +
                                                        " byte " + std::to_string(i % stride);
            return "Bits, " + where + ": expected " + std::to_string(expected.Bits[i]) + ", got " +
                   std::to_string(actual.Bits[i]);
        }
    }
    return {};
}

} // namespace orvane::test
