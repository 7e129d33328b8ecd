// Resources across many loads: every way out of a load closes its file, and drawing frees the
// device objects it makes.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/soft_device.h"
#include "support/load_fixture.h"
#include "support/small_fixtures.h"

namespace orvane {
namespace {

std::size_t OpenDescriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

struct Thrown {};

// A thousand loads over every kind of ending: success, each result code, the decoding error,
// a read fault, a listener that throws in the middle, and loads nested in a listener. The
// count of open descriptors ends where it started.
TEST(Resources, AThousandLoadsLeaveNoDescriptorOpen) {
    test::TempDir dir;
    const std::string good = dir.Write("good.png", test::SmallFixtures()[0].bytes);
    const std::string interlaced =
        dir.Write("interlaced.png", test::PngWriter().Ihdr(2, 2, 8, 0, 1).Iend().bytes());
    const std::string noData =
        dir.Write("nodata.png", test::PngWriter().Ihdr(2, 2, 8, 0).Iend().bytes());
    const std::string badSignature = dir.Write("bad.png", Bytes{137, 80, 78, 71, 13, 10, 26, 0});
    const Bytes whole = test::SmallFixtures()[3].bytes;
    const std::string cut = dir.Write("cut.png", Bytes(whole.begin(), whole.begin() + 40));
    const std::string missing = (dir / "missing.png").string();
    const std::string folder = dir.path().string();
    const bool memReadable = std::filesystem::exists("/proc/self/mem");

    cPNG png;
    test::EventRecorder recorder;
    const cPNG::Cookie cookie = png.Advise(recorder);
    int mode = 0;
    recorder.onChunk = [&](std::string&, std::int32_t&, Bytes&, std::int32_t&) {
        if (mode == 1) {
            throw Thrown{};
        }
        if (mode == 2) {
            mode = 0;
            EXPECT_EQ(png.LoadFile(good), pngeSucceeded);
            EXPECT_EQ(png.LoadFile(badSignature), pngeInvalidFile);
            mode = 2;
        }
    };

    auto round = [&](int i) {
        mode = 0;
        switch (i % 10) {
        case 0:
            EXPECT_EQ(png.LoadFile(good), pngeSucceeded);
            break;
        case 1:
            EXPECT_EQ(png.LoadFile(interlaced), pngeSucceeded);
            break;
        case 2:
            EXPECT_THROW(png.LoadFile(noData), LoadError);
            break;
        case 3:
            EXPECT_EQ(png.LoadFile(badSignature), pngeInvalidFile);
            break;
        case 4:
            EXPECT_EQ(png.LoadFile(cut), pngeInvalidFile);
            break;
        case 5:
            EXPECT_EQ(png.LoadFile(missing), pngeFileNotFound);
            break;
        case 6:
            EXPECT_EQ(png.LoadFile(folder), pngeOpenError);
            break;
        case 7:
            mode = 1;
            EXPECT_THROW(png.LoadFile(good), Thrown);
            break;
        case 8:
            mode = 2;
            EXPECT_EQ(png.LoadFile(good), pngeSucceeded);
            break;
        default:
            if (memReadable) { // reading it from its start fails
                EXPECT_THROW(png.LoadFile("/proc/self/mem"), LoadError);
            }
            break;
        }
    };
    for (int i = 0; i < 10; ++i) {
        round(i); // anything opened once for good (by the library or the test) opens here
    }
    const std::size_t before = OpenDescriptors();
    for (int i = 0; i < 1000; ++i) {
        round(i);
    }
    EXPECT_EQ(OpenDescriptors(), before);
    png.Unadvise(cookie);
}

// Drawing every fixture, blended or plain, inside and partly outside the device, leaves no
// device object behind.
TEST(Resources, DrawingLeavesNoDeviceObject) {
    const soft::SurfaceDC device(8, 8);
    ASSERT_TRUE(device);
    const std::size_t before = soft::LiveObjects();
    for (const test::NamedFixture& fixture : test::SmallFixtures()) {
        SCOPED_TRACE(fixture.name);
        cPNG png;
        test::EventRecorder recorder;
        ASSERT_EQ(test::LoadBytes(png, fixture.bytes, recorder).result, pngeSucceeded);
        for (const auto& [x, y] : {std::pair{0, 0}, {-3, 5}, {6, -2}, {100, 100}}) {
            png.DrawToDC(device.hdc(), x, y);
        }
        EXPECT_EQ(soft::LiveObjects(), before);
    }
}

} // namespace
} // namespace orvane
