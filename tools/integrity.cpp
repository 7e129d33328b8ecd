#include "tools/integrity.h"

#include <algorithm>
#include <array>
#include <limits>

#include <zlib.h>

namespace orvane::tool {

namespace {

constexpr std::array<std::uint8_t, 8> kSignature = {137, 80, 78, 71, 13, 10, 26, 10};
constexpr std::size_t kRecordOverhead = 12; // length, type and CRC fields
constexpr std::size_t kScratchSize = 64 * 1024;

std::uint32_t BigEndian32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
           std::uint32_t{p[3]};
}

// Inflates the IDAT data piece by piece, throwing the output away: only its size is kept.
class StreamInflater {
public:
    StreamInflater() { ok_ = inflateInit(&stream_) == Z_OK; }
    ~StreamInflater() {
        if (ok_) {
            inflateEnd(&stream_);
        }
    }
    StreamInflater(const StreamInflater&) = delete;
    StreamInflater& operator=(const StreamInflater&) = delete;

    void Feed(const std::uint8_t* data, std::size_t size, Inflation& out) {
        out.checked = true;
        if (!ok_) {
            out.problem = "the inflater could not be started";
            return;
        }
        while (size > 0 && !out.complete && out.problem.empty()) {
            const std::size_t piece = std::min<std::size_t>(size, std::numeric_limits<uInt>::max());
            stream_.next_in = const_cast<Bytef*>(data); // zlib does not write its input
            stream_.avail_in = static_cast<uInt>(piece);
            while (stream_.avail_in > 0 && !out.complete && out.problem.empty()) {
                stream_.next_out = scratch_.data();
                stream_.avail_out = static_cast<uInt>(scratch_.size());
                const int rc = inflate(&stream_, Z_NO_FLUSH);
                out.bytes += scratch_.size() - stream_.avail_out;
                if (rc == Z_STREAM_END) {
                    out.complete = true;
                } else if (rc == Z_NEED_DICT) {
                    out.problem = "the zlib stream asks for a preset dictionary";
                } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
                    out.problem = stream_.msg != nullptr ? stream_.msg : "damaged zlib stream";
                }
            }
            data += piece;
            size -= piece;
        }
    }

    void Finish(Inflation& out) const {
        if (out.checked && !out.complete && out.problem.empty()) {
            out.problem = "the image data ends before its zlib stream does";
        }
    }

private:
    z_stream stream_{};
    bool ok_ = false;
    std::array<Bytef, kScratchSize> scratch_{};
};

} // namespace

Integrity CheckIntegrity(const Bytes& file) {
    Integrity result;
    if (file.size() < kSignature.size() ||
        !std::equal(kSignature.begin(), kSignature.end(), file.begin())) {
        result.walkStopped = "the file does not start with the PNG signature";
        return result;
    }
    StreamInflater inflater;
    std::size_t at = kSignature.size();
    for (std::int32_t ordinal = 1;; ++ordinal) {
        if (file.size() - at < kRecordOverhead) {
            result.walkStopped = "the file ends before its IEND record";
            break;
        }
        const std::uint32_t length = BigEndian32(file.data() + at);
        const std::uint8_t* type = file.data() + at + 4;
        const std::string typeText(type, type + 4);
        if (length > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()) ||
            file.size() - at - kRecordOverhead < length) {
            result.walkStopped =
                "record " + std::to_string(ordinal) + " runs past the end of the file";
            break;
        }
        const std::uint8_t* data = type + 4;
        const std::uint32_t stored = BigEndian32(data + length);
        const std::uint32_t computed =
            static_cast<std::uint32_t>(crc32(crc32(0L, type, 4), data, static_cast<uInt>(length)));
        if (stored != computed) {
            result.crcErrors.push_back(
                {ordinal, typeText, static_cast<std::int64_t>(at), stored, computed});
        }
        if (typeText == "IDAT") {
            inflater.Feed(data, length, result.inflation);
        }
        at += kRecordOverhead + length;
        if (typeText == "IEND") {
            if (at < file.size()) {
                result.bytesAfterIend = static_cast<std::int64_t>(file.size() - at);
            }
            break;
        }
    }
    inflater.Finish(result.inflation);
    return result;
}

} // namespace orvane::tool
