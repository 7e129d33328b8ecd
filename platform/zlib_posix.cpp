// The zlib binding on POSIX systems: zlib is linked; its one-call uncompress inflates a whole
// buffer and its inflate gives the streaming form.
#include <algorithm>
#include <limits>
#include <new>
#include <string>

#include <zlib.h>

#include "platform/inflate_stream.h"
#include "platform/zlib_binding.h"

namespace orvane::platform {

namespace {

// zlib counts a run's buffers in uInt: longer ones go through in several runs.
constexpr std::size_t kMaxRun = std::numeric_limits<uInt>::max();

class ZlibStream final : public InflateStream {
public:
    ZlibStream() {
        const int result = ::inflateInit(&z_);
        if (result != Z_OK) {
            throw std::bad_alloc();
        }
    }
    ~ZlibStream() override { ::inflateEnd(&z_); }
    ZlibStream(const ZlibStream&) = delete;
    ZlibStream& operator=(const ZlibStream&) = delete;

    Step Run(const std::uint8_t*& in, std::size_t& inLeft, std::uint8_t*& out,
             std::size_t& outLeft) override {
        const auto inRun = static_cast<uInt>(std::min(inLeft, kMaxRun));
        const auto outRun = static_cast<uInt>(std::min(outLeft, kMaxRun));
        // zlib's input pointer is not const unless built with ZLIB_CONST; it never writes
        // through it.
        z_.next_in = const_cast<Bytef*>(in);
        z_.avail_in = inRun;
        z_.next_out = out;
        z_.avail_out = outRun;
        const int result = ::inflate(&z_, Z_NO_FLUSH);
        const std::size_t consumed = inRun - z_.avail_in;
        const std::size_t made = outRun - z_.avail_out;
        in += consumed;
        inLeft -= consumed;
        out += made;
        outLeft -= made;
        switch (result) {
        case Z_STREAM_END:
            return Step::End;
        case Z_OK:
        case Z_BUF_ERROR: // no progress possible without more input or room
            return Step::More;
        case Z_MEM_ERROR:
            return Step::MemoryError;
        default: // Z_DATA_ERROR, Z_NEED_DICT (a preset dictionary), Z_STREAM_ERROR
            return Step::DataError;
        }
    }

    // zlib ends each run by copying up to 32 KiB of its output into its window, and takes its
    // slow road near the ends of its buffers: runs over small pieces pay both often.
    std::size_t StagingBytes() const noexcept override { return std::size_t{256} << 10; }

private:
    z_stream z_{};
};

} // namespace

std::unique_ptr<InflateStream> OpenInflateStream() {
    return std::make_unique<ZlibStream>();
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
