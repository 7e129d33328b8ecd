// The default inflater of x86-64 Linux: Intel ISA-L's igzip inflater with its zlib wrapper, which
// checks the stream's header and Adler-32 value. It streams, so the one-call Uncompress is the
// stream driven over a single piece into a single window; it writes nothing past what it
// produces (its scratch space is its own), so a short stream leaves the caller's zero tail. Its
// functions come from platform/isal_calls.h: linked, or bound by name on the first inflation.
#include <algorithm>
#include <limits>
#include <new>
#include <string>

#include <isa-l.h>
#include <isa-l/igzip_lib.h>

#include "platform/inflate_stream.h"
#include "platform/isal_calls.h"
#include "platform/zlib_binding.h"

namespace orvane::platform {

namespace {

// ISA-L counts in 32 bits: longer buffers go through in several runs.
constexpr std::size_t kMaxRun = std::numeric_limits<std::uint32_t>::max();

class IsalStream final : public InflateStream {
public:
    explicit IsalStream(const IsalCalls& isal) : isal_(isal) {
        isal_.inflateInit(&state_);
        state_.crc_flag = ISAL_ZLIB; // the zlib header and the Adler-32 value, both checked
    }

    Step Run(const std::uint8_t*& in, std::size_t& inLeft, std::uint8_t*& out,
             std::size_t& outLeft) override {
        if (!HeaderAcceptable(in, inLeft)) {
            return Step::DataError;
        }
        const auto inRun = static_cast<std::uint32_t>(std::min(inLeft, kMaxRun));
        const auto outRun = static_cast<std::uint32_t>(std::min(outLeft, kMaxRun));
        // ISA-L's input pointer is not const; it never writes through it.
        state_.next_in = const_cast<std::uint8_t*>(in);
        state_.avail_in = inRun;
        state_.next_out = out;
        state_.avail_out = outRun;
        const int result = isal_.inflate(&state_);
        const std::size_t consumed = inRun - state_.avail_in;
        const std::size_t made = outRun - state_.avail_out;
        in += consumed;
        inLeft -= consumed;
        consumed_ += consumed;
        out += made;
        outLeft -= made;
        if (result == ISAL_NEED_DICT || result < 0) {
            return Step::DataError; // damaged, a wrong check value, a preset dictionary
        }
        return state_.block_state == ISAL_BLOCK_FINISH ? Step::End : Step::More;
    }

    // ISA-L keeps the tail of each input it is handed in a buffer of its own and decodes near
    // the ends of its buffers on a slower road: runs over small pieces pay both often.
    std::size_t StagingBytes() const noexcept override { return std::size_t{256} << 10; }

private:
    // The stream's two header bytes, checked here by zlib's rules as they arrive (a piece may hold
    // only one of them): ISA-L takes any window size, and over input handed in small pieces it
    // can pass a preset-dictionary flag by. False once a rule is broken.
    bool HeaderAcceptable(const std::uint8_t* in, std::size_t inLeft) {
        for (std::uint64_t k = consumed_; k < 2 && k - consumed_ < inLeft; ++k) {
            header_[k] = in[k - consumed_];
            seen_ = static_cast<int>(k) + 1;
        }
        if (seen_ >= 1 && ((header_[0] & 0x0F) != 8 || (header_[0] >> 4) > 7)) {
            return false; // not deflate, or a window over 32 KiB
        }
        return seen_ < 2 || ((header_[0] * 256 + header_[1]) % 31 == 0 && (header_[1] & 0x20) == 0);
    }

    const IsalCalls& isal_;
    // Not zeroed: isal_inflate_init sets every field the inflater reads before it writes it, and
    // the state's 87 KB (most of it the output staging buffer) would otherwise be written, and
    // its pages faulted in, once per load whatever the image's size.
    inflate_state state_;
    std::uint64_t consumed_ = 0; // input bytes consumed so far
    std::uint8_t header_[2] = {};
    int seen_ = 0; // header bytes seen so far
};

} // namespace

// Where ISA-L could not be bound there is no stream, and Uncompress says why it cannot inflate.
bool InflaterStreams() {
    return Isal() != nullptr;
}

std::unique_ptr<InflateStream> OpenInflateStream() {
    const IsalCalls* isal = Isal();
    if (isal == nullptr) {
        return nullptr;
    }
    return std::make_unique<IsalStream>(*isal);
}

InflateStatus Uncompress(std::uint8_t* dst, std::size_t& dstLen, const std::uint8_t* src,
                         std::size_t srcLen) {
    if (Isal() == nullptr) {
        return InflateStatus::Unavailable;
    }
    std::unique_ptr<InflateStream> stream;
    try {
        stream = OpenInflateStream();
    } catch (const std::bad_alloc&) {
        return InflateStatus::MemoryError;
    }
    const InflatePiece whole{src, srcLen};
    PieceListInput input({&whole, 1});
    BufferOutput output(dst, dstLen);
    std::size_t produced = 0;
    const InflateStatus status = InflatePieces(*stream, input, output, produced);
    if (status == InflateStatus::Ok) {
        dstLen = produced;
    }
    return status;
}

const char* InflaterName() {
    return "ISA-L";
}

std::string InflaterVersion() {
    // ISA-L says only its headers' version.
    return std::string(InflaterName()) + " " + std::to_string(ISAL_MAJOR_VERSION) + "." +
           std::to_string(ISAL_MINOR_VERSION) + "." + std::to_string(ISAL_PATCH_VERSION);
}

std::string InflaterUnavailableReason() {
    if (!BindsIsalAtRunTime()) {
        return std::string(InflaterName()) + " is linked into the library and always available";
    }
    const std::string why = IsalUnavailableReason();
    if (why.empty()) {
        return std::string(InflaterName()) + " is loaded and available";
    }
    return std::string(InflaterName()) + " could not be loaded: " + why;
}

} // namespace orvane::platform
