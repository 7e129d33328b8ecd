#include "platform/parallel_inflate.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <vector>

#include "platform/adler32_sum.h"
#include "platform/deflate_bits.h"
#include "platform/deflate_block_finder.h"
#include "platform/deflate_decode.h"
#include "platform/resume_inflate.h"

namespace orvane::platform {

namespace {

constexpr std::uint64_t kNoStop = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t kHeaderBits = 16;
// The block finder reads this much at a time, with room after it for a header that starts near
// its end.
constexpr std::size_t kScanBytes = std::size_t{64} << 10;
constexpr std::size_t kScanMargin = 1024;
// Splits searched after a round's parts, each only once the last part runs past the one before:
// the stops that part may end at.
constexpr unsigned kStopsAfterRound = 3;
// A part's room never below this: enough for its run with markers and 32 KiB without one.
constexpr std::size_t kLeastRoom = std::size_t{64} << 10;
// Where the stream is decoded again by the block decoder, which ends only at a block boundary:
// room for the block it is in beyond half a part's room.
constexpr std::size_t kBlockRoom = std::size_t{1} << 20;

struct Part {
    std::uint64_t split = 0;     // where its search for a block starts
    std::uint64_t searchEnd = 0; // the next part's split: its search ends there
    std::once_flag found;        // its start searched for, by whichever part asks first
    std::optional<std::uint64_t> start;
    std::vector<std::uint16_t> symbols; // while its window is unknown
    std::vector<std::uint8_t> bytes;    // once 32 KiB stand with no marker: the fast inflater's
    std::size_t marked = 0;             // symbols used
    std::size_t size = 0;               // symbols and bytes
    DecodeResult result;
    bool decoded = false;
    std::size_t held = 0; // the stream's memory it holds, once decoded
};

// A stretch of the output: already bytes in dst, or a part written there from `resolvedFrom` on,
// the rest waiting.
struct Stretch {
    std::size_t offset = 0;
    std::size_t size = 0;
    const Part* part = nullptr;
    std::size_t resolvedFrom = 0;
    std::uint32_t adler = 1;
};

bool Decoded(const DecodeResult& r) {
    return r.end == DecodeResult::End::Boundary || r.end == DecodeResult::End::Final;
}

// The zlib header by zlib's rules: deflate, a window of at most 32 KiB, the check bits, and no
// preset dictionary.
bool HeaderAcceptable(PieceBits& bits) {
    if (bits.TotalBytes() < 2) {
        return false;
    }
    bits.Seek(0);
    const unsigned cmf = bits.Get(8);
    const unsigned flg = bits.Get(8);
    return (cmf & 0x0F) == 8 && (cmf >> 4) <= 7 && (cmf * 256 + flg) % 31 == 0 && (flg & 0x20) == 0;
}

// The first plausible block start in [from, to), read from the pieces a stretch at a time.
std::optional<std::uint64_t> FindStart(PieceBits& bits, std::vector<std::uint8_t>& scan,
                                       std::uint64_t from, std::uint64_t to) {
    const std::uint64_t totalBits = bits.TotalBytes() * 8;
    to = std::min(to, totalBits);
    scan.resize(kScanBytes + kScanMargin);
    while (from < to) {
        const std::uint64_t firstByte = from / 8;
        const std::uint64_t scanEnd = std::min(to, (firstByte + kScanBytes) * 8);
        const auto take = static_cast<std::size_t>(
            std::min<std::uint64_t>(kScanBytes + kScanMargin, bits.TotalBytes() - firstByte));
        bits.Seek(firstByte * 8);
        bits.CopyBytes(scan.data(), take);
        const std::optional<std::uint64_t> found =
            FindBlockStart({scan.data(), take}, from - firstByte * 8, scanEnd - firstByte * 8);
        if (found) {
            return *found + firstByte * 8;
        }
        from = scanEnd;
    }
    return std::nullopt;
}

// A part's start: searched for once, by the part itself or by the part before it asking for its
// stop, whichever comes first; the search's answer is the same on any thread.
std::optional<std::uint64_t> StartOf(std::span<const InflatePiece> pieces, Part& part) {
    std::call_once(part.found, [&] {
        PieceBits bits(pieces);
        std::vector<std::uint8_t> scan;
        part.start = FindStart(bits, scan, part.split, part.searchEnd);
    });
    return part.start;
}

// The stops of a run: the starts found by the parts from `first` on.
class NextStarts final : public ResumeStops {
public:
    NextStarts(std::span<const InflatePiece> pieces, std::span<Part> parts, std::size_t first)
        : pieces_(pieces), parts_(parts), next_(first) {}
    std::uint64_t Floor() const override {
        return next_ < parts_.size() ? parts_[next_].split : kNoStop;
    }
    std::optional<std::uint64_t> Next() override {
        while (next_ < parts_.size()) {
            if (const std::optional<std::uint64_t> start = StartOf(pieces_, parts_[next_++])) {
                return start;
            }
        }
        return std::nullopt;
    }

private:
    std::span<const InflatePiece> pieces_;
    std::span<Part> parts_;
    std::size_t next_;
};

// Decodes part k (after the first) from its guessed start, markers for the window before it, up
// to the first start of the parts after it that the stream reaches at a block boundary.
// Its symbols (two bytes each) and bytes take at most `room` bytes: a part that would pass them
// fails, and is decoded again in order.
void DecodeGuessed(std::span<const InflatePiece> pieces, std::span<Part> parts, std::size_t k,
                   std::size_t limit, std::size_t expected,
                   std::size_t room = std::numeric_limits<std::size_t>::max()) {
    Part& part = parts[k];
    try {
        const std::optional<std::uint64_t> start = StartOf(pieces, part);
        if (!start) {
            return;
        }
        std::optional<std::uint64_t> stop;
        NextStarts stops(pieces, parts, k + 1);
        do {
            stop = stops.Next();
        } while (stop && *stop <= *start);
        PieceBits bits(pieces);
        bits.Seek(*start);
        BlockDecoder decoder;
        SymbolOutput<std::uint16_t> out;
        out.limit = std::min(limit, room / 2);
        out.store = &part.symbols;
        part.result = decoder.Run(bits, stop.value_or(kNoStop), out, kDeflateWindow);
        part.marked = out.size;
        if (part.result.end == DecodeResult::End::Clean) {
            // The window is known from here: the fast inflater goes on with it.
            std::uint8_t window[kDeflateWindow];
            std::copy(out.data + out.size - kDeflateWindow, out.data + out.size, window);
            SymbolOutput<std::uint8_t> rest;
            rest.limit = std::min(limit - out.size, room - 2 * out.size);
            rest.store = &part.bytes;
            // Room for the part's share of the capacity by its share of the compressed bits, and
            // a quarter more, so that it seldom grows (each growth a copy).
            rest.room = std::min(rest.limit, expected + expected / 4 + (std::size_t{1} << 20));
            part.bytes.resize(rest.room);
            rest.data = part.bytes.data();
            NextStarts fastStops(pieces, parts, k + 1);
            part.result =
                ResumeInflate(pieces, part.result.endBit, fastStops, window, kDeflateWindow, rest);
            part.size = out.size + rest.size;
        } else {
            part.size = out.size;
        }
        part.decoded = Decoded(part.result);
    } catch (const std::bad_alloc&) {
        part.decoded = false; // decoded again in order, or the serial inflater's answer
    }
}

// Writes symbols [from, to) as bytes at out, markers taken from the 32 KiB before out; false when
// a marker reaches before the stream's first byte (`before` bytes precede out).
bool Resolve(const std::uint16_t* symbols, std::size_t from, std::size_t to, std::uint8_t* out,
             std::size_t before) {
    const std::uint8_t* const window =
        out - static_cast<std::ptrdiff_t>(std::min(before, kDeflateWindow));
    const std::size_t missing = before < kDeflateWindow ? kDeflateWindow - before : 0;
    for (std::size_t k = from; k < to; ++k) {
        const std::uint16_t s = symbols[k];
        if (s < 256) {
            out[k] = static_cast<std::uint8_t>(s);
            continue;
        }
        const std::size_t index = s & (kMarker - 1);
        if (index < missing) {
            return false; // too far back
        }
        out[k] = window[index - missing];
    }
    return true;
}

// Writes bytes [from, to) of a part at out (its first byte's place), `before` bytes preceding it.
bool Emit(const Part& part, std::size_t from, std::size_t to, std::uint8_t* out,
          std::size_t before) {
    if (from < part.marked &&
        !Resolve(part.symbols.data(), from, std::min(to, part.marked), out, before)) {
        return false;
    }
    if (to > part.marked) {
        const std::size_t first = std::max(from, part.marked);
        std::memcpy(out + first, part.bytes.data() + (first - part.marked), to - first);
    }
    return true;
}

// Runs task(k) for k in [0, count) on up to `threads` threads, the caller's among them.
template <class Task>
void RunTasks(std::size_t count, unsigned threads, Task task) {
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t k = next++; k < count; k = next++) {
            task(k);
        }
    };
    std::vector<std::thread> workers;
    const std::size_t extra = std::min<std::size_t>(count, threads) - 1;
    try {
        for (std::size_t k = 0; k < extra; ++k) {
            workers.emplace_back(work);
        }
    } catch (const std::exception&) {
        // Fewer threads: the tasks still all run.
    }
    work();
    for (std::thread& worker : workers) {
        worker.join();
    }
}

