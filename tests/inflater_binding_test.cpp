// The inflater binding's contract, whichever inflater the build binds (ISA-L, zlib or libdeflate),
// in its one-call and its streaming form.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <zlib.h>

#include "platform/inflate_stream.h"
#include "platform/zlib_binding.h"
#include "support/png_writer.h"
#if ORVANE_TEST_ZLIB_STREAM
#include "platform/adler32_kernels.h"
#include "platform/zlib_stream.h"
#include "support/kernel_sets.h"
#endif

namespace orvane {
namespace {

TEST(InflaterBinding, ShortStreamsLeaveAZeroTailAndOnlyCompleteStreamsSucceed) {
    Bytes raw(1000);
    for (std::size_t i = 0; i < raw.size(); ++i) {
        raw[i] = static_cast<std::uint8_t>(i * 31 + i / 7);
    }
    Bytes stream = test::Deflate(raw);
    stream.insert(stream.end(), {9, 9, 9}); // trailing bytes are ignored

    // A zero-filled buffer larger than the stream's output: the bytes after the produced ones
    // still read 0 afterwards, whatever the inflater did with them meanwhile.
    Bytes out(1500, 0);
    std::size_t length = out.size();
    ASSERT_EQ(platform::Uncompress(out.data(), length, stream.data(), stream.size()),
              platform::InflateStatus::Ok)
        << platform::InflaterName();
    EXPECT_EQ(length, raw.size());
    EXPECT_TRUE(std::equal(raw.begin(), raw.end(), out.begin()));
    EXPECT_TRUE(std::all_of(out.begin() + 1000, out.end(), [](std::uint8_t b) { return b == 0; }));

    // One byte of room too few; the stream cut inside its check value; a damaged byte.
    std::size_t tight = raw.size() - 1;
    EXPECT_NE(platform::Uncompress(out.data(), tight, stream.data(), stream.size()),
              platform::InflateStatus::Ok);
    std::size_t room = out.size();
    EXPECT_NE(platform::Uncompress(out.data(), room, stream.data(), stream.size() - 5),
              platform::InflateStatus::Ok);
    Bytes damaged = stream;
    damaged[damaged.size() - 5] ^= 0xFF; // inside the Adler-32 value
    room = out.size();
    EXPECT_NE(platform::Uncompress(out.data(), room, damaged.data(), damaged.size()),
              platform::InflateStatus::Ok);
}

// A stream cut into pieces of `step` input bytes (0: one piece), handed over as the load hands
// over the stored IDAT data.
struct Pieces final : platform::InflateInput {
    const Bytes& stream;
    std::size_t step;
    std::size_t at = 0;
    Pieces(const Bytes& s, std::size_t n) : stream(s), step(n) {}
    bool Next(const std::uint8_t*& data, std::size_t& size) override {
        if (at >= stream.size()) {
            return false;
        }
        size = step == 0 ? stream.size() - at : std::min(step, stream.size() - at);
        data = stream.data() + at;
        at += size;
        return true;
    }
};

// The output buffer handed over in windows of at most `window` bytes.
struct Windows final : platform::InflateOutput {
    Bytes& out;
    std::size_t window;
    Windows(Bytes& o, std::size_t w) : out(o), window(w) {}
    void Next(std::size_t produced, std::uint8_t*& at, std::size_t& room) override {
        at = out.data() + produced;
        room = std::min(window, out.size() - produced);
    }
};

// What zlib itself makes of a stream: the reference every binding is held to.
struct Outcome {
    bool ok = false;
    Bytes out; // the whole buffer (of the capacity) when ok
    std::size_t produced = 0;
};

Outcome Reference(const Bytes& stream, std::size_t capacity) {
    Outcome r;
    r.out.assign(capacity, 0);
    uLongf length = capacity;
    r.ok = ::uncompress(r.out.data(), &length, stream.data(), static_cast<uLong>(stream.size())) ==
           Z_OK;
    r.produced = r.ok ? length : 0;
    return r;
}

Outcome OneCall(const Bytes& stream, std::size_t capacity) {
    Outcome r;
    r.out.assign(capacity, 0);
    std::size_t length = capacity;
    r.ok = platform::Uncompress(r.out.data(), length, stream.data(), stream.size()) ==
           platform::InflateStatus::Ok;
    r.produced = r.ok ? length : 0;
    return r;
}

using StreamOpener = std::function<std::unique_ptr<platform::InflateStream>()>;

Outcome Streamed(const Bytes& stream, std::size_t capacity, std::size_t step, std::size_t window,
                 const StreamOpener& open = platform::OpenInflateStream) {
    Outcome r;
    r.out.assign(capacity, 0);
    Pieces input(stream, step);
    Windows output(r.out, window);
    const std::unique_ptr<platform::InflateStream> s = open();
    r.ok = platform::InflatePieces(*s, input, output, r.produced) == platform::InflateStatus::Ok;
    if (!r.ok) {
        r.produced = 0;
    }
    return r;
}

void ExpectSame(const Outcome& got, const Outcome& want) {
    ASSERT_EQ(got.ok, want.ok);
    if (want.ok) {
        EXPECT_EQ(got.produced, want.produced);
        EXPECT_EQ(got.out, want.out); // the output, and the zero tail after it
    }
}

// A zlib stream with `header` in place of its first two bytes, the check bits made right again
// unless `badCheck`.
Bytes WithHeader(Bytes stream, std::uint8_t cmf, std::uint8_t flags, bool badCheck = false) {
    stream[0] = cmf;
    const auto top = static_cast<std::uint8_t>(flags & 0xE0);
    const int check = (31 - (cmf * 256 + top) % 31) % 31;
    stream[1] = static_cast<std::uint8_t>(top + (badCheck ? (check + 1) % 31 : check));
    return stream;
}

Bytes Payload(std::size_t n) {
    Bytes raw(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Literals, near and far matches (a repeat of a block 20000 bytes back), a long zero run.
        raw[i] = i < 30000   ? static_cast<std::uint8_t>(i * 7 + i / 300)
                 : i < 50000 ? raw[i - 20000]
                             : 0;
    }
    return raw;
}

struct Case {
    const char* name;
    Bytes data;
    std::size_t capacity;
};

// Streams whole, cut, damaged and with trailing bytes, under headers right and wrong.
std::vector<Case> BindingCases() {
    const Bytes raw = Payload(70000);
    const Bytes stream = test::Deflate(raw, 9);
    Bytes trailing = stream;
    trailing.insert(trailing.end(), {1, 2, 3});
    Bytes badCheck(stream.begin(), stream.end() - 1); // the last byte of the check value changed
    badCheck.push_back(static_cast<std::uint8_t>(stream.back() ^ 1));
    Bytes dictionary = WithHeader(stream, 0x78, 0x20); // a preset dictionary asked for
    dictionary.insert(dictionary.begin() + 2, {0, 0, 0, 1});
    return {
        {"exact", stream, raw.size()},
        {"room to spare", stream, raw.size() + 100},
        {"trailing bytes", trailing, raw.size()},
        {"one byte too long", stream, raw.size() - 1},
        {"no room", stream, 0},
        {"cut in the check value", Bytes(stream.begin(), stream.end() - 1), raw.size()},
        {"cut in the data", Bytes(stream.begin(), stream.begin() + 500), raw.size()},
        {"a wrong check value", badCheck, raw.size()},
        {"a window over 32 KiB", WithHeader(stream, 0x88, 0x00), raw.size()},
        // Distances up to 20000 bytes under a header that states a 256-byte window.
        {"a window under the distances", WithHeader(stream, 0x08, 0x00), raw.size()},
        {"wrong header check bits", WithHeader(stream, 0x78, 0x00, true), raw.size()},
        {"a method other than deflate", WithHeader(stream, 0x77, 0x00), raw.size()},
        {"a preset dictionary", dictionary, raw.size()},
        {"no payload", test::Deflate({}), 100},
        {"only a header", Bytes(stream.begin(), stream.begin() + 2), raw.size()},
    };
}

TEST(InflaterBinding, EveryFormAgreesWithZlib) {
    const std::vector<Case> cases = BindingCases();
    // Whole input into windows of one byte (all input consumed while output is still owed),
    // byte-sized input pieces into large windows, and both uneven.
    const std::pair<std::size_t, std::size_t> shapes[] = {
        {0, 1}, {0, 4096}, {1, 1 << 20}, {7, 333}, {0, 1 << 20}};
    const bool streams = platform::OpenInflateStream() != nullptr;
    // What the road of a load is chosen from says the same.
    EXPECT_EQ(platform::InflaterStreams(), streams);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome want = Reference(c.data, c.capacity);
        ExpectSame(OneCall(c.data, c.capacity), want);
        for (const auto& [step, window] : shapes) {
            if (!streams) {
                break; // the build's inflater takes whole buffers only
            }
            SCOPED_TRACE("pieces of " + std::to_string(step) + ", windows of " +
                         std::to_string(window));
            ExpectSame(Streamed(c.data, c.capacity, step, window), want);
        }
    }
}

// Small consecutive pieces are gathered into the staging buffer up to its size, a piece of at
// least half its size is handed over where it is, and every byte comes out once, in order.
TEST(InflaterBinding, StagedInputGathersSmallPiecesInOrder) {
    Bytes data(200);
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<std::uint8_t>(i * 13 + 1);
    }
    struct Case {
        const char* name;
        std::vector<std::size_t> sizes;  // consecutive pieces of `data`
        std::vector<std::size_t> handed; // the sizes handed over, with a staging buffer of 16
        std::vector<bool> inPlace;       // which of them are read where they are stored
    };
    const Case cases[] = {
        {"small pieces, empty ones among them", {3, 0, 5, 4, 0, 4, 2}, {16, 2}, {false, false}},
        {"one that does not fit waits", {5, 7, 6}, {12, 6}, {false, false}},
        {"large pieces in place", {8, 30, 2, 3, 40}, {8, 30, 5, 40}, {true, true, false, true}},
        {"exactly full", {6, 6, 4, 1}, {16, 1}, {false, false}},
        {"nothing but empty pieces", {0, 0}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<platform::InflatePiece> pieces;
        std::size_t at = 0;
        for (const std::size_t n : c.sizes) {
            pieces.push_back({data.data() + at, n});
            at += n;
        }
        platform::PieceListInput list(pieces);
        platform::StagedInput staged(list, 16);
        Bytes out;
        std::vector<std::size_t> handed;
        std::vector<bool> inPlace;
        const std::uint8_t* piece = nullptr;
        std::size_t size = 0;
        while (staged.Next(piece, size)) {
            handed.push_back(size);
            inPlace.push_back(piece >= data.data() && piece < data.data() + data.size());
            out.insert(out.end(), piece, piece + size);
        }
        EXPECT_EQ(handed, c.handed);
        EXPECT_EQ(inPlace, c.inPlace);
        EXPECT_EQ(out, Bytes(data.begin(), data.begin() + static_cast<long>(at)));
        EXPECT_FALSE(staged.Next(piece, size)); // and it stays ended
    }
}

// A small stream with dynamic codes, matches and literals, every byte damaged in turn.
std::vector<Case> DamagedCases() {
    Bytes raw(600);
    for (std::size_t i = 0; i < raw.size(); ++i) {
        raw[i] = static_cast<std::uint8_t>("the quick brown fox "[i % 20] + (i / 97) % 3);
    }
    const Bytes stream = test::Deflate(raw, 9);
    std::vector<Case> cases;
    for (std::size_t at = 0; at < stream.size(); ++at) {
        for (const std::uint8_t mask : {0xFF, 0x01, 0x10, 0x80}) {
            Bytes damaged = stream;
            damaged[at] ^= mask;
            cases.push_back({"damaged", damaged, raw.size() + 64});
        }
    }
    return cases;
}

// Each form of the binding succeeds exactly where zlib does, with the same bytes.
TEST(InflaterBinding, DamagedStreamsAgreeWithZlib) {
    const bool streams = platform::OpenInflateStream() != nullptr;
    const std::vector<Case> cases = DamagedCases();
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE("byte " + std::to_string(k / 4) + ", mask " + std::to_string(k % 4));
        const Outcome want = Reference(c.data, c.capacity);
        ExpectSame(OneCall(c.data, c.capacity), want);
        if (streams) {
            ExpectSame(Streamed(c.data, c.capacity, 3, 50), want);
        }
    }
}

