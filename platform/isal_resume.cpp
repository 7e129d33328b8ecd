// Resumed runs over ISA-L's raw inflate, for the builds whose inflater is ISA-L. The first byte's
// leftover bits are primed into its bit buffer and the window set as its dictionary. ISA-L does
// not stop at block boundaries, so a stop is reached by handing it the input only up to that
// bit: it stops there for want of input, standing at a new block's header at exactly that bit
// when the stop is a block start of the stream; anywhere else (inside a block, short of the stop
// or past it) the stop is no block start, and the run goes on to the next. A stop inside a byte
// is probed with a copy of that byte whose bits from the stop on are zero, on a copy of the
// inflater's state, so that the real byte follows when the probe fails.
#include "platform/resume_inflate.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <type_traits>

#include <isa-l/igzip_lib.h>

#include "platform/adler32_sum.h"
#include "platform/isal_calls.h"

namespace orvane::platform {

namespace {

using End = DecodeResult::End;

// ISA-L counts in 32 bits.
constexpr std::size_t kMaxRun = std::numeric_limits<std::uint32_t>::max();
// Input is handed over in runs of at least this much where the pieces allow, small pieces
// gathered into a staging buffer: ISA-L decodes near the end of each run on a slower road.
constexpr std::size_t kStageBytes = std::size_t{256} << 10;
// Room for what a probe decodes: the symbols of the bits held back (at most 64 of them, each a
// copy of at most 258 bytes) and of one byte.
constexpr std::size_t kProbeBytes = std::size_t{80} << 10;

enum class Step { NeedInput, Final, Error, Full };

// Room left as it comes, written before it is read: the inflater's state (set up by its init
// call, as ISA-L's own examples keep it on the stack) and the byte buffers, so that a part pays
// neither for clearing them nor for the pages it never touches.
template <class T>
std::unique_ptr<T> Uninitialised() {
    return std::unique_ptr<T>(new T);
}
template <class T>
std::unique_ptr<T> Uninitialised(std::size_t n) {
    return std::unique_ptr<T>(new std::remove_extent_t<T>[n]);
}

class Resumer {
public:
    Resumer(std::span<const InflatePiece> pieces, SymbolOutput<std::uint8_t>& out)
        : pieces_(pieces), out_(&out), state_(Uninitialised<inflate_state>()) {
        for (const InflatePiece& piece : pieces) {
            total_ += piece.size;
        }
    }

    std::uint64_t TotalBytes() const noexcept { return total_; }
    std::uint64_t Handed() const noexcept { return handed_; }

    // Sets the inflater at bit `fromBit` with its history; false when it cannot be (ISA-L among
    // the reasons, where it could not be bound).
    bool Start(std::uint64_t fromBit, const std::uint8_t* window, std::size_t windowSize) {
        isal_ = Isal();
        if (isal_ == nullptr) {
            return false;
        }
        isal_->inflateInit(state_.get());
        state_->crc_flag = ISAL_DEFLATE;
        if (windowSize > 0 &&
            isal_->inflateSetDict(state_.get(), const_cast<std::uint8_t*>(window),
                                  static_cast<std::uint32_t>(windowSize)) != COMP_OK) {
            return false;
        }
        handed_ = fromBit / 8;
        if (handed_ >= total_) {
            return false;
        }
        if (const unsigned used = static_cast<unsigned>(fromBit % 8); used != 0) {
            std::uint8_t first = 0;
            Copy(handed_, &first, 1);
            state_->read_in = first >> used;
            state_->read_in_length = static_cast<std::int32_t>(8 - used);
            ++handed_;
        }
        return true;
    }

    // The position of the next bit the inflater will read.
    std::uint64_t Position() const noexcept {
        return (handed_ - state_->avail_in) * 8 -
               static_cast<std::uint64_t>(state_->read_in_length) -
               std::uint64_t{8} * static_cast<std::uint64_t>(state_->tmp_in_size);
    }

    bool AtHeader() const noexcept {
        return state_->block_state == ISAL_BLOCK_NEW_HDR || state_->block_state == ISAL_BLOCK_HDR;
    }

