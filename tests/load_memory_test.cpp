// cPNG::LoadMemory against LoadFile: the same result, events, error, header, chunks and bitmap for
// every file of the PNG suite, and the name it is given in its messages.
#include <gtest/gtest.h>

#include <tuple>

#include "support/load_fixture.h"
#include "support/read_all.h"
#include "support/suite_dir.h"

namespace orvane {
namespace {

void ExpectSameState(const cPNG& a, const cPNG& b, const std::string& name) {
    const PNGHEADER& h = a.Header();
    const PNGHEADER& k = b.Header();
    EXPECT_EQ(
        std::tie(h.Width, h.Height, h.BitDepth, h.ColorType, h.Compression, h.Filter, h.Interlace),
        std::tie(k.Width, k.Height, k.BitDepth, k.ColorType, k.Compression, k.Filter, k.Interlace))
        << name;
    const BITMAPINFOHEADER& x = a.Bitmap().Header;
    const BITMAPINFOHEADER& y = b.Bitmap().Header;
    EXPECT_EQ(std::tie(x.biSize, x.biWidth, x.biHeight, x.biBitCount, x.biSizeImage, x.biClrUsed),
              std::tie(y.biSize, y.biWidth, y.biHeight, y.biBitCount, y.biSizeImage, y.biClrUsed))
        << name;
    EXPECT_EQ(a.Bitmap().Bits, b.Bitmap().Bits) << name;
    ASSERT_EQ(a.Bitmap().Palette.size(), b.Bitmap().Palette.size()) << name;
    for (std::size_t i = 0; i < a.Bitmap().Palette.size(); ++i) {
        const RGBQUAD& p = a.Bitmap().Palette[i];
        const RGBQUAD& q = b.Bitmap().Palette[i];
        EXPECT_EQ(std::tie(p.rgbBlue, p.rgbGreen, p.rgbRed, p.rgbReserved),
                  std::tie(q.rgbBlue, q.rgbGreen, q.rgbRed, q.rgbReserved))
            << name << " entry " << i;
    }
    ASSERT_EQ(a.Chunks().size(), b.Chunks().size()) << name;
    for (std::size_t i = 0; i < a.Chunks().size(); ++i) {
        const ChunkStore::Entry& x = a.Chunks().Entries()[i];
        const ChunkStore::Entry& y = b.Chunks().Entries()[i];
        EXPECT_EQ(x.Key(), y.Key()) << name;
        EXPECT_EQ(x.Chunk.Data(), y.Chunk.Data()) << name << " " << x.Key();
        EXPECT_EQ(x.Chunk.ChkCRC, y.Chunk.ChkCRC) << name << " " << x.Key();
    }
    EXPECT_EQ(a.Reason().code, b.Reason().code) << name;
}

TEST(LoadMemory, EverySuiteFileAsLoadFileLoadsIt) {
    for (const auto& path : test::SuiteFiles()) {
        const std::string name = path.filename().string();
        cPNG fromFile;
        test::EventRecorder fileEvents;
        const test::LoadOutcome file = test::LoadPath(fromFile, path.string(), fileEvents);
        // The bytes viewed where the caller keeps them, and the bytes handed over to the load.
        for (const bool owned : {false, true}) {
            const std::string form = name + (owned ? " (handed over)" : " (viewed)");
            cPNG fromMemory;
            test::EventRecorder memoryEvents;
            const test::LoadOutcome memory =
                owned ? test::LoadOwnedMemory(fromMemory, test::ReadAll(path), path.string(),
                                              memoryEvents)
                      : test::LoadNamedMemory(fromMemory, test::ReadAll(path), path.string(),
                                              memoryEvents);
            EXPECT_EQ(memory.result, file.result) << form;
            EXPECT_EQ(memory.errorKind, file.errorKind) << form;
            EXPECT_EQ(memory.errorMessage, file.errorMessage) << form; // the same name in it
            EXPECT_EQ(memory.events, file.events) << form;
            ExpectSameState(fromMemory, fromFile, form);
        }
    }
}

TEST(LoadMemory, NeverNotFoundNorUnopenable) {
    cPNG png;
    EXPECT_EQ(png.LoadMemory(Bytes{}, "empty"), pngeInvalidFile);
    EXPECT_EQ(png.Reason().code, "bad-signature");

    // A failed load from memory leaves the object as it was, as a failed LoadFile does.
    ASSERT_EQ(png.LoadFile((test::SuiteDir() / "basn2c08.png").string()), pngeSucceeded);
    EXPECT_EQ(png.LoadMemory(Bytes{1, 2, 3}, "junk"), pngeInvalidFile);
    EXPECT_EQ(png.Width(), 32);
    EXPECT_FALSE(png.Bitmap().Bits.empty());

    // The name given stands for the bytes in error messages.
    const Bytes noData = test::PngWriter().Ihdr(2, 2, 8, 0).Iend().bytes();
    try {
        png.LoadMemory(noData, "from-the-network");
        ADD_FAILURE() << "image data that cannot be decoded is an error";
    } catch (const LoadError& error) {
        EXPECT_EQ(error.kind(), LoadError::Kind::ImageData);
        EXPECT_NE(std::string(error.what()).find("from-the-network"), std::string::npos);
    }
}

} // namespace
} // namespace orvane
