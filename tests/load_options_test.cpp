// The native load options: interlaced images decoded, colour keys of grey and RGB images, and the
// width, height and bitmap-size limits; each compared with libpng's decode of the same file, the
// interlaced ones also with the bitmap of the same pixels stored without interlacing.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "decode/color_key.h"
#include "support/kernel_sets.h"
#include "support/load_fixture.h"
#include "support/reference_decoder.h"
#include "support/reference_encoder.h"
#include "support/suite_dir.h"

namespace orvane {
namespace {

using test::PngWriter;
using test::ReferenceDecode;
using test::ReferenceOptions;

LoadOptions Interlaced() {
    LoadOptions options;
    options.DecodeInterlaced = true;
    return options;
}

LoadOptions Keyed() {
    LoadOptions options;
    options.ColorKey = true;
    return options;
}

struct Loaded {
    test::LoadOutcome outcome;
    PNGBITMAP bitmap;
};

Loaded LoadWith(const LoadOptions& options, const std::string& path) {
    cPNG png;
    png.SetOptions(options);
    test::EventRecorder recorder;
    Loaded loaded;
    loaded.outcome = test::LoadPath(png, path, recorder);
    loaded.bitmap = png.Bitmap();
    return loaded;
}

std::vector<std::string> Tail(const std::vector<std::string>& events, std::size_t n) {
    return {events.end() - static_cast<long>(std::min(n, events.size())), events.end()};
}

const std::vector<std::string> kAllStages = {"progress 1", "progress 2", "progress 3",
                                             "progress 4"};

// The file of the suite with the same pixels stored without interlacing.
std::filesystem::path Twin(const std::filesystem::path& interlaced) {
    std::string name = interlaced.filename().string();
    name[3] = 'n';
    if (name.rfind("bga", 0) == 0) { // the same image as bas?n, with a background colour
        name.replace(0, 3, "bas");
    }
    return interlaced.parent_path() / name;
}

// Every interlaced file of the suite: all five stages, libpng's decode, and the bitmap of its
// non-interlaced twin loaded without options.
TEST(LoadOptions, InterlacedSuiteFilesMatchLibpngAndTheirTwins) {
    int seen = 0;
    for (const auto& path : test::SuiteFiles()) {
        const std::string name = path.filename().string();
        if (name[0] == 'x' || name[3] != 'i') {
            continue;
        }
        SCOPED_TRACE(name);
        ++seen;
        const Loaded loaded = LoadWith(Interlaced(), path.string());
        ASSERT_EQ(loaded.outcome.result, pngeSucceeded) << loaded.outcome.errorMessage;
        EXPECT_EQ(Tail(loaded.outcome.events, 4), kAllStages);

        const test::ReferenceImage reference = ReferenceDecode(path, {.interlaced = true});
        ASSERT_TRUE(reference.decodable) << reference.reason;
        EXPECT_EQ(test::BitmapDifference(reference.bitmap, loaded.bitmap), "");

        const std::filesystem::path twin = Twin(path);
        ASSERT_TRUE(std::filesystem::exists(twin)) << twin;
        const Loaded plain = LoadWith(LoadOptions{}, twin.string());
        ASSERT_EQ(plain.outcome.result, pngeSucceeded);
        EXPECT_EQ(test::BitmapDifference(plain.bitmap, loaded.bitmap), "") << twin.filename();
    }
    EXPECT_EQ(seen, 35);
}

// Files that neither option concerns (not interlaced; palette, alpha, or grey and RGB without
// tRNS) load with every option on exactly as without: the same result, events and bitmap.
TEST(LoadOptions, FilesNoOptionConcernsLoadAsWithout) {
    LoadOptions all;
    all.DecodeInterlaced = true;
    all.ColorKey = true;
    for (const auto& path : test::SuiteFiles()) {
        const std::string name = path.filename().string();
        const bool interlaced = name.size() > 3 && name[3] == 'i';
        const bool keyable = name.rfind("tb", 0) == 0 && name[4] != '3';
        if (interlaced || keyable) {
            continue;
        }
        SCOPED_TRACE(name);
        const Loaded plain = LoadWith(LoadOptions{}, path.string());
        const Loaded optioned = LoadWith(all, path.string());
        EXPECT_EQ(optioned.outcome.result, plain.outcome.result);
        EXPECT_EQ(optioned.outcome.errorKind, plain.outcome.errorKind);
        EXPECT_EQ(optioned.outcome.events, plain.outcome.events);
        EXPECT_EQ(test::BitmapDifference(plain.bitmap, optioned.bitmap), "");
    }
}

struct Format {
    std::uint8_t bitDepth;
    std::uint8_t colorType;
};

std::uint32_t Channels(std::uint8_t colorType) {
    static constexpr std::uint32_t kChannels[] = {1, 0, 3, 1, 2, 0, 4};
    return kChannels[colorType];
}

test::EncoderInput RandomImage(std::uint32_t width, std::uint32_t height, Format format,
                               std::uint32_t seed) {
    test::EncoderInput input;
    input.width = width;
    input.height = height;
    input.bitDepth = format.bitDepth;
    input.colorType = format.colorType;
    input.rows =
        test::PseudoRandomRows(width, height, Channels(format.colorType) * format.bitDepth, seed);
    if (format.colorType == 3) {
        for (unsigned i = 0; i < (1u << format.bitDepth); ++i) {
            input.palette.push_back({static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(i),
                                     static_cast<std::uint8_t>(255 - i)});
        }
    }
    return input;
}

// Adam7 images of every width and height from 1 to 9, which leave passes empty (no rows and no
// filter bytes) in every combination, in formats of every pixel size, written by libpng with
// its own choice of filter per row: libpng's decode, and the bitmap of the same pixels written
// without interlacing and loaded without options.
TEST(LoadOptions, Adam7ImagesOfEverySmallSizeMatchLibpng) {
    const Format formats[] = {{1, 0},  {2, 0}, {4, 3},  {8, 0}, {16, 0}, {8, 2},
                              {16, 2}, {8, 4}, {16, 4}, {8, 6}, {16, 6}, {2, 3}};
    test::TempDir dir;
    for (const Format format : formats) {
        for (std::uint32_t height = 1; height <= 9; ++height) {
            for (std::uint32_t width = 1; width <= 9; ++width) {
                SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height) + ", depth " +
                             std::to_string(format.bitDepth) + ", colour type " +
                             std::to_string(format.colorType));
                test::EncoderInput input = RandomImage(width, height, format, width * 10 + height);
                input.interlaced = true;
                const Bytes interlaced = test::ReferenceEncode(input);
                input.interlaced = false;
                const Bytes plain = test::ReferenceEncode(input);
                ASSERT_FALSE(interlaced.empty());
                ASSERT_FALSE(plain.empty());

                const Loaded loaded = LoadWith(Interlaced(), dir.Write("i.png", interlaced));
                ASSERT_EQ(loaded.outcome.result, pngeSucceeded) << loaded.outcome.errorMessage;
                const test::ReferenceImage reference =
                    ReferenceDecode(interlaced, {.interlaced = true});
                ASSERT_TRUE(reference.decodable) << reference.reason;
                EXPECT_EQ(test::BitmapDifference(reference.bitmap, loaded.bitmap), "");
                const Loaded twin = LoadWith(LoadOptions{}, dir.Write("n.png", plain));
                EXPECT_EQ(test::BitmapDifference(twin.bitmap, loaded.bitmap), "");
            }
        }
    }
}

