// What a load does to the object, and what listeners see of it and may do to it.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <functional>

#include "decode/image_data.h"
#include "support/load_fixture.h"

namespace orvane {
namespace {

using test::EventRecorder;
using test::LoadBytes;
using test::PngWriter;
using test::ZeroImageStream;

// A minimal decodable image of colour type 0 at 8 bits. It has three chunks, IHDR, IDAT and IEND,
// the count the tests below expect.
Bytes Grey8(std::uint32_t width, std::uint32_t height) {
    return PngWriter()
        .Ihdr(width, height, 8, 0)
        .Idat(ZeroImageStream(width, height, 8, 0))
        .Iend()
        .bytes();
}

Bytes Rgba16(std::uint32_t width, std::uint32_t height) {
    return PngWriter()
        .Ihdr(width, height, 16, 6)
        .Idat(ZeroImageStream(width, height, 16, 6))
        .Iend()
        .bytes();
}

// The object as a listener sees it: width, bit depth, colour type and the held bitmap's width.
std::string Seen(const cPNG& png) {
    // Header, bitmap and chunk count are read separately because a load replaces them at different
    // moments. After Grey8(3, 2) the text is "3/8/0 bitmap 3 chunks 3".
    return std::to_string(png.Width()) + "/" + std::to_string(png.BitDepth()) + "/" +
           std::to_string(png.ColorType()) + " bitmap " +
           std::to_string(png.Bitmap().Header.biWidth) + " chunks " +
           std::to_string(png.Chunks().size());
}

TEST(LoadState, FailedLoadChangesNothing) {
    cPNG png;
    EventRecorder recorder;
    ASSERT_EQ(LoadBytes(png, Grey8(3, 2), recorder).result, pngeSucceeded);
    const std::string before = Seen(png);
    const Bytes bitsBefore = png.Bitmap().Bits;

    // The capital X marks XYZW as a critical chunk, and an unknown one is refused. The 5 by 5 IHDR
    // ahead of it has been read by then, yet must not reach the object.
    const Bytes refused = PngWriter().Ihdr(5, 5, 16, 6).Chunk("XYZW").Iend().bytes();
    EXPECT_EQ(LoadBytes(png, refused, recorder).result, pngeInvalidFile);
    EXPECT_EQ(LoadBytes(png, {1, 2, 3}, recorder).result, pngeInvalidFile);
    test::TempDir dir;
    EXPECT_EQ(png.LoadFile((dir / "missing.png").string()), pngeFileNotFound);
    EXPECT_EQ(png.LoadFile(dir.path().string()), pngeOpenError);
    EXPECT_EQ(Seen(png), before);
    EXPECT_EQ(png.Bitmap().Bits, bitsBefore);
    EXPECT_EQ(png.Chunks().Entries().front().Key(), "IHDR1");
}

// Once the records have been read, header and chunks are handed over before decoding starts, so a
// decoding error leaves the new header beside the old bitmap: width 7 in one, 3 in the other.
TEST(LoadState, DecodingErrorReplacesChunksAndHeaderButKeepsTheBitmap) {
    cPNG png;
    EventRecorder recorder;
    ASSERT_EQ(LoadBytes(png, Grey8(3, 2), recorder).result, pngeSucceeded);
    const Bytes bitsBefore = png.Bitmap().Bits;

    // The records are well formed, but 9, 9, 9 is no zlib stream: its first two bytes make 0x0909,
    // or 2313, which is not a multiple of 31.
    const auto outcome =
        LoadBytes(png, PngWriter().Ihdr(7, 9, 16, 6).Idat({9, 9, 9}).Iend().bytes(), recorder);
    EXPECT_FALSE(outcome.result.has_value());
    EXPECT_EQ(outcome.errorKind, LoadError::Kind::ImageData);
    EXPECT_NE(outcome.errorMessage.find("fixture.png"), std::string::npos) << outcome.errorMessage;
    EXPECT_EQ(png.Width(), 7);
    EXPECT_EQ(png.BitDepth(), 16);
    EXPECT_EQ(png.Chunks().size(), 3u);
    EXPECT_EQ(png.Bitmap().Header.biWidth, 3);
    EXPECT_EQ(png.Bitmap().Bits, bitsBefore);
}

TEST(LoadState, WhatListenersSeeAtEachEvent) {
    cPNG png;
    EventRecorder first;
    ASSERT_EQ(LoadBytes(png, Grey8(3, 2), first).result, pngeSucceeded);

    EventRecorder recorder;
    std::vector<std::string> seen;
    recorder.onChunk = [&](std::string& name, std::int32_t&, Bytes&, std::int32_t&) {
        seen.push_back("chunk " + name + ": " + Seen(png));
    };
    recorder.onProgress = [&](std::int32_t&, std::int32_t& value) {
        seen.push_back("progress " + std::to_string(value) + ": " + Seen(png));
    };
    ASSERT_EQ(LoadBytes(png, Rgba16(5, 4), recorder).result, pngeSucceeded);
    // The header changes after the last ChunkFound and before progress 1. The bitmap is still the
    // old one at progress 4 and is replaced after that, as the check below the list confirms.
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "progress 0: 3/8/0 bitmap 3 chunks 3",
                        "chunk IHDR: 3/8/0 bitmap 3 chunks 3",
                        "chunk IDAT: 3/8/0 bitmap 3 chunks 3",
                        "chunk IEND: 3/8/0 bitmap 3 chunks 3",
                        "progress 1: 5/16/6 bitmap 3 chunks 3",
                        "progress 2: 5/16/6 bitmap 3 chunks 3",
                        "progress 3: 5/16/6 bitmap 3 chunks 3",
                        "progress 4: 5/16/6 bitmap 3 chunks 3",
                    }));
    EXPECT_EQ(Seen(png), "5/16/6 bitmap 5 chunks 3");
    EXPECT_EQ(png.BitDepth(), 16);
}