// The parallel road; nullopt wherever the serial inflater's answer is to be taken.
std::optional<std::size_t> Inflate(std::span<const InflatePiece> pieces, std::uint8_t* dst,
                                   std::size_t capacity, std::span<const std::uint64_t> splitBits,
                                   unsigned threads, ParallelInflateStats& stats) {
    PieceBits bits(pieces);
    if (!HeaderAcceptable(bits)) {
        return std::nullopt;
    }
    const std::uint64_t totalBits = bits.TotalBytes() * 8;
    std::vector<std::uint64_t> splits{kHeaderBits};
    for (const std::uint64_t split : splitBits) {
        if (split > splits.back() && split < totalBits) {
            splits.push_back(split);
        }
    }
    std::vector<Part> parts(splits.size());
    for (std::size_t k = 0; k < parts.size(); ++k) {
        parts[k].split = splits[k];
        parts[k].searchEnd = k + 1 < parts.size() ? splits[k + 1] : kNoStop;
    }
    parts[0].start = kHeaderBits;
    stats.parts = static_cast<unsigned>(parts.size());
    if (threads == 0) {
        threads = stats.parts;
    }

    // All parts at once: the first into dst, the others into symbols of their own.
    SymbolOutput<std::uint8_t> direct{dst, 0, capacity, capacity, nullptr};
    RunTasks(parts.size(), threads, [&](std::size_t k) {
        if (k == 0) {
            try {
                NextStarts stops(pieces, parts, 1);
                parts[0].result = ResumeInflate(pieces, kHeaderBits, stops, nullptr, 0, direct);
                parts[0].decoded = Decoded(parts[0].result);
            } catch (const std::bad_alloc&) {
                parts[0].decoded = false;
            }
        } else {
            const std::uint64_t bitsOfPart =
                std::min(parts[k].searchEnd, totalBits) - parts[k].split;
            const auto expected = static_cast<std::size_t>(
                static_cast<double>(capacity) * static_cast<double>(bitsOfPart) /
                static_cast<double>(totalBits - kHeaderBits));
            DecodeGuessed(pieces, parts, k, capacity, expected);
        }
    });
    if (!parts[0].decoded) {
        return std::nullopt;
    }

    // In order: the part that starts where the output so far ends taken, its last 32 KiB
    // resolved, which is the next one's window; the parts whose start lies before that end (a
    // guess the stream passed without a block starting there) or was not found, passed over;
    // where no part starts there, or it failed, the stream decoded again from there.
    std::vector<Stretch> stretches;
    stretches.push_back({0, direct.size, nullptr, 0, 1});
    std::size_t offset = direct.size;
    std::uint64_t end = parts[0].result.endBit;
    bool final = parts[0].result.end == DecodeResult::End::Final;
    std::size_t next = 1;
    while (!final) {
        while (next < parts.size() && (!parts[next].start || *parts[next].start < end)) {
            ++stats.guessedWrong;
            ++next;
        }
        DecodeResult result;
        if (next < parts.size() && parts[next].start == end && parts[next].decoded) {
            const Part& part = parts[next++];
            if (part.size > capacity - offset) {
                return std::nullopt;
            }
            const std::size_t tail = part.size > kDeflateWindow ? part.size - kDeflateWindow : 0;
            if (!Emit(part, tail, part.size, dst + offset, offset)) {
                return std::nullopt;
            }
            stretches.push_back({offset, part.size, &part, tail, 1});
            offset += part.size;
            result = part.result;
        } else {
            if (next < parts.size()) {
                ++stats.guessedWrong;
                Part& part = parts[next];
                part.symbols = {};
                part.bytes = {};
            }
            direct.size = offset;
            const std::size_t window = std::min(offset, kDeflateWindow);
            NextStarts stops(pieces, parts, next);
            result = ResumeInflate(pieces, end, stops, dst + offset - window, window, direct);
            if (!Decoded(result)) {
                return std::nullopt;
            }
            stretches.push_back({offset, direct.size - offset, nullptr, 0, 1});
            offset = direct.size;
        }
        end = result.endBit;
        final = result.end == DecodeResult::End::Final;
    }
    if (!final || offset == 0) {
        return std::nullopt;
    }

    // The rest of each part resolved, and each stretch's Adler-32 value, on all threads.
    std::atomic<bool> resolved{true};
    RunTasks(stretches.size(), threads, [&](std::size_t k) {
        Stretch& s = stretches[k];
        if (s.part != nullptr && !Emit(*s.part, 0, s.resolvedFrom, dst + s.offset, s.offset)) {
            resolved = false;
            return;
        }
        s.adler = ResumeAdler32(1, dst + s.offset, s.size);
    });
    if (!resolved) {
        return std::nullopt;
    }
    std::uint32_t adler = stretches[0].adler;
    for (std::size_t k = 1; k < stretches.size(); ++k) {
        adler = Adler32Combine(adler, stretches[k].adler, stretches[k].size);
    }
    bits.Seek(end);
    bits.Align();
    std::uint32_t expected = 0;
    for (int k = 0; k < 4; ++k) {
        expected = (expected << 8) | bits.Get(8);
    }
    if (bits.Overrun() || expected != adler) {
        return std::nullopt;
    }
    return offset;
}

} // namespace

