// The kernel sets: which ones this build holds and this processor runs, checked against what the
// operating system reports, and the software device's row kernels of every set against their
// scalar twins, and the Adler-32 kernels against zlib. (The unfiltering, row conversion and blend
// kernels of every set are run by the decode and draw tests.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <zlib.h>

#include "base/kernel_set.h"
#include "platform/adler32_kernels.h"
#include "platform/soft_kernels.h"
#include "support/kernel_sets.h"

namespace orvane {
namespace {

#if ORVANE_SIMD_X86
// The flags of the first processor in /proc/cpuinfo; empty where there is no such file.
std::set<std::string> CpuFlags() {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("flags", 0) == 0) {
            std::istringstream words(line.substr(line.find(':') + 1));
            std::set<std::string> flags;
            for (std::string w; words >> w;) {
                flags.insert(w);
            }
            return flags;
        }
    }
    return {};
}
#endif

TEST(KernelSets, AreWhatTheBuildHoldsAndTheProcessorRuns) {
    const std::vector<KernelSet> sets = test::AvailableKernelSets();
    std::string names;
    for (const KernelSet set : sets) {
        names += std::string(names.empty() ? "" : " ") + KernelSetName(set);
    }
    std::cout << "kernel sets on this machine: " << names << "\n";
    RecordProperty("kernel_sets", names);

    ASSERT_FALSE(sets.empty());
    EXPECT_EQ(sets.front(), KernelSet::Scalar);
    EXPECT_EQ(ChooseKernelSet(), sets.back());
#if ORVANE_SIMD_X86
    const std::set<std::string> flags = CpuFlags();
    if (flags.empty()) {
        GTEST_SKIP() << "no /proc/cpuinfo to compare with";
    }
    std::vector<KernelSet> expected = {KernelSet::Scalar};
    const std::pair<KernelSet, const char*> needs[] = {
        {KernelSet::SSE2, "sse2"}, {KernelSet::SSE41, "sse4_1"}, {KernelSet::AVX2, "avx2"}};
    for (const auto& [set, flag] : needs) {
        if (flags.count(flag) != 0) {
            expected.push_back(set);
        }
    }
    EXPECT_EQ(sets, expected);
#else
    EXPECT_EQ(sets, std::vector<KernelSet>{KernelSet::Scalar}) << "a build without vector sets";
#endif
}

// A cache line of `storage`, every pixel of which is set to 0xDEADBEEF: the lines painted start
// some pixels on from it.
std::uint32_t* CacheLineIn(std::vector<std::uint32_t>& storage) {
    std::fill(storage.begin(), storage.end(), 0xDEADBEEFu);
    const auto address = reinterpret_cast<std::uintptr_t>(storage.data());
    return storage.data() + ((64 - (address & 63)) & 63) / 4;
}

