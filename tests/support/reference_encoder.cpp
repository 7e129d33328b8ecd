/*
 * Encodes raw rows as a PNG in memory with libpng, and makes repeatable rows to feed it.
 * ReferenceEncode owns the libpng structs and the containers, while RunLibpng makes the writing
 * calls; an error there jumps from OnError back to its setjmp and becomes a false return. Output
 * links the two, gathering bytes from the write callback and the message from the error callback.
 */
#include "support/reference_encoder.h"

#include <csetjmp>
#include <cstring>
#include <random>

#include <png.h>

namespace orvane::test {

namespace {

// What libpng's callbacks write into; it lives in the caller's frame so that no object with a
// destructor is skipped when libpng's error handler jumps back.
struct Output {
    Bytes bytes;
    // Zeroed, so an empty text means no error was reported, and the strncpy in OnError, which
    // leaves the last byte alone, stays terminated.
    char message[256] = {};
};

void WriteToMemory(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<Output*>(png_get_io_ptr(png));
    out->bytes.insert(out->bytes.end(), data, data + length);
}

// Bytes go straight to memory; given no flush function, libpng may use its own, which expects a
// FILE.
void Flush(png_structp) {}

void OnError(png_structp png, png_const_charp message) {
    auto* out = static_cast<Output*>(png_get_error_ptr(png));
    std::strncpy(out->message, message, sizeof out->message - 1);
    // libpng requires that an error handler does not return.
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// Holds no object with a destructor: libpng's errors jump back to the setjmp below.
bool RunLibpng(png_structp png, png_infop info, const EncoderInput& input,
               const std::vector<png_color>& palette, std::vector<png_bytep>& rows) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_set_IHDR(png, info, input.width, input.height, input.bitDepth, input.colorType,
                 input.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty()) {
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    }
    if (input.key) {
        png_color_16 key{};
        // The first sample serves as both grey and red, since libpng uses the fields that fit the
        // colour type.
        key.gray = (*input.key)[0];
        key.red = (*input.key)[0];
        key.green = (*input.key)[1];
        key.blue = (*input.key)[2];
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
    png_write_info(png, info);
    if (input.interlaced) {
        png_set_interlace_handling(png);
    }
    png_write_image(png, rows.data());
    png_write_end(png, info);
    return true;
}

} // namespace

Bytes ReferenceEncode(const EncoderInput& input, std::string* error) {
    png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (writer == nullptr) {
        if (error != nullptr) {
            *error = "png_create_write_struct failed";
        }
        return {};
    }
    png_infop info = png_create_info_struct(writer);
    if (info == nullptr) {
        png_destroy_write_struct(&writer, nullptr);
        if (error != nullptr) {
            *error = "png_create_info_struct failed";
        }
        return {};
    }
    Output output;
    png_set_error_fn(writer, &output, OnError, OnWarning);
    png_set_write_fn(writer, &output, WriteToMemory, Flush);

    // Built here rather than in RunLibpng, so a jump skips none of their destructors.
    std::vector<png_color> palette;
    for (const auto& [r, g, b] : input.palette) {
        palette.push_back(png_color{r, g, b});
    }
    std::vector<Bytes> copies = input.rows; // libpng's interlace handling writes into its rows
    std::vector<png_bytep> rows;
    for (Bytes& row : copies) {
        rows.push_back(row.data());
    }
    // Height is checked first because png_write_image reads that many row pointers; on a mismatch
    // the message stays empty, which selects the text about the height below.
    const bool ok = rows.size() == input.height && RunLibpng(writer, info, input, palette, rows);
    png_destroy_write_struct(&writer, &info);
    if (!ok) {
        if (error != nullptr) {
            *error = output.message[0] != 0 ? output.message : "the rows do not match the height";
        }
        return {};
    }
    // A member is not moved implicitly on return, hence std::move.
    return std::move(output.bytes);
}

std::vector<Bytes> PseudoRandomRows(std::uint32_t width, std::uint32_t height,
                                    std::uint32_t bitsPerPixel, std::uint32_t seed) {
    // The standard fixes this generator's sequence, so equal arguments give equal rows everywhere.
    std::mt19937 random(seed);
    const std::uint64_t bits = std::uint64_t{width} * bitsPerPixel;
    std::vector<Bytes> rows(height, Bytes(static_cast<std::size_t>((bits + 7) / 8)));
    for (Bytes& row : rows) {
        for (std::uint8_t& byte : row) {
            byte = static_cast<std::uint8_t>(random());
        }
        // Clears the unused low bits: 5 pixels of 1 bit leave 3 spare, and 0xFF << 3 keeps the
        // upper five. An empty row has none spare, so back() is not reached.
        if (const auto spare = static_cast<unsigned>(row.size() * 8 - bits); spare > 0) {
            row.back() = static_cast<std::uint8_t>(row.back() & (0xFF << spare));
        }
    }
    return rows;
}

} // namespace orvane::test