InflateStatus SerialInflate(std::span<const InflatePiece> pieces, std::uint8_t* dst,
                            std::size_t& dstLen) {
    std::unique_ptr<InflateStream> stream;
    try {
        stream = OpenInflateStream();
    } catch (const std::bad_alloc&) {
        return InflateStatus::MemoryError;
    }
    if (stream) {
        PieceListInput input(pieces);
        BufferOutput output(dst, dstLen);
        std::size_t produced = 0;
        const InflateStatus status = InflatePieces(*stream, input, output, produced);
        if (status == InflateStatus::Ok) {
            dstLen = produced;
        }
        return status;
    }
    // A one-call inflater: the pieces joined.
    std::vector<std::uint8_t> joined;
    try {
        for (const InflatePiece& piece : pieces) {
            joined.insert(joined.end(), piece.data, piece.data + piece.size);
        }
    } catch (const std::bad_alloc&) {
        return InflateStatus::MemoryError;
    }
    return Uncompress(dst, dstLen, joined.data(), joined.size());
}

InflateStatus ParallelInflateAt(std::span<const InflatePiece> pieces, std::uint8_t* dst,
                                std::size_t& dstLen, std::span<const std::uint64_t> splitBits,
                                ParallelInflateStats* stats, unsigned threads) {
    ParallelInflateStats local;
    ParallelInflateStats& s = stats != nullptr ? *stats : local;
    s = {};
    std::optional<std::size_t> produced;
    try {
        produced = Inflate(pieces, dst, dstLen, splitBits, threads, s);
    } catch (const std::bad_alloc&) {
        produced.reset();
    }
    if (produced) {
        dstLen = *produced;
        return InflateStatus::Ok;
    }
    s.serial = true;
    return SerialInflate(pieces, dst, dstLen);
}

