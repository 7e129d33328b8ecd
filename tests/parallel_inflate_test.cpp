// The parallel inflater against zlib's uncompress: streams of every block type, level and flush,
// held in random pieces and split into random parts; damaged, short and dictionary streams give
// the serial inflater's answer; the PNG suite's image data inflates to the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <zlib.h>

#include "platform/adler32_sum.h"
#include "platform/deflate_block_finder.h"
#include "platform/deflate_decode.h"
#include "platform/parallel_inflate.h"
#include "platform/resume_inflate.h"
#include "support/read_all.h"
#include "support/record_walk.h"
#include "support/suite_dir.h"

namespace orvane::platform {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Data with long and short repeats and stretches of noise, as image rows have.
Bytes SampleData(std::size_t size, std::uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes data;
    data.reserve(size);
    while (data.size() < size) {
        const unsigned kind = rng() % 4;
        const std::size_t run = 1 + rng() % 400;
        if (kind == 0 || data.size() < 64) {
            for (std::size_t k = 0; k < run; ++k) {
                data.push_back(static_cast<std::uint8_t>(rng()));
            }
        } else if (kind == 1) {
            data.insert(data.end(), run, static_cast<std::uint8_t>(rng() % 4));
        } else {
            // A repeat from up to 40 KiB back: some reach past a part's 32 KiB window.
            const std::size_t back = 1 + rng() % std::min<std::size_t>(data.size(), 40000);
            for (std::size_t k = 0; k < run; ++k) {
                data.push_back(data[data.size() - back]);
            }
        }
    }
    data.resize(size);
    return data;
}

struct Encoding {
    const char* name;
    int level;
    int strategy;
    int flush; // used every flushEvery bytes of input
    std::size_t flushEvery;
};

Bytes Compress(const Bytes& data, const Encoding& e, const Bytes& dictionary = {}) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, e.level, Z_DEFLATED, 15, 8, e.strategy), Z_OK);
    if (!dictionary.empty()) {
        deflateSetDictionary(&z, dictionary.data(), static_cast<uInt>(dictionary.size()));
    }
    Bytes out(deflateBound(&z, static_cast<uLong>(data.size())) + data.size() / 64 + 1024);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    std::size_t at = 0;
    const std::size_t step = e.flushEvery == 0 ? data.size() : e.flushEvery;
    while (at < data.size()) {
        const std::size_t run = std::min(step, data.size() - at);
        z.next_in = const_cast<Bytef*>(data.data() + at);
        z.avail_in = static_cast<uInt>(run);
        at += run;
        const int flush = at == data.size() ? Z_FINISH : (e.flushEvery ? e.flush : Z_NO_FLUSH);
        deflate(&z, flush);
    }
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// The stream cut into pieces at random places (empty ones among them).
std::vector<InflatePiece> Pieces(const Bytes& stream, std::mt19937& rng, unsigned count) {
    std::vector<std::size_t> cuts{0, stream.size()};
    for (unsigned k = 0; k < count; ++k) {
        cuts.push_back(rng() % (stream.size() + 1));
    }
    std::sort(cuts.begin(), cuts.end());
    std::vector<InflatePiece> pieces;
    for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
        pieces.push_back({stream.data() + cuts[k], cuts[k + 1] - cuts[k]});
    }
    return pieces;
}

std::vector<std::uint64_t> RandomSplits(std::size_t streamBytes, std::mt19937& rng,
                                        unsigned count) {
    std::vector<std::uint64_t> splits;
    for (unsigned k = 0; k < count; ++k) {
        splits.push_back(16 + rng() % (streamBytes * 8 - 16));
    }
    std::sort(splits.begin(), splits.end());
    return splits;
}

struct Outcome {
    InflateStatus status;
    Bytes bytes; // the whole buffer, tail included
};

Outcome Reference(const Bytes& stream, std::size_t capacity) {
    Outcome o{InflateStatus::Ok, Bytes(capacity)};
    uLongf produced = static_cast<uLongf>(capacity);
    const int r =
        uncompress(o.bytes.data(), &produced, stream.data(), static_cast<uLong>(stream.size()));
    o.status = r == Z_OK
                   ? InflateStatus::Ok
                   : (r == Z_BUF_ERROR ? InflateStatus::BufferError : InflateStatus::DataError);
    if (r == Z_OK) {
        o.bytes.resize(produced);
        o.bytes.resize(capacity); // the tail stays zero
    }
    return o;
}

Outcome Parallel(std::span<const InflatePiece> pieces, std::size_t capacity,
                 std::span<const std::uint64_t> splits, ParallelInflateStats* stats = nullptr,
                 unsigned threads = 0) {
    Outcome o{InflateStatus::Ok, Bytes(capacity)};
    std::size_t produced = capacity;
    o.status = ParallelInflateAt(pieces, o.bytes.data(), produced, splits, stats, threads);
    return o;
}

Outcome Serial(std::span<const InflatePiece> pieces, std::size_t capacity) {
    Outcome o{InflateStatus::Ok, Bytes(capacity)};
    std::size_t produced = capacity;
    o.status = SerialInflate(pieces, o.bytes.data(), produced);
    return o;
}