// An interlaced stream that inflates short or damaged: the image-data error after stage 2, as
// for a non-interlaced one; a short stream whose tail is missing decodes with zero samples, as
// libpng (which reads the same missing rows as zero filter bytes and samples) does not: only the
// error path is compared here.
TEST(LoadOptions, DamagedInterlacedDataEndsWithTheImageDataError) {
    test::TempDir dir;
    const Bytes file =
        PngWriter().Ihdr(8, 8, 8, 0, 1).Idat({0x78, 0x9C, 0xFF, 0xFF, 0xFF, 0xFF}).Iend().bytes();
    const Loaded loaded = LoadWith(Interlaced(), dir.Write("damaged.png", file));
    EXPECT_EQ(loaded.outcome.errorKind, LoadError::Kind::ImageData);
    EXPECT_EQ(Tail(loaded.outcome.events, 2),
              (std::vector<std::string>{"progress 1", "progress 2"}));
}

// The suite's grey and RGB files with a colour key, 16-bit ones included, against libpng's
// png_set_tRNS_to_alpha; the same files without tRNS keep the bitmap they have without options.
TEST(LoadOptions, ColorKeyedSuiteFilesMatchLibpng) {
    for (const std::string name :
         {"tbbn0g04", "tbbn2c16", "tbgn2c16", "tbrn2c08", "tbwn0g16", "tp0n0g08", "tp0n2c08"}) {
        SCOPED_TRACE(name);
        const std::filesystem::path path = test::SuiteDir() / (name + ".png");
        const Loaded keyed = LoadWith(Keyed(), path.string());
        ASSERT_EQ(keyed.outcome.result, pngeSucceeded) << keyed.outcome.errorMessage;
        EXPECT_EQ(Tail(keyed.outcome.events, 4), kAllStages);
        const test::ReferenceImage reference = ReferenceDecode(path, {.colorKey = true});
        ASSERT_TRUE(reference.decodable) << reference.reason;
        EXPECT_EQ(test::BitmapDifference(reference.bitmap, keyed.bitmap), "");

        const bool hasKey = name[1] == 'b';
        if (hasKey) {
            ASSERT_EQ(keyed.bitmap.Header.biBitCount, 32);
            std::size_t transparent = 0;
            for (std::size_t i = 3; i < keyed.bitmap.Bits.size(); i += 4) {
                transparent += keyed.bitmap.Bits[i] == 0 ? 1 : 0;
            }
            EXPECT_GT(transparent, 0u);
        } else {
            const Loaded plain = LoadWith(LoadOptions{}, path.string());
            EXPECT_EQ(test::BitmapDifference(plain.bitmap, keyed.bitmap), "");
        }
    }
}