// The arguments are references, but what one listener writes to them must not reach another
// listener or the load. changer is connected first, so that a leak of its 100 and 9 would show in
// the events of after.
TEST(LoadState, ChangedProgressArgumentsReachNobody) {
    cPNG png;
    EventRecorder changer, after;
    changer.onProgress = [](std::int32_t& max, std::int32_t& value) {
        max = 100;
        value = 9;
    };
    png.Advise(changer);
    const auto outcome = LoadBytes(png, Grey8(1, 1), after);
    ASSERT_EQ(outcome.result, pngeSucceeded);
    EXPECT_EQ(changer.events, (std::vector<std::string>{
                                  "progress 0", "chunk IHDR 13", "chunk IDAT 10", "chunk IEND 0",
                                  "progress 1", "progress 2", "progress 3", "progress 4"}));
    EXPECT_EQ(after.events, changer.events);
}

// Unlike progress arguments, those of ChunkFound are taken back by the load: the record is stored
// as the listener leaves it and is keyed by its new name.
TEST(LoadState, ChunkFoundChangesTheStoredRecord) {
    cPNG png;
    EventRecorder recorder;
    recorder.onChunk = [](std::string& name, std::int32_t& length, Bytes& data, std::int32_t& crc) {
        if (name == "tEXt") {
            name = "abCd";
            length = 2;
            data = {7, 8};
            crc = -5;
        }
    };
    const Bytes file = PngWriter().Chunk("tEXt", {1, 2, 3}).Iend().bytes();
    ASSERT_EQ(LoadBytes(png, file, recorder).result, pngeSucceeded);
    const std::optional<ChunkView> stored = png.Chunks().Find("abCd1");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->ChkLength, 2);
    EXPECT_EQ(stored->Data(), (Bytes{7, 8}));
    EXPECT_EQ(stored->ChkCRC, -5);
    EXPECT_FALSE(png.Chunks().KeyExists("tEXt1"));
}