// The serial inflater's stream into one buffer: its status and the bytes it wrote before it,
// which a streamed inflation must hand on exactly.
Outcome SerialStream(std::span<const InflatePiece> pieces, std::size_t capacity) {
    Outcome o{InflateStatus::Ok, Bytes(capacity)};
    const auto stream = OpenInflateStream();
    PieceListInput input(pieces);
    BufferOutput output(o.bytes.data(), capacity);
    std::size_t produced = 0;
    o.status = InflatePieces(*stream, input, output, produced);
    o.bytes.resize(produced);
    return o;
}

// The streamed form: the bytes its sink took, in `stretch`-byte stretches at most.
Outcome Streamed(std::span<const InflatePiece> pieces, std::size_t capacity, unsigned threads,
                 std::size_t partBytes, std::size_t stretch, ParallelInflateStats* stats = nullptr,
                 std::size_t memory = std::size_t{4} << 20) {
    Outcome o{InflateStatus::Ok, {}};
    bool oversized = false;
    std::size_t produced = 0;
    o.status = ParallelInflateTo(
        pieces, capacity, threads, partBytes, memory,
        [&](const std::uint8_t* data, std::size_t size) {
            oversized = oversized || size == 0 || size > stretch;
            o.bytes.insert(o.bytes.end(), data, data + size);
        },
        produced, stretch, stats);
    EXPECT_FALSE(oversized);
    EXPECT_EQ(produced, o.bytes.size());
    return o;
}

const Encoding kEncodings[] = {
    {"stored", 0, Z_DEFAULT_STRATEGY, Z_NO_FLUSH, 0},
    {"level1", 1, Z_DEFAULT_STRATEGY, Z_NO_FLUSH, 0},
    {"level2", 2, Z_DEFAULT_STRATEGY, Z_NO_FLUSH, 0},
    {"level3", 3, Z_DEFAULT_STRATEGY, Z_NO_FLUSH, 0},
    {"level4", 4, Z_DEFAULT_STRATEGY, Z_NO_FLUSH, 0},
    {"level5", 5, Z_DEFAULT_STRATEGY, Z_NO_FLUSH, 0},
    {"level6", 6, Z_DEFAULT_STRATEGY, Z_NO_FLUSH, 0},
    {"level7", 7, Z_DEFAULT_STRATEGY, Z_NO_FLUSH, 0},
    {"level8", 8, Z_DEFAULT_STRATEGY, Z_NO_FLUSH, 0},
    {"level9", 9, Z_DEFAULT_STRATEGY, Z_NO_FLUSH, 0},
    {"fixed", 6, Z_FIXED, Z_NO_FLUSH, 0},
    {"huffman", 6, Z_HUFFMAN_ONLY, Z_NO_FLUSH, 0},
    {"rle", 6, Z_RLE, Z_NO_FLUSH, 0},
    {"filtered", 6, Z_FILTERED, Z_NO_FLUSH, 0},
    {"fullflush", 6, Z_DEFAULT_STRATEGY, Z_FULL_FLUSH, 20000},
    {"syncflush", 6, Z_DEFAULT_STRATEGY, Z_SYNC_FLUSH, 7000},
    {"fixedsync", 6, Z_FIXED, Z_SYNC_FLUSH, 3000},
    {"storedsync", 0, Z_DEFAULT_STRATEGY, Z_SYNC_FLUSH, 5000},
};

TEST(ParallelInflate, EqualsUncompressOverEveryEncodingPieceAndPartSplit) {
    const Bytes data = SampleData(300000, 7);
    std::mt19937 rng(11);
    for (const Encoding& e : kEncodings) {
        SCOPED_TRACE(e.name);
        const Bytes stream = Compress(data, e);
        const Outcome expected = Reference(stream, data.size());
        ASSERT_EQ(expected.status, InflateStatus::Ok);
        for (int round = 0; round < 12; ++round) {
            const auto pieces = Pieces(stream, rng, rng() % 6);
            const auto splits = RandomSplits(stream.size(), rng, 1 + rng() % 7);
            // A thread for each part, and every part on the caller's thread alone.
            for (const unsigned threads : {0u, 1u}) {
                ParallelInflateStats stats;
                const Outcome got = Parallel(pieces, data.size(), splits, &stats, threads);
                ASSERT_EQ(got.status, InflateStatus::Ok) << "round " << round << ", " << threads;
                ASSERT_EQ(got.bytes, expected.bytes) << "round " << round << ", " << threads;
                EXPECT_FALSE(stats.serial) << "round " << round << ", " << threads;
            }
            // In rounds of parts, the bytes taken whole or in odd stretches, within memory from
            // none (each part in the least room, decoded again where it passes it) to 4 MiB.
            const unsigned threads = 1 + rng() % 7;
            const std::size_t partBytes = 1 + rng() % (stream.size() / 3 + 1);
            const std::size_t stretch = round % 2 == 0 ? data.size() : 1 + rng() % 5000;
            const std::size_t memory = round % 3 == 0 ? 0 : (std::size_t{1} << 20) * (rng() % 5);
            const std::string trace = "round " + std::to_string(round) + ", parts of " +
                                      std::to_string(partBytes) + ", memory " +
                                      std::to_string(memory);
            ParallelInflateStats stats;
            const Outcome streamed =
                Streamed(pieces, data.size(), threads, partBytes, stretch, &stats, memory);
            ASSERT_EQ(streamed.status, InflateStatus::Ok) << trace;
            ASSERT_EQ(streamed.bytes, data) << trace;
            EXPECT_FALSE(stats.serial) << trace;
        }
    }
}