#if ORVANE_TEST_ZLIB_STREAM
int validateCalls = 0;

// zlib's inflateValidate, counted.
int CountedValidate(z_streamp z, int check) {
    ++validateCalls;
    return ::inflateValidate(z, check);
}

// zlib's stream sums the check value itself with a kernel set that sums vectors where zlib has
// inflateValidate, and leaves it to zlib otherwise (the scalar set, a zlib1.dll without it);
// either way it succeeds and fails exactly where zlib does, the value split across pieces too.
TEST(InflaterBinding, ZlibStreamsSumTheCheckValueWithAVectorKernelOnly) {
    // The linked zlib has it: its loads take the kernel wherever the processor has one.
    ASSERT_NE(platform::LinkedZlibCalls().validate, nullptr);
    std::vector<Case> cases = BindingCases();
    const std::vector<Case> damaged = DamagedCases();
    cases.insert(cases.end(), damaged.begin(), damaged.end());
    for (const KernelSet set : test::AvailableKernelSets()) {
        for (const bool bound : {false, true}) {
            SCOPED_TRACE(std::string(KernelSetName(set)) + (bound ? ", validate bound" : ""));
            platform::ZlibCalls calls = platform::LinkedZlibCalls();
            calls.validate = bound ? &CountedValidate : nullptr;
            const StreamOpener open = [&] { return platform::OpenZlibStream(calls, set); };
            validateCalls = 0;
            for (const Case& c : cases) {
                SCOPED_TRACE(c.name);
                const Outcome want = Reference(c.data, c.capacity);
                ExpectSame(Streamed(c.data, c.capacity, 1, 4096, open), want);
                ExpectSame(Streamed(c.data, c.capacity, 0, 333, open), want);
            }
            EXPECT_EQ(validateCalls > 0, bound && platform::Adler32KernelSumsVectors(set));
        }
    }
}
#endif

} // namespace
} // namespace orvane