// The store holds each record as the listeners left it, whether they kept its data as read or
// changed, lengthened or emptied them, and the image data decode from what is stored. Records
// kept as read lie one after another, so their IDATs reach the inflater as one piece; a record a
// listener lengthened ends that piece.
TEST(LoadState, EveryRecordIsStoredAsTheListenersLeftIt) {
    using Alter = std::function<void(std::string&, std::int32_t&, Bytes&, std::int32_t&, int)>;
    struct Case {
        const char* what;
        Alter alter; // also told which IDAT this is, from 1
        bool decodes;
        std::size_t pieces; // the inflater's pieces, when it decodes
    };
    const std::vector<Case> cases = {
        {"kept", [](std::string&, std::int32_t&, Bytes&, std::int32_t&, int) {}, true, 1},
        {"CRC fields changed",
         [](std::string&, std::int32_t&, Bytes&, std::int32_t& crc, int) { crc = ~crc; }, true, 1},
        {"a byte past the stated length of IDAT2",
         [](std::string& name, std::int32_t&, Bytes& data, std::int32_t&, int idat) {
             // Only data grows; length still states the old size, so decoding leaves the byte 0xEE
             // out. The gap it makes between stored IDATs splits the inflater's input into two
             // pieces.
             if (name == "IDAT" && idat == 2) {
                 data.push_back(0xEE);
             }
         },
         true, 2},
        {"IDAT3's bytes replaced, same size",
         [](std::string& name, std::int32_t&, Bytes& data, std::int32_t&, int idat) {
             if (name == "IDAT" && idat == 3) {
                 data.assign(data.size(), 0xAB);
             }
         },
         false, 0},
        {"tEXt emptied and renamed",
         [](std::string& name, std::int32_t& length, Bytes& data, std::int32_t&, int) {
             if (name == "tEXt") {
                 name = "zzZz";
                 length = 0;
                 data.clear();
             }
         },
         true, 1},
    };
    const Bytes stream = ZeroImageStream(64, 64, 8, 0);
    // Four cuts make five IDATs, the last taking the remainder: a 23-byte stream would give 4, so
    // cuts at 4, 8, 12 and 16 and a last piece of 7.
    const std::size_t fifth = stream.size() / 5;
    ASSERT_GT(fifth, 0u);
    const Bytes file = PngWriter()
                           .Ihdr(64, 64, 8, 0)
                           .Chunk("tEXt", {1, 2, 3, 4})
                           .Idat(stream, {fifth, 2 * fifth, 3 * fifth, 4 * fifth})
                           .Iend()
                           .bytes();
    cPNG reference;
    EventRecorder plain;
    ASSERT_EQ(LoadBytes(reference, file, plain).result, pngeSucceeded);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cPNG png;
        EventRecorder recorder;
        std::vector<PNGCHUNK> left;
        int idat = 0;
        recorder.onChunk = [&](std::string& name, std::int32_t& length, Bytes& data,
                               std::int32_t& crc) {
            idat += name == "IDAT" ? 1 : 0;
            c.alter(name, length, data, crc, idat);
            // Copied after alter ran, so left holds what the listener hands back and not what the
            // file held.
            left.push_back(PNGCHUNK{length, name, data, crc});
        };
        const auto outcome = LoadBytes(png, file, recorder);
        // Holds for the failing case too, since a decoding error comes after the chunks are handed
        // over. It is fatal because the loop indexes the store by left's size.
        ASSERT_EQ(png.Chunks().size(), left.size());
        for (std::size_t i = 0; i < left.size(); ++i) {
            const PNGCHUNK stored = png.Chunks().Entries()[i].Chunk.ToChunk();
            EXPECT_EQ(stored.ChkType, left[i].ChkType) << i;
            EXPECT_EQ(stored.ChkLength, left[i].ChkLength) << i;
            EXPECT_EQ(stored.ChkData, left[i].ChkData) << i;
            EXPECT_EQ(stored.ChkCRC, left[i].ChkCRC) << i;
        }
        if (c.decodes) {
            ASSERT_EQ(outcome.result, pngeSucceeded) << outcome.errorMessage;
            EXPECT_EQ(png.Bitmap().Bits, reference.Bitmap().Bits);
            EXPECT_EQ(ImageDataPieces(png.Chunks()).size(), c.pieces);
        } else {
            EXPECT_EQ(outcome.errorKind, LoadError::Kind::ImageData) << outcome.errorMessage;
        }
    }
}

// The end is recognised by the name the listeners leave. With IEND's name emptied the load looks
// for one more record, finds the file at its end and refuses it; the header was not handed over,
// so the width stays 0.
TEST(LoadState, EmptiedIendNameReadsOnPastTheEnd) {
    cPNG png;
    EventRecorder recorder;
    recorder.onChunk = [](std::string& name, std::int32_t&, Bytes&, std::int32_t&) {
        if (name == "IEND") {
            name.clear();
        }
    };
    const auto outcome = LoadBytes(png, Grey8(1, 1), recorder);
    EXPECT_EQ(outcome.result, pngeInvalidFile);
    EXPECT_EQ(png.Width(), 0);
}

// The same rule the other way round: a tEXt renamed to IEND ends the load at once and is stored
// under the key IEND1.
TEST(LoadState, ChunkRenamedIendEndsTheLoad) {
    cPNG png;
    EventRecorder recorder;
    recorder.onChunk = [](std::string& name, std::int32_t&, Bytes&, std::int32_t&) {
        if (name == "tEXt") {
            name = "IEND";
        }
    };
    // What follows the renamed chunk is never read: not even the critical XYZW.
    const Bytes file = PngWriter().Chunk("tEXt", {1}).Chunk("XYZW").Raw({1, 2, 3}).bytes();
    const auto outcome = LoadBytes(png, file, recorder);
    EXPECT_EQ(outcome.result, pngeSucceeded);
    ASSERT_EQ(png.Chunks().size(), 1u);
    EXPECT_EQ(png.Chunks().Entries()[0].Key(), "IEND1");
}