// The parallel road must be taken, and its guesses right, on a stream of many dynamic blocks:
// a road that always fell back, or always decoded again, would pass the equality checks.
TEST(ParallelInflate, GuessesDynamicBlockStartsRight) {
    const Bytes data = SampleData(2000000, 3);
    const Bytes stream = Compress(data, {"level6", 6, Z_DEFAULT_STRATEGY, Z_NO_FLUSH, 0});
    const InflatePiece whole{stream.data(), stream.size()};
    std::vector<std::uint64_t> splits;
    for (unsigned k = 1; k < 6; ++k) {
        splits.push_back(stream.size() * 8 * k / 6);
    }
    ParallelInflateStats stats;
    const Outcome got = Parallel({&whole, 1}, data.size(), splits, &stats);
    ASSERT_EQ(got.status, InflateStatus::Ok);
    EXPECT_EQ(got.bytes, data);
    EXPECT_FALSE(stats.serial);
    EXPECT_EQ(stats.parts, 6u);
    EXPECT_LT(stats.guessedWrong, stats.parts - 1);

    // In rounds of three parts of a twelfth of the stream, the bytes handed on in odd stretches.
    ParallelInflateStats rounds;
    const Outcome streamed =
        Streamed({&whole, 1}, data.size(), 3, stream.size() / 12, 4099, &rounds);
    ASSERT_EQ(streamed.status, InflateStatus::Ok);
    EXPECT_EQ(streamed.bytes, data);
    EXPECT_FALSE(rounds.serial);
    EXPECT_GE(rounds.parts, 12u);
    EXPECT_LT(rounds.guessedWrong, rounds.parts / 2);
}

// A stream whose every stretch repeats the 30,000 bytes before it, a few bytes changed: each part
// copies from the window before it all through, so its markers never clear and its guess does not
// pay. After the first few guessed parts the workers end and the caller decodes the rest in order
// (the same bytes, never the serial stream), where the guessing of noise whose repeats reach
// only 1,000 bytes back (its markers clear soon after each part's start) goes on to its end.
TEST(ParallelInflate, StreamsWhoseMarkersNeverClearStopGuessing) {
    std::mt19937 rng(29);
    Bytes data(30000);
    for (std::uint8_t& b : data) {
        b = static_cast<std::uint8_t>(rng());
    }
    while (data.size() < 12000000) {
        data.push_back(rng() % 500 == 0 ? static_cast<std::uint8_t>(rng())
                                        : data[data.size() - 30000]);
    }
    const Encoding blocks{"level6, a block each 64 KiB", 6, Z_DEFAULT_STRATEGY, Z_BLOCK, 65536};
    const Bytes stream = Compress(data, blocks);
    Bytes paid(1000);
    for (std::uint8_t& b : paid) {
        b = static_cast<std::uint8_t>(rng());
    }
    while (paid.size() < 6000000) {
        const std::size_t run = 8 + rng() % 56;
        const std::size_t back = run + rng() % 1000;
        for (std::size_t k = 0; k < run; ++k) {
            paid.push_back(rng() % 2 == 0 ? static_cast<std::uint8_t>(rng())
                                          : paid[paid.size() - back]);
        }
    }
    const Bytes paying = Compress(paid, blocks);
    for (const unsigned threads : {2u, 4u, 6u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        {
            const InflatePiece whole{stream.data(), stream.size()};
            ParallelInflateStats stats;
            const Outcome got = Streamed({&whole, 1}, data.size(), threads, stream.size() / 32,
                                         65536, &stats, std::size_t{8} << 20);
            ASSERT_EQ(got.status, InflateStatus::Ok);
            EXPECT_EQ(got.bytes, data);
            EXPECT_FALSE(stats.serial);
            EXPECT_TRUE(stats.stoppedGuessing);
            EXPECT_GE(stats.parts, 24u);
            // The first judged and those already on the workers' hands: a few parts' waste.
            EXPECT_LE(stats.guessed, 3 + 2 * (threads - 1));
        }
        {
            const InflatePiece whole{paying.data(), paying.size()};
            ParallelInflateStats stats;
            const Outcome got = Streamed({&whole, 1}, paid.size(), threads, paying.size() / 12,
                                         65536, &stats, std::size_t{8} << 20);
            ASSERT_EQ(got.status, InflateStatus::Ok);
            EXPECT_EQ(got.bytes, paid);
            EXPECT_FALSE(stats.stoppedGuessing);
            EXPECT_GE(stats.parts, 12u);
        }
    }
}

// A stream whose data turns from noise to text of a few words: parts sized by the noise's output
// per stored byte would pass their rooms there, and are decoded again from where the output so
// far ends, in bounded steps, never by the serial stream; the bytes are the stream's.
TEST(ParallelInflate, PartsThatWouldPassTheirRoomsAreDecodedAgainWithinThem) {
    std::mt19937 rng(17);
    Bytes data(300000);
    for (std::uint8_t& b : data) {
        b = static_cast<std::uint8_t>(rng());
    }
    std::vector<std::string> words;
    for (int k = 0; k < 40; ++k) {
        words.push_back(std::string(4 + rng() % 16, static_cast<char>('a' + rng() % 26)) +
                        std::to_string(rng() % 100));
    }
    while (data.size() < 3000000) {
        const std::string& w = words[rng() % words.size()];
        data.insert(data.end(), w.begin(), w.end());
    }
    const Bytes stream = Compress(data, {"level6", 6, Z_DEFAULT_STRATEGY, Z_NO_FLUSH, 0});
    const InflatePiece whole{stream.data(), stream.size()};
    for (const std::size_t memory : {std::size_t{0}, std::size_t{1} << 20}) {
        SCOPED_TRACE(memory);
        ParallelInflateStats stats;
        const Outcome streamed =
            Streamed({&whole, 1}, data.size(), 4, stream.size(), 65536, &stats, memory);
        ASSERT_EQ(streamed.status, InflateStatus::Ok);
        EXPECT_EQ(streamed.bytes, data);
        EXPECT_FALSE(stats.serial);
        EXPECT_GT(stats.overRoom, 0u);
    }
}

// A caller that stops taking bytes part way (a listener that ends the load) destroys the stream
// while its workers still decode parts ahead: the destructor waits for them and returns, and the
// bytes taken until then are the stream's first bytes.
TEST(ParallelInflate, StreamStoppedPartWayEndsItsWorkers) {
    const Bytes data = SampleData(3000000, 23);
    const Bytes stream = Compress(data, {"level6", 6, Z_DEFAULT_STRATEGY, Z_NO_FLUSH, 0});
    const InflatePiece whole{stream.data(), stream.size()};
    for (const unsigned threads : {2u, 4u, 7u}) {
        for (const std::size_t taken : {std::size_t{1}, std::size_t{70000}, data.size() / 2}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(taken));
            Bytes got(taken);
            {
                ParallelInflateStream parallel({&whole, 1}, data.size(), threads,
                                               stream.size() / 40, std::size_t{1} << 20);
                const std::uint8_t* in = nullptr;
                std::size_t inLeft = 0;
                std::uint8_t* out = got.data();
                std::size_t outLeft = taken;
                while (outLeft > 0) {
                    ASSERT_EQ(parallel.Run(in, inLeft, out, outLeft), InflateStream::Step::More);
                }
                EXPECT_FALSE(parallel.Stats().serial);
            }
            EXPECT_TRUE(std::equal(got.begin(), got.end(), data.begin()));
        }
    }
}

