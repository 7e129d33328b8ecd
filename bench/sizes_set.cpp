// orvane_bench_sizes_set FOLDER [--quick] [--jobs N]: writes, with libpng, the images of the
// benchmark of sizes and shapes into FOLDER (the build folder's bench-sizes, never the source
// tree), each only if it is not there yet, so that a second run writes nothing:
//
//   series/    one texture at 0.25, 1, 4, 16, 36, 64 and 100 megapixels (RGB, 8 bits, level 6)
//   large/     8000 x 8000, RGB and RGBA, zlib levels 6 and 9
//   idat512/   8000 x 8000 RGB written with IDAT chunks of 512 bytes
//   icons/     2,000 icons of 16 to 64 pixels a side, of every colour type
//
// The quick set stops the series at 16 MP, writes no large/ images, makes the 512-byte-IDAT
// image 2000 x 2000 and writes 200 icons. Every pixel is a function of its own coordinates, so
// that the images of the series are the same texture at every size. A file is written under a
// temporary name and renamed when complete, so an interrupted run leaves no half file.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>
#include <png.h>

namespace fs = std::filesystem;

namespace {

// One image to write.
struct ImageOfSet {
    fs::path path;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int colorType = PNG_COLOR_TYPE_RGB;
    int level = 6;
    std::size_t idatBytes = 0; // 0: libpng's own buffer size
    std::uint32_t seed = 0;    // moves the texture, for icons that differ
};

std::uint32_t Hash(std::uint32_t x, std::uint32_t y, std::uint32_t c) {
    std::uint32_t h = x * 0x9E3779B1u ^ y * 0x85EBCA77u ^ c * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

// The texture, by channel c at (x, y): smooth fields of colour, a finer ripple and four bits of
// noise, so that it filters and compresses like a photograph (about half its raw size).
struct Texture {
    std::vector<float> colA, colB, rowA, rowB;

    Texture(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
        colA.resize(3 * std::size_t{width});
        colB.resize(3 * std::size_t{width});
        rowA.resize(3 * std::size_t{height});
        rowB.resize(3 * std::size_t{height});
        for (std::uint32_t c = 0; c < 3; ++c) {
            for (std::uint32_t x = 0; x < width; ++x) {
                const double t = double(x + seed);
                colA[3 * x + c] = float(std::sin(t * 0.0061 + c * 2.1));
                colB[3 * x + c] = float(22 * std::sin(t * 0.047 + c) + 12 * std::sin(t * 0.31));
            }
            for (std::uint32_t y = 0; y < height; ++y) {
                const double t = double(y + seed);
                rowA[3 * y + c] = float(70 * std::cos(t * 0.0047 - c * 1.3));
                rowB[3 * y + c] = float(18 * std::cos(t * 0.039 + c * 0.7));
            }
        }
    }

    std::uint8_t At(std::uint32_t x, std::uint32_t y, std::uint32_t c) const {
        const float v = 128 + colA[3 * x + c] * rowA[3 * y + c] + colB[3 * x + c] +
                        rowB[3 * y + c] + float(Hash(x, y, c) & 15u) - 7.5f;
        return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
    }
};

int Channels(int colorType) {
    switch (colorType) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_PALETTE:
        return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return 2;
    case PNG_COLOR_TYPE_RGB:
        return 3;
    default:
        return 4;
    }
}

// Row y of the image in libpng's layout for its colour type (8 bits a sample).
void FillRow(const ImageOfSet& s, const Texture& t, std::uint32_t y, std::vector<png_byte>& row) {
    const int n = Channels(s.colorType);
    for (std::uint32_t x = 0; x < s.width; ++x) {
        png_byte* p = &row[std::size_t{x} * n];
        const std::uint8_t r = t.At(x, y, 0);
        const std::uint8_t g = t.At(x, y, 1);
        const std::uint8_t b = t.At(x, y, 2);
        // A smooth alpha field: opaque in places, clear in others, ramps between.
        const float a = 128 + 1.6f * t.rowA[3 * y] * t.colA[3 * x + 1] + t.colB[3 * x + 2] * 2;
        const auto alpha = static_cast<std::uint8_t>(std::clamp(a, 0.0f, 255.0f));
        switch (s.colorType) {
        case PNG_COLOR_TYPE_GRAY:
            p[0] = g;
            break;
        case PNG_COLOR_TYPE_PALETTE:
            p[0] = static_cast<png_byte>((r >> 5) << 5 | (g >> 5) << 2 | b >> 6);
            break;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            p[0] = g;
            p[1] = alpha;
            break;
        case PNG_COLOR_TYPE_RGB:
            p[0] = r;
            p[1] = g;
            p[2] = b;
            break;
        default:
            p[0] = r;
            p[1] = g;
            p[2] = b;
            p[3] = alpha;
            break;
        }
    }
}

// Holds no object with a destructor across libpng's calls: its errors jump back to the setjmp.
bool WriteRows(png_structp png, png_infop info, std::FILE* file, const ImageOfSet& s,
               const Texture& t, std::vector<png_byte>& row) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_init_io(png, file);
    png_set_compression_level(png, s.level);
    if (s.idatBytes != 0) {
        png_set_compression_buffer_size(png, s.idatBytes);
    }
    png_set_IHDR(png, info, s.width, s.height, 8, s.colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[256];
    png_byte alphas[256];
    if (s.colorType == PNG_COLOR_TYPE_PALETTE) {
        for (int i = 0; i < 256; ++i) {
            palette[i] = {static_cast<png_byte>((i >> 5) * 36),
                          static_cast<png_byte>(((i >> 2) & 7) * 36),
                          static_cast<png_byte>((i & 3) * 85)};
            alphas[i] = static_cast<png_byte>(i < 16 ? i * 16 : 255);
        }
        png_set_PLTE(png, info, palette, 256);
        png_set_tRNS(png, info, alphas, 256, nullptr);
    }
    png_write_info(png, info);
    for (std::uint32_t y = 0; y < s.height; ++y) {
        FillRow(s, t, y, row);
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    return true;
}

bool Write(const ImageOfSet& s) {
    const fs::path partial = s.path.string() + ".partial";
    std::FILE* file = std::fopen(partial.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const Texture texture(s.width, s.height, s.seed);
    std::vector<png_byte> row(std::size_t{s.width} * Channels(s.colorType));
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    const bool ok = info != nullptr && WriteRows(png, info, file, s, texture, row);
    png_destroy_write_struct(&png, &info);
    const bool closed = std::fclose(file) == 0;
    std::error_code ec;
    if (!ok || !closed) {
        fs::remove(partial, ec);
        return false;
    }
    fs::rename(partial, s.path, ec);
    return !ec;
}

std::vector<ImageOfSet> SetOf(const fs::path& folder, bool quick) {
    std::vector<ImageOfSet> specs;
    // Square images of the series, by side: 0.25, 1, 4, 16, 36, 64 and 100 megapixels.
    const std::uint32_t sides[] = {500, 1000, 2000, 4000, 6000, 8000, 10000};
    for (const std::uint32_t side : sides) {
        if (quick && side > 4000) {
            continue;
        }
        char name[64];
        std::snprintf(name, sizeof name, "rgb8_%05u.png", side);
        specs.push_back({folder / "series" / name, side, side});
    }
    if (!quick) {
        for (const int type : {PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGB_ALPHA}) {
            for (const int level : {6, 9}) {
                const std::string name =
                    std::string(type == PNG_COLOR_TYPE_RGB ? "rgb8" : "rgba8") + "_8000_level" +
                    std::to_string(level) + ".png";
                specs.push_back({folder / "large" / name, 8000, 8000, type, level});
            }
        }
    }
    const std::uint32_t idatSide = quick ? 2000 : 8000;
    specs.push_back({folder / "idat512" / ("rgb8_" + std::to_string(idatSide) + "_idat512.png"),
                     idatSide, idatSide, PNG_COLOR_TYPE_RGB, 6, 512});
    // Icons: sides 16 to 64, colour types in turn (half of them RGBA, as icons mostly are).
    const int types[] = {PNG_COLOR_TYPE_RGB_ALPHA, PNG_COLOR_TYPE_PALETTE,
                         PNG_COLOR_TYPE_RGB_ALPHA, PNG_COLOR_TYPE_RGB,
                         PNG_COLOR_TYPE_RGB_ALPHA, PNG_COLOR_TYPE_GRAY_ALPHA,
                         PNG_COLOR_TYPE_GRAY,      PNG_COLOR_TYPE_RGB_ALPHA};
    const int icons = quick ? 200 : 2000;
    for (int i = 0; i < icons; ++i) {
        const auto side = static_cast<std::uint32_t>(16 + (i * 37) % 49);
        char name[64];
        std::snprintf(name, sizeof name, "icon_%04d.png", i);
        specs.push_back({folder / "icons" / name, side, side, types[i % 8], 6, 0,
                         static_cast<std::uint32_t>(i * 7919)});
    }
    return specs;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"orvane_bench_sizes_set: writes the images of the benchmark of sizes and shapes"};
    std::string folder;
    bool quick = false;
    unsigned jobs = 4;
    app.add_option("folder", folder, "Where the images go")->required();
    app.add_flag("--quick", quick, "The quick set only");
    app.add_option("--jobs", jobs, "Images written at once")->capture_default_str();
    CLI11_PARSE(app, argc, argv);

    std::vector<ImageOfSet> missing;
    for (ImageOfSet& s : SetOf(folder, quick)) {
        std::error_code ec;
        fs::create_directories(s.path.parent_path(), ec);
        if (!fs::exists(s.path)) {
            missing.push_back(std::move(s));
        }
    }
    if (missing.empty()) {
        return 0;
    }
    std::printf("== writing %zu images into %s\n", missing.size(), folder.c_str());
    std::fflush(stdout);
    // The largest first, so that the small ones fill the gaps at the end.
    std::sort(missing.begin(), missing.end(), [](const ImageOfSet& a, const ImageOfSet& b) {
        return std::uint64_t{a.width} * a.height > std::uint64_t{b.width} * b.height;
    });
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::vector<std::thread> workers;
    for (unsigned j = 0; j < std::max(1u, jobs); ++j) {
        workers.emplace_back([&] {
            for (std::size_t i; (i = next.fetch_add(1)) < missing.size();) {
                if (!Write(missing[i])) {
                    std::fprintf(stderr, "cannot write %s\n", missing[i].path.c_str());
                    failed = true;
                }
            }
        });
    }
    for (std::thread& w : workers) {
        w.join();
    }
    return failed ? 1 : 0;
}
