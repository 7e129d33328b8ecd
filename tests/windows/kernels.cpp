// The kernel sets of the 32-bit build, run under Wine: every set this processor runs, against the
// scalar set, on random rows: unfiltering (every filter type, every unit an image format has,
// and runs of Paeth rows), the row conversions of every format and the blend. Prints the sets it
// ran; exits 1 at the first difference. (The native tests run the same kernels against the plain
// definitions and golden values; here the 32-bit builds of the vector sets meet their twin.)
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "base/kernel_set.h"
#include "decode/bitmap_rows.h"
#include "decode/filter_rows.h"
#include "render/draw.h"

namespace {

using orvane::Bytes;
using orvane::KernelSet;

Bytes Random(std::size_t n, std::mt19937& rng) {
    Bytes b(n);
    for (std::uint8_t& v : b) {
        v = static_cast<std::uint8_t>(rng());
    }
    return b;
}

bool Same(const Bytes& got, const Bytes& want, KernelSet set, const char* what, int detail) {
    if (got == want) {
        return true;
    }
    std::printf("%s kernels differ from the scalar ones: %s %d\n", orvane::KernelSetName(set), what,
                detail);
    return false;
}

bool Unfiltering(KernelSet set, std::mt19937& rng) {
    // Filter types in every order, runs of Paeth rows longer than eight, the undefined types.
    const std::uint8_t types[] = {4, 4, 4, 4, 4, 4,   4, 4, 4, 0, 1, 2, 3, 4, 9, 3,
                                  2, 1, 4, 4, 3, 200, 1, 4, 4, 4, 2, 4, 4, 4, 4, 4};
    for (const int unit : {1, 2, 3, 4, 6, 8}) {
        for (const std::size_t pixels : {1, 5, 33}) {
            const std::size_t length = pixels * static_cast<std::size_t>(unit) + 1;
            const std::size_t rows = std::size(types);
            Bytes data = Random(length * rows, rng);
            for (std::size_t i = 0; i < rows; ++i) {
                data[i * length] = types[i];
            }
            Bytes want = data;
            Bytes got = data;
            orvane::UnfilterInPlace(KernelSet::Scalar, want.data(), rows, length, unit);
            orvane::UnfilterInPlace(set, got.data(), rows, length, unit);
            if (!Same(got, want, set, "unfiltering, unit", unit)) {
                return false;
            }
        }
    }
    return true;
}

bool Conversions(KernelSet set, std::mt19937& rng) {
    const Bytes alphas = {0, 128, 255, 7};
    orvane::PNGCHUNK trns;
    trns.ChkType = "tRNS";
    trns.ChkData = alphas;
    trns.ChkLength = 4;
    const orvane::PixelTable table =
        orvane::MakePixelTable(trns, {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}});
    // Every conversion, over rows of up to 120 pixels of 8 bytes (the widest source pixel): 120
    // pixels run the 32-byte vector loops and then the 16-byte ones.
    for (int c = 0; c <= static_cast<int>(orvane::RowConversion::IndexToPixel8); ++c) {
        const auto conversion = static_cast<orvane::RowConversion>(c);
        for (const std::size_t width : {1, 7, 37, 120}) {
            const std::size_t rowBytes = 8 * width;
            const std::size_t rows = 3;
            const Bytes src = Random(rowBytes * rows, rng);
            // Room for every conversion's output, in a bitmap of known bytes: what a conversion
            // does not write stays as it was in both.
            const std::size_t stride = rowBytes;
            Bytes want(stride * rows, 0xAA);
            Bytes got = want;
            orvane::ConvertRowsInto(KernelSet::Scalar, conversion, width, rows, 0, rows, src.data(),
                                    rowBytes, rowBytes, &table, stride, want.data());
            orvane::ConvertRowsInto(set, conversion, width, rows, 0, rows, src.data(), rowBytes,
                                    rowBytes, &table, stride, got.data());
            if (!Same(got, want, set, "row conversion", c)) {
                return false;
            }
        }
    }
    return true;
}

bool Blending(KernelSet set, std::mt19937& rng) {
    for (const std::int32_t width : {1, 5, 64}) {
        const std::int32_t height = 3;
        const std::size_t stride = (3 * static_cast<std::size_t>(width) + 3) / 4 * 4;
        const Bytes bits = Random(4 * static_cast<std::size_t>(width * height), rng);
        const Bytes capture = Random(stride * static_cast<std::size_t>(height), rng);
        Bytes want = capture;
        Bytes got = capture;
        orvane::BlendInPlace(KernelSet::Scalar, bits.data(), width, height, stride, want.data());
        orvane::BlendInPlace(set, bits.data(), width, height, stride, got.data());
        if (!Same(got, want, set, "blend, width", width)) {
            return false;
        }
    }
    return true;
}

} // namespace

int main() {
    std::mt19937 rng(13);
    std::printf("kernel sets:");
    for (const KernelSet set : orvane::kKernelSets) {
        if (orvane::RunsKernelSet(set)) {
            std::printf(" %s", orvane::KernelSetName(set));
        }
    }
    std::printf("\n");
    for (const KernelSet set : orvane::kKernelSets) {
        if (set == KernelSet::Scalar || !orvane::RunsKernelSet(set)) {
            continue;
        }
        if (!Unfiltering(set, rng) || !Conversions(set, rng) || !Blending(set, rng)) {
            return 1;
        }
        std::printf("%s: unfiltering, conversions and blend match the scalar kernels\n",
                    orvane::KernelSetName(set));
    }
    return 0;
}