// Damaged bytes, a cut stream, a small capacity, a bad header and a preset dictionary: the
// serial inflater's status, and on success its bytes.
TEST(ParallelInflate, GivesTheSerialAnswerOnBadStreams) {
    const Bytes data = SampleData(200000, 5);
    const Bytes good = Compress(data, {"level6", 6, Z_DEFAULT_STRATEGY, Z_NO_FLUSH, 0});
    const Bytes dictionary(100, 7);
    std::mt19937 rng(19);
    std::vector<std::pair<std::string, std::pair<Bytes, std::size_t>>> cases;
    for (int k = 0; k < 40; ++k) {
        Bytes damaged = good;
        const int flips = 1 + static_cast<int>(rng() % 3);
        for (int f = 0; f < flips; ++f) {
            damaged[rng() % damaged.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
        }
        cases.push_back({"damaged" + std::to_string(k), {damaged, data.size()}});
    }
    cases.push_back({"cut", {Bytes(good.begin(), good.begin() + good.size() / 2), data.size()}});
    cases.push_back({"noadler", {Bytes(good.begin(), good.end() - 2), data.size()}});
    cases.push_back({"small", {good, data.size() - 1}});
    cases.push_back({"exact", {good, data.size()}});
    cases.push_back({"roomy", {good, data.size() + 5000}});
    Bytes trailing = good;
    trailing.insert(trailing.end(), 300, 0xAB);
    cases.push_back({"trailing", {trailing, data.size()}});
    Bytes header = good;
    header[0] = 0x88; // a 64 KiB window
    header[1] = static_cast<std::uint8_t>(31 - (0x88 * 256) % 31);
    cases.push_back({"window", {header, data.size()}});
    cases.push_back({"dictionary",
                     {Compress(data, {"level6", 6, Z_DEFAULT_STRATEGY, Z_NO_FLUSH, 0}, dictionary),
                      data.size()}});
    cases.push_back({"empty", {Bytes{}, data.size()}});
    for (const auto& [name, c] : cases) {
        SCOPED_TRACE(name);
        const auto& [stream, capacity] = c;
        const InflatePiece whole{stream.data(), stream.size()};
        const Outcome serial = Serial({&whole, stream.empty() ? 0u : 1u}, capacity);
        const auto pieces = Pieces(stream, rng, 3);
        const auto splits =
            stream.size() > 4 ? RandomSplits(stream.size(), rng, 4) : std::vector<std::uint64_t>{};
        const Outcome got = Parallel(pieces, capacity, splits);
        ASSERT_EQ(got.status, serial.status);
        if (serial.status == InflateStatus::Ok) {
            ASSERT_EQ(got.bytes, serial.bytes);
            ASSERT_EQ(got.bytes, Reference(stream, capacity).bytes);
        }
        // Streamed: the serial stream's status and, on success, its bytes (before an error the
        // serial inflater's own bytes depend on the room it is given and are not compared). The
        // streamed form stands on the serial stream, which an inflater of whole buffers lacks.
        if (!InflaterStreams()) {
            continue;
        }
        const Outcome serialStream = SerialStream(pieces, capacity);
        ASSERT_EQ(serialStream.status, serial.status);
        for (const std::size_t stretch : {capacity + 1, std::size_t{777}}) {
            const Outcome streamed = Streamed(pieces, capacity, 4, stream.size() / 6 + 1, stretch);
            ASSERT_EQ(streamed.status, serialStream.status) << stretch;
            if (serial.status == InflateStatus::Ok) {
                ASSERT_EQ(streamed.bytes, serialStream.bytes) << stretch;
            }
        }
    }
}

// A damaged stream whose error lies past the capacity, held in small pieces: the serial
// inflater stages such pieces, and where the inflater sees the error depends on the runs it is
// given, so a streamed form whose serial stream takes over must stage them the same way.
TEST(ParallelInflate, ATakenOverStreamReadsThePiecesAsTheSerialInflaterDoes) {
    const Bytes stream = {0x78, 0x01, 0xfb, 0xff, 0xff, 0xff, 0xff, 0xff, 0x76, 0xce, 0x19,
                          0x18, 0x18, 0x18, 0xfc, 0xd8, 0x01, 0x3f, 0xba, 0x06, 0x76};
    std::vector<InflatePiece> pieces;
    std::size_t at = 0;
    for (const std::size_t size : {0, 7, 6, 0, 3, 4, 1, 0}) {
        pieces.push_back({stream.data() + at, size});
        at += size;
    }
    const std::size_t capacity = 13;
    const Outcome serial = Serial(pieces, capacity);
    ASSERT_NE(serial.status, InflateStatus::Ok);
    if (!InflaterStreams()) {
        return;
    }
    for (const unsigned threads : {1u, 2u, 4u}) {
        const Outcome streamed =
            Streamed(pieces, capacity, threads, 2048, 64 << 10, nullptr, 448 << 10);
        EXPECT_EQ(streamed.status, serial.status) << threads;
    }
}

TEST(ParallelInflate, SuiteImageDataEqualsUncompress) {
    for (const auto& path : test::SuiteFiles()) {
        SCOPED_TRACE(path.filename().string());
        const Bytes file = test::ReadAll(path);
        std::vector<InflatePiece> pieces;
        Bytes joined;
        for (const test::Record& r : test::Records(file)) {
            if (r.type == "IDAT" && r.end <= file.size()) {
                pieces.push_back({file.data() + r.begin + 8, r.length});
                joined.insert(joined.end(), file.begin() + static_cast<std::ptrdiff_t>(r.begin) + 8,
                              file.begin() + static_cast<std::ptrdiff_t>(r.begin + 8 + r.length));
            }
        }
        if (joined.size() < 8) {
            continue;
        }
        const std::size_t capacity = 1 << 20;
        const Outcome expected = Reference(joined, capacity);
        std::mt19937 rng(static_cast<std::uint32_t>(joined.size()));
        const Outcome got = Parallel(pieces, capacity, RandomSplits(joined.size(), rng, 3));
        const Outcome serial = Serial(pieces, capacity);
        ASSERT_EQ(got.status, serial.status);
        if (expected.status == InflateStatus::Ok) {
            ASSERT_EQ(got.status, InflateStatus::Ok);
            ASSERT_EQ(got.bytes, expected.bytes);
        }
    }
}

// A block boundary of a zlib stream: its bit, the output before it, and whether the block
// before it was the final one (its bit then the end of the byte it ends in).
struct Boundary {
    std::uint64_t bit;
    std::size_t offset;
    bool final;
};

// Every block boundary of the stream after its header, by zlib's inflate stopped at each.
std::vector<Boundary> Boundaries(const Bytes& stream, std::size_t size) {
    z_stream z{};
    EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
    Bytes out(size);
    z.next_in = const_cast<Bytef*>(stream.data() + 2);
    z.avail_in = static_cast<uInt>(stream.size() - 2);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    std::vector<Boundary> found;
    int r = Z_OK;
    while (r == Z_OK) {
        r = inflate(&z, Z_BLOCK);
        const std::uint64_t bit = (2 + std::uint64_t{z.total_in}) * 8 - (z.data_type & 63);
        if (r == Z_OK && (z.data_type & 128) != 0 && (found.empty() || found.back().bit != bit)) {
            found.push_back({bit, z.total_out, false});
        }
    }
    EXPECT_EQ(r, Z_STREAM_END);
    // The final block ends in the byte before the Adler-32 value.
    found.push_back({(stream.size() - 4) * 8, z.total_out, true});
    inflateEnd(&z);
    return found;
}

// Stops from a list, all past the floor.
class ListedStops final : public ResumeStops {
public:
    explicit ListedStops(std::vector<std::uint64_t> stops) : stops_(std::move(stops)) {}
    std::uint64_t Floor() const override { return stops_.empty() ? ~std::uint64_t{0} : stops_[0]; }
    std::optional<std::uint64_t> Next() override {
        if (next_ == stops_.size()) {
            return std::nullopt;
        }
        return stops_[next_++];
    }

private:
    std::vector<std::uint64_t> stops_;
    std::size_t next_ = 0;
};

// A resumed run ends at the first stop the stream reaches at a block boundary, passing stops
// inside a block (just before and after a boundary, in the same byte), with the bytes of that
// stretch; with no stop reached, at the final block's end with the rest, and nothing written past
// it (a stop in the final block's last byte is probed with that byte's later bits cleared).
TEST(ParallelInflate, ResumedRunsEndAtTheFirstStopThatIsABlockStart) {
    const Bytes data = SampleData(400000, 21);
    for (const Encoding& e : {Encoding{"level6", 6, Z_DEFAULT_STRATEGY, Z_NO_FLUSH, 0},
                              Encoding{"fixed", 6, Z_FIXED, Z_NO_FLUSH, 0},
                              Encoding{"syncflush", 6, Z_DEFAULT_STRATEGY, Z_SYNC_FLUSH, 9000},
                              Encoding{"storedsync", 0, Z_DEFAULT_STRATEGY, Z_SYNC_FLUSH, 7000}}) {
        SCOPED_TRACE(e.name);
        const Bytes stream = Compress(data, e);
        const auto bounds = Boundaries(stream, data.size());
        ASSERT_GE(bounds.size(), 4u);
        ASSERT_TRUE(bounds.back().final);
        std::mt19937 rng(5);
        const auto pieces = Pieces(stream, rng, 9);
        const Boundary& last = bounds.back();
        for (std::size_t i = 0; i + 3 < bounds.size(); ++i) {
            const Boundary& from = bounds[i];
            const Boundary& to = bounds[i + 2];
            // The window: the output before `from`.
            const std::size_t window = std::min(from.offset, std::size_t{32768});
            const std::uint8_t* history = data.data() + from.offset - window;
            struct Case {
                std::vector<std::uint64_t> stops;
                bool reached; // at `to`; else at the final block's end
            };
            const Case cases[] = {
                {{to.bit - 1, to.bit}, true},
                {{to.bit - 3, to.bit + 2, to.bit + 9}, false},
                {{to.bit}, true},
                {{}, false},
                {{last.bit - 1 - rng() % 7}, false},
            };
            for (const Case& c : cases) {
                SCOPED_TRACE(testing::Message() << "from " << from.bit << " stops "
                                                << testing::PrintToString(c.stops));
                Bytes out(data.size() + 64, 0);
                SymbolOutput<std::uint8_t> o{out.data(), 0, out.size(), out.size(), nullptr};
                ListedStops stops(c.stops);
                const DecodeResult r = ResumeInflate(pieces, from.bit, stops, history, window, o);
                const Boundary& end = c.reached ? to : last;
                ASSERT_EQ(r.end,
                          c.reached ? DecodeResult::End::Boundary : DecodeResult::End::Final);
                if (c.reached) {
                    ASSERT_EQ(r.endBit, end.bit);
                } else {
                    ASSERT_EQ((r.endBit + 7) / 8, end.bit / 8);
                }
                ASSERT_EQ(o.size, end.offset - from.offset);
                Bytes expected(out.size(), 0);
                std::copy(data.begin() + static_cast<std::ptrdiff_t>(from.offset),
                          data.begin() + static_cast<std::ptrdiff_t>(end.offset), expected.begin());
                ASSERT_EQ(out, expected);
            }
            i += bounds.size() / 6; // a handful of starts per stream
        }
    }
}

TEST(ParallelInflate, BlockFinderFindsRealStartsAndSkipsFinalOnes) {
    // A dynamic block after a sync flush (an empty stored block, then a byte boundary).
    const Bytes data = SampleData(60000, 9);
    const Bytes stream = Compress(data, {"sync", 6, Z_DEFAULT_STRATEGY, Z_SYNC_FLUSH, 20000});
    // zlib's sync flush ends with 00 00 FF FF: the next block starts after it.
    std::size_t marker = 0;
    for (std::size_t k = 2; k + 4 <= stream.size(); ++k) {
        if (std::memcmp(stream.data() + k, "\x00\x00\xFF\xFF", 4) == 0) {
            marker = k + 4;
            break;
        }
    }
    ASSERT_NE(marker, 0u);
    const auto found = FindBlockStart(stream, marker * 8, stream.size() * 8);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, marker * 8);
    // Nothing plausible in a stretch of ones (every block final, type 3).
    const Bytes ones(4096, 0xFF);
    EXPECT_FALSE(FindBlockStart(ones, 0, ones.size() * 8).has_value());
}