// tRNS may not have more entries than the palette, whose size is taken from the length the
// listener leaves: 6 gives 2 entries, enough for the 2 alpha bytes; 3 gives 1, too few; -6 is
// refused as well.
TEST(LoadState, PlteLengthLeftByAListenerJudgesTrns) {
    auto load = [](std::int32_t plteLength) {
        cPNG png;
        EventRecorder recorder;
        recorder.onChunk = [plteLength](std::string& name, std::int32_t& length, Bytes&,
                                        std::int32_t&) {
            if (name == "PLTE") {
                length = plteLength;
            }
        };
        const Bytes file = PngWriter()
                               .Ihdr(1, 1, 8, 3)
                               .Chunk("PLTE", Bytes(6, 1))
                               .Chunk("tRNS", {0, 0})
                               .Idat(ZeroImageStream(1, 1, 8, 3))
                               .Iend()
                               .bytes();
        return LoadBytes(png, file, recorder).result;
    };
    EXPECT_EQ(load(6), pngeSucceeded);
    EXPECT_EQ(load(3), pngeInvalidFile);
    EXPECT_EQ(load(-6), pngeInvalidFile);
}

// Writes a 999 by 999 header into the record during ChunkFound. Header and bitmap must still come
// from the IHDR as read, 2 by 3 at 8 bits.
TEST(LoadState, IhdrDataChangedByAListenerDoesNotChangeTheHeader) {
    cPNG png;
    EventRecorder recorder;
    recorder.onChunk = [](std::string& name, std::int32_t&, Bytes& data, std::int32_t&) {
        if (name == "IHDR") {
            data = test::IhdrData(999, 999, 16, 6);
        }
    };
    ASSERT_EQ(LoadBytes(png, Grey8(2, 3), recorder).result, pngeSucceeded);
    EXPECT_EQ(png.Width(), 2);
    EXPECT_EQ(png.Height(), 3);
    EXPECT_EQ(png.BitDepth(), 8);
    EXPECT_EQ(png.Bitmap().Header.biWidth, 2);
}

TEST(LoadState, NestedLoadFromEveryStage) {
    test::TempDir dir;
    const std::string inner = dir.Write("inner.png", Rgba16(4, 4));
    const std::string outer = dir.Write("outer.png", Grey8(3, 2));
    for (int stage = 0; stage <= 4; ++stage) {
        SCOPED_TRACE(stage);
        cPNG png;
        EventRecorder recorder;
        bool nested = false;
        std::optional<PNGErrorContants> innerResult;
        recorder.onProgress = [&](std::int32_t&, std::int32_t& value) {
            // The inner load sends the same stage to this listener; without the flag it would
            // start a further load each time and not come back.
            if (value == stage && !nested) {
                nested = true;
                innerResult = png.LoadFile(inner);
            }
        };
        const auto outcome = test::LoadPath(png, outer, recorder);
        EXPECT_EQ(outcome.result, pngeSucceeded) << outcome.errorMessage;
        EXPECT_EQ(innerResult, pngeSucceeded);
        // The outer load hands over after stage 0 and finishes its own bitmap in any case.
        EXPECT_EQ(png.Bitmap().Header.biWidth, 3);
        EXPECT_EQ(png.Bitmap().Header.biBitCount, 8);
        // At stage 0 the inner load finishes first and the outer one then replaces its header: 3
        // and 8. From stage 1 on the outer header is in place already, so the inner load replaces
        // it: 4 and 16, beside a bitmap 3 wide.
        EXPECT_EQ(png.Width(), stage == 0 ? 3 : 4);
        EXPECT_EQ(png.BitDepth(), stage == 0 ? 8 : 16);
    }
}

// Counts the entries of /proc/self/fd on Linux. The dot entries and the descriptor opendir itself
// uses are counted as well, so compare two results and do not read one as an exact number.
int OpenDescriptors() {
    int count = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (::readdir(dir) != nullptr) {
            ++count;
        }
        ::closedir(dir);
    }
    return count;
}