struct KeyCase {
    std::string what;
    Format format;
    std::uint32_t width;
    Bytes trns;                       // the tRNS chunk's data
    std::vector<Bytes> rows;          // raw rows as in the file
    std::vector<std::uint8_t> alphas; // expected alpha of each pixel, top row first; none: no key
    bool interlaced = false;
};

// Keys of every bit depth compared at the file's depth, before 16-bit samples lose their low
// byte: a pixel that differs from the key only there stays opaque. Key bits above the depth are
// ignored (as libpng does); a tRNS of any other length than 2 (grey) or 6 (RGB) gives no key.
TEST(LoadOptions, ColorKeysAreComparedAtTheFilesBitDepth) {
    const std::vector<KeyCase> cases = {
        {"grey 1-bit", {1, 0}, 4, {0, 1}, {{0b10100000}}, {0, 255, 0, 255}},
        {"grey 2-bit", {2, 0}, 4, {0, 2}, {{0b00011011}}, {255, 255, 0, 255}},
        {"grey 4-bit, key bits above the depth",
         {4, 0},
         4,
         {0xFF, 0xF3},
         {{0x3A, 0x30}},
         {0, 255, 0, 255}},
        {"grey 8-bit", {8, 0}, 3, {0, 200}, {{200, 201, 200}}, {0, 255, 0}},
        {"grey 16-bit, low byte decides",
         {16, 0},
         3,
         {0x12, 0x34},
         {{0x12, 0x34, 0x12, 0x35, 0, 0}},
         {0, 255, 255}},
        {"RGB 8-bit, every channel counts",
         {8, 2},
         3,
         {0, 1, 0, 2, 0, 3},
         {{1, 2, 3, 1, 2, 4, 9, 2, 3}},
         {0, 255, 255}},
        {"RGB 16-bit, low bytes decide",
         {16, 2},
         3,
         {1, 2, 3, 4, 5, 6},
         {{1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 5, 7, 1, 9, 3, 4, 5, 6}},
         {0, 255, 255}},
        {"grey 8-bit, interlaced",
         {8, 0},
         3,
         {0, 7},
         {{7, 1, 7}, {1, 7, 1}},
         {0, 255, 0, 255, 0, 255},
         true},
        {"grey, tRNS of 1 byte", {8, 0}, 2, {7}, {{7, 1}}, {}},
        {"grey, tRNS of 6 bytes", {8, 0}, 2, {0, 7, 0, 7, 0, 7}, {{7, 1}}, {}},
        {"grey, empty tRNS", {8, 0}, 2, {}, {{7, 1}}, {}},
        {"RGB, tRNS of 2 bytes", {8, 2}, 1, {0, 1}, {{1, 1, 1}}, {}},
    };
    test::TempDir dir;
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::uint32_t bits = Channels(c.format.colorType) * c.format.bitDepth;
        const std::uint32_t width = c.width;
        const auto height = static_cast<std::uint32_t>(c.rows.size());
        Bytes raw;
        if (c.interlaced) { // 3 x 2: passes 1 (0, 0), 4 (2, 0), 6 (1, 0), 7 (row 1); others empty
            const std::size_t p = bits / 8;
            auto pixel = [&](std::size_t x, std::size_t y) {
                return Bytes(c.rows[y].begin() + static_cast<long>(x * p),
                             c.rows[y].begin() + static_cast<long>((x + 1) * p));
            };
            raw = test::Scanlines({pixel(0, 0)});
            const Bytes pass4 = test::Scanlines({pixel(2, 0)});
            const Bytes pass6 = test::Scanlines({pixel(1, 0)});
            const Bytes pass7 = test::Scanlines({c.rows[1]});
            raw.insert(raw.end(), pass4.begin(), pass4.end());
            raw.insert(raw.end(), pass6.begin(), pass6.end());
            raw.insert(raw.end(), pass7.begin(), pass7.end());
        } else {
            raw = test::Scanlines(c.rows);
        }
        const Bytes file =
            PngWriter()
                .Ihdr(width, height, c.format.bitDepth, c.format.colorType, c.interlaced ? 1 : 0)
                .Chunk("tRNS", c.trns)
                .Idat(test::Deflate(raw))
                .Iend()
                .bytes();
        const std::string path = dir.Write("key.png", file);
        LoadOptions options = Keyed();
        options.DecodeInterlaced = c.interlaced;
        const Loaded keyed = LoadWith(options, path);
        ASSERT_EQ(keyed.outcome.result, pngeSucceeded) << keyed.outcome.errorMessage;
        const test::ReferenceImage reference =
            ReferenceDecode(file, {.interlaced = c.interlaced, .colorKey = true});
        ASSERT_TRUE(reference.decodable) << reference.reason;
        EXPECT_EQ(test::BitmapDifference(reference.bitmap, keyed.bitmap), "");

        if (c.alphas.empty()) {
            options.ColorKey = false;
            EXPECT_EQ(test::BitmapDifference(LoadWith(options, path).bitmap, keyed.bitmap), "");
            continue;
        }
        ASSERT_EQ(keyed.bitmap.Header.biBitCount, 32);
        std::vector<std::uint8_t> alphas; // top row first, as the case lists them
        for (std::uint32_t r = 0; r < height; ++r) {
            const std::size_t row = std::size_t{height - 1 - r} * width * 4; // bottom-up rows
            for (std::uint32_t x = 0; x < width; ++x) {
                alphas.push_back(keyed.bitmap.Bits[row + std::size_t{x} * 4 + 3]);
            }
        }
        EXPECT_EQ(alphas, c.alphas);
    }
}