InflateStatus ParallelInflate(std::span<const InflatePiece> pieces, std::uint8_t* dst,
                              std::size_t& dstLen, unsigned threads, std::size_t minPartBytes,
                              ParallelInflateStats* stats) {
    std::uint64_t total = 0;
    for (const InflatePiece& piece : pieces) {
        total += piece.size;
    }
    const std::uint64_t bySize = total / std::max<std::size_t>(minPartBytes, 1);
    const auto parts = static_cast<unsigned>(std::min<std::uint64_t>(threads, bySize));
    if (parts <= 1) {
        if (stats != nullptr) {
            *stats = {1, 0, true};
        }
        return SerialInflate(pieces, dst, dstLen);
    }
    std::vector<std::uint64_t> splits;
    for (unsigned k = 1; k < parts; ++k) {
        splits.push_back(kHeaderBits + (total * 8 - kHeaderBits) * k / parts);
    }
    return ParallelInflateAt(pieces, dst, dstLen, splits, stats);
}

// A stretch of output waiting to be taken: bytes [from, to) of its own buffer; once taken, the
// room it held (`release`) is free for the parts still to be decoded.
struct QueuedBytes {
    std::vector<std::uint8_t> storage;
    std::size_t from = 0;
    std::size_t to = 0;
    std::size_t release = 0;
};

struct ParallelInflateStream::State {
    std::span<const InflatePiece> pieces;
    std::size_t capacity = 0;
    unsigned threads = 1;
    std::uint64_t maxPartBits = 8;
    std::uint64_t totalBits = 0;
    // The parts' memory: each part decodes within `room` bytes, and a part starts only while the
    // rooms of the parts decoding and of the bytes not yet taken leave its own within `memory`.
    std::size_t memory = 0;
    std::size_t room = 0;
    double bytesPerBit = 1; // output per stored bit, as the last round gave it

    // The parallel road: the output so far ends at `end`, a block boundary, or the final block
    // ended there.
    std::uint64_t end = kHeaderBits;
    bool final = false;
    bool done = false;  // the stream ended and its check value matched
    bool doubt = false; // the serial stream answers from here
    std::size_t handed = 0;
    std::uint32_t adler = 1;
    std::vector<std::uint8_t> window; // the last (up to) 32 KiB handed on
    std::deque<QueuedBytes> queued;
    ParallelInflateStats stats;