// Stop has no tie to LoadError or std::exception and has to pass through the load as it is,
// whichever stage it is thrown from.
TEST(LoadState, ThrowingListenerLeavesTheFileClosedAndTheStateOfThatMoment) {
    struct Stop {};
    test::TempDir dir;
    const std::string path = dir.Write("image.png", Grey8(3, 2));
    const int before = OpenDescriptors();
    // Throw from inside ChunkFound (file open, nothing handed over) and from stage 1 (handed).
    for (const bool fromChunk : {true, false}) {
        cPNG png;
        EventRecorder recorder;
        if (fromChunk) {
            recorder.onChunk = [](std::string& name, std::int32_t&, Bytes&, std::int32_t&) {
                if (name == "IDAT") {
                    throw Stop{};
                }
            };
        } else {
            recorder.onProgress = [](std::int32_t&, std::int32_t& value) {
                if (value == 1) {
                    throw Stop{};
                }
            };
        }
        png.Advise(recorder);
        EXPECT_THROW(png.LoadFile(path), Stop);
        EXPECT_EQ(OpenDescriptors(), before);
        // In ChunkFound the new header is still private to the load, so the width is the 0 of a
        // fresh object; at stage 1 it has been handed over. The bitmap is empty both times, as it
        // comes last.
        EXPECT_EQ(png.Width(), fromChunk ? 0 : 3);
        EXPECT_TRUE(png.Bitmap().Bits.empty());
    }
}

// Changes to the set of listeners count from the next event on. a leaves and late joins during
// progress 0, so late misses that event but hears the later ones, and b misses nothing.
TEST(LoadState, ListenersMayConnectAndDisconnectDuringEvents) {
    cPNG png;
    EventRecorder a, b, late;
    cPNG::Cookie cookieA = 0;
    cPNG::Cookie cookieLate = 0;
    a.onProgress = [&](std::int32_t&, std::int32_t& value) {
        if (value == 0) {
            png.Unadvise(cookieA); // hears nothing more
            cookieLate = png.Advise(late);
        }
    };
    cookieA = png.Advise(a);
    png.Advise(b);
    test::TempDir dir;
    ASSERT_EQ(png.LoadFile(dir.Write("f.png", PngWriter().Iend().bytes())), pngeSucceeded);
    EXPECT_EQ(a.events, (std::vector<std::string>{"progress 0"}));
    // A file of IEND alone has no image to decode, so progress ends at 1.
    EXPECT_EQ(b.events, (std::vector<std::string>{"progress 0", "chunk IEND 0", "progress 1"}));
    EXPECT_EQ(late.events, (std::vector<std::string>{"chunk IEND 0", "progress 1"}));
    EXPECT_TRUE(png.Unadvise(cookieLate));
}

TEST(LoadState, RecordRunningPastTheEndIsRefusedBeforeItsDataIsAllocated) {
    // 20 bytes that declare a chunk of 2^31 - 1 bytes.
    const Bytes file = PngWriter().Chunk("tEXt", {}, 0x7FFFFFFF).bytes();
    // The 20 bytes are 8 of signature and 12 of length, type and CRC. The refusal comes ahead of
    // ChunkFound, so progress 0 is the one event.
    const auto outcome = LoadBytes(file);
    EXPECT_EQ(outcome.result, pngeInvalidFile);
    EXPECT_EQ(outcome.events, (std::vector<std::string>{"progress 0"}));
    // A record cut short by one byte is refused as well, without ChunkFound.
    Bytes cut = PngWriter().Chunk("tEXt", {1, 2, 3}).bytes();
    // Drops the last CRC byte, 23 bytes down to 22.
    cut.pop_back();
    EXPECT_EQ(LoadBytes(cut).events, (std::vector<std::string>{"progress 0"}));
}

// Something that exists but is not a regular file gives pngeOpenError, while an empty path counts
// as not found.
TEST(LoadState, NonRegularFilesAreOpenErrors) {
    test::TempDir dir;
    const std::string fifo = (dir / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    cPNG png;
    EXPECT_EQ(png.LoadFile(fifo), pngeOpenError); // returns at once, nobody writes to it
    EXPECT_EQ(png.LoadFile(dir.path().string()), pngeOpenError);
    EXPECT_EQ(png.LoadFile("/dev/null"), pngeOpenError);
    EXPECT_EQ(png.LoadFile(""), pngeFileNotFound);
}

TEST(LoadState, FileOfTwoGibibytesIsAnOpenError) {
    test::TempDir dir;
    const std::string path = (dir / "huge.png").string();
    {
        // A sparse file: the signature and then a hole up to 2 GiB.
        PngWriter().Iend().WriteTo(path);
        // 2^31 is 2147483648, one more than a signed 32-bit length can hold; the shift is done in
        // 64 bits for the same reason.
        ASSERT_EQ(::truncate(path.c_str(), std::int64_t{1} << 31), 0);
    }
    cPNG png;
    // The signature and IEND are complete and would load in a small file, so it is the size that
    // is refused.
    EXPECT_EQ(png.LoadFile(path), pngeOpenError);
}

} // namespace
} // namespace orvane