// zlib's raw inflate over bytes [2, cut) of a zlib stream: whether the deflate data ends there.
bool RawStreamEnds(const Bytes& stream, std::size_t cut) {
    z_stream z{};
    EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
    Bytes out(std::size_t{1} << 20);
    z.next_in = const_cast<Bytef*>(stream.data() + 2);
    z.avail_in = static_cast<uInt>(cut - 2);
    int r = Z_OK;
    while (r == Z_OK) {
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        r = inflate(&z, Z_NO_FLUSH);
    }
    inflateEnd(&z);
    return r == Z_STREAM_END;
}

// The block decoder from a stream's first block, into bytes and into symbols: the data whole
// where its room holds it (rooms of the data's size and a few symbols either side, where the
// last literals and copies have little or no room to spare), Full where it does not; and with
// the stream cut at its last bytes and at random places, Final exactly where zlib's inflate
// ends too, never reading past the pieces.
template <class T>
void DecodeWholeStreams(const char* kind) {
    SCOPED_TRACE(kind);
    const Bytes data = SampleData(20000, 41);
    std::mt19937 rng(43);
    for (const Encoding& e : {Encoding{"stored", 0, Z_DEFAULT_STRATEGY, Z_NO_FLUSH, 0},
                              Encoding{"level1", 1, Z_DEFAULT_STRATEGY, Z_NO_FLUSH, 0},
                              Encoding{"level6", 6, Z_DEFAULT_STRATEGY, Z_NO_FLUSH, 0},
                              Encoding{"fixed", 6, Z_FIXED, Z_NO_FLUSH, 0},
                              Encoding{"huffman", 6, Z_HUFFMAN_ONLY, Z_NO_FLUSH, 0},
                              Encoding{"rle", 6, Z_RLE, Z_NO_FLUSH, 0}}) {
        SCOPED_TRACE(e.name);
        const Bytes stream = Compress(data, e);
        const auto pieces = Pieces(stream, rng, 7);
        for (const std::size_t limit :
             {data.size() / 2, data.size() - 17, data.size() - 2, data.size() - 1, data.size(),
              data.size() + 1, data.size() + 15, data.size() + 16, data.size() + 17}) {
            SCOPED_TRACE(limit);
            std::vector<T> symbols(limit);
            SymbolOutput<T> out{symbols.data(), 0, limit, limit, nullptr};
            PieceBits bits(pieces);
            bits.Seek(16);
            BlockDecoder decoder;
            const DecodeResult r = decoder.Run(bits, std::uint64_t{0} - 1, out);
            if (limit < data.size()) {
                ASSERT_EQ(r.end, DecodeResult::End::Full);
                continue;
            }
            ASSERT_EQ(r.end, DecodeResult::End::Final);
            ASSERT_EQ(out.size, data.size());
            ASSERT_TRUE(std::equal(data.begin(), data.end(), symbols.begin()));
        }
        std::vector<std::size_t> cuts;
        for (std::size_t k = 1; k <= 12; ++k) {
            cuts.push_back(stream.size() - k);
        }
        for (int k = 0; k < 8; ++k) {
            cuts.push_back(3 + rng() % (stream.size() - 3));
        }
        for (const std::size_t cut : cuts) {
            SCOPED_TRACE(testing::Message() << "cut at " << cut << " of " << stream.size());
            const Bytes head(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(cut));
            const std::vector<InflatePiece> headPieces = Pieces(head, rng, 3);
            std::vector<T> store;
            SymbolOutput<T> out;
            out.limit = data.size() + 1;
            out.store = &store;
            PieceBits bits(headPieces);
            bits.Seek(16);
            BlockDecoder decoder;
            const DecodeResult r = decoder.Run(bits, std::uint64_t{0} - 1, out);
            ASSERT_EQ(r.end == DecodeResult::End::Final, RawStreamEnds(stream, cut));
            if (r.end == DecodeResult::End::Final) {
                ASSERT_EQ(out.size, data.size());
                ASSERT_TRUE(std::equal(data.begin(), data.end(), store.begin()));
            }
        }
    }
}