    // The rooms held: by the parts decoding or decoded, and by the bytes queued until taken.
    std::mutex gateLock;
    std::condition_variable gateFreed;
    std::size_t held = 0;

    // The serial stream, once in doubt: its first `skip` bytes were handed on already.
    std::unique_ptr<InflateStream> serial;
    std::optional<PieceListInput> serialInput;
    const std::uint8_t* serialIn = nullptr;
    std::size_t serialInLeft = 0;
    bool serialInputLeft = true;
    std::size_t skip = 0;
    std::vector<std::uint8_t> scratch;

    std::unique_ptr<Flight> flight; // last: waited for before anything above goes

    ~State();
    std::uint64_t PartBits() const;
    void Hand(std::vector<std::uint8_t>&& storage, std::size_t from, std::size_t to,
              std::size_t release = 0);
    void Reserve(const Flight& f, std::size_t bytes);
    void Release(std::size_t bytes);
    void Open(Flight& f);
    void Launch();
    void Decode(std::span<Part> parts, std::size_t k, std::size_t limit, std::size_t expected,
                std::uint64_t from);
    void Round();
    void ResolveRound(std::span<Part> parts, std::size_t decodedParts);
    DecodeResult Redo(std::span<Part> parts, std::size_t next);
    void CheckEnd();
    Step SerialRun(std::uint8_t*& out, std::size_t& outLeft);
};

void ParallelInflateStream::State::Hand(std::vector<std::uint8_t>&& storage, std::size_t from,
                                        std::size_t to, std::size_t release) {
    const std::size_t size = to - from;
    if (size == 0) {
        Release(release);
        return;
    }
    const std::uint8_t* const data = storage.data() + from;
    adler = ResumeAdler32(adler, data, size);
    if (size >= kDeflateWindow) {
        window.assign(data + size - kDeflateWindow, data + size);
    } else {
        window.insert(window.end(), data, data + size);
        if (window.size() > kDeflateWindow) {
            window.erase(window.begin(), window.begin() + static_cast<std::ptrdiff_t>(
                                                              window.size() - kDeflateWindow));
        }
    }
    handed += size;
    queued.push_back({std::move(storage), from, to, release});
}

// A round's parts being decoded on threads of their own while the bytes of the round before are
// taken; whichever tasks no thread has taken are run by the caller when it waits for them. A
// part starts once the room it needs is free, or at once when the caller waits (`open`).
struct ParallelInflateStream::Flight {
    explicit Flight(std::size_t count) : parts(count) {}
    std::vector<Part> parts;
    std::size_t decodedParts = 0;
    std::function<void(std::size_t)> task;
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    bool open = false; // under State::gateLock

    void Work() {
        for (std::size_t k = next++; k < decodedParts; k = next++) {
            task(k);
        }
    }
    void Wait() {
        Work();
        for (std::thread& worker : workers) {
            worker.join();
        }
        workers.clear();
    }
    ~Flight() { Wait(); }
};

ParallelInflateStream::State::~State() {
    if (flight) {
        Open(*flight);
    }
    flight.reset();
}

// Waits until `bytes` more fit within the memory, or the flight is open, and holds them.
void ParallelInflateStream::State::Reserve(const Flight& f, std::size_t bytes) {
    std::unique_lock<std::mutex> lock(gateLock);
    gateFreed.wait(lock, [&] { return f.open || held + bytes <= memory; });
    held += bytes;
}

void ParallelInflateStream::State::Release(std::size_t bytes) {
    if (bytes == 0) {
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(gateLock);
        held -= bytes;
    }
    gateFreed.notify_all();
}

// The caller waits for the flight: its parts no longer wait for room.
void ParallelInflateStream::State::Open(Flight& f) {
    {
        const std::lock_guard<std::mutex> lock(gateLock);
        f.open = true;
    }
    gateFreed.notify_all();
}

// The stored bits of a round's part: about 5/8 of its room's output at the last round's ratio,
// so that a part seldom passes its room, and at most the parts' size asked for.
std::uint64_t ParallelInflateStream::State::PartBits() const {
    const double bits = static_cast<double>(room) * 5 / 8 / std::max(bytesPerBit, 1e-3);
    if (bits >= static_cast<double>(maxPartBits)) {
        return maxPartBits;
    }
    return std::max<std::uint64_t>(8, static_cast<std::uint64_t>(bits));
}

