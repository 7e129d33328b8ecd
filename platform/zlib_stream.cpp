#include "platform/zlib_stream.h"

#include <algorithm>
#include <limits>
#include <new>

#include "platform/adler32_kernels.h"

namespace orvane::platform {

namespace {

// zlib counts a run's buffers in uInt: longer ones go through in several runs.
constexpr std::size_t kMaxRun = std::numeric_limits<uInt>::max();

class ZlibStream final : public InflateStream {
public:
    ZlibStream(const ZlibCalls& calls, KernelSet set) : calls_(calls) {
        // What the inflateInit macro passes: the headers' version and z_stream's size, which the
        // library checks against its own.
        const int result = calls_.init(&z_, ZLIB_VERSION, static_cast<int>(sizeof(z_stream)));
        if (result != Z_OK) {
            throw std::bad_alloc();
        }
        // zlib sums its output one byte at a time at the end of every run; the kernel does it
        // several times faster, over the same bytes, still in the cache.
        if (calls_.validate != nullptr && Adler32KernelSumsVectors(set) &&
            calls_.validate(&z_, 0) == Z_OK) {
            sum_ = KernelFor<Adler32Kernel>(set);
        }
    }
    ~ZlibStream() override { calls_.end(&z_); }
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
        const int result = calls_.inflate(&z_, Z_NO_FLUSH);
        const std::size_t consumed = inRun - z_.avail_in;
        const std::size_t made = outRun - z_.avail_out;
        if (sum_ != nullptr) {
            adler_ = sum_(adler_, out, made);
            // The stream's last four bytes, its check value, once it has ended.
            for (std::size_t k = consumed > 4 ? consumed - 4 : 0; k < consumed; ++k) {
                last_ = (last_ << 8) | in[k];
            }
            if (result == Z_STREAM_END && last_ != adler_) {
                return Step::DataError;
            }
        }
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
    ZlibCalls calls_;
    z_stream z_{};
    // Where the stream checks the value itself: the kernel, the output's value so far and the
    // last four bytes consumed, first byte highest.
    decltype(&Adler32Kernel<KernelSet::Scalar>::Run) sum_ = nullptr;
    std::uint32_t adler_ = 1;
    std::uint32_t last_ = 0;
};

} // namespace

std::unique_ptr<InflateStream> OpenZlibStream(const ZlibCalls& calls, KernelSet set) {
    return std::make_unique<ZlibStream>(calls, set);
}

} // namespace orvane::platform
