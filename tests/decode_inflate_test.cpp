// Joining the IDAT pieces and inflating them: streams built with zlib here, split at any byte.
#include <gtest/gtest.h>

#include <zlib.h>

#include "decode/image_data.h"
#include "support/png_writer.h"

namespace orvane {
namespace {

using test::Deflate;

// Hand-built chunk stores and zlib streams check that joining the image pieces and inflating them,
// from the joined copy or straight from the store, give the same bytes. Piece states a length
// equal to its data; tests that need the two to disagree overwrite ChkLength afterwards.
// StoreWithPieces puts the header in first, then the slices in stream order, and the tests compare
// the result with the uncut stream or with Inflate on it. The size variable goes in as the room
// and comes back as the count produced, so it has to be set again before a call that follows a
// successful one.
PNGCHUNK Piece(const Bytes& data, std::string type = "IDAT") {
    PNGCHUNK c;
    c.ChkType = std::move(type);
    c.ChkLength = static_cast<std::int32_t>(data.size());
    c.ChkData = data;
    return c;
}

// A store with IHDR1 and the stream cut into IDAT pieces before each offset of `cuts`; a cut
// repeated gives a zero-length piece there. With `junk`, each piece holds bytes beyond its
// ChkLength that decoding must not read.
ChunkStore StoreWithPieces(const Bytes& stream, const std::vector<std::size_t>& cuts,
                           bool junk = false) {
    ChunkStore store;
    store.Add(Piece(test::IhdrData(1, 1, 8, 0), "IHDR"));
    // The stream's end closes the list, so no cuts at all gives one piece with the whole stream.
    // Cuts have to ascend and stay within the stream, because each pair of neighbours becomes an
    // iterator range. With cuts 5, 5, 5 the pieces are [0, 5), [5, 5), [5, 5) and [5, end).
    std::vector<std::size_t> ends = cuts;
    ends.push_back(stream.size());
    std::size_t begin = 0;
    for (const std::size_t end : ends) {
        PNGCHUNK piece = Piece(Bytes(stream.begin() + static_cast<long>(begin),
                                     stream.begin() + static_cast<long>(end)));
        if (junk) {
            // Added after Piece has set ChkLength, so the stated length still covers just the
            // stream's bytes and the three extra ones lie past it.
            piece.ChkData.insert(piece.ChkData.end(), {0x13, 0x37, 0xFF});
        }
        store.Add(piece);
        begin = end;
    }
    return store;
}

// Byte i is (7i + 3) mod 256: 3, 10, 17 and so on, repeating after 256 bytes. The value depends on
// i alone, so a shorter payload is a prefix of a longer one, which the comparisons in
// StreamResults rely on.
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
    // The empty piece between two filled ones must not end the join: the five bytes after it are
    // still expected.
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

// Pieces without an IHDR join to nothing even though they hold bytes, and zero-length pieces give
// the same empty result as no pieces.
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

// The bytes taken from a piece are the smaller of its stated length and what it holds, and none
// for a negative length: 1000 over 3 bytes gives 3, 2 over 4 bytes gives 2. INT32_MIN is included
// because it cannot be negated in 32 bits. The final 11 shows that the walk goes on past the
// pieces that yield nothing.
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
    // A zlib stream has a 2-byte header and a 4-byte Adler-32 trailer; more than 6 bytes means
    // there is compressed data between them, and the slices below stay in range.
    ASSERT_GT(stream.size(), 6u);
    Bytes damagedCheck(stream.begin(), stream.end() - 1);
    // Flipping the lowest bit of the last byte changes the stored Adler-32 and leaves the
    // compressed data intact, so the payload decodes in full and the check alone fails.
    damagedCheck.push_back(static_cast<std::uint8_t>(stream.back() ^ 1));
    Bytes damagedHeader = stream;
    // The low four bits of the first byte name the compression method, 8 for deflate; zero makes
    // the header invalid.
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
    // Room for 41 with a 40-byte payload returns 41 bytes, sets the size to 40 and leaves byte 40
    // zero. Room for 39 is refused as a whole instead of giving a truncated image.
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
        // The size has to hold before going on, since the slice below reads up to the produced
        // count.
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
    // The dictionary has to be set after deflateInit and before the first deflate call. It marks
    // the stream header as needing a dictionary, which makes zlib's inflate stop and ask for one.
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

