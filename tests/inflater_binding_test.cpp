// The inflater binding's contract, whichever inflater the build binds (zlib or libdeflate).
#include <gtest/gtest.h>

#include <algorithm>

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

} // namespace
} // namespace orvane
