// The inflater binding's contract, whichever inflater the build binds (ISA-L, zlib or libdeflate),
// in its one-call and its streaming form.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "platform/inflate_stream.h"
#include "platform/zlib_binding.h"
#include "support/png_writer.h"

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

// A stream cut into pieces of `step` input bytes (0: one piece) and inflated into windows of
// `window` bytes through the streaming form, where the build's inflater has one.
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

struct Windows final : platform::InflateOutput {
    Bytes& out;
    std::size_t window;
    Windows(Bytes& o, std::size_t w) : out(o), window(w) {}
    void Next(std::size_t produced, std::uint8_t*& at, std::size_t& room) override {
        at = out.data() + produced;
        room = std::min(window, out.size() - produced);
    }
};

TEST(InflaterBinding, StreamingInPiecesMatchesTheOneCall) {
    std::unique_ptr<platform::InflateStream> probe = platform::OpenInflateStream();
    if (probe == nullptr) {
        GTEST_SKIP() << platform::InflaterName() << " inflates whole buffers only";
    }
    Bytes raw(70000);
    for (std::size_t i = 0; i < raw.size(); ++i) {
        raw[i] = static_cast<std::uint8_t>(i < 30000 ? i * 7 + i / 300 : 0); // a long zero run
    }
    const Bytes stream = test::Deflate(raw, 9);
    Bytes trailing = stream;
    trailing.insert(trailing.end(), {1, 2, 3});
    Bytes badCheck = stream;
    badCheck.back() ^= 1;
    Bytes wideWindow = stream; // a window of 64 KiB in the header, its check bits kept right
    wideWindow[0] = 0x88;
    wideWindow[1] = static_cast<std::uint8_t>(
        (wideWindow[1] & 0xE0) + (31 - (0x88 * 256 + (wideWindow[1] & 0xE0)) % 31) % 31);
    const Bytes cut(stream.begin(), stream.end() - 1);
    using S = platform::InflateStatus;
    struct Case {
        const char* name;
        const Bytes& data;
        std::size_t capacity;
        S status;
    };
    const Case cases[] = {
        {"exact", stream, raw.size(), S::Ok},
        {"room to spare", stream, raw.size() + 100, S::Ok},
        {"trailing bytes", trailing, raw.size(), S::Ok},
        {"one byte too long", stream, raw.size() - 1, S::BufferError},
        {"cut in the check value", cut, raw.size(), S::DataError},
        {"a wrong check value", badCheck, raw.size(), S::DataError},
        {"a window over 32 KiB", wideWindow, raw.size(), S::DataError},
    };
    // Whole input with tiny windows (all input consumed while output is owed), byte-sized input
    // pieces with large windows, and both uneven.
    const std::pair<std::size_t, std::size_t> shapes[] = {
        {0, 1}, {0, 4096}, {1, 1 << 20}, {7, 333}, {0, 1 << 20}};
    for (const Case& c : cases) {
        for (const auto& [step, window] : shapes) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(step) +
                         ", windows of " + std::to_string(window));
            Bytes out(c.capacity, 0);
            Pieces input(c.data, step);
            Windows output(out, window);
            std::size_t produced = 0;
            const std::unique_ptr<platform::InflateStream> s = platform::OpenInflateStream();
            const S status = platform::InflatePieces(*s, input, output, produced);
            EXPECT_EQ(status == S::Ok, c.status == S::Ok);
            if (status == S::Ok) {
                EXPECT_EQ(produced, raw.size());
                EXPECT_TRUE(std::equal(raw.begin(), raw.end(), out.begin()));
                EXPECT_TRUE(std::all_of(out.begin() + static_cast<std::ptrdiff_t>(raw.size()),
                                        out.end(), [](std::uint8_t b) { return b == 0; }));
            }
            // The one call agrees.
            Bytes whole(c.capacity, 0);
            std::size_t length = whole.size();
            EXPECT_EQ(platform::Uncompress(whole.data(), length, c.data.data(), c.data.size()) ==
                          S::Ok,
                      c.status == S::Ok);
        }
    }
}

} // namespace
} // namespace orvane