    // Exactly the payload's length, so the refusal cannot come from a lack of room.
    std::int32_t size = 20;
    EXPECT_TRUE(Inflate(stream, size).empty());
}

// The stream split anywhere over IDAT pieces, zero-length pieces included, joins and inflates
// exactly as the whole stream does.
TEST(Inflate, SplitStreamsInflateAsTheWhole) {
    const Bytes raw = Payload(300);
    const Bytes stream = Deflate(raw, 9);
    const std::size_t n = stream.size();
    // Offsets ascend within each list. The last list makes eight pieces, four of them empty: at
    // the start, after the first byte, in the middle and at the end.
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
        // Checked before inflating, so a wrong join is reported as such and not as a failed
        // inflate.
        ASSERT_EQ(joined, stream);
        std::int32_t size = 300;
        EXPECT_EQ(Inflate(joined, size), raw) << cuts.size() << " cuts";
    }
}

// InflateImageData over the stored pieces, however the inflater reads them, gives what Inflate
// gives for their joined copy: the same result, bytes, produced count and zero tail.
TEST(InflateImageData, StoredPiecesInflateAsTheirJoinedCopy) {
    const Bytes raw = Payload(3000);
    const Bytes stream = Deflate(raw, 9);
    const std::size_t n = stream.size();
    Bytes trailing = stream;
    trailing.insert(trailing.end(), {0xDE, 0xAD});
    Bytes badCheck = stream;
    badCheck.back() ^= 1;
    struct Case {
        const char* name;
        Bytes data;
        std::int32_t expected;
    };
    const Case cases[] = {
        {"exact size", stream, 3000},
        {"room to spare: zero tail", stream, 3100},
        {"one byte long", stream, 2999},
        {"bytes after the end", trailing, 3000},
        {"cut by its last byte", Bytes(stream.begin(), stream.end() - 1), 3000},
        {"a wrong check value", badCheck, 3000},
        {"a complete stream of no payload", Deflate({}), 3000},
    };
    const std::vector<std::vector<std::size_t>> splits = {
        {}, {1}, {0, 0, 2}, {n / 3, n / 3, 2 * n / 3}, {n - 1}, {n - 4, n - 3, n - 2}, {n}};
    for (const Case& c : cases) {
        for (const auto& cuts : splits) {
            // The cuts are computed from the full stream, but some cases are shorter. As the cuts
            // ascend, testing the last one is enough: a cut at n is skipped for the stream that
            // lost its last byte.
            if (!cuts.empty() && cuts.back() > c.data.size()) {
                continue;
            }
            for (const bool junk : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(cuts.size()) + " cuts" +
                             (junk ? ", bytes beyond each ChkLength" : ""));
                const ChunkStore store = StoreWithPieces(c.data, cuts, junk);
                std::int32_t wantSize = c.expected;
                const Bytes want = Inflate(c.data, wantSize);
                // The non-zero fill shows whether the tail gets written: with room for 3100, bytes
                // 3000 to 3099 must come back as zeros, which a buffer already zeroed would hide.
                Bytes out(static_cast<std::size_t>(c.expected), 0xAA); // never cleared
                std::int32_t size = c.expected;
                // An empty result from Inflate stands for failure, which is unambiguous here
                // because every expected size is above zero. After a refusal neither the size nor
                // the buffer is compared.
                ASSERT_EQ(static_cast<bool>(InflateImageData(store, out.data(), size)),
                          !want.empty());
                if (!want.empty()) {
                    EXPECT_EQ(size, wantSize);
                    EXPECT_EQ(out, want);
                }
            }
        }
    }
}

TEST(InflateImageData, NothingToInflate) {
    const Bytes stream = Deflate(Payload(10));
    ChunkStore noHeader;
    noHeader.Add(Piece(stream));
    ChunkStore emptyPieces;
    emptyPieces.Add(Piece(test::IhdrData(1, 1, 8, 0), "IHDR"));
    emptyPieces.Add(Piece({}));
    PNGCHUNK negative = Piece(stream);
    // The piece holds a complete stream, but its negative length makes it count as empty, so the
    // store has a header and no data.
    negative.ChkLength = -1;
    emptyPieces.Add(negative);
    const ChunkStore good = StoreWithPieces(stream, {3});
    std::int32_t size = 10;
    Bytes out(10);
    EXPECT_FALSE(InflateImageData(noHeader, out.data(), size));
    EXPECT_FALSE(InflateImageData(emptyPieces, out.data(), size));
    size = 0;
    EXPECT_FALSE(InflateImageData(good, out.data(), size));
    // The same store and buffer now succeed, which ties the refusal just above to the room of 0.
    size = 10;
    EXPECT_TRUE(InflateImageData(good, out.data(), size));
}

} // namespace
} // namespace orvane