// Starts the round of up to `threads` parts from `end` on: the window and `handed` stay as they
// are until it has been waited for.
void ParallelInflateStream::State::Launch() {
    const std::uint64_t partBits = PartBits();
    std::vector<std::uint64_t> splits{end};
    for (unsigned k = 1; k < threads + kStopsAfterRound; ++k) {
        const std::uint64_t split = end + partBits * k;
        if (split >= totalBits) {
            break;
        }
        splits.push_back(split);
    }
    auto f = std::make_unique<Flight>(splits.size());
    std::vector<Part>& parts = f->parts;
    // The splits past the round's parts are searched for only as the last part's stops.
    f->decodedParts = std::min<std::size_t>(splits.size(), threads);
    for (std::size_t k = 0; k < parts.size(); ++k) {
        parts[k].split = splits[k];
        parts[k].searchEnd = k + 1 < parts.size() ? splits[k + 1] : kNoStop;
    }
    parts[0].start = end;
    stats.parts += static_cast<unsigned>(f->decodedParts);
    const std::size_t limit = capacity - std::min(capacity, handed) + 1;
    const std::uint64_t from = end;
    Flight* const started = f.get();
    f->task = [this, started, limit, from](std::size_t k) {
        std::vector<Part>& parts = started->parts;
        Reserve(*started, room);
        const std::uint64_t bitsOfPart = std::min(parts[k].searchEnd, totalBits) - parts[k].split;
        const auto expected = static_cast<std::size_t>(
            std::min(static_cast<double>(bitsOfPart) * bytesPerBit, static_cast<double>(room)));
        Decode(parts, k, limit, expected, from);
        // What the part does not use of its room is free for the parts after it.
        Part& part = parts[k];
        part.held =
            std::min(room, part.symbols.capacity() * sizeof(std::uint16_t) + part.bytes.capacity());
        Release(room - part.held);
    };
    flight = std::move(f);
    try {
        for (std::size_t k = 0; k < started->decodedParts; ++k) {
            started->workers.emplace_back([started] { started->Work(); });
        }
    } catch (const std::exception&) {
        // Fewer threads: the caller runs the rest when it waits.
    }
}

// Decodes part k of a round from `from` on: the first with its window known, into a room; the
// others from their guessed starts.
void ParallelInflateStream::State::Decode(std::span<Part> parts, std::size_t k, std::size_t limit,
                                          std::size_t expected, std::uint64_t from) {
    if (k > 0) {
        DecodeGuessed(pieces, parts, k, limit, expected, room);
        return;
    }
    Part& first = parts[0];
    try {
        SymbolOutput<std::uint8_t> out;
        out.limit = std::min(limit, room);
        out.store = &first.bytes;
        out.room = std::min(out.limit, expected + expected / 4 + (std::size_t{64} << 10));
        first.bytes.resize(out.room);
        out.data = first.bytes.data();
        NextStarts stops(pieces, parts, 1);
        first.result = ResumeInflate(pieces, from, stops, window.empty() ? nullptr : window.data(),
                                     window.size(), out);
        first.size = out.size;
        first.decoded = Decoded(first.result);
    } catch (const std::bad_alloc&) {
        first.decoded = false;
    }
}

// One round: the one in flight (or, at the start, one started now) waited for and resolved, and
// the next started at once, so that it decodes while this round's bytes are taken.
void ParallelInflateStream::State::Round() {
    if (!flight) {
        Launch();
    }
    const std::unique_ptr<Flight> done = std::move(flight);
    Open(*done);
    done->Wait();
    const std::uint64_t endBefore = end;
    const std::size_t handedBefore = handed;
    ResolveRound(done->parts, done->decodedParts);
    if (end > endBefore && handed > handedBefore) {
        bytesPerBit =
            static_cast<double>(handed - handedBefore) / static_cast<double>(end - endBefore);
    }
    if (!final && !doubt) {
        Launch();
    }
}

// The stream decoded again from `end`, its window known: by the fast inflater up to the first
// start of the parts from `next` on that it reaches at a block boundary, within a part's room;
// where it reaches none within it, by the block decoder up to the first block boundary at or after
// the next start a part found, or after half a room of output, whichever comes first.
DecodeResult ParallelInflateStream::State::Redo(std::span<Part> parts, std::size_t next) {
    {
        std::vector<std::uint8_t> bytes;
        SymbolOutput<std::uint8_t> out;
        out.limit = std::min(capacity - std::min(capacity, handed) + 1, room);
        out.store = &bytes;
        NextStarts stops(pieces, parts, next);
        const DecodeResult result = ResumeInflate(
            pieces, end, stops, window.empty() ? nullptr : window.data(), window.size(), out);
        if (Decoded(result)) {
            Hand(std::move(bytes), 0, out.size);
        }
        if (result.end != DecodeResult::End::Full) {
            return result;
        }
    }
    std::uint64_t stop = kNoStop;
    for (std::size_t k = next; k < parts.size() && stop == kNoStop; ++k) {
        if (const std::optional<std::uint64_t> start = StartOf(pieces, parts[k]);
            start && *start > end) {
            stop = *start;
        }
    }
    std::vector<std::uint8_t> bytes(window);
    SymbolOutput<std::uint8_t> out;
    out.store = &bytes;
    out.data = bytes.data();
    out.size = bytes.size();
    out.room = bytes.size();
    out.limit =
        window.size() + std::min(capacity - std::min(capacity, handed) + 1, room / 2 + kBlockRoom);
    PieceBits bits(pieces);
    bits.Seek(end);
    BlockDecoder decoder;
    DecodeResult result = decoder.Run(bits, stop, out, window.size() + room / 2);
    if (result.end == DecodeResult::End::Clean) {
        result.end = DecodeResult::End::Boundary;
    }
    if (Decoded(result)) {
        Hand(std::move(bytes), window.size(), out.size);
    }
    return result;
}

