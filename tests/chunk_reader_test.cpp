// The signature, chunk records, type codes and the read-only byte sources.
#include <gtest/gtest.h>

#include "chunks/chunk_reader.h"
#include "chunks/chunk_type.h"
#include "support/png_writer.h"

namespace orvane {
namespace {

using platform::MemorySource;

TEST(Signature, OnlyTheEightSignatureBytesPass) {
    const Bytes good = {137, 80, 78, 71, 13, 10, 26, 10};
    MemorySource exact(good);
    EXPECT_TRUE(HasSignature(exact));

    // Every proper prefix of the signature, the empty file included, must fail.
    for (std::size_t length = 0; length < 8; ++length) {
        MemorySource shortFile(Bytes(good.begin(), good.begin() + static_cast<long>(length)));
        EXPECT_FALSE(HasSignature(shortFile)) << length << " bytes";
    }
    // Only the last byte is wrong, by one either way or at the ends of the byte range, so a check
    // that stops at seven bytes would show.
    for (const std::uint8_t last : {0, 9, 11, 255}) {
        Bytes bad = good;
        bad[7] = last;
        MemorySource file(bad);
        EXPECT_FALSE(HasSignature(file)) << "last byte " << int(last);
    }
}

TEST(SwapLong, ReversesTheFourBytes) {
    EXPECT_EQ(SwapLong(0x0D000000), 13);
    EXPECT_EQ(SwapLong(0x12345678), 0x78563412);
    EXPECT_EQ(SwapLong(-1), -1);
    // The low byte moves into the sign byte: 0x00000080 becomes 0x80000000, which is INT32_MIN,
    // and the next line goes back.
    EXPECT_EQ(SwapLong(0x80), INT32_MIN);
    EXPECT_EQ(SwapLong(INT32_MIN), 0x80);
    EXPECT_EQ(SwapLong(SwapLong(0x01020304)), 0x01020304);
}

// A zero byte must not end the string, so the size is checked first. The casts are needed because
// plain char may be signed, where byte 255 would read as -1.
TEST(BytesToString, OneCharacterPerByte) {
    const std::string s = BytesToString({0, 73, 255});
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(static_cast<unsigned char>(s[0]), 0);
    EXPECT_EQ(s[1], 'I');
    EXPECT_EQ(static_cast<unsigned char>(s[2]), 255);
}

PNGCHUNK WithType(const std::string& type, std::int32_t length = 0) {
    PNGCHUNK c;
    c.ChkType = type;
    c.ChkLength = length;
    return c;
}

TEST(ChunkType, WellFormedAndCritical) {
    struct Case {
        std::string type;
        bool valid;
        bool critical;
    };
    // A type is valid when it is four ASCII letters with the third in upper case; it need not be a
    // known one, as XYZW shows. The first byte alone decides critical, so IH1R and four zero bytes
    // are critical though not valid. The literal with \xC9 is split because the D after it would
    // otherwise be read as another hex digit.
    const Case cases[] = {
        {"IHDR", true, true},
        {"IDAT", true, true},
        {"IEND", true, true},
        {"tEXt", true, false},
        {"bKGD", true, false},
        {"tRNS", true, false},
        {"aBCD", true, false},
        {"abCd", true, false},
        {"IHdR", false, true},
        {"IH1R", false, true},
        {"IHD ", false, true},
        {std::string(4, '\0'), false, true},
        {"IDAt", true, true},
        {"iDAT", true, false},
        {"XYZW", true, true},
        {"xyZw", true, false},
        {"I\xC9"
         "DR",
         false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsValidChunk(WithType(c.type)), c.valid) << c.type;
        EXPECT_EQ(IsCritical(WithType(c.type)), c.critical) << c.type;
    }
}

// The last case holds no data bytes under a length of INT32_MAX and still passes: validity looks
// at the length's sign, not at the data.
TEST(ChunkType, NegativeLengthIsNeverValid) {
    EXPECT_FALSE(IsValidChunk(WithType("IDAT", -1)));
    EXPECT_FALSE(IsValidChunk(WithType("IDAT", INT32_MIN)));
    EXPECT_TRUE(IsValidChunk(WithType("IDAT", INT32_MAX)));
}

// IsUpper holds for every byte below 97, the code of 'a', so digits and zero count as upper too.
// The counter is an int because a byte could never reach 256 and the loop would not end.
TEST(ChunkType, LetterAndUpperCaseBytes) {
    for (int c = 0; c < 256; ++c) {
        const auto b = static_cast<std::uint8_t>(c);
        EXPECT_EQ(IsLetter(b), (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) << c;
        EXPECT_EQ(IsUpper(b), c < 97) << c;
    }
}

// A record: length field, type, `data`, then the CRC field 0A0B0C0D.
Bytes Record(const Bytes& lengthField, const std::string& type, const Bytes& data) {
    Bytes b = lengthField;
    b.insert(b.end(), type.begin(), type.end());
    b.insert(b.end(), data.begin(), data.end());
    b.insert(b.end(), {0x0A, 0x0B, 0x0C, 0x0D});
    return b;
}

// A negative length reads no data, so the CRC field follows the type directly.
TEST(ReadChunk, LengthFields) {
    struct Case {
        Bytes lengthField;
        std::int32_t length;
        std::size_t dataBytes;
    };
    const Case cases[] = {
        {{0xFF, 0xFF, 0xFF, 0xFF}, -1, 0},
        {{0x80, 0x00, 0x00, 0x00}, INT32_MIN, 0},
        {{0x00, 0x00, 0x00, 0x0D}, 13, 13},
        {{0x00, 0x00, 0x00, 0x00}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("length field " + std::to_string(c.length));
        Bytes data(c.dataBytes);
        for (std::size_t i = 0; i < data.size(); ++i) {
            // Counting from 1 keeps every data byte nonzero, so a byte left unread would show.
            data[i] = static_cast<std::uint8_t>(i + 1);
        }
        MemorySource file(Record(c.lengthField, "tEXt", data));
        const PNGCHUNK chunk = ReadChunk(file);
        EXPECT_EQ(chunk.ChkLength, c.length);
        EXPECT_EQ(chunk.ChkType, "tEXt");
        EXPECT_EQ(chunk.ChkData, data);
        // The CRC is always the four bytes after the data, or after the type when none is read.
        EXPECT_EQ(chunk.ChkCRC, 0x0A0B0C0D);
        // The whole record is consumed and nothing more: for length 13 that is 4 + 4 + 13 + 4 = 25
        // bytes.
        EXPECT_EQ(file.Position(), file.Length());
    }
}

// The length promises 6 bytes but 3 are left. The missing data and the CRC read as zero, and
// ChkLength keeps the value from the file.
TEST(ReadChunk, DataCutShortByTheEndReadsAsZero) {
    Bytes b = {0, 0, 0, 6, 't', 'E', 'X', 't', 1, 2, 3};
    MemorySource file(b);
    const PNGCHUNK chunk = ReadChunk(file);
    EXPECT_EQ(chunk.ChkLength, 6);
    EXPECT_EQ(chunk.ChkData, (Bytes{1, 2, 3, 0, 0, 0}));
    EXPECT_EQ(chunk.ChkCRC, 0);
}

// Past the end the head reads as zeros, which gives length 0 and a type of four zero characters,
// not an empty string. That type is not valid, so such a record can be told from a real one.
TEST(ReadChunk, RecordWhollyPastTheEnd) {
    const Bytes iend = test::PngWriter(false).Iend().bytes();
    MemorySource file(iend);
    EXPECT_EQ(ReadChunk(file).ChkType, "IEND");
    const PNGCHUNK past = ReadChunk(file);
    EXPECT_EQ(past.ChkLength, 0);
    EXPECT_EQ(past.ChkType, std::string(4, '\0'));
    EXPECT_TRUE(past.ChkData.empty());
    EXPECT_EQ(past.ChkCRC, 0);
    EXPECT_FALSE(IsValidChunk(past));
}

TEST(ReadChunk, RecordFitsTellsBeforeTheDataIsRead) {
    // 5 data bytes + CRC = 9 bytes after the head.
    const Bytes whole = Record({0, 0, 0, 5}, "tEXt", {1, 2, 3, 4, 5});
    // Starts at 8, where the head is just complete. The full record is 4 + 4 + 5 + 4 = 17 bytes,
    // so only the last cut fits; at 16 one CRC byte is missing.
    for (std::size_t cut = 8; cut <= whole.size(); ++cut) {
        MemorySource file(Bytes(whole.begin(), whole.begin() + static_cast<long>(cut)));
        const ChunkHead head = ReadChunkHead(file);
        EXPECT_EQ(RecordFits(file, head.ChkLength), cut == whole.size()) << cut;
    }
    // The length is INT32_MAX, so adding the 4 CRC bytes in 32 bits would overflow; the record
    // must still be found not to fit.
    MemorySource huge(Record({0x7F, 0xFF, 0xFF, 0xFF}, "tEXt", {}));
    EXPECT_FALSE(RecordFits(huge, ReadChunkHead(huge).ChkLength));
    // A negative length stands for no data, so only the 4 CRC bytes have to be there, and they
    // are.
    MemorySource negative(Record({0xFF, 0xFF, 0xFF, 0xFF}, "tEXt", {}));
    EXPECT_TRUE(RecordFits(negative, ReadChunkHead(negative).ChkLength));
}

TEST(FileAccess, FileLengthAndReadsOfARealFile) {
    test::TempDir dir;
    const std::string path = dir.Write("three.bin", {7, 8, 9});
    EXPECT_TRUE(FileExists(path));
    EXPECT_EQ(platform::FileLength(path), 3);
    EXPECT_FALSE(FileExists((dir / "missing.png").string()));
    EXPECT_FALSE(FileExists(""));

    platform::OpenFailure failure{};
    auto file = platform::ReadOnlyFile::Open(path, failure);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(failure, platform::OpenFailure::None);
    EXPECT_EQ(file->Length(), 3);
    // The fill of 0xEE shows that Read itself writes zeros past the end. Position moves by the
    // count asked for, so it ends at 5 in a file of 3 bytes.
    Bytes got(5, 0xEE);
    file->Read(got.data(), got.size());
    EXPECT_EQ(got, (Bytes{7, 8, 9, 0, 0}));
    EXPECT_EQ(file->Position(), 5);
}

TEST(FileAccess, LargeReadsAcrossTheBuffer) {
    test::TempDir dir;
    Bytes content(200000);
    for (std::size_t i = 0; i < content.size(); ++i) {
        // The i / 251 term keeps the bytes from repeating every 256, so data taken from a wrong
        // offset would show.
        content[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    }
    const std::string path = dir.Write("big.bin", content);
    platform::OpenFailure failure{};
    auto file = platform::ReadOnlyFile::Open(path, failure);
    ASSERT_NE(file, nullptr);
    Bytes got(content.size() + 10);
    // Small and large reads alternate, each starting where the last one ended. The final one asks
    // for 100002 bytes, of which 99992 are in the file and 10 lie past its end.
    file->Read(got.data(), 3);
    file->Read(got.data() + 3, 100000);
    file->Read(got.data() + 100003, 5);
    file->Read(got.data() + 100008, got.size() - 100008);
    EXPECT_TRUE(std::equal(content.begin(), content.end(), got.begin()));
    EXPECT_EQ(Bytes(got.end() - 10, got.end()), Bytes(10, 0));
}

// Opening a directory gives a null pointer, and the reason comes back through the failure
// argument.
TEST(FileAccess, DirectoryIsNotARegularFile) {
    test::TempDir dir;
    platform::OpenFailure failure{};
    EXPECT_EQ(platform::ReadOnlyFile::Open(dir.path().string(), failure), nullptr);
    EXPECT_EQ(failure, platform::OpenFailure::NotRegular);
}

} // namespace
} // namespace orvane
