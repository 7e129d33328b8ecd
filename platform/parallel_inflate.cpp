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
// The pool's buffers beside one for each worker: the part whose bytes are being taken. (A second
// one, so that a worker may start a part while the head is taken, was measured no faster and
// takes a room from each part.)
constexpr std::size_t kSpareBuffers = 1;
// A part's room never below this: enough for its run with markers and 32 KiB without one.
constexpr std::size_t kLeastRoom = std::size_t{64} << 10;
// Where the stream is decoded again by the block decoder, which ends only at a block boundary:
// room for the block it is in beyond half a part's room.
constexpr std::size_t kBlockRoom = std::size_t{1} << 20;

// The guard of the streamed form: once this many guessed parts have been taken or redone in
// order, fewer than half of them paying (taken where guessed, at least half of their output from
// the fast inflater) stops the guessing.
constexpr unsigned kGuardParts = 3;

// True while the guessed parts pay for the threads they take: `paying` of the `judged` parts.
constexpr bool GuessesPay(unsigned judged, unsigned paying) {
    return judged < kGuardParts || paying * 2 >= judged;
}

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

// A part's start: searched for once, by the part itself or by the part before it asking for its
// stop, whichever comes first; the search's answer is the same on any thread.
std::optional<std::uint64_t> StartOf(std::span<const InflatePiece> pieces, Part& part) {
    std::call_once(part.found, [&] {
        PieceBits bits(pieces);
        std::vector<std::uint8_t> scan;
        part.start = FindBlockStartInPieces(bits, scan, part.split, part.searchEnd);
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

// Writes symbols [from, to) as bytes at out, markers taken from `window`, the `windowSize` bytes
// (at most 32 KiB, fewer only at the stream's start) before the part; false when a marker
// reaches before the stream's first byte. out may be the symbols' own memory: byte k is written
// over symbol k's first byte once symbol k is read, and only symbols before k lie there.
bool ResolveMarkers(const std::uint16_t* symbols, std::size_t from, std::size_t to,
                    std::uint8_t* out, const std::uint8_t* window, std::size_t windowSize) {
    const std::size_t missing = kDeflateWindow - windowSize;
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

// Writes symbols [from, to) as bytes at out, markers taken from the bytes before out (`before`
// bytes precede it).
bool Resolve(const std::uint16_t* symbols, std::size_t from, std::size_t to, std::uint8_t* out,
             std::size_t before) {
    const std::size_t windowSize = std::min(before, kDeflateWindow);
    return ResolveMarkers(symbols, from, to, out, out - static_cast<std::ptrdiff_t>(windowSize),
                          windowSize);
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

// The streamed form keeps a window of parts in flight, each in a slot reused part after part. A
// slot's part is first only a split, whose start the parts before it search for as their stops;
// once given a buffer of the pool it is decoded, by a worker from its guessed start, or by the
// caller from where the output so far ends when no worker has taken it.
struct WindowPart {
    enum class Phase { Split, Waiting, Claimed, Done };

    std::uint64_t split = 0;
    std::uint64_t searchEnd = kNoStop; // the next part's split: its search ends there
    std::mutex search;                 // its start searched for once, by whichever thread asks
    bool searched = false;
    std::optional<std::uint64_t> start;

    Phase phase = Phase::Split; // under State::lock
    int buffer = -1;            // its buffer in the pool, once launched
    std::size_t marked = 0;     // symbols at the buffer's front, markers among them
    std::size_t bytesAt = 0;    // where its bytes lie in the buffer, past the symbols
    std::size_t size = 0;       // its bytes
    std::uint32_t adler = 1;    // their Adler-32 value
    DecodeResult result;
    bool decoded = false;
};

// A stretch of output waiting to be taken: in a buffer of the pool (free again once taken), or
// in bytes of its own.
struct QueuedBytes {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    int buffer = -1;
    std::vector<std::uint8_t> storage;
};

namespace {

// Splits searched past the last part launched: the stops it may end at.
constexpr std::uint64_t kStopsAhead = 3;

// Writes `count` symbols as bytes over their own front, markers taken from `window` (the last
// bytes before the part).
bool ResolveInPlace(std::uint16_t* symbols, std::size_t count,
                    const std::vector<std::uint8_t>& window) {
    return ResolveMarkers(symbols, 0, count, reinterpret_cast<std::uint8_t*>(symbols),
                          window.data(), window.size());
}

} // namespace

struct ParallelInflateStream::State {
    std::span<const InflatePiece> pieces;
    std::size_t capacity = 0;
    unsigned workers = 0;        // decoding threads beside the caller's
    std::size_t bufferCount = 0; // the pool's buffers: a part's each
    std::size_t room = 0;        // each buffer's bytes
    std::uint64_t maxPartBits = 8;
    std::uint64_t totalBits = 0;
    double bytesPerBit = 1; // output per stored bit, as the last part taken gave it

    // The output so far ends at `end`, a block boundary, or the final block ended there.
    std::uint64_t end = kHeaderBits;
    bool final = false;
    bool done = false;  // the stream ended and its check value matched
    bool doubt = false; // the serial stream answers from here
    std::size_t handed = 0;
    std::uint32_t adler = 1;
    std::vector<std::uint8_t> window; // the last (up to) 32 KiB handed on
    std::deque<QueuedBytes> queued;
    ParallelInflateStats stats;

    // Part n lies in slot n % slotCount; parts [head, launched) have buffers, parts [launched,
    // created) are splits only. The caller's thread alone changes these, under `lock`.
    std::unique_ptr<WindowPart[]> parts;
    std::size_t slotCount = 0;
    std::uint64_t head = 0;
    std::uint64_t launched = 0;
    std::uint64_t created = 0;
    std::uint64_t nextClaim = 1; // the next part a worker takes (never the head)
    std::uint64_t nextSplit = kHeaderBits;
    std::vector<std::unique_ptr<std::uint16_t[]>> pool;
    std::vector<int> freeBuffers;
    std::mutex lock;
    std::condition_variable work;    // a part launched, or stopping
    std::condition_variable decoded; // a part decoded
    bool stopping = false;
    bool guessing = true;             // workers guess parts; the guard may end it
    unsigned judged = 0;              // guessed parts taken or redone in order
    unsigned paying = 0;              // of them, those that paid
    std::vector<std::thread> threads; // started at the first step
    bool threadsStarted = false;

    // The serial stream, once in doubt: its first `skip` bytes were handed on already.
    std::unique_ptr<InflateStream> serial;
    std::optional<PieceListInput> serialInput;
    std::optional<StagedInput> serialStaged; // as the serial inflater stages the pieces
    InflateInput* serialFrom = nullptr;
    const std::uint8_t* serialIn = nullptr;
    std::size_t serialInLeft = 0;
    bool serialInputLeft = true;
    std::size_t skip = 0;
    std::vector<std::uint8_t> scratch;

    // The stops of a run: the starts of the window's parts [next, end), searched for as asked.
    class Starts final : public ResumeStops {
    public:
        Starts(State& state, std::uint64_t next, std::uint64_t end)
            : state_(state), next_(next), end_(end) {}
        std::uint64_t Floor() const override {
            return next_ < end_ ? state_.Slot(next_).split : kNoStop;
        }
        std::optional<std::uint64_t> Next() override {
            while (next_ < end_) {
                if (const std::optional<std::uint64_t> start =
                        state_.StartOf(state_.Slot(next_++))) {
                    return start;
                }
            }
            return std::nullopt;
        }

    private:
        State& state_;
        std::uint64_t next_;
        std::uint64_t end_;
    };

    ~State();
    WindowPart& Slot(std::uint64_t n) { return parts[n % slotCount]; }
    std::optional<std::uint64_t> StartOf(WindowPart& part);
    std::uint64_t PartBits() const;
    void StartThreads();
    void Stop();
    void Work();
    void Launch();
    void Retire(bool freeBuffer);
    void FreeBuffer(int buffer);
    void Judge(const WindowPart& part);
    void DecodeGuessed(std::uint64_t n, std::uint64_t stopsEnd, std::uint16_t* buffer,
                       std::uint8_t* partWindow);
    void DecodeKnown(std::uint64_t n, std::uint64_t stopsEnd, std::uint16_t* buffer);
    void Advance();
    void Take(WindowPart& part);
    DecodeResult Redo(std::uint64_t next, int buffer = -1);
    void Went(const DecodeResult& result);
    void Hand(const std::uint8_t* data, std::size_t size, std::optional<std::uint32_t> partAdler,
              int buffer, std::vector<std::uint8_t>&& storage = {});
    void CheckEnd();
    InflateStream::Step SerialRun(std::uint8_t*& out, std::size_t& outLeft);
};

std::optional<std::uint64_t> ParallelInflateStream::State::StartOf(WindowPart& part) {
    const std::lock_guard<std::mutex> guard(part.search);
    if (!part.searched) {
        PieceBits bits(pieces);
        std::vector<std::uint8_t> scan;
        part.start = FindBlockStartInPieces(bits, scan, part.split, part.searchEnd);
        part.searched = true;
    }
    return part.start;
}

// The stored bits of a part: about 3/4 of its room's output at the last part's ratio, so that a
// part seldom passes its room, and at most the parts' size asked for.
std::uint64_t ParallelInflateStream::State::PartBits() const {
    const double bits = static_cast<double>(room) * 3 / 4 / std::max(bytesPerBit, 1e-3);
    if (bits >= static_cast<double>(maxPartBits)) {
        return maxPartBits;
    }
    return std::max<std::uint64_t>(8, static_cast<std::uint64_t>(bits));
}

void ParallelInflateStream::State::StartThreads() {
    try {
        while (threads.size() < workers) {
            threads.emplace_back([this] { Work(); });
        }
    } catch (const std::exception&) {
        // Fewer threads: the caller decodes each part no worker takes.
    }
}

// No part launched from here, and the workers end once their parts are decoded.
void ParallelInflateStream::State::Stop() {
    {
        const std::lock_guard<std::mutex> guard(lock);
        stopping = true;
    }
    work.notify_all();
}

ParallelInflateStream::State::~State() {
    Stop();
    for (std::thread& thread : threads) {
        thread.join();
    }
}

// A worker: the launched parts after the head, in order, each decoded from its guessed start.
void ParallelInflateStream::State::Work() {
    try {
        std::vector<std::uint8_t> partWindow(kDeflateWindow);
        std::unique_lock<std::mutex> guard(lock);
        for (;;) {
            work.wait(guard, [&] {
                return stopping || !guessing || std::max(nextClaim, head + 1) < launched;
            });
            if (stopping || !guessing) {
                return;
            }
            const std::uint64_t n = std::max(nextClaim, head + 1);
            nextClaim = n + 1;
            WindowPart& part = Slot(n);
            part.phase = WindowPart::Phase::Claimed;
            const std::uint64_t stopsEnd = created;
            std::uint16_t* const buffer = pool[static_cast<std::size_t>(part.buffer)].get();
            guard.unlock();
            DecodeGuessed(n, stopsEnd, buffer, partWindow.data());
            guard.lock();
            part.phase = WindowPart::Phase::Done;
            decoded.notify_all();
        }
    } catch (const std::bad_alloc&) {
        // No decoder for this thread: the caller decodes the parts no worker takes.
    }
}

// Under `lock`: splits made up to kStopsAhead past the last part launched, and parts launched
// while the pool has a buffer free.
void ParallelInflateStream::State::Launch() {
    while (!stopping) {
        while (created < launched + 1 + kStopsAhead && created - head < slotCount &&
               nextSplit < totalBits) {
            WindowPart& part = Slot(created);
            part.split = std::max(nextSplit, end);
            nextSplit = part.split + PartBits();
            part.searchEnd = nextSplit;
            part.searched = false;
            part.start.reset();
            part.phase = WindowPart::Phase::Split;
            part.buffer = -1;
            ++created;
        }
        if (launched == created || launched - head >= bufferCount) {
            break;
        }
        int buffer = -1;
        if (!freeBuffers.empty()) {
            buffer = freeBuffers.back();
            freeBuffers.pop_back();
        } else if (pool.size() < bufferCount) {
            try {
                pool.push_back(std::make_unique_for_overwrite<std::uint16_t[]>(room / 2));
            } catch (const std::bad_alloc&) {
                break;
            }
            buffer = static_cast<int>(pool.size() - 1);
        } else {
            break;
        }
        WindowPart& part = Slot(launched++);
        part.buffer = buffer;
        part.phase = WindowPart::Phase::Waiting;
        ++stats.parts;
    }
    work.notify_all();
}

// The head part done with; its buffer free at once, or once its bytes are taken.
void ParallelInflateStream::State::Retire(bool freeBuffer) {
    const std::lock_guard<std::mutex> guard(lock);
    WindowPart& part = Slot(head);
    if (freeBuffer && part.buffer >= 0) {
        freeBuffers.push_back(part.buffer);
    }
    part.buffer = -1;
    part.phase = WindowPart::Phase::Split;
    ++head;
    Launch();
}

// A guessed head part, its verdict given: once the guessed parts do not pay, the workers end and
// the caller decodes each part after them from where the output so far ends.
void ParallelInflateStream::State::Judge(const WindowPart& part) {
    ++judged;
    paying += part.start == end && part.decoded && part.size >= part.marked ? 1 : 0;
    if (guessing && !GuessesPay(judged, paying)) {
        {
            const std::lock_guard<std::mutex> guard(lock);
            guessing = false;
        }
        work.notify_all();
        stats.stoppedGuessing = true;
    }
}

void ParallelInflateStream::State::FreeBuffer(int buffer) {
    const std::lock_guard<std::mutex> guard(lock);
    freeBuffers.push_back(buffer);
    Launch();
}

// Decodes part n from its guessed start, markers for the window before it, up to the first start
// of the parts (n, stopsEnd) that the stream reaches at a block boundary: its symbols (two bytes
// each) from the buffer's front, then, once 32 KiB stand with no marker, the fast inflater's
// bytes after them, all within the buffer's room. A part that would pass it fails, and is
// decoded again in order.
void ParallelInflateStream::State::DecodeGuessed(std::uint64_t n, std::uint64_t stopsEnd,
                                                 std::uint16_t* buffer, std::uint8_t* partWindow) {
    WindowPart& part = Slot(n);
    part.decoded = false;
    part.marked = part.bytesAt = part.size = 0;
    part.adler = 1;
    part.result = {};
    try {
        const std::optional<std::uint64_t> start = StartOf(part);
        if (!start) {
            return;
        }
        std::optional<std::uint64_t> stop;
        Starts stops(*this, n + 1, stopsEnd);
        do {
            stop = stops.Next();
        } while (stop && *stop <= *start);
        PieceBits bits(pieces);
        bits.Seek(*start);
        SymbolOutput<std::uint16_t> symbols{buffer, 0, room / 2, room / 2, nullptr};
        {
            // The block decoder's tables only while the window is unknown: the fast inflater's
            // state takes their place.
            BlockDecoder decoder;
            part.result = decoder.Run(bits, stop.value_or(kNoStop), symbols, kDeflateWindow);
        }
        part.marked = symbols.size;
        if (part.result.end == DecodeResult::End::Clean) {
            // The window is known from here: the fast inflater goes on with it.
            const std::uint16_t* const last = symbols.data + symbols.size - kDeflateWindow;
            for (std::size_t k = 0; k < kDeflateWindow; ++k) {
                partWindow[k] = static_cast<std::uint8_t>(last[k]);
            }
            part.bytesAt = symbols.size * 2;
            std::uint8_t* const bytes = reinterpret_cast<std::uint8_t*>(buffer) + part.bytesAt;
            SymbolOutput<std::uint8_t> rest{bytes, 0, room - part.bytesAt, room - part.bytesAt,
                                            nullptr};
            Starts fastStops(*this, n + 1, stopsEnd);
            part.result = ResumeInflate(pieces, part.result.endBit, fastStops, partWindow,
                                        kDeflateWindow, rest);
            part.size = rest.size;
            part.adler = ResumeAdler32(1, bytes, part.size);
        }
        part.decoded = Decoded(part.result);
    } catch (const std::bad_alloc&) {
        part.decoded = false; // decoded again in order, or the serial inflater's answer
    }
}

// Decodes part n from where the output so far ends, its window known, by the fast inflater up to
// the first start of the parts (n, stopsEnd) that the stream reaches at a block boundary, within
// the buffer's room.
void ParallelInflateStream::State::DecodeKnown(std::uint64_t n, std::uint64_t stopsEnd,
                                               std::uint16_t* buffer) {
    WindowPart& part = Slot(n);
    {
        const std::lock_guard<std::mutex> guard(part.search);
        part.start = end;
        part.searched = true;
    }
    part.decoded = false;
    part.marked = part.bytesAt = part.size = 0;
    part.adler = 1;
    part.result = {};
    try {
        auto* const bytes = reinterpret_cast<std::uint8_t*>(buffer);
        const std::size_t limit = std::min(room, capacity - std::min(capacity, handed) + 1);
        SymbolOutput<std::uint8_t> out{bytes, 0, limit, limit, nullptr};
        Starts stops(*this, n + 1, stopsEnd);
        part.result = ResumeInflate(pieces, end, stops, window.empty() ? nullptr : window.data(),
                                    window.size(), out);
        part.size = out.size;
        part.adler = ResumeAdler32(1, bytes, part.size);
        part.decoded = Decoded(part.result);
    } catch (const std::bad_alloc&) {
        part.decoded = false;
    }
}

// One step on the caller's thread: the head part decoded (by the caller when no worker took it)
// and taken where it starts where the output so far ends; passed over where it starts before
// that end, or has no start; where it failed there, or starts after it, the stream decoded again
// from that end, up to the next part's start or a room.
void ParallelInflateStream::State::Advance() {
    std::unique_lock<std::mutex> guard(lock);
    Launch();
    if (head == launched) {
        // No part after the output so far: the rest of the stream a room at a time.
        guard.unlock();
        Went(Redo(head));
        return;
    }
    WindowPart& part = Slot(head);
    bool guessed = true;
    if (part.phase == WindowPart::Phase::Waiting) {
        part.phase = WindowPart::Phase::Claimed;
        nextClaim = std::max(nextClaim, head + 1);
        const std::uint64_t stopsEnd = created;
        std::uint16_t* const buffer = pool[static_cast<std::size_t>(part.buffer)].get();
        guard.unlock();
        DecodeKnown(head, stopsEnd, buffer);
        guessed = false;
        guard.lock();
        part.phase = WindowPart::Phase::Done;
    } else {
        decoded.wait(guard, [&] { return part.phase == WindowPart::Phase::Done; });
    }
    guard.unlock();
    if (guessed && (!part.start || *part.start <= end)) {
        ++stats.guessed; // its verdict is given once: taken, passed over or decoded again
        if (guessing) {
            Judge(part);
        }
    }
    if (part.start == end && part.decoded) {
        Take(part);
        return;
    }
    if (!part.start || *part.start < end) {
        ++stats.guessedWrong;
        Retire(true);
        return;
    }
    if (*part.start == end) {
        // Failed, or would pass its room: decoded again, up to the next part's start, in its
        // own buffer.
        stats.guessedWrong += guessed ? 1 : 0;
        stats.overRoom += part.result.end == DecodeResult::End::Full ? 1 : 0;
        const int buffer = part.buffer;
        Retire(false);
        Went(Redo(head, buffer));
        return;
    }
    Went(Redo(head));
}

// The head part, which starts where the output so far ends: its markers resolved from the bytes
// handed on before it, in place, and its bytes queued.
void ParallelInflateStream::State::Take(WindowPart& part) {
    std::uint16_t* const buffer = pool[static_cast<std::size_t>(part.buffer)].get();
    const auto* const bytes = reinterpret_cast<const std::uint8_t*>(buffer);
    const DecodeResult result = part.result; // the slot may be launched again once retired
    const std::uint64_t endBefore = end;
    const std::size_t handedBefore = handed;
    if (part.marked > 0 && !ResolveInPlace(buffer, part.marked, window)) {
        doubt = true;
        Retire(true);
        return;
    }
    // The buffer is free once the last of its bytes are taken.
    if (part.size == 0) {
        Hand(bytes, part.marked, std::nullopt, part.buffer);
    } else {
        Hand(bytes, part.marked, std::nullopt, -1);
        Hand(bytes + part.bytesAt, part.size, part.adler, part.buffer);
    }
    Retire(false);
    Went(result);
    if (end > endBefore && handed > handedBefore) {
        bytesPerBit =
            static_cast<double>(handed - handedBefore) / static_cast<double>(end - endBefore);
    }
}

void ParallelInflateStream::State::Went(const DecodeResult& result) {
    if (!Decoded(result) || handed > capacity) {
        doubt = true;
        return;
    }
    end = result.endBit;
    final = result.end == DecodeResult::End::Final;
}

// Queues `size` bytes of output at data, their Adler-32 value `partAdler` where the part summed
// it; `buffer` (of the pool) free once they are taken.
void ParallelInflateStream::State::Hand(const std::uint8_t* data, std::size_t size,
                                        std::optional<std::uint32_t> partAdler, int buffer,
                                        std::vector<std::uint8_t>&& storage) {
    if (size == 0) {
        if (buffer >= 0) {
            FreeBuffer(buffer);
        }
        return;
    }
    adler = partAdler ? Adler32Combine(adler, *partAdler, size) : ResumeAdler32(adler, data, size);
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
    queued.push_back({data, size, buffer, std::move(storage)});
}

// The stream decoded again from `end`, its window known: by the fast inflater up to the first
// start of the parts from `next` on that it reaches at a block boundary, within a part's room (in
// `buffer` of the pool where one is given, which is then free once its bytes are taken); where
// it reaches none within it, by the block decoder up to the first block boundary at or after the
// next start a part found, or after a quarter of a room of output, whichever comes first.
DecodeResult ParallelInflateStream::State::Redo(std::uint64_t next, int buffer) {
    {
        const std::size_t limit = std::min(capacity - std::min(capacity, handed) + 1, room);
        std::vector<std::uint8_t> bytes;
        SymbolOutput<std::uint8_t> out;
        out.limit = limit;
        if (buffer >= 0) {
            out.data =
                reinterpret_cast<std::uint8_t*>(pool[static_cast<std::size_t>(buffer)].get());
            out.room = limit;
        } else {
            bytes.reserve(limit); // at once: growing by copies would hold old and new at once
            out.store = &bytes;
        }
        Starts stops(*this, next, created);
        const DecodeResult result = ResumeInflate(
            pieces, end, stops, window.empty() ? nullptr : window.data(), window.size(), out);
        if (Decoded(result)) {
            const std::uint8_t* const data = out.data;
            Hand(data, out.size, std::nullopt, buffer, std::move(bytes));
        } else if (buffer >= 0) {
            FreeBuffer(buffer);
        }
        if (result.end != DecodeResult::End::Full) {
            return result;
        }
    }
    std::uint64_t stop = kNoStop;
    for (std::uint64_t k = next; k < created && stop == kNoStop; ++k) {
        if (const std::optional<std::uint64_t> start = StartOf(Slot(k)); start && *start > end) {
            stop = *start;
        }
    }
    SymbolOutput<std::uint8_t> out;
    out.limit =
        window.size() + std::min(capacity - std::min(capacity, handed) + 1, room / 4 + kBlockRoom);
    // Room for a quarter of a room and the block it ends in, reserved at once (growing by copies
    // holds old and new at once); only a larger block grows it.
    std::vector<std::uint8_t> bytes;
    bytes.reserve(std::min(out.limit, window.size() + room / 2));
    bytes.assign(window.begin(), window.end());
    out.store = &bytes;
    out.data = bytes.data();
    out.size = bytes.size();
    out.room = bytes.size();
    PieceBits bits(pieces);
    bits.Seek(end);
    BlockDecoder decoder;
    DecodeResult result = decoder.Run(bits, stop, out, window.size() + room / 4);
    if (result.end == DecodeResult::End::Clean) {
        result.end = DecodeResult::End::Boundary;
    }
    if (Decoded(result)) {
        const std::uint8_t* const data = bytes.data() + window.size();
        Hand(data, out.size - window.size(), std::nullopt, -1, std::move(bytes));
    }
    return result;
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
    using Step = InflateStream::Step;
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
        if (const std::size_t staging = StagingFor(*serial, *serialInput); staging > 0) {
            try {
                serialStaged.emplace(*serialInput, staging);
            } catch (const std::bad_alloc&) {
                // Each piece where it is, as the serial inflater reads them without the room.
            }
        }
        serialFrom = serialStaged ? static_cast<InflateInput*>(&*serialStaged) : &*serialInput;
        skip = handed;
    }
    int idle = 0;
    for (;;) {
        while (serialInLeft == 0 && serialInputLeft) {
            serialInputLeft = serialFrom->Next(serialIn, serialInLeft);
        }
        const std::uint8_t* const inBefore = serialIn;
        std::size_t made = 0;
        Step step = Step::More;
        if (skip > 0) {
            std::uint8_t* at = scratch.data();
            std::size_t left = std::min(skip, scratch.size());
            const std::size_t leftBefore = left;
            step = serial->Run(serialIn, serialInLeft, at, left);
            made = leftBefore - left;
            skip -= made;
            if (step != Step::More) {
                return step;
            }
        } else {
            const std::size_t leftBefore = outLeft;
            step = serial->Run(serialIn, serialInLeft, out, outLeft);
            made = leftBefore - outLeft;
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
    s.workers = Workers(threads);
    s.bufferCount = s.workers + kSpareBuffers;
    s.room = PartRoom(memoryBytes, threads);
    s.slotCount = s.bufferCount + kStopsAhead + 1;
    s.parts = std::make_unique<WindowPart[]>(s.slotCount);
    s.maxPartBits = std::uint64_t{std::max<std::size_t>(partBytes, 1)} * 8;
    PieceBits bits(pieces);
    s.totalBits = bits.TotalBytes() * 8;
    s.doubt = !HeaderAcceptable(bits);
    if (s.totalBits > kHeaderBits) {
        s.bytesPerBit =
            static_cast<double>(capacity) / static_cast<double>(s.totalBits - kHeaderBits);
    }
}

unsigned ParallelInflateStream::Workers(unsigned threads) {
    return std::max(threads, 2U) - 1;
}

std::size_t ParallelInflateStream::PartRoom(std::size_t memoryBytes, unsigned threads) {
    const std::size_t share = memoryBytes / (Workers(threads) + kSpareBuffers);
    return std::max(kLeastRoom, share / 16 * 16);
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
        if (!s.threadsStarted && !s.doubt) {
            s.threadsStarted = true;
            s.StartThreads();
        }
        while (s.queued.empty() && !s.done && !s.doubt) {
            if (s.final) {
                s.CheckEnd();
                s.Stop();
            } else {
                s.Advance();
            }
        }
    } catch (const std::bad_alloc&) {
        s.doubt = true; // the serial stream answers, the bytes queued so far first
    }
    if (s.doubt) {
        s.Stop();
    }
    if (!s.queued.empty()) {
        while (!s.queued.empty() && outLeft > 0) {
            QueuedBytes& q = s.queued.front();
            const std::size_t n = std::min(outLeft, q.size);
            std::memcpy(out, q.data, n);
            out += n;
            outLeft -= n;
            q.data += n;
            q.size -= n;
            if (q.size == 0) {
                const int buffer = q.buffer;
                s.queued.pop_front();
                if (buffer >= 0) {
                    s.FreeBuffer(buffer);
                }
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