TEST(KernelSets, SoftDevicePaintAndCaptureMatchTheScalarTwins) {
    constexpr std::int64_t kWidth = 200;
    std::mt19937 rng(5);
    std::vector<std::uint8_t> row(4 * kWidth);
    for (std::uint8_t& b : row) {
        b = static_cast<std::uint8_t>(rng());
    }
    std::vector<std::uint32_t> table(256);
    for (std::uint32_t& t : table) {
        t = rng() & 0xFFFFFFu;
    }
    const auto scalarPaint = KernelFor<soft::PaintRowKernel>(KernelSet::Scalar);
    const auto scalarCapture = KernelFor<soft::CaptureRowKernel>(KernelSet::Scalar);
    const std::pair<std::int64_t, std::int64_t> spans[] = {{0, 70}, {3, 67},  {0, 1},   {5, 5},
                                                           {1, 34}, {0, 200}, {7, 191}, {16, 47}};
    std::vector<std::uint32_t> wantStorage(kWidth + 32);
    std::vector<std::uint32_t> gotStorage(kWidth + 32);
    for (const KernelSet set : test::AvailableKernelSets()) {
        const auto paint = KernelFor<soft::PaintRowKernel>(set);
        for (const std::uint16_t bits : {1, 4, 8, 24, 32}) {
            // Streamed stores start on a cache line: lines on one and off it by one to three
            // pixels take every head the streamed loops can have.
            for (const auto& [c0, c1] : spans) {
                for (const std::int64_t offset : {0, 1, 2, 3, 8}) {
                    for (const soft::PaintStores stores :
                         {soft::PaintStores::Cached, soft::PaintStores::Streamed}) {
                        const bool streamedRoad = stores == soft::PaintStores::Streamed;
                        std::uint32_t* want = CacheLineIn(wantStorage);
                        std::uint32_t* got = CacheLineIn(gotStorage);
                        EXPECT_EQ(scalarPaint(row.data(), c0, c1, bits, table.data(), want + offset,
                                              stores),
                                  0);
                        const std::int64_t streamed =
                            paint(row.data(), c0, c1, bits, table.data(), got + offset, stores);
                        EXPECT_EQ(std::vector(got, got + kWidth + 16),
                                  std::vector(want, want + kWidth + 16))
                            << KernelSetName(set) << " paint, " << bits << " bits, " << c0 << " to "
                            << c1 << ", line offset " << offset
                            << (streamedRoad ? ", streamed" : "");
                        EXPECT_TRUE(streamed >= 0 && streamed <= (streamedRoad ? c1 - c0 : 0))
                            << streamed;
                        // The streamed loops are the ones compared: every vector loop that
                        // streams does so over most of a long row (1-bit rows need their
                        // pixel 8 on a 16-byte boundary).
                        const bool streams =
                            set != KernelSet::Scalar &&
                            (bits == 32 || (bits == 24 && set != KernelSet::SSE2) ||
                             (bits == 1 && offset % 4 == 0));
                        if (streamedRoad && streams && c1 - c0 >= 150) {
                            EXPECT_GE(streamed, c1 - c0 - 40)
                                << KernelSetName(set) << ", " << bits << " bits";
                        }
                    }
                }
            }
        }
        const auto capture = KernelFor<soft::CaptureRowKernel>(set);
        std::vector<std::uint32_t> line(kWidth);
        for (std::uint32_t& p : line) {
            p = rng();
        }
        for (const std::int64_t bytes : {3, 4}) {
            for (const std::int64_t width : {1, 7, 70}) {
                std::vector<std::uint8_t> want(4 * kWidth, 0xCC);
                std::vector<std::uint8_t> got = want;
                scalarCapture(line.data(), width, bytes, want.data());
                capture(line.data(), width, bytes, got.data());
                EXPECT_EQ(got, want) << KernelSetName(set) << " capture, " << bytes
                                     << " bytes a pixel, width " << width;
            }
        }
    }
}

// The Adler-32 kernel of every set gives zlib's value: lengths around the steps of 16 and 32
// bytes and the runs between reductions, bytes of 255 (the largest sums) and mixed ones, from
// the value of nothing and from the value of what came before.
TEST(KernelSets, Adler32KernelsGiveZlibsValue) {
    std::mt19937 random(23);
    std::vector<std::uint8_t> mixed(70000);
    for (std::uint8_t& b : mixed) {
        b = static_cast<std::uint8_t>(random());
    }
    const std::vector<std::uint8_t> full(70000, 255);
    const std::size_t sizes[] = {0,  1,    15,   16,   17,   31,    32,   33,
                                 63, 5535, 5536, 5537, 5552, 11073, 70000};
    for (const KernelSet set : test::AvailableKernelSets()) {
        SCOPED_TRACE(KernelSetName(set));
        const auto sum = KernelFor<platform::Adler32Kernel>(set);
        for (const std::vector<std::uint8_t>* data : {&std::as_const(mixed), &full}) {
            for (const std::size_t size : sizes) {
                for (const std::uint32_t start : {1u, 65520u << 16 | 65520u}) {
                    SCOPED_TRACE(std::to_string(size) + " bytes from " + std::to_string(start));
                    // Misaligned by one byte, as an output window may be.
                    const std::uint8_t* at = data->data() + (size < data->size() ? 1 : 0);
                    const std::size_t n = std::min(size, data->size() - 1);
                    EXPECT_EQ(sum(start, at, n), adler32_z(start, at, n));
                }
            }
        }
    }
}

} // namespace
} // namespace orvane
