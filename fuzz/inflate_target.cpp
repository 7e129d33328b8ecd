// The parallel inflater against the serial inflater and zlib's uncompress. The input's first
// bytes choose a deflate encoding (level, strategy, flushes), the damage done to the stream, the
// pieces it is held in and the parts it is split into; the rest is the data compressed (or, by
// one choice, the stream itself). Whatever it answers, the parallel inflater's status must be the
// serial inflater's, and on success its bytes too; whenever zlib succeeds both must, with zlib's
// bytes and the same zero tail. The serial inflater may accept more than zlib (ISA-L takes code
// sets zlib refuses as incomplete), so zlib's failure alone proves nothing. The parts run on the
// caller's thread alone: the coverage the fuzzer is guided by, and so the inputs it tries, must
// not depend on how threads are scheduled.
#include <algorithm>
#include <cstdint>
#include <vector>

#include <zlib.h>

#include "fuzz/harness.h"
#include "platform/parallel_inflate.h"

namespace {

using orvane::platform::InflatePiece;
using orvane::platform::InflateStatus;

// Reads choices from the front of the input, zero once it runs out.
struct Choices {
    const std::uint8_t* data;
    std::size_t size;
    std::uint32_t Next() {
        std::uint32_t v = 0;
        for (int k = 0; k < 4; ++k) {
            v = (v << 8) | (size > 0 ? (--size, *data++) : 0u);
        }
        return v;
    }
};

std::vector<std::uint8_t> Compress(const std::uint8_t* data, std::size_t size, int level,
                                   int strategy, int flush, std::size_t every) {
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, 15, 8, strategy) != Z_OK) {
        return {};
    }
    std::vector<std::uint8_t> out(deflateBound(&z, static_cast<uLong>(size)) + size / 8 + 1024);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    std::size_t at = 0;
    do {
        const std::size_t run = std::min(every, size - at);
        z.next_in = const_cast<Bytef*>(data + at);
        z.avail_in = static_cast<uInt>(run);
        at += run;
        deflate(&z, at == size ? Z_FINISH : flush);
    } while (at < size);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using orvane::fuzz::Require;
    Choices c{data, size};
    const std::uint32_t encoding = c.Next();
    const std::uint32_t damage = c.Next();
    const std::uint32_t layout = c.Next();
    const std::uint32_t seed = c.Next();
    // The rest, repeated to a length chosen up front so that streams have many blocks.
    std::vector<std::uint8_t> raw(c.data, c.data + c.size);
    const std::size_t length =
        std::min<std::size_t>(raw.size() * (1 + (encoding >> 24) % 64), std::size_t{1} << 20);
    std::uint32_t mix = seed | 1;
    for (std::size_t k = raw.size(); k < length && !raw.empty(); ++k) {
        mix = mix * 1103515245u + 12345u;
        raw.push_back(static_cast<std::uint8_t>(raw[k % c.size] + ((mix >> 28) == 0 ? mix : 0)));
    }

    std::vector<std::uint8_t> stream;
    if ((encoding & 0xF) == 15) {
        stream.assign(c.data, c.data + c.size); // the input as a stream of its own
    } else {
        static constexpr int kStrategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE,
                                              Z_FIXED};
        static constexpr int kFlushes[] = {Z_NO_FLUSH, Z_SYNC_FLUSH, Z_FULL_FLUSH, Z_BLOCK,
                                           Z_PARTIAL_FLUSH};
        const int level = static_cast<int>((encoding & 0xF) % 10);
        const int strategy = kStrategies[(encoding >> 4) % 5];
        const int flush = kFlushes[(encoding >> 8) % 5];
        const std::size_t every = 64 + ((encoding >> 12) & 0xFFF) * 64;
        stream = Compress(raw.data(), raw.size(), level, strategy, flush, every);
    }
    for (unsigned k = 0; k < damage % 4 && !stream.empty(); ++k) {
        mix = mix * 1103515245u + 12345u;
        stream[mix % stream.size()] ^= static_cast<std::uint8_t>(1 + (damage >> (8 + k * 8)));
    }

    // Pieces and parts at places drawn from the seed.
    std::vector<std::size_t> cuts{0, stream.size()};
    for (unsigned k = 0; k < layout % 8; ++k) {
        mix = mix * 1103515245u + 12345u;
        cuts.push_back(stream.empty() ? 0 : mix % (stream.size() + 1));
    }
    std::sort(cuts.begin(), cuts.end());
    std::vector<InflatePiece> pieces;
    for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
        pieces.push_back({stream.data() + cuts[k], cuts[k + 1] - cuts[k]});
    }
    std::vector<std::uint64_t> splits;
    for (unsigned k = 0; k < (layout >> 8) % 9 && stream.size() > 2; ++k) {
        mix = mix * 1103515245u + 12345u;
        splits.push_back(16 + mix % (stream.size() * 8 - 16));
    }
    std::sort(splits.begin(), splits.end());

    // The capacity: the data's length, or a little less or more.
    const std::size_t capacity = std::max<std::size_t>(
        1, raw.size() + ((layout >> 16) % 3 == 0 ? 0 : ((layout >> 16) % 3 == 1 ? 17 : 0)) -
               ((layout >> 16) % 3 == 2 && raw.size() > 1 ? 1 : 0));
    std::vector<std::uint8_t> expected(capacity);
    uLongf expectedSize = static_cast<uLongf>(capacity);
    const bool zlibOk = uncompress(expected.data(), &expectedSize, stream.data(),
                                   static_cast<uLong>(stream.size())) == Z_OK;
    if (!zlibOk) {
        std::fill(expected.begin(), expected.end(), 0);
    }
    std::vector<std::uint8_t> got(capacity);
    std::size_t gotSize = capacity;
    const InflateStatus status =
        orvane::platform::ParallelInflateAt(pieces, got.data(), gotSize, splits, nullptr, 1);
    std::vector<std::uint8_t> serial(capacity);
    std::size_t serialSize = capacity;
    const InflateStatus serialStatus =
        orvane::platform::SerialInflate(pieces, serial.data(), serialSize);
    Require(status == serialStatus, "the serial inflater's status");
    if (status == InflateStatus::Ok) {
        Require(gotSize == serialSize &&
                    std::equal(got.begin(), got.begin() + gotSize, serial.begin()),
                "the serial inflater's bytes");
    }
    if (zlibOk) {
        Require(status == InflateStatus::Ok, "what zlib inflates, the parallel inflater does");
        Require(gotSize == expectedSize && got == expected, "zlib's bytes and zero tail");
    }

    // The streamed form: parts of 1 to 4096 stored bytes, memory of 64 KiB to 512 KiB.
    std::vector<std::uint8_t> streamed;
    std::size_t produced = 0;
    const std::size_t partBytes = 1 + (seed >> 8) % 4096;
    const std::size_t memoryBytes = (std::size_t{64} << 10) * (1 + (seed >> 20) % 8);
    const InflateStatus streamStatus = orvane::platform::ParallelInflateTo(
        pieces, capacity, 2, partBytes, memoryBytes,
        [&](const std::uint8_t* bytes, std::size_t n) {
            streamed.insert(streamed.end(), bytes, bytes + n);
        },
        produced);
    Require(streamStatus == serialStatus, "the streamed form's status is the serial inflater's");
    Require(produced == streamed.size(), "the streamed form counts the bytes it hands on");
    if (streamStatus == InflateStatus::Ok) {
        Require(produced == serialSize &&
                    std::equal(streamed.begin(), streamed.end(), serial.begin()),
                "the streamed form's bytes are the serial inflater's");
    }
    return 0;
}
