// Resumed runs over zlib's raw inflate, for the builds whose inflater is not ISA-L: Z_BLOCK
// stops it at each block boundary, where it ends when the boundary is the next stop.
#include "platform/resume_inflate.h"

#include <algorithm>
#include <limits>
#include <optional>

#include <zlib.h>

namespace orvane::platform {

namespace {

constexpr std::size_t kMaxRun = std::numeric_limits<uInt>::max();

// A raw inflater, ended on every road out.
class RawInflater {
public:
    RawInflater() { ready_ = inflateInit2(&z_, -15) == Z_OK; }
    ~RawInflater() {
        if (ready_) {
            inflateEnd(&z_);
        }
    }
    RawInflater(const RawInflater&) = delete;
    RawInflater& operator=(const RawInflater&) = delete;
    bool Ready() const noexcept { return ready_; }
    z_stream& Stream() noexcept { return z_; }

private:
    z_stream z_{};
    bool ready_ = false;
};

} // namespace

DecodeResult ResumeInflate(std::span<const InflatePiece> pieces, std::uint64_t fromBit,
                           ResumeStops& stops, const std::uint8_t* window, std::size_t windowSize,
                           SymbolOutput<std::uint8_t>& out) {
    using End = DecodeResult::End;
    DecodeResult result;
    RawInflater inflater;
    if (!inflater.Ready()) {
        return result;
    }
    z_stream& z = inflater.Stream();
    if (windowSize > 0 && inflateSetDictionary(&z, window, static_cast<uInt>(windowSize)) != Z_OK) {
        return result;
    }
    // The piece holding the first byte, and the bits of that byte already used.
    std::size_t piece = 0;
    std::uint64_t pieceStart = 0;
    const std::uint64_t firstByte = fromBit / 8;
    while (piece < pieces.size() && pieceStart + pieces[piece].size <= firstByte) {
        pieceStart += pieces[piece].size;
        ++piece;
    }
    if (piece == pieces.size()) {
        return result;
    }
    std::uint64_t inAt = firstByte; // the stream offset of z.next_in
    const std::uint8_t* next = pieces[piece].data + (firstByte - pieceStart);
    std::size_t left = static_cast<std::size_t>(pieces[piece].size - (firstByte - pieceStart));
    if (const unsigned used = static_cast<unsigned>(fromBit % 8); used != 0) {
        if (inflatePrime(&z, static_cast<int>(8 - used), *next >> used) != Z_OK) {
            return result;
        }
        ++next;
        --left;
        ++inAt;
    }
    // The stop asked for last (none asked yet while `asked` is false).
    std::optional<std::uint64_t> stop;
    bool asked = false;
    bool moreInput = true;
    for (;;) {
        while (left == 0 && moreInput) {
            if (++piece >= pieces.size()) {
                moreInput = false;
                break;
            }
            next = pieces[piece].data;
            left = pieces[piece].size;
        }
        if (out.room == out.size && out.store != nullptr && out.size < out.limit) {
            GrowSymbolOutput(out, std::size_t{1} << 20);
        }
        // At the limit, one byte of scratch room tells a stream that ends there from one that
        // would go on.
        std::uint8_t probe = 0;
        const bool probing = out.room == out.size;
        const auto inRun = static_cast<uInt>(std::min(left, kMaxRun));
        const auto outRun =
            probing ? uInt{1} : static_cast<uInt>(std::min(out.room - out.size, kMaxRun));
        z.next_in = const_cast<Bytef*>(next);
        z.avail_in = inRun;
        z.next_out = probing ? &probe : out.data + out.size;
        z.avail_out = outRun;
        const int r = inflate(&z, Z_BLOCK);
        const std::size_t consumed = inRun - z.avail_in;
        next += consumed;
        left -= consumed;
        inAt += consumed;
        if (probing && z.avail_out == 0) {
            result.end = End::Full;
            return result;
        }
        out.size += probing ? 0 : outRun - z.avail_out;
        const std::uint64_t pos = inAt * 8 - static_cast<unsigned>(z.data_type & 63);
        if (r == Z_STREAM_END) {
            result.end = End::Final;
            result.endBit = pos;
            return result;
        }
        if (r != Z_OK && r != Z_BUF_ERROR) {
            return result;
        }
        if ((z.data_type & 128) != 0 && (z.data_type & 64) != 0 && pos > fromBit) {
            result.end = End::Final; // the final block's end
            result.endBit = pos;
            return result;
        }
        if ((z.data_type & 128) != 0 && pos > fromBit && pos >= stops.Floor()) {
            // A block boundary: a stop when it is the next one asked for.
            if (!asked) {
                stop = stops.Next();
                asked = true;
            }
            while (stop && *stop < pos) {
                stop = stops.Next();
            }
            if (stop && *stop == pos) {
                result.end = End::Boundary;
                result.endBit = pos;
                return result;
            }
        }
        if (r == Z_BUF_ERROR && left == 0 && !moreInput) {
            return result; // the stream ends inside a block
        }
    }
}

std::uint32_t ResumeAdler32(std::uint32_t adler, const std::uint8_t* data, std::size_t size) {
    return static_cast<std::uint32_t>(adler32_z(adler, data, size));
}

} // namespace orvane::platform
