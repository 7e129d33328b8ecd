// The zlib binding on POSIX systems: zlib is linked; its one-call uncompress inflates a whole
// buffer and its inflate gives the streaming form.
#include <limits>
#include <string>

#include <zlib.h>

#include "platform/inflate_stream.h"
#include "platform/zlib_binding.h"
#include "platform/zlib_stream.h"

namespace orvane::platform {

bool InflaterStreams() {
    return true;
}

ZlibCalls LinkedZlibCalls() {
    return {&::inflateInit_, &::inflate, &::inflateEnd, &::inflateValidate};
}

std::unique_ptr<InflateStream> OpenInflateStream() {
    return OpenZlibStream(LinkedZlibCalls());
}

InflateStatus Uncompress(std::uint8_t* dst, std::size_t& dstLen, const std::uint8_t* src,
                         std::size_t srcLen) {
    // uLong is as wide as size_t on LP64 hosts but only 32 bits on others; a length it cannot
    // hold is refused rather than cut.
    if constexpr (sizeof(uLong) < sizeof(std::size_t)) {
        if (dstLen > std::numeric_limits<uLong>::max() ||
            srcLen > std::numeric_limits<uLong>::max()) {
            return InflateStatus::BufferError;
        }
    }
    uLongf produced = static_cast<uLongf>(dstLen);
    const int result = ::uncompress(dst, &produced, src, static_cast<uLong>(srcLen));
    switch (result) {
    case Z_OK:
        dstLen = static_cast<std::size_t>(produced);
        return InflateStatus::Ok;
    case Z_BUF_ERROR:
        return InflateStatus::BufferError;
    case Z_MEM_ERROR:
        return InflateStatus::MemoryError;
    default: // Z_DATA_ERROR, and anything else zlib may report
        return InflateStatus::DataError;
    }
}

const char* InflaterName() {
    return "zlib";
}

std::string InflaterVersion() {
    return std::string("zlib ") + ::zlibVersion(); // the zlib that runs, not the headers'
}

std::string InflaterUnavailableReason() {
    return std::string(InflaterName()) + " is linked into the library and always available";
}

} // namespace orvane::platform
