/*
 * Settles which format an output gets, from a name or a file extension, and builds whole Netpbm
 * files from a decoded bitmap. Palette, 24-bit and 32-bit pixels all become the same four-channel
 * value first, so the code after that never looks at bit counts. A Netpbm file takes two passes
 * over the pixels: the first learns whether colour or alpha occurs, which decides if the format
 * can hold the image and how many channels PAM gets, and the second appends the bytes.
 */
#include "tools/image_formats.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace orvane::tool {

namespace {

struct Rgba {
    std::uint8_t r, g, b, a;
};

// The pixel at column x of a row of the bitmap, whatever its bit count.
Rgba PixelAt(const PNGBITMAP& bitmap, const std::uint8_t* row, std::int32_t x) {
    const int bits = bitmap.Header.biBitCount;
    if (bits <= 8) {
        // Indices packed from the most significant bit on.
        const auto bit = static_cast<std::size_t>(x) * static_cast<std::size_t>(bits);
        // With 4 bits and x = 3, bit is 12: byte 1, shift 8 - 4 - 4 = 0, so the low half of that
        // byte is the index.
        const int shift = 8 - bits - static_cast<int>(bit % 8);
        const std::size_t index = (row[bit / 8] >> shift) & ((1u << bits) - 1u);
        // An index past the palette's end gets a default entry instead of a read outside the
        // palette.
        const RGBQUAD entry = index < bitmap.Palette.size() ? bitmap.Palette[index] : RGBQUAD{};
        return {entry.rgbRed, entry.rgbGreen, entry.rgbBlue, 255};
    }
    // Pixels here are whole bytes, blue first. Three bytes are read whatever the unit, so this
    // branch relies on 24 or 32 bits.
    const std::size_t unit = static_cast<std::size_t>(bits / 8);
    const std::uint8_t* p = row + static_cast<std::size_t>(x) * unit;
    return {p[2], p[1], p[0], unit == 4 ? p[3] : std::uint8_t{255}};
}

// Calls visit(pixel) for every pixel, top row first, left to right.
template <typename Visit>
void ForEachPixel(const PNGBITMAP& bitmap, Visit&& visit) {
    const std::int32_t width = bitmap.Header.biWidth;
    // Must be above zero, because the stride is found by dividing by it.
    const std::int32_t height = bitmap.Header.biHeight;
    // Rows lie bottom-up at one stride, whatever their padding.
    const std::size_t stride = bitmap.Bits.size() / static_cast<std::size_t>(height);
    // The top row is stored last: three rows in 300 bytes give a stride of 100, and the walk
    // starts at offset 200.
    for (std::int32_t y = height - 1; y >= 0; --y) {
        const std::uint8_t* row = bitmap.Bits.data() + static_cast<std::size_t>(y) * stride;
        for (std::int32_t x = 0; x < width; ++x) {
            visit(PixelAt(bitmap, row, x));
        }
    }
}

std::string Lower(std::string text) {
    // The lambda takes an unsigned char because std::tolower is undefined for negative values
    // other than EOF, which a plain char above 127 may become.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

std::optional<ImageFormat> FormatNamed(const std::string& name) {
    const std::string lower = Lower(name);
    if (lower == "bmp") {
        return ImageFormat::Bmp;
    }
    if (lower == "pam") {
        return ImageFormat::Pam;
    }
    if (lower == "ppm") {
        return ImageFormat::Ppm;
    }
    if (lower == "pgm") {
        return ImageFormat::Pgm;
    }
    return std::nullopt;
}

std::optional<ImageFormat> FormatOfOutput(const std::string& output,
                                          std::optional<ImageFormat> chosen, std::string& problem) {
    // An explicit choice wins before the extension is looked at, so even "out.png" is accepted
    // with one.
    if (chosen) {
        return chosen;
    }
    // Only the last path component counts, so the dot in "a.b/out" is not taken for an extension.
    const std::size_t slash = output.rfind('/');
    const std::string base = slash == std::string::npos ? output : output.substr(slash + 1);
    const std::size_t dot = base.rfind('.');
    // A leading dot (".pam") or a trailing one ("out.") names no extension either, and both give
    // BMP.
    if (dot == std::string::npos || dot == 0 || dot + 1 == base.size()) {
        return ImageFormat::Bmp;
    }
    const std::string extension = base.substr(dot + 1);
    if (Lower(extension) == "dib") {
        return ImageFormat::Bmp;
    }
    if (const std::optional<ImageFormat> named = FormatNamed(extension)) {
        return named;
    }
    problem = "cannot write ." + extension +
              " files: convert writes .bmp, .pam, .ppm or .pgm (or the format --format names)";
    return std::nullopt;
}

std::optional<Bytes> NetpbmFile(const PNGBITMAP& bitmap, ImageFormat format, std::string& problem) {
    bool colour = false;
    bool alpha = false;
    ForEachPixel(bitmap, [&](const Rgba& p) {
        colour = colour || p.r != p.g || p.g != p.b;
        alpha = alpha || p.a != 255;
    });
    if (format == ImageFormat::Pgm && (colour || alpha)) {
        problem = std::string("the image has ") + (colour ? "colour" : "alpha") +
                  ", which PGM cannot hold: write .pam (or .ppm" + (alpha ? "" : ", .bmp") + ")";
        return std::nullopt;
    }
    if (format == ImageFormat::Ppm && alpha) {
        problem = "the image has alpha, which PPM cannot hold: write .pam or .bmp";
        return std::nullopt;
    }
    const std::int32_t width = bitmap.Header.biWidth;
    const std::int32_t height = bitmap.Header.biHeight;
    const std::string size = std::to_string(width) + " " + std::to_string(height);
    std::string head;
    std::size_t channels = 0;
    if (format == ImageFormat::Pam) {
        // Alpha outranks grey: a grey image with a single translucent pixel is written with four
        // channels.
        channels = alpha ? 4 : (colour ? 3 : 1);
        const char* tuple = alpha ? "RGB_ALPHA" : (colour ? "RGB" : "GRAYSCALE");
        head = "P7\nWIDTH " + std::to_string(width) + "\nHEIGHT " + std::to_string(height) +
               "\nDEPTH " + std::to_string(channels) + "\nMAXVAL 255\nTUPLTYPE " + tuple +
               "\nENDHDR\n";
    } else {
        channels = format == ImageFormat::Ppm ? 3 : 1;
        head = std::string(format == ImageFormat::Ppm ? "P6" : "P5") + "\n" + size + "\n255\n";
    }
    Bytes file;
    // The header and pixel sizes are known by now, so one allocation serves all the appends below.
    file.reserve(head.size() +
                 static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * channels);
    file.assign(head.begin(), head.end());
    ForEachPixel(bitmap, [&](const Rgba& p) {
        // One channel is used only for an image the first pass found grey, so red equals green and
        // blue and stands for all three.
        if (channels == 1) {
            file.push_back(p.r);
            return;
        }
        file.insert(file.end(), {p.r, p.g, p.b});
        if (channels == 4) {
            file.push_back(p.a);
        }
    });
    return file;
}

} // namespace orvane::tool