// In order: the part that starts where the output so far ends taken, its markers resolved from
// the bytes handed on before it; the parts whose start lies before that end, or was not found,
// passed over; where no part starts there, or it failed, the stream decoded again from there,
// once: the round ends there unless a part starts where that ends. The rooms of the parts not
// taken are free at once; those taken, once their bytes are.
void ParallelInflateStream::State::ResolveRound(std::span<Part> parts, std::size_t decodedParts) {
    std::vector<bool> taken(decodedParts, false);
    bool redone = false;
    std::size_t next = 0;
    while (!final && !doubt) {
        while (next < decodedParts && (!parts[next].start || *parts[next].start < end)) {
            ++stats.guessedWrong;
            ++next;
        }
        if (next >= decodedParts) {
            break; // the next round goes on from `end`
        }
        DecodeResult result;
        Part& part = parts[next];
        if (part.start == end && part.decoded) {
            taken[next] = true;
            ++next;
            if (part.marked > 0) {
                std::vector<std::uint8_t> resolved(window.size() + part.marked);
                std::copy(window.begin(), window.end(), resolved.begin());
                std::uint8_t* const at = resolved.data() + window.size();
                if (!Resolve(part.symbols.data(), 0, part.marked, at, handed)) {
                    Release(part.held);
                    doubt = true;
                    break;
                }
                part.symbols = {};
                Hand(std::move(resolved), window.size(), window.size() + part.marked);
            }
            Hand(std::move(part.bytes), 0, part.size - part.marked, part.held);
            result = part.result;
        } else if (redone) {
            break; // the next round goes on from `end`
        } else {
            if (next > 0) {
                ++stats.guessedWrong;
            }
            if (part.result.end == DecodeResult::End::Full) {
                ++stats.overRoom;
            }
            part.symbols = {};
            part.bytes = {};
            redone = true;
            result = Redo(parts, next);
            if (!Decoded(result)) {
                doubt = true;
                break;
            }
        }
        if (handed > capacity) {
            doubt = true;
            break;
        }
        end = result.endBit;
        final = result.end == DecodeResult::End::Final;
    }
    for (std::size_t k = 0; k < decodedParts; ++k) {
        if (!taken[k]) {
            Release(parts[k].held);
        }
    }
}
// After the final block: the check value read and compared.
void ParallelInflateStream::State::CheckEnd() {
    PieceBits bits(pieces);
    bits.Seek(end);
    bits.Align();
    std::uint32_t expected = 0;
    for (int k = 0; k < 4; ++k) {
        expected = (expected << 8) | bits.Get(8);
    }
    if (bits.Overrun() || expected != adler || handed == 0) {
        doubt = true;
    } else {
        done = true;
    }
}

// The serial stream from the start: the bytes handed on already skipped, then into out. It runs
// until it produces a byte or ends; two runs in a row that neither consume nor produce end it as
// a stream cut short.
InflateStream::Step ParallelInflateStream::State::SerialRun(std::uint8_t*& out,
                                                            std::size_t& outLeft) {
    if (!serial) {
        stats.serial = true;
        try {
            serial = OpenInflateStream();
            scratch.resize(std::size_t{64} << 10);
        } catch (const std::bad_alloc&) {
            return Step::MemoryError;
        }
        if (!serial) {
            return Step::DataError; // never: this road is built over streaming inflaters only
        }
        serialInput.emplace(pieces);
        skip = handed;
    }
    int idle = 0;
    for (;;) {
        while (serialInLeft == 0 && serialInputLeft) {
            serialInputLeft = serialInput->Next(serialIn, serialInLeft);
        }
        const std::uint8_t* const inBefore = serialIn;
        std::size_t made = 0;
        Step step = Step::More;
        if (skip > 0) {
            std::uint8_t* at = scratch.data();
            std::size_t room = std::min(skip, scratch.size());
            const std::size_t roomBefore = room;
            step = serial->Run(serialIn, serialInLeft, at, room);
            made = roomBefore - room;
            skip -= made;
            if (step != Step::More) {
                return step;
            }
        } else {
            const std::size_t roomBefore = outLeft;
            step = serial->Run(serialIn, serialInLeft, out, outLeft);
            made = roomBefore - outLeft;
            if (step != Step::More || made > 0) {
                return step;
            }
        }
        if (made == 0 && serialIn == inBefore) {
            if (++idle == 2) {
                return Step::DataError;
            }
        } else {
            idle = 0;
        }
    }
}