    // Hands over the stream's bytes up to byte `until`.
    Step Feed(std::uint64_t until) {
        while (handed_ < until) {
            const std::uint8_t* run = nullptr;
            std::size_t size = 0;
            Locate(handed_);
            const std::uint64_t inPiece = pieceStart_ + pieces_[piece_].size - handed_;
            const std::uint64_t left = until - handed_;
            if (inPiece >= std::min<std::uint64_t>(left, kStageBytes / 2)) {
                run = pieces_[piece_].data + (handed_ - pieceStart_);
                size = static_cast<std::size_t>(std::min<std::uint64_t>({inPiece, left, kMaxRun}));
            } else {
                if (!stage_) {
                    stage_ = Uninitialised<std::uint8_t[]>(kStageBytes);
                }
                size = static_cast<std::size_t>(std::min<std::uint64_t>(left, kStageBytes));
                Copy(handed_, stage_.get(), size);
                run = stage_.get();
            }
            handed_ += size;
            if (const Step step = Drive(run, size); step != Step::NeedInput) {
                return step;
            }
        }
        return Step::NeedInput;
    }

    // Whether the stream has a block boundary at `stop`, handed over up to its byte: checked
    // there, or with that byte's bits from the stop on cleared, on a copy of the state kept
    // for the real byte when it has none. Final when the final block ends exactly there.
    Step Probe(std::uint64_t stop, bool& boundary) {
        boundary = false;
        if (stop % 8 == 0) {
            boundary = AtHeader() && Position() == stop;
            return Step::NeedInput;
        }
        if (!saved_) {
            saved_ = Uninitialised<inflate_state>();
        }
        std::memcpy(saved_.get(), state_.get(), sizeof(inflate_state));
        std::uint8_t byte = 0;
        Copy(handed_, &byte, 1);
        byte = static_cast<std::uint8_t>(byte & ((1u << (stop % 8)) - 1));
        ++handed_;
        // What the probe decodes goes to scratch room, and to the output only when its bits all
        // lie before the stop: past it, zero bits were decoded.
        if (!probed_) {
            probed_ = Uninitialised<std::uint8_t[]>(kProbeBytes);
        }
        SymbolOutput<std::uint8_t> scratch{probed_.get(), 0, kProbeBytes, kProbeBytes, nullptr};
        SymbolOutput<std::uint8_t>* const out = out_;
        out_ = &scratch;
        const Step step = Drive(&byte, 1);
        out_ = out;
        if (Position() == stop &&
            (step == Step::Final || (step == Step::NeedInput && AtHeader()))) {
            if (!Append(probed_.get(), scratch.size)) {
                return Step::Full;
            }
            boundary = step != Step::Final;
            return step;
        }
        // No block start there: the state before the probe, and the real byte next.
        std::memcpy(state_.get(), saved_.get(), sizeof(inflate_state));
        --handed_;
        return Step::NeedInput;
    }

private:
    // Adds n bytes to the output; false when they would pass its limit.
    bool Append(const std::uint8_t* bytes, std::size_t n) {
        SymbolOutput<std::uint8_t>& out = *out_;
        if (n > out.limit - out.size) {
            return false;
        }
        if (n > out.room - out.size) {
            GrowSymbolOutput(out, n);
        }
        std::memcpy(out.data + out.size, bytes, n);
        out.size += n;
        return true;
    }

    // Inflates from [in, in + size) until it is used up, growing the output as needed.
    Step Drive(const std::uint8_t* in, std::size_t size) {
        inflate_state& s = *state_;
        // ISA-L's input pointer is not const; it never writes through it.
        s.next_in = const_cast<std::uint8_t*>(in);
        s.avail_in = static_cast<std::uint32_t>(size);
        for (;;) {
            SymbolOutput<std::uint8_t>& out = *out_;
            if (out.room == out.size && out.store != nullptr && out.size < out.limit) {
                GrowSymbolOutput(out, std::size_t{1} << 20);
            }
            // At the limit, one byte of scratch room tells a stream that ends there from one
            // that would go on.
            std::uint8_t probe = 0;
            const bool probing = out.room == out.size;
            const auto outRun =
                probing ? std::uint32_t{1}
                        : static_cast<std::uint32_t>(std::min(out.room - out.size, kMaxRun));
            const std::uint32_t inBefore = s.avail_in;
            s.next_out = probing ? &probe : out.data + out.size;
            s.avail_out = outRun;
            const int r = isal_->inflate(&s);
            const std::uint32_t made = outRun - s.avail_out;
            if (r < 0) {
                return Step::Error;
            }
            if (probing && made > 0) {
                return Step::Full;
            }
            if (!probing) {
                out.size += made;
            }
            if (s.block_state == ISAL_BLOCK_FINISH) {
                return Step::Final;
            }
            if (s.avail_in == 0 && s.avail_out > 0) {
                return Step::NeedInput;
            }
            if (made == 0 && s.avail_in == inBefore) {
                return Step::Error; // no progress: not a state this loop knows
            }
        }
    }

