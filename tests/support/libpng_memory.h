// Bytes in memory as libpng's input: the reader both libpng helpers of the tests install with
// png_set_read_fn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <png.h>

namespace orvane::test {

/// The bytes libpng reads, and how far it has read.
struct LibpngMemoryInput {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t position;
};

/// libpng's read callback over a LibpngMemoryInput (its io pointer); a read past the end is
/// libpng's error.
inline void ReadLibpngMemory(png_structp png, png_bytep out, png_size_t length) {
    auto* in = static_cast<LibpngMemoryInput*>(png_get_io_ptr(png));
    if (in->size - in->position < length) {
        png_error(png, "read past the end of the data");
    }
    std::memcpy(out, in->data + in->position, length);
    in->position += length;
}

} // namespace orvane::test