TEST(ParallelInflate, BlockDecoderEndsAsZlibAtEveryRoomAndCut) {
    DecodeWholeStreams<std::uint8_t>("bytes");
    DecodeWholeStreams<std::uint16_t>("symbols");
}

// A run with markers from a block start stops at the first block boundary before which 32 KiB of
// symbols hold no marker, the window then known for the fast inflater: found here by a plain scan
// of every symbol decoded from the same start to the stream's end.
TEST(ParallelInflate, MarkerRunsStopAtTheFirstBoundaryAfterAWindowWithNoMarker) {
    const Bytes data = SampleData(400000, 23);
    std::mt19937 rng(29);
    std::size_t marked = 0; // runs that met markers
    std::size_t clean = 0;  // runs that stopped before the final block
    for (const Encoding& e : {Encoding{"level6", 6, Z_DEFAULT_STRATEGY, Z_NO_FLUSH, 0},
                              Encoding{"level9", 9, Z_DEFAULT_STRATEGY, Z_NO_FLUSH, 0},
                              Encoding{"rle", 6, Z_RLE, Z_NO_FLUSH, 0},
                              Encoding{"fixedsync", 6, Z_FIXED, Z_SYNC_FLUSH, 3000}}) {
        SCOPED_TRACE(e.name);
        const Bytes stream = Compress(data, e);
        const auto bounds = Boundaries(stream, data.size());
        const auto pieces = Pieces(stream, rng, 9);
        // The starts of blocks before the final one's (the last two boundaries are its end).
        for (std::size_t i = 1; i + 2 < bounds.size(); i += 1 + bounds.size() / 12) {
            const Boundary& from = bounds[i];
            SCOPED_TRACE(from.bit);
            std::vector<std::uint16_t> all;
            SymbolOutput<std::uint16_t> whole;
            whole.limit = data.size();
            whole.store = &all;
            PieceBits wholeBits(pieces);
            wholeBits.Seek(from.bit);
            BlockDecoder wholeDecoder;
            ASSERT_EQ(wholeDecoder.Run(wholeBits, ~std::uint64_t{0}, whole).end,
                      DecodeResult::End::Final);
            std::size_t markerEnd = 0;
            std::size_t scanned = 0;
            const Boundary* expected = nullptr;
            for (std::size_t j = i + 1; j < bounds.size() && !bounds[j].final; ++j) {
                const std::size_t at = bounds[j].offset - from.offset;
                for (; scanned < at; ++scanned) {
                    if (all[scanned] >= 256) {
                        markerEnd = scanned + 1;
                    }
                }
                if (at - markerEnd >= kDeflateWindow) {
                    expected = &bounds[j];
                    break;
                }
            }
            marked += markerEnd > 0;
            std::vector<std::uint16_t> store;
            SymbolOutput<std::uint16_t> out;
            out.limit = data.size();
            out.store = &store;
            PieceBits bits(pieces);
            bits.Seek(from.bit);
            BlockDecoder decoder;
            const DecodeResult r = decoder.Run(bits, ~std::uint64_t{0}, out, kDeflateWindow);
            if (expected == nullptr) {
                ASSERT_EQ(r.end, DecodeResult::End::Final);
                continue;
            }
            ++clean;
            ASSERT_EQ(r.end, DecodeResult::End::Clean);
            ASSERT_EQ(r.endBit, expected->bit);
            ASSERT_EQ(out.size, expected->offset - from.offset);
            ASSERT_TRUE(std::equal(store.begin(), store.begin() + out.size, all.begin()));
        }
    }
    EXPECT_GT(marked, 0u);
    EXPECT_GT(clean, 0u);
}

