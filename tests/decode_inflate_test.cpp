// Joining the IDAT pieces and inflating them: streams built with zlib here, split at any byte.
#include <gtest/gtest.h>

#include <zlib.h>

#include "decode/image_data.h"
#include "support/png_writer.h"

namespace orvane {
namespace {

using test::Deflate;

PNGCHUNK Piece(const Bytes& data, std::string type = "IDAT") {
    PNGCHUNK c;
    c.ChkType = std::move(type);
    c.ChkLength = static_cast<std::int32_t>(data.size());
    c.ChkData = data;
    return c;
}

// A store with IHDR1 and the stream cut into IDAT pieces before each offset of `cuts`; a cut
// repeated gives a zero-length piece there.
ChunkStore StoreWithPieces(const Bytes& stream, const std::vector<std::size_t>& cuts) {
    ChunkStore store;
    store.Add(Piece(test::IhdrData(1, 1, 8, 0), "IHDR"));
    std::size_t begin = 0;
    for (const std::size_t cut : cuts) {
        store.Add(Piece(Bytes(stream.begin() + static_cast<long>(begin),
                              stream.begin() + static_cast<long>(cut))));
        begin = cut;
    }
    store.Add(Piece(Bytes(stream.begin() + static_cast<long>(begin), stream.end())));
    return store;
}

Bytes Payload(std::size_t n) {
    Bytes raw(n);
    for (std::size_t i = 0; i < n; ++i) {
        raw[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    return raw;
}

TEST(JoinImageData, PiecesInKeyOrder) {
    ChunkStore store;
    store.Add(Piece(test::IhdrData(1, 1, 8, 0), "IHDR"));
    store.Add(Piece(Payload(10)));
    store.Add(Piece({}));
    store.Add(Piece({1, 2, 3, 4, 5}));
    Bytes expected = Payload(10);
    expected.insert(expected.end(), {1, 2, 3, 4, 5});
    EXPECT_EQ(JoinImageData(store), expected);

    ChunkStore one;
    one.Add(Piece(test::IhdrData(1, 1, 8, 0), "IHDR"));
    one.Add(Piece({9, 8, 7}));
    EXPECT_EQ(JoinImageData(one), (Bytes{9, 8, 7}));
}

TEST(JoinImageData, NothingWithoutHeaderOrPieces) {
    ChunkStore noHeader;
    noHeader.Add(Piece({1, 2, 3}));
    EXPECT_TRUE(JoinImageData(noHeader).empty());

    ChunkStore noData;
    noData.Add(Piece(test::IhdrData(1, 1, 8, 0), "IHDR"));
    EXPECT_TRUE(JoinImageData(noData).empty());
    noData.Add(Piece({}));
    noData.Add(Piece({}));
    EXPECT_TRUE(JoinImageData(noData).empty());
}

TEST(JoinImageData, ReadsTheEffectiveLengthOfEachPiece) {
    ChunkStore store;
    store.Add(Piece(test::IhdrData(1, 1, 8, 0), "IHDR"));
    PNGCHUNK longer = Piece({1, 2, 3}); // states more than it holds
    longer.ChkLength = 1000;
    PNGCHUNK shorter = Piece({4, 5, 6, 7}); // states less than it holds
    shorter.ChkLength = 2;
    PNGCHUNK negative = Piece({8, 9});
    negative.ChkLength = -5;
    PNGCHUNK minimum = Piece({10});
    minimum.ChkLength = INT32_MIN;
    for (const PNGCHUNK& c : {longer, shorter, negative, minimum}) {
        store.Add(c);
    }
    store.Add(Piece({11}));
    EXPECT_EQ(JoinImageData(store), (Bytes{1, 2, 3, 4, 5, 11}));
}

TEST(Inflate, StreamResults) {
    const Bytes raw = Payload(40);
    const Bytes stream = Deflate(raw);
    ASSERT_GT(stream.size(), 6u);
    Bytes damagedCheck(stream.begin(), stream.end() - 1);
    damagedCheck.push_back(static_cast<std::uint8_t>(stream.back() ^ 1));
    Bytes damagedHeader = stream;
    damagedHeader[0] = 0x00;
    Bytes trailing = stream;
    trailing.insert(trailing.end(), {0xDE, 0xAD, 0xBE, 0xEF});

    struct Case {
        const char* name;
        Bytes data;
        std::int32_t expected;
        bool inflates;
        std::int32_t produced; // the size variable afterwards, when it inflates
    };
    const Case cases[] = {
        {"exact size", stream, 40, true, 40},
        {"one byte short: zero tail", stream, 41, true, 40},
        {"much shorter", Deflate(Payload(3)), 40, true, 3},
        {"one byte long", stream, 39, false, 0},
        {"cut by its last byte", Bytes(stream.begin(), stream.end() - 1), 40, false, 0},
        {"cut to its header", Bytes(stream.begin(), stream.begin() + 2), 40, false, 0},
        {"a wrong check value", damagedCheck, 40, false, 0},
        {"a damaged header", damagedHeader, 40, false, 0},
        {"bytes after the end", trailing, 40, true, 40},
        {"a complete stream of no payload", Deflate({}), 40, false, 0},
        {"no data at all", {}, 40, false, 0},
        {"no room", stream, 0, false, 0},
    };
    for (const Case& c : cases) {
        std::int32_t size = c.expected;
        const Bytes out = Inflate(c.data, size);
        if (!c.inflates) {
            EXPECT_TRUE(out.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(out.size(), static_cast<std::size_t>(c.expected)) << c.name;
        EXPECT_EQ(size, c.produced) << c.name;
        const Bytes head(out.begin(), out.begin() + c.produced);
        // Payload(3) is the start of Payload(40), so every case produces a prefix of raw.
        EXPECT_EQ(head, Bytes(raw.begin(), raw.begin() + c.produced)) << c.name;
        for (std::size_t i = static_cast<std::size_t>(c.produced); i < out.size(); ++i) {
            EXPECT_EQ(out[i], 0) << c.name << " tail byte " << i;
        }
    }
}

TEST(Inflate, PresetDictionaryIsRefused) {
    const Bytes raw = Payload(20);
    const Bytes dictionary = {1, 2, 3, 4};
    z_stream z{};
    ASSERT_EQ(deflateInit(&z, 6), Z_OK);
    ASSERT_EQ(deflateSetDictionary(&z, dictionary.data(), static_cast<uInt>(dictionary.size())),
              Z_OK);
    Bytes stream(128);
    z.next_in = const_cast<Bytef*>(raw.data());
    z.avail_in = static_cast<uInt>(raw.size());
    z.next_out = stream.data();
    z.avail_out = static_cast<uInt>(stream.size());
    ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    stream.resize(z.total_out);
    deflateEnd(&z);

    std::int32_t size = 20;
    EXPECT_TRUE(Inflate(stream, size).empty());
}

// The stream split anywhere over IDAT pieces, zero-length pieces included, joins and inflates
// exactly as the whole stream does.
TEST(Inflate, SplitStreamsInflateAsTheWhole) {
    const Bytes raw = Payload(300);
    const Bytes stream = Deflate(raw, 9);
    const std::size_t n = stream.size();
    const std::vector<std::vector<std::size_t>> splits = {
        {},
        {1},                               // inside the 2-byte header
        {1, 2},                            // header byte by byte
        {n - 1},                           // inside the Adler-32 trailer
        {n - 3, n - 2, n - 1},             // trailer byte by byte
        {0},                               // an empty first piece
        {n},                               // an empty last piece
        {5, 5, 5},                         // empty pieces in the middle
        {0, 1, 1, n / 2, n / 2, n - 2, n}, // all of it at once
    };
    for (const auto& cuts : splits) {
        const ChunkStore store = StoreWithPieces(stream, cuts);
        const Bytes joined = JoinImageData(store);
        ASSERT_EQ(joined, stream);
        std::int32_t size = 300;
        EXPECT_EQ(Inflate(joined, size), raw) << cuts.size() << " cuts";
    }
}

} // namespace
} // namespace orvane
