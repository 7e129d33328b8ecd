// The optional inflater on POSIX systems: libdeflate's one-shot zlib decompression in place of
// zlib's uncompress, with the same contract. libdeflate may use the output buffer past the last
// byte it produced as scratch space, so after success the rest of the buffer is zeroed again:
// a complete stream that stops short still leaves a zero tail.
#include <cstring>

#include <libdeflate.h>

#include "platform/inflate_stream.h"
#include "platform/zlib_binding.h"

namespace orvane::platform {

namespace {

// One decompressor per call: the component keeps no state between loads.
struct Decompressor {
    libdeflate_decompressor* handle = libdeflate_alloc_decompressor();
    ~Decompressor() {
        if (handle != nullptr) {
            libdeflate_free_decompressor(handle);
        }
    }
    Decompressor() = default;
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;
};

} // namespace

InflateStatus Uncompress(std::uint8_t* dst, std::size_t& dstLen, const std::uint8_t* src,
                         std::size_t srcLen) {
    const Decompressor decompressor;
    if (decompressor.handle == nullptr) {
        return InflateStatus::MemoryError;
    }
    std::size_t produced = 0;
    // Decompression stops at the end of the zlib stream: trailing bytes are ignored. The
    // Adler-32 check value is verified; a preset dictionary is refused as bad data.
    const libdeflate_result result =
        libdeflate_zlib_decompress(decompressor.handle, src, srcLen, dst, dstLen, &produced);
    switch (result) {
    case LIBDEFLATE_SUCCESS:
        if (produced > dstLen) {
            return InflateStatus::BufferError;
        }
        std::memset(dst + produced, 0, dstLen - produced);
        dstLen = produced;
        return InflateStatus::Ok;
    case LIBDEFLATE_INSUFFICIENT_SPACE:
        return InflateStatus::BufferError;
    default: // LIBDEFLATE_BAD_DATA: damaged, cut short, a wrong check value
        return InflateStatus::DataError;
    }
}

// Whole buffers only: the load inflates the joined image data with Uncompress.
bool InflaterStreams() {
    return false;
}

std::unique_ptr<InflateStream> OpenInflateStream() {
    return nullptr;
}

const char* InflaterName() {
    return "libdeflate";
}

std::string InflaterVersion() {
    return "libdeflate " LIBDEFLATE_VERSION_STRING; // libdeflate says only its headers' version
}

std::string InflaterUnavailableReason() {
    return std::string(InflaterName()) + " is linked into the library and always available";
}

} // namespace orvane::platform