// The word-wide finder against its bit-by-bit twin over ranges from every few bits of streams of
// every encoding, of noise, and of noise with stored-block headers planted (LEN/NLEN pairs after
// bytes of few set bits, as stored data ends): the same start, or none, everywhere.
TEST(ParallelInflate, BlockFinderEqualsItsBitByBitTwin) {
    std::vector<std::pair<std::string, Bytes>> inputs;
    const Bytes data = SampleData(30000, 31);
    for (const Encoding& e : kEncodings) {
        inputs.emplace_back(e.name, Compress(data, e));
    }
    std::mt19937 rng(17);
    Bytes noise(20000);
    for (std::uint8_t& b : noise) {
        b = static_cast<std::uint8_t>(rng());
    }
    inputs.emplace_back("noise", noise);
    Bytes planted = noise;
    for (std::size_t at = 1; at + 5 < planted.size(); at += 1 + rng() % 24) {
        const auto length = static_cast<std::uint16_t>(rng());
        planted[at] =
            static_cast<std::uint8_t>(1u << (rng() % 8)) & static_cast<std::uint8_t>(rng());
        planted[at + 1] = static_cast<std::uint8_t>(length);
        planted[at + 2] = static_cast<std::uint8_t>(length >> 8);
        planted[at + 3] = static_cast<std::uint8_t>(~length);
        planted[at + 4] = static_cast<std::uint8_t>(~length >> 8);
    }
    inputs.emplace_back("planted", planted);
    std::size_t found = 0;
    for (const auto& [name, bytes] : inputs) {
        SCOPED_TRACE(name);
        const std::uint64_t bits = bytes.size() * 8;
        for (std::uint64_t from = rng() % 5; from < bits + 64; from += 1 + rng() % 9) {
            const std::uint64_t to = from + 1 + rng() % (rng() % 8 == 0 ? 3000 : 150);
            const auto fast = FindBlockStart(bytes, from, to);
            ASSERT_EQ(fast, FindBlockStartBitByBit(bytes, from, to)) << from << ".." << to;
            found += fast.has_value();
        }
    }
    EXPECT_GT(found, 1000u); // starts were found, not only agreed to be absent
}

