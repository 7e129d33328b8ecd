#include "decode/palette.h"

#include <array>

#include "decode/chunk_data.h"
#include "image/geometry.h"

namespace orvane {

std::vector<RGBQUAD> GrayPalette(std::int16_t bitDepth) {
    int entries = 0;
    switch (bitDepth) {
    case 1:
    case 2:
    case 4:
    case 8:
        entries = 1 << bitDepth;
        break;
    case 16:
        entries = 256;
        break;
    default:
        return {};
    }
    const int step = 255 / (entries - 1);
    std::vector<RGBQUAD> ramp(static_cast<std::size_t>(entries));
    for (int i = 0; i < entries; ++i) {
        const auto v = static_cast<std::uint8_t>(i * step);
        ramp[static_cast<std::size_t>(i)] = RGBQUAD{v, v, v, 0};
    }
    return ramp;
}

std::vector<PNGRGB> ReadPalette(const ChunkStore& chunks) {
    if (!HasHeader(chunks)) {
        return {};
    }
    const PNGCHUNK* plte = chunks.Find("PLTE1");
    if (plte == nullptr) {
        return {};
    }
    const std::size_t count = EffectiveLength(*plte) / 3;
    std::vector<PNGRGB> entries(count);
    for (std::size_t k = 0; k < count; ++k) {
        entries[k] =
            PNGRGB{plte->ChkData[3 * k], plte->ChkData[3 * k + 1], plte->ChkData[3 * k + 2]};
    }
    return entries;
}

std::vector<RGBQUAD> PaletteToQuads(const std::vector<PNGRGB>& entries) {
    std::vector<RGBQUAD> quads(entries.size());
    for (std::size_t k = 0; k < entries.size(); ++k) {
        quads[k] = RGBQUAD{entries[k].Blue, entries[k].Green, entries[k].Red, 0};
    }
    return quads;
}

bool ApplyTransparency(std::int32_t width, std::int32_t height, std::int16_t bitCount,
                       Bytes& buffer, const PNGCHUNK& trns, const std::vector<PNGRGB>& entries) {
    if ((bitCount != 1 && bitCount != 4 && bitCount != 8) || width <= 0 || height <= 0) {
        return false;
    }
    const auto w = static_cast<std::uint64_t>(width);
    const auto h = static_cast<std::uint64_t>(height);
    const std::uint64_t stride = (std::uint64_t(bitCount) * w + 31) / 32 * 4;
    if (buffer.size() < stride * h || w * h * 4 > std::uint64_t{INT32_MAX}) {
        return false;
    }

    // Every index a row can hold, resolved once: colour (black beyond the entries) and alpha.
    std::array<std::array<std::uint8_t, 4>, 256> pixel{};
    const std::size_t alphas = EffectiveLength(trns);
    for (std::size_t p = 0; p < pixel.size(); ++p) {
        if (p < entries.size()) {
            pixel[p] = {entries[p].Blue, entries[p].Green, entries[p].Red, 0};
        }
        pixel[p][3] = p < alphas ? trns.ChkData[p] : 255;
    }

    Bytes output(static_cast<std::size_t>(w * h * 4), 0);
    std::uint8_t* out = output.data();
    for (std::uint64_t y = 0; y < h; ++y) {
        const std::uint8_t* row = buffer.data() + y * stride;
        for (std::uint64_t x = 0; x < w; ++x) {
            std::uint8_t p = 0;
            switch (bitCount) {
            case 1:
                p = static_cast<std::uint8_t>((row[x / 8] >> (7 - x % 8)) & 1);
                break;
            case 4:
                p = static_cast<std::uint8_t>(x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F);
                break;
            default:
                p = row[x];
                break;
            }
            for (int i = 0; i < 4; ++i) {
                *out++ = pixel[p][i];
            }
        }
    }
    buffer.swap(output);
    return true;
}

} // namespace orvane