// The colour-key row kernels of every kernel set against the scalar ones, over rows of random
// pixels in which about one pixel in four equals the key and others differ from it in one byte.
TEST(LoadOptions, ColorKeyRowKernelsMatchTheScalarTwins) {
    std::mt19937 rng(17);
    struct KernelCase {
        KeyedConversion conversion;
        std::size_t pixelBytes;
        ColorKey key;
    };
    const KernelCase cases[] = {
        {KeyedConversion::Grey16, 2, {0x1234, 0, 0, 0}},
        {KeyedConversion::RGB8, 3, {0, 0x0012, 0x0034, 0x0056}},
        {KeyedConversion::RGB16, 6, {0, 0x1234, 0x5678, 0x9ABC}},
    };
    for (const KernelCase& c : cases) {
        const Bytes keyBytes = c.pixelBytes == 2   ? Bytes{0x12, 0x34}
                               : c.pixelBytes == 3 ? Bytes{0x12, 0x34, 0x56}
                                                   : Bytes{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
        // 120 pixels, unlike 100, also reach the shorter vector loops after the widest ones.
        for (const std::size_t width : {1, 7, 33, 100, 120}) {
            Bytes src(width * c.pixelBytes);
            for (std::size_t x = 0; x < width; ++x) {
                std::uint8_t* pixel = src.data() + x * c.pixelBytes;
                const unsigned pick = rng() % 4;
                for (std::size_t b = 0; b < c.pixelBytes; ++b) {
                    pixel[b] = pick == 3 ? static_cast<std::uint8_t>(rng()) : keyBytes[b];
                }
                if (pick == 1) { // one byte off the key
                    pixel[rng() % c.pixelBytes] ^= 1;
                }
            }
            const Bytes want = ConvertKeyedRows(KernelSet::Scalar, c.conversion, c.key, width, 1,
                                                src.data(), src.size(), 4 * width);
            for (const KernelSet set : test::AvailableKernelSets()) {
                EXPECT_EQ(ConvertKeyedRows(set, c.conversion, c.key, width, 1, src.data(),
                                           src.size(), 4 * width),
                          want)
                    << KernelSetName(set) << ", " << c.pixelBytes << "-byte pixels, width "
                    << width;
            }
        }
    }
}

// Each limit one pixel or byte over ends the load with the image-data error after stage 1 (the
// header and chunks are the new file's, the bitmap the previous one); exactly at the limit the
// image loads. The bitmap's size counts the 32-bit rows a colour key gives.
TEST(LoadOptions, LimitsRefuseOneOverAndAcceptExactlyAt) {
    struct LimitCase {
        std::string what;
        Format format;
        bool key;
        void (*set)(LoadOptions&, std::int64_t);
        std::int64_t at; // the value the 5 x 3 image just meets
    };
    const std::vector<LimitCase> cases = {
        {"width", {8, 2}, false, [](LoadOptions& o, std::int64_t v) { o.MaxWidth = v; }, 5},
        {"height", {8, 2}, false, [](LoadOptions& o, std::int64_t v) { o.MaxHeight = v; }, 3},
        {"bitmap bytes, RGB",
         {8, 2},
         false,
         [](LoadOptions& o, std::int64_t v) { o.MaxBitmapBytes = v; },
         16 * 3},
        {"bitmap bytes, 1-bit grey",
         {1, 0},
         false,
         [](LoadOptions& o, std::int64_t v) { o.MaxBitmapBytes = v; },
         4 * 3},
        {"bitmap bytes, keyed grey",
         {8, 0},
         true,
         [](LoadOptions& o, std::int64_t v) { o.MaxBitmapBytes = v; },
         20 * 3},
    };
    test::TempDir dir;
    const std::string previous = dir.Write(
        "previous.png",
        PngWriter().Ihdr(1, 1, 8, 0).Idat(test::Deflate(test::Scanlines({{5}}))).Iend().bytes());
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::uint32_t rowBytes =
            (5 * Channels(c.format.colorType) * c.format.bitDepth + 7) / 8;
        PngWriter writer;
        writer.Ihdr(5, 3, c.format.bitDepth, c.format.colorType);
        if (c.key) {
            writer.Chunk("tRNS", {0, 0});
        }
        const std::string path = dir.Write(
            "limit.png",
            writer.Idat(test::Deflate(test::Scanlines(std::vector<Bytes>(3, Bytes(rowBytes, 0)))))
                .Iend()
                .bytes());
        for (const std::int64_t limit : {c.at - 1, c.at}) {
            SCOPED_TRACE("limit " + std::to_string(limit));
            LoadOptions options;
            options.ColorKey = c.key;
            c.set(options, limit);
            cPNG png;
            test::EventRecorder recorder;
            ASSERT_EQ(test::LoadPath(png, previous, recorder).result, pngeSucceeded);
            const Bytes previousBits = png.Bitmap().Bits;
            png.SetOptions(options);
            recorder.events.clear();
            const test::LoadOutcome outcome = test::LoadPath(png, path, recorder);
            EXPECT_EQ(png.Width(), 5);
            if (limit < c.at) {
                EXPECT_EQ(outcome.errorKind, LoadError::Kind::ImageData);
                EXPECT_NE(outcome.errorMessage.find("limit"), std::string::npos)
                    << outcome.errorMessage;
                EXPECT_EQ(Tail(outcome.events, 1), std::vector<std::string>{"progress 1"});
                EXPECT_EQ(png.Bitmap().Bits, previousBits);
            } else {
                EXPECT_EQ(outcome.result, pngeSucceeded) << outcome.errorMessage;
                EXPECT_EQ(Tail(outcome.events, 4), kAllStages);
                EXPECT_EQ(png.Bitmap().Header.biWidth, 5);
            }
        }
    }
}