ParallelInflateStream::ParallelInflateStream(std::span<const InflatePiece> pieces,
                                             std::size_t capacity, unsigned threads,
                                             std::size_t partBytes, std::size_t memoryBytes)
    : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.pieces = pieces;
    s.capacity = capacity;
    s.threads = std::max(threads, 1U);
    s.maxPartBits = std::uint64_t{std::max<std::size_t>(partBytes, 1)} * 8;
    s.memory = memoryBytes;
    s.room = PartRoom(memoryBytes, s.threads);
    PieceBits bits(pieces);
    s.totalBits = bits.TotalBytes() * 8;
    s.doubt = !HeaderAcceptable(bits);
    if (s.totalBits > kHeaderBits) {
        s.bytesPerBit =
            static_cast<double>(capacity) / static_cast<double>(s.totalBits - kHeaderBits);
    }
}

std::size_t ParallelInflateStream::PartRoom(std::size_t memoryBytes, unsigned threads) {
    // A round's parts and one more: a part hands back what it does not use of its room once
    // decoded, so that the round before, still being taken, holds only its bytes while the next
    // one starts.
    const unsigned shares = std::max(threads, 1U) + 1;
    return std::max(kLeastRoom, memoryBytes / shares);
}

ParallelInflateStream::~ParallelInflateStream() = default;

const ParallelInflateStats& ParallelInflateStream::Stats() const noexcept {
    return state_->stats;
}

InflateStream::Step ParallelInflateStream::Run(const std::uint8_t*& in, std::size_t& inLeft,
                                               std::uint8_t*& out, std::size_t& outLeft) {
    State& s = *state_;
    in += inLeft; // the pieces are read where they lie
    inLeft = 0;
    try {
        while (s.queued.empty() && !s.done && !s.doubt) {
            if (s.final) {
                s.CheckEnd();
            } else {
                s.Round();
            }
        }
    } catch (const std::bad_alloc&) {
        s.doubt = true; // the serial stream answers, the bytes queued so far first
    }
    if (!s.queued.empty()) {
        while (!s.queued.empty() && outLeft > 0) {
            QueuedBytes& q = s.queued.front();
            const std::size_t n = std::min(outLeft, q.to - q.from);
            std::memcpy(out, q.storage.data() + q.from, n);
            out += n;
            outLeft -= n;
            q.from += n;
            if (q.from == q.to) {
                const std::size_t release = q.release;
                s.queued.pop_front();
                s.Release(release);
            }
        }
        return Step::More;
    }
    if (s.done) {
        return Step::End;
    }
    return s.SerialRun(out, outLeft);
}

namespace {

// Windows of a buffer of its own, each handed to the sink once full (the last by Flush).
class SinkOutput final : public InflateOutput {
public:
    SinkOutput(const InflateSink& sink, std::size_t capacity, std::size_t stretch)
        : sink_(sink), capacity_(capacity), buffer_(std::max<std::size_t>(stretch, 1)) {}
    void Next(std::size_t produced, std::uint8_t*& window, std::size_t& room) override {
        Flush(produced);
        window = buffer_.data();
        room = std::min(buffer_.size(), capacity_ - produced);
    }
    void Flush(std::size_t produced) {
        if (produced > base_) {
            sink_(buffer_.data(), produced - base_);
        }
        base_ = produced;
    }

private:
    const InflateSink& sink_;
    std::size_t capacity_;
    std::vector<std::uint8_t> buffer_;
    std::size_t base_ = 0;
};

} // namespace

InflateStatus ParallelInflateTo(std::span<const InflatePiece> pieces, std::size_t capacity,
                                unsigned threads, std::size_t partBytes, std::size_t memoryBytes,
                                const InflateSink& sink, std::size_t& produced,
                                std::size_t stretchBytes, ParallelInflateStats* stats) {
    produced = 0;
    InflateStatus status = InflateStatus::MemoryError;
    try {
        ParallelInflateStream stream(pieces, capacity, threads, partBytes, memoryBytes);
        SinkOutput output(sink, capacity, stretchBytes);
        PieceListInput input(pieces);
        status = InflatePieces(stream, input, output, produced);
        output.Flush(produced);
        if (stats != nullptr) {
            *stats = stream.Stats();
        }
    } catch (const std::bad_alloc&) {
        return InflateStatus::MemoryError;
    }
    return status;
}

} // namespace orvane::platform
