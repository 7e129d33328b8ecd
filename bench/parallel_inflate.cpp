// The parallel inflater against the single-threaded inflaters on the same bytes: each file's
// image data (its IDAT pieces where they lie) inflated by ISA-L and zlib over the joined stream,
// by the bound inflater over the pieces, and by the parallel inflater on 1, 2, 4 and 6 threads;
// the best of several runs, and how many parts had their start guessed wrong.
//   orvane_bench_parallel_inflate FILE.png...
//   orvane_bench_parallel_inflate --make-large SOURCE.png COLUMNS ROWS OUT.png
// The second form writes, with libpng, an image of SOURCE tiled COLUMNS x ROWS times (mirrored
// tiles, a little noise), for a large stream to measure; keep it outside the repository.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <isa-l.h>
#include <png.h>
#include <zlib.h>

#include "bench/idat_stream.h"
#include "platform/parallel_inflate.h"
#include "support/read_all.h"

namespace {

using orvane::platform::InflatePiece;
using Clock = std::chrono::steady_clock;

// Calls f the given number of times and keeps the smallest wall time, since other work on the
// machine can lengthen a run but not shorten it. The 1e30 start loses to any real time, so the
// first run always replaces it.
template <class F>
double BestMs(int runs, F f) {
    double best = 1e30;
    for (int k = 0; k < runs; ++k) {
        const auto t0 = Clock::now();
        f();
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    return best;
}

// Returns the process's exit code: 1 with libpng's message on stderr when the source cannot be
// read or the result cannot be written, 0 otherwise. Both images are held whole in memory as RGB.
int MakeLarge(const char* source, int columns, int rows, const char* out) {
    png_image in{};
    in.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&in, source)) {
        std::fprintf(stderr, "%s: %s\n", source, in.message);
        return 1;
    }
    // Must be set before PNG_IMAGE_SIZE, which derives the buffer's size from it. RGB gives three
    // bytes per pixel, which the index arithmetic below relies on.
    in.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(in));
    if (!png_image_finish_read(&in, nullptr, pixels.data(), 0, nullptr)) {
        std::fprintf(stderr, "%s: %s\n", source, in.message);
        return 1;
    }
    // Widened to size_t before multiplying: 40000 x 40000 pixels at 3 bytes are 4.8 billion, more
    // than 32 bits hold.
    const std::size_t w = in.width;
    const std::size_t h = in.height;
    const std::size_t W = w * static_cast<std::size_t>(columns);
    const std::size_t H = h * static_cast<std::size_t>(rows);
    std::vector<std::uint8_t> big(W * H * 3);
    // The fixed seed makes the same source and tile counts give the same pixels every time.
    std::mt19937 rng(1);
    for (std::size_t y = 0; y < H; ++y) {
        const std::size_t ty = y / h;
        // Odd tiles are read backwards, so neighbouring tiles meet on the same source row. With h
        // = 4, rows 3 and 4 both read source row 3, and row 5 reads 4 - 1 - 1 = 2.
        const std::size_t sy = ty % 2 ? h - 1 - y % h : y % h;
        for (std::size_t x = 0; x < W; ++x) {
            const std::size_t tx = x / w;
            const std::size_t sx = tx % 2 ? w - 1 - x % w : x % w;
            for (int c = 0; c < 3; ++c) {
                // Adds -1, 0 or 1. The remainder becomes an int before the subtraction, as an
                // unsigned 0 - 1 would wrap; the clamp then keeps 0 - 1 at 0 instead of 255.
                const int v = pixels[(sy * w + sx) * 3 + static_cast<std::size_t>(c)] +
                              static_cast<int>(rng() % 3) - 1;
                big[(y * W + x) * 3 + static_cast<std::size_t>(c)] =
                    static_cast<std::uint8_t>(std::clamp(v, 0, 255));
            }
        }
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(W);
    image.height = static_cast<png_uint_32>(H);
    image.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&image, out, 0, big.data(), 0, nullptr)) {
        std::fprintf(stderr, "%s: %s\n", out, image.message);
        return 1;
    }
    return 0;
}

