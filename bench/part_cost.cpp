// What a part of the parallel inflater costs beyond its inflation, item by item, on one file's
// image data (its IDAT pieces where they lie): the stream split every --split-bytes stored bytes,
// and at each split after the first, timed separately,
//   (a) the search for the first block start from the split (the inflater's own search: the
//       pieces copied into a scan buffer a stretch at a time, each stretch searched),
//   (b) the block decoder's run with markers from that start to 32 KiB of output with no marker,
//   (c) the resumed fast inflater from there to the next part's start (its set-up, staging and
//       the probes at its stops), less (d),
//   (d) the same bytes inflated by ISA-L straight, in one call, from the same bit with the same
//       dictionary: the inflation itself,
//   (e) the resumed run's room for its bytes, allocated and cleared as the inflater sizes it.
// The best of --rounds rounds per item, summed over the parts; per part, per KiB scanned, and the
// marker run's symbols per second.
//   orvane_bench_part_cost [--rounds N] [--split-bytes N] FILE.png...
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <isa-l.h>

#include "bench/idat_stream.h"
#include "platform/deflate_bits.h"
#include "platform/deflate_block_finder.h"
#include "platform/deflate_decode.h"
#include "platform/resume_inflate.h"
#include "support/read_all.h"

namespace {

using orvane::platform::BlockDecoder;
using orvane::platform::DecodeResult;
using orvane::platform::FindBlockStart;
using orvane::platform::FindBlockStartBitByBit;
using orvane::platform::FindBlockStartInPieces;
using orvane::platform::InflatePiece;
using orvane::platform::kDeflateWindow;
using orvane::platform::PieceBits;
using orvane::platform::ResumeInflate;
using orvane::platform::ResumeStops;
using orvane::platform::SymbolOutput;
using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point from) {
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

class ListedStops final : public ResumeStops {
public:
    explicit ListedStops(std::vector<std::uint64_t> stops) : stops_(std::move(stops)) {}
    std::uint64_t Floor() const override {
        return next_ < stops_.size() ? stops_[next_] : ~std::uint64_t{0};
    }
    std::optional<std::uint64_t> Next() override {
        if (next_ == stops_.size()) {
            return std::nullopt;
        }
        return stops_[next_++];
    }

private:
    std::vector<std::uint64_t> stops_;
    std::size_t next_ = 0;
};

struct PartTimes {
    double find = 1e30, bare = 1e30, marker = 1e30, resume = 1e30, plain = 1e30, room = 1e30;
    std::uint64_t scannedBits = 0;
    std::size_t markerSymbols = 0;
    std::size_t resumedBytes = 0;
    bool clean = false;
};

// ISA-L straight from bit `fromBit` with the window as dictionary, the bytes up to `toByte`
// handed over in one run: what the inflation of that stretch costs by itself.
double PlainMs(const std::vector<std::uint8_t>& joined, std::uint64_t fromBit, std::uint64_t toByte,
               const std::uint8_t* window, std::vector<std::uint8_t>& out) {
    static inflate_state s;
    const auto t0 = Clock::now();
    isal_inflate_init(&s);
    s.crc_flag = ISAL_DEFLATE;
    isal_inflate_set_dict(&s, const_cast<std::uint8_t*>(window),
                          static_cast<std::uint32_t>(kDeflateWindow));
    std::uint64_t at = fromBit / 8;
    if (const unsigned used = static_cast<unsigned>(fromBit % 8); used != 0) {
        s.read_in = joined[at] >> used;
        s.read_in_length = static_cast<std::int32_t>(8 - used);
        ++at;
    }
    s.next_in = const_cast<std::uint8_t*>(joined.data() + at);
    s.avail_in = static_cast<std::uint32_t>(toByte > at ? toByte - at : 0);
    s.next_out = out.data();
    s.avail_out = static_cast<std::uint32_t>(out.size());
    isal_inflate(&s);
    return Ms(t0);
}

void Measure(const std::string& path, int rounds, std::size_t splitBytes) {
    const auto file = orvane::test::ReadAll(path);
    orvane::bench::IdatStream idat = orvane::bench::ReadIdatStream(file);
    std::vector<InflatePiece>& pieces = idat.pieces;
    std::vector<std::uint8_t>& joined = idat.joined;
    std::vector<std::uint64_t> splits;
    for (std::uint64_t at = splitBytes; at + splitBytes / 2 < joined.size(); at += splitBytes) {
        splits.push_back(at * 8);
    }
    const std::uint64_t totalBits = joined.size() * 8;
    std::vector<PartTimes> parts(splits.size());
    std::vector<std::optional<std::uint64_t>> starts(splits.size());
    std::size_t twinDiffers = 0; // splits where the rule tried bit by bit finds another start
    std::vector<std::uint8_t> plainOut(std::size_t{64} << 20);
    // The output per stored byte, from a first inflation.
    double bytesPerStored = 0;
    {
        inflate_state s;
        isal_inflate_init(&s);
        s.crc_flag = ISAL_ZLIB;
        s.next_in = joined.data();
        s.avail_in = static_cast<std::uint32_t>(joined.size());
        std::uint64_t total = 0;
        int r = ISAL_DECOMP_OK;
        while (r == ISAL_DECOMP_OK && s.block_state != ISAL_BLOCK_FINISH) {
            s.next_out = plainOut.data();
            s.avail_out = static_cast<std::uint32_t>(plainOut.size());
            r = isal_inflate(&s);
            total += plainOut.size() - s.avail_out;
            if (s.avail_out == plainOut.size()) {
                break;
            }
        }
        bytesPerStored = static_cast<double>(total) / static_cast<double>(joined.size());
    }
    for (int round = 0; round < rounds; ++round) {
        // (a) every start first, as the stops of the runs after need them.
        for (std::size_t k = 0; k < splits.size(); ++k) {
            const std::uint64_t to = k + 1 < splits.size() ? splits[k + 1] : totalBits;
            PieceBits bits(pieces);
            std::vector<std::uint8_t> scan;
            const auto t0 = Clock::now();
            starts[k] = FindBlockStartInPieces(bits, scan, splits[k], to);
            parts[k].find = std::min(parts[k].find, Ms(t0));
            // The finder alone, on the joined bytes: no copy into a scan buffer.
            const auto t1 = Clock::now();
            const auto bare = FindBlockStart(joined, splits[k], to);
            parts[k].bare = std::min(parts[k].bare, Ms(t1));
            if (bare != starts[k]) {
                std::printf("  split %zu: the finder on the joined bytes differs\n", k);
            }
            if (round == 0 && FindBlockStartBitByBit(joined, splits[k], to) != starts[k]) {
                ++twinDiffers;
            }
            parts[k].scannedBits = (starts[k] ? *starts[k] : to) - splits[k];
        }
        for (std::size_t k = 0; k < splits.size(); ++k) {
            PartTimes& p = parts[k];
            if (!starts[k]) {
                continue;
            }
            std::vector<std::uint64_t> next;
            for (std::size_t j = k + 1; j < splits.size(); ++j) {
                if (starts[j] && *starts[j] > *starts[k]) {
                    next.push_back(*starts[j]);
                }
            }
            // (b) the marker run, into a store of its own as a part's.
            std::vector<std::uint16_t> symbols;
            SymbolOutput<std::uint16_t> out;
            out.limit = std::size_t{256} << 20;
            out.store = &symbols;
            auto t0 = Clock::now();
            PieceBits bits(pieces);
            bits.Seek(*starts[k]);
            BlockDecoder decoder;
            const DecodeResult r = decoder.Run(
                bits, next.empty() ? ~std::uint64_t{0} : next.front(), out, kDeflateWindow);
            p.marker = std::min(p.marker, Ms(t0));
            p.markerSymbols = out.size;
            p.clean = r.end == DecodeResult::End::Clean;
            if (!p.clean || next.empty()) {
                continue;
            }
            // (c) the resumed run to the next start, its room sized as the inflater's.
            std::uint8_t window[kDeflateWindow];
            std::copy(out.data + out.size - kDeflateWindow, out.data + out.size, window);
            // (e) its bytes' room, sized and cleared as the inflater's: its share of the output
            // by its share of the stored bits, a quarter more and 1 MiB.
            t0 = Clock::now();
            std::vector<std::uint8_t> bytes;
            SymbolOutput<std::uint8_t> rest;
            rest.limit = std::size_t{256} << 20;
            rest.store = &bytes;
            const auto expected =
                static_cast<std::size_t>(static_cast<double>(splitBytes) * bytesPerStored);
            rest.room = expected + expected / 4 + (std::size_t{1} << 20);
            bytes.resize(rest.room);
            rest.data = bytes.data();
            p.room = std::min(p.room, Ms(t0));
            t0 = Clock::now();
            ListedStops stops(next);
            const DecodeResult resumed =
                ResumeInflate(pieces, r.endBit, stops, window, kDeflateWindow, rest);
            p.resume = std::min(p.resume, Ms(t0));
            p.resumedBytes = rest.size;
            if (resumed.end != DecodeResult::End::Boundary) {
                continue;
            }
            // (d) the same stretch by ISA-L alone.
            p.plain =
                std::min(p.plain, PlainMs(joined, r.endBit, resumed.endBit / 8, window, plainOut));
        }
    }
    double find = 0, bare = 0, marker = 0, resume = 0, plain = 0, room = 0;
    std::uint64_t scanned = 0;
    std::size_t symbols = 0, resumed = 0, clean = 0, found = 0, timedResume = 0;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        const PartTimes& p = parts[k];
        find += p.find;
        bare += p.bare;
        scanned += p.scannedBits;
        if (!starts[k]) {
            continue;
        }
        ++found;
        marker += p.marker;
        symbols += p.markerSymbols;
        if (p.clean && p.plain < 1e30) {
            ++clean;
            ++timedResume;
            resume += p.resume;
            room += p.room;
            plain += p.plain;
            resumed += p.resumedBytes;
        }
    }
    const double n = static_cast<double>(std::max<std::size_t>(parts.size(), 1));
    std::printf("%s: %.1f MB stored, %zu splits of %zu KiB, %zu starts found, %zu clean\n",
                path.c_str(), static_cast<double>(joined.size()) / 1e6, splits.size(),
                splitBytes >> 10, found, clean);
    std::printf("  starts as the rule tried bit by bit finds them: %zu of %zu\n",
                splits.size() - twinDiffers, splits.size());
    std::printf("  (a) find:   %.3f ms per part, %.2f KiB scanned per part, %.1f us per KiB\n",
                find / n, static_cast<double>(scanned) / 8192 / n,
                find * 1e3 / std::max(1.0, static_cast<double>(scanned) / 8192));
    std::printf("      the finder alone (no copy): %.3f ms per part, %.1f us per KiB\n", bare / n,
                bare * 1e3 / std::max(1.0, static_cast<double>(scanned) / 8192));
    std::printf("  (b) marker: %.3f ms per part, %.0f KiB of symbols per part, %.0f MB/s\n",
                marker / static_cast<double>(std::max<std::size_t>(found, 1)),
                static_cast<double>(symbols) / 1024 /
                    static_cast<double>(std::max<std::size_t>(found, 1)),
                static_cast<double>(symbols) / 1e3 / std::max(marker, 1e-9));
    const double parts2 = static_cast<double>(std::max<std::size_t>(timedResume, 1));
    std::printf("  (c) resume beyond the inflation: %.3f ms per part (resumed %.3f, plain %.3f)\n",
                (resume - plain) / parts2, resume / parts2, plain / parts2);
    std::printf("  (d) inflation: %.3f ms per part, %.0f KiB per part, %.0f MB/s\n", plain / parts2,
                static_cast<double>(resumed) / 1024 / parts2,
                static_cast<double>(resumed) / 1e3 / std::max(plain, 1e-9));
    std::printf("  (e) the bytes' room, allocated and cleared: %.3f ms per part\n", room / parts2);
    std::printf("  fixed cost (a + b + c): %.3f ms per part\n",
                find / n + marker / static_cast<double>(std::max<std::size_t>(found, 1)) +
                    (resume - plain) / parts2);
}

} // namespace

int main(int argc, char** argv) {
    int rounds = 5;
    std::size_t splitBytes = std::size_t{128} << 10;
    std::vector<std::string> files;
    for (int k = 1; k < argc; ++k) {
        if (std::strcmp(argv[k], "--rounds") == 0 && k + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++k]));
        } else if (std::strcmp(argv[k], "--split-bytes") == 0 && k + 1 < argc) {
            splitBytes = std::max<std::size_t>(1024, std::strtoull(argv[++k], nullptr, 10));
        } else {
            files.emplace_back(argv[k]);
        }
    }
    if (files.empty()) {
        std::fprintf(stderr, "usage: %s [--rounds N] [--split-bytes N] FILE.png...\n", argv[0]);
        return 2;
    }
    for (const std::string& file : files) {
        Measure(file, rounds, splitBytes);
    }
    return 0;
}