TEST(ParallelInflate, Adler32PartsCombineToTheWholeValue) {
    const Bytes data = SampleData(100000, 13);
    const auto whole =
        static_cast<std::uint32_t>(adler32(1, data.data(), static_cast<uInt>(data.size())));
    for (const std::size_t cut :
         {std::size_t{0}, std::size_t{1}, std::size_t{65521}, std::size_t{77777}, data.size()}) {
        const std::uint32_t first = Adler32(1, data.data(), cut);
        const std::uint32_t second = Adler32(1, data.data() + cut, data.size() - cut);
        EXPECT_EQ(Adler32Combine(first, second, data.size() - cut), whole) << cut;
    }
}

// The library's routine the parallel road sums its stretches with, against the plain sum: sizes
// around its vector widths and the 5552-byte reduction, and a start other than 1.
TEST(ParallelInflate, ResumeAdler32EqualsThePlainSum) {
    const Bytes data = SampleData(200000, 17);
    const Bytes ones(70000, 0xFF); // the largest sums
    for (const Bytes* bytes : {&data, &ones}) {
        for (const std::size_t size :
             {std::size_t{0}, std::size_t{1}, std::size_t{15}, std::size_t{31}, std::size_t{64},
              std::size_t{5552}, std::size_t{5553}, std::size_t{65521}, bytes->size()}) {
            for (const std::uint32_t start : {1u, Adler32(1, bytes->data() + 7, 999)}) {
                EXPECT_EQ(ResumeAdler32(start, bytes->data(), size),
                          Adler32(start, bytes->data(), size))
                    << size << " " << start;
            }
        }
    }
}

} // namespace
} // namespace orvane::platform