// The untimed first pass sizes both output buffers; zlib then fills expected, against which the
// threaded runs are compared, so it has to run before them.
void Measure(const std::string& path) {
    const auto file = orvane::test::ReadAll(path);
    orvane::bench::IdatStream idat = orvane::bench::ReadIdatStream(file);
    std::vector<InflatePiece>& pieces = idat.pieces;
    std::vector<std::uint8_t>& joined = idat.joined;
    // The output's size, from a first inflation.
    z_stream z{};
    inflateInit(&z);
    std::vector<std::uint8_t> scratch(1 << 20);
    z.next_in = joined.data();
    z.avail_in = static_cast<uInt>(joined.size());
    int r = Z_OK;
    // Each round overwrites scratch, as only total_out is wanted. Z_STREAM_END or any error ends
    // the loop.
    while (r == Z_OK) {
        z.next_out = scratch.data();
        z.avail_out = static_cast<uInt>(scratch.size());
        r = inflate(&z, Z_NO_FLUSH);
    }
    const std::size_t size = z.total_out;
    inflateEnd(&z);
    std::vector<std::uint8_t> expected(size);
    std::vector<std::uint8_t> out(size);
    const int runs = 5;
    const double zlibMs = BestMs(runs, [&] {
        // uncompress reads n as the room available and writes back the length produced, so each
        // run sets it anew.
        uLongf n = size;
        uncompress(expected.data(), &n, joined.data(), static_cast<uLong>(joined.size()));
    });
    const double isalMs = BestMs(runs, [&] {
        inflate_state s;
        isal_inflate_init(&s);
        // Comes after isal_inflate_init, which resets the field to raw deflate; the joined stream
        // carries a zlib header and checksum.
        s.crc_flag = ISAL_ZLIB;
        s.next_in = joined.data();
        s.avail_in = static_cast<std::uint32_t>(joined.size());
        s.next_out = out.data();
        s.avail_out = static_cast<std::uint32_t>(size);
        isal_inflate(&s);
    });
    const double boundMs = BestMs(runs, [&] {
        std::size_t n = size;
        orvane::platform::SerialInflate(pieces, out.data(), n);
    });
    const double ownMs = BestMs(runs, [&] {
        std::size_t n = size;
        orvane::platform::ParallelInflateAt(pieces, out.data(), n, {});
    });
    std::printf("%s: %.1f MB in, %.1f MB out, %zu pieces\n", path.c_str(), joined.size() / 1e6,
                size / 1e6, pieces.size());
    std::printf("  zlib %.1f ms, ISA-L %.1f ms, bound inflater over the pieces %.1f ms, "
                "the parallel road in one part (the resumed inflater alone) %.1f ms\n",
                zlibMs, isalMs, boundMs, ownMs);
    for (const unsigned threads : {1u, 2u, 4u, 6u}) {
        orvane::platform::ParallelInflateStats stats;
        orvane::platform::InflateStatus status{};
        const double ms = BestMs(runs, [&] {
            // Cleared so that correct bytes left by an earlier run cannot hide a gap in this one's
            // output.
            std::fill(out.begin(), out.end(), 0);
            std::size_t n = size;
            status = orvane::platform::ParallelInflate(pieces, out.data(), n, threads,
                                                       std::size_t{1} << 20, &stats);
        });
        // Compares what the last run left in status and out, while ms is the best run's time.
        const bool same = status == orvane::platform::InflateStatus::Ok && out == expected;
        // The ratios divide the other inflater's time by this one's: 100 ms against 40 ms prints
        // 2.50x, and below 1 means slower.
        std::printf(
            "  %u threads: %.1f ms, %.2fx ISA-L, %.2fx zlib; parts %u, guessed wrong %u%s%s\n",
            threads, ms, isalMs / ms, zlibMs / ms, stats.parts, stats.guessedWrong,
            stats.serial ? ", serial" : "", same ? "" : ", OUTPUT DIFFERS");
    }
}

} // namespace

int main(int argc, char** argv) {
    // Six arguments are the program's name, the flag and its four operands.
    if (argc == 6 && std::strcmp(argv[1], "--make-large") == 0) {
        return MakeLarge(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), argv[5]);
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE.png... | --make-large SOURCE COLUMNS ROWS OUT\n",
                     argv[0]);
        return 2;
    }
    for (int k = 1; k < argc; ++k) {
        Measure(argv[k]);
    }
    return 0;
}