// An interlaced image that is not decoded allocates nothing of its size, so no limit concerns it:
// it loads with the empty bitmap as it does without limits.
TEST(LoadOptions, LimitsLeaveImagesThatAreNotDecodedAlone) {
    test::TempDir dir;
    const std::string path = dir.Write(
        "i.png", PngWriter().Ihdr(64, 64, 8, 6, 1).Idat(test::Deflate({0})).Iend().bytes());
    LoadOptions options;
    options.MaxWidth = 1;
    options.MaxHeight = 1;
    options.MaxBitmapBytes = 1;
    const Loaded loaded = LoadWith(options, path);
    EXPECT_EQ(loaded.outcome.result, pngeSucceeded);
    EXPECT_TRUE(loaded.bitmap.Bits.empty());
}

// A listener that changes the options during a load changes the loads to come, not that one.
TEST(LoadOptions, ALoadKeepsTheOptionsItStartedWith) {
    struct Switcher : test::EventRecorder {
        cPNG* png = nullptr;
        void ChunkFound(std::string& name, std::int32_t& length, Bytes& data,
                        std::int32_t& crc) override {
            test::EventRecorder::ChunkFound(name, length, data, crc);
            png->SetOptions(Interlaced());
        }
    };
    test::TempDir dir;
    const std::string path = dir.Write(
        "i.png", PngWriter().Ihdr(2, 2, 8, 0, 1).Idat(test::Deflate(Bytes(7, 0))).Iend().bytes());
    cPNG png;
    Switcher switcher;
    switcher.png = &png;
    EXPECT_EQ(test::LoadPath(png, path, switcher).result, pngeSucceeded);
    EXPECT_TRUE(png.Bitmap().Bits.empty());
    EXPECT_EQ(png.Options(), Interlaced());
    test::EventRecorder recorder;
    EXPECT_EQ(test::LoadPath(png, path, recorder).result, pngeSucceeded);
    EXPECT_EQ(png.Bitmap().Header.biWidth, 2);
}

} // namespace
} // namespace orvane