    // The piece holding stream byte `at` (at after the last one looked up).
    void Locate(std::uint64_t at) {
        while (piece_ + 1 < pieces_.size() && pieceStart_ + pieces_[piece_].size <= at) {
            pieceStart_ += pieces_[piece_].size;
            ++piece_;
        }
    }

    // Copies n stream bytes from `at` (all within the stream).
    void Copy(std::uint64_t at, std::uint8_t* to, std::size_t n) {
        Locate(at);
        std::size_t piece = piece_;
        std::uint64_t pieceStart = pieceStart_;
        while (n > 0) {
            while (pieceStart + pieces_[piece].size <= at) {
                pieceStart += pieces_[piece].size;
                ++piece;
            }
            const std::size_t offset = static_cast<std::size_t>(at - pieceStart);
            const std::size_t run = std::min(n, pieces_[piece].size - offset);
            std::memcpy(to, pieces_[piece].data + offset, run);
            to += run;
            at += run;
            n -= run;
        }
    }

    std::span<const InflatePiece> pieces_;
    SymbolOutput<std::uint8_t>* out_;
    std::unique_ptr<std::uint8_t[]> probed_; // a probe's output
    std::unique_ptr<inflate_state> state_;
    std::unique_ptr<inflate_state> saved_; // the state before a probe
    std::unique_ptr<std::uint8_t[]> stage_;
    const IsalCalls* isal_ = nullptr; // bound by Start
    std::uint64_t total_ = 0;
    std::uint64_t handed_ = 0; // the stream offset just past the input handed over
    std::size_t piece_ = 0;
    std::uint64_t pieceStart_ = 0;
};

DecodeResult Ended(Step step, std::uint64_t position) {
    DecodeResult result;
    if (step == Step::Final) {
        result.end = End::Final;
        result.endBit = position;
    } else if (step == Step::Full) {
        result.end = End::Full;
    }
    return result;
}

} // namespace

DecodeResult ResumeInflate(std::span<const InflatePiece> pieces, std::uint64_t fromBit,
                           ResumeStops& stops, const std::uint8_t* window, std::size_t windowSize,
                           SymbolOutput<std::uint8_t>& out) {
    Resumer resumer(pieces, out);
    if (!resumer.Start(fromBit, window, windowSize)) {
        return {};
    }
    const std::uint64_t total = resumer.TotalBytes();
    // Up to the floor without asking for a stop.
    Step step = resumer.Feed(std::min(total, stops.Floor() / 8));
    for (;;) {
        if (step != Step::NeedInput) {
            return Ended(step, resumer.Position());
        }
        // The next stop the run has not passed: within a byte not yet handed over.
        std::optional<std::uint64_t> stop = stops.Next();
        while (stop && (*stop <= fromBit || *stop / 8 < resumer.Handed())) {
            stop = stops.Next();
        }
        if (!stop) {
            step = resumer.Feed(total);
            if (step == Step::NeedInput) {
                return {}; // the stream ends inside a block
            }
            continue;
        }
        step = resumer.Feed(*stop / 8);
        if (step != Step::NeedInput) {
            continue;
        }
        bool boundary = false;
        step = resumer.Probe(*stop, boundary);
        if (boundary) {
            DecodeResult result;
            result.end = End::Boundary;
            result.endBit = *stop;
            return result;
        }
    }
}

std::uint32_t ResumeAdler32(std::uint32_t adler, const std::uint8_t* data, std::size_t size) {
    // The plain sum where ISA-L could not be bound: the same value, only slower.
    const IsalCalls* isal = Isal();
    return isal != nullptr ? isal->adler32(adler, data, size) : Adler32(adler, data, size);
}

} // namespace orvane::platform
