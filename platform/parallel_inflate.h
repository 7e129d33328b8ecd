// One zlib stream, held in pieces, inflated on several threads: the compressed bits are split
// into parts; each part after the first starts at the first block found by trial after its
// split and is decoded at once with the 32 KiB window before it unknown, back-references into
// that window kept as markers, then with the fast inflater once 32 KiB stand with no marker;
// each part runs up to the first start of the parts after it that the stream reaches at a block
// boundary, passing the others. In order, each part whose start is where the output so far ends
// has its markers resolved from the bytes before it, and where no part starts there (or it
// failed) the stream is decoded again from there. The Adler-32 value is summed per part
// and combined. The contract is the serial inflater's (InflatePieces, Uncompress), and wherever
// the parallel road is in doubt (an error, a stream that does not fit, no output) its answer is
// the serial inflater's own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "platform/inflate_stream.h"
#include "platform/zlib_binding.h"

namespace orvane::platform {

struct ParallelInflateStats {
    unsigned parts = 0;        ///< parts the stream was split into
    unsigned guessedWrong = 0; ///< parts decoded again (a start guessed wrong, or none found)
    unsigned overRoom = 0;     ///< parts decoded again for passing their room (streamed form)
    bool serial = false;       ///< the answer came from the serial inflater
    unsigned guessed = 0;      ///< streamed form: parts decoded from a guessed start by a worker
    /// Streamed form: the guessed parts did not pay (most of them kept their output in marker
    /// form, passed their room or started wrong), so no part after them was guessed: the caller
    /// decoded the rest in order, each part's window known.
    bool stoppedGuessing = false;
};

/// Inflates the zlib stream held in `pieces` into dst (dstLen: the capacity on entry, the bytes
/// produced on Ok) with the compressed bits split at `splitBits` (ascending bit offsets of the
/// stream, each past the two header bytes; splits the parts cannot use are ignored), on up to
/// `threads` threads, the caller's among them (0: a thread for each part). The answer is the same
/// on any number of threads.
InflateStatus ParallelInflateAt(std::span<const InflatePiece> pieces, std::uint8_t* dst,
                                std::size_t& dstLen, std::span<const std::uint64_t> splitBits,
                                ParallelInflateStats* stats = nullptr, unsigned threads = 0);

/// As ParallelInflateAt, split into up to `threads` parts of equal size, each at least
/// `minPartBytes` compressed bytes; one part is the serial inflater.
InflateStatus ParallelInflate(std::span<const InflatePiece> pieces, std::uint8_t* dst,
                              std::size_t& dstLen, unsigned threads,
                              std::size_t minPartBytes = std::size_t{1} << 20,
                              ParallelInflateStats* stats = nullptr);

/// The parallel inflater as a stream, over a sliding window of parts: a pool of buffers, one
/// for each worker thread and one more, each holding one part of PartRoom(memoryBytes, threads)
/// bytes; a part is launched at the window's tail as soon as a buffer is free, from a split
/// sized by the last part's output per stored bit to fill about 3/4 of it (at most `partBytes`
/// stored bytes). Workers (threads - 1 of them, living as long as the stream) decode the parts
/// after the head from block starts guessed after their splits, with markers for the window
/// before them, then with the fast inflater. On the caller's thread, the head part, where it
/// starts where the output so far ends, has its markers resolved in place from the 32 KiB handed
/// on before it and its bytes are queued, its buffer free again once Run has handed them on; a
/// head part no worker took is decoded there from that end, its window known. So the working
/// memory is the pool and 32 KiB whatever the stream's size. A part that would pass its room,
/// or whose start was guessed wrong, is decoded again from the true end, up to the next part's
/// start or a room. The stream reads the pieces given here where they lie (the input handed to
/// Run is consumed unread) and writes bytes only as Run asks. Wherever it is in doubt (an
/// error, a failed check value, output past `capacity`, no output), the bound inflater's serial
/// stream takes over from the stream's start, the bytes already handed on skipped, so that
/// every byte and step is the serial inflater's.
class ParallelInflateStream final : public InflateStream {
public:
    ParallelInflateStream(std::span<const InflatePiece> pieces, std::size_t capacity,
                          unsigned threads, std::size_t partBytes, std::size_t memoryBytes);

    /// The room of each part for parts' memory `memoryBytes` on `threads` threads: the pool's
    /// buffers share it (at least 64 KiB each).
    static std::size_t PartRoom(std::size_t memoryBytes, unsigned threads);
    /// The worker threads of a stream on `threads` threads: all but the caller's, at least one.
    static unsigned Workers(unsigned threads);
    ~ParallelInflateStream() override;
    ParallelInflateStream(const ParallelInflateStream&) = delete;
    ParallelInflateStream& operator=(const ParallelInflateStream&) = delete;

    Step Run(const std::uint8_t*& in, std::size_t& inLeft, std::uint8_t*& out,
             std::size_t& outLeft) override;

    /// The parts inflated so far (`serial` once the serial stream took over).
    const ParallelInflateStats& Stats() const noexcept;

private:
    struct State;
    std::unique_ptr<State> state_;
};

/// Takes the bytes of an inflation in order, a stretch at a time.
using InflateSink = std::function<void(const std::uint8_t*, std::size_t)>;

/// Inflates the zlib stream of `pieces` with a ParallelInflateStream (of `partBytes` stored bytes
/// at most a part and `memoryBytes` of parts' memory), handing its bytes to `sink`
/// in stretches of at most `stretchBytes` (the last stretch, and the last before a failure, may
/// be shorter). The status and the bytes handed on are those of the serial inflater with the
/// same capacity; `produced` is the bytes handed on.
InflateStatus ParallelInflateTo(std::span<const InflatePiece> pieces, std::size_t capacity,
                                unsigned threads, std::size_t partBytes, std::size_t memoryBytes,
                                const InflateSink& sink, std::size_t& produced,
                                std::size_t stretchBytes = std::size_t{64} << 10,
                                ParallelInflateStats* stats = nullptr);

/// The serial inflater over the same pieces: the bound inflater's stream where it has one, else
/// its one-call form over the pieces joined.
InflateStatus SerialInflate(std::span<const InflatePiece> pieces, std::uint8_t* dst,
                            std::size_t& dstLen);

} // namespace orvane::platform
