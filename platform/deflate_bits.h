// Reading a deflate stream bit by bit, least significant bit first, from the pieces it is held in
// where they are: a 64-bit buffer refilled eight bytes at a time inside a piece and byte by byte
// across a boundary between pieces. Past the last piece it reads zero bits and says so.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "platform/inflate_stream.h"

namespace orvane::platform {

static_assert(std::endian::native == std::endian::little,
              "the bit buffer loads little-endian words");

class PieceBits {
public:
    class Local;

    explicit PieceBits(std::span<const InflatePiece> pieces) : pieces_(pieces) {
        for (const InflatePiece& piece : pieces) {
            total_ += piece.size;
        }
        Seek(0);
    }

    std::uint64_t TotalBytes() const noexcept { return total_; }

    /// Goes to bit `bit` of the stream (counted from its first byte's lowest bit).
    void Seek(std::uint64_t bit) {
        const std::uint64_t byte = std::min(bit / 8, total_);
        // The piece holding the byte (the last one at the stream's end), walked to from the
        // piece at hand: seeks go near where the reader is, and no table of the pieces is kept.
        while (piece_ > 0 && pieceStart_ > byte) {
            --piece_;
            pieceStart_ -= pieces_[piece_].size;
        }
        while (piece_ + 1 < pieces_.size() && pieceStart_ + pieces_[piece_].size <= byte) {
            pieceStart_ += pieces_[piece_].size;
            ++piece_;
        }
        if (pieces_.empty()) {
            p_ = end_ = nullptr;
        } else {
            p_ = pieces_[piece_].data + (byte - pieceStart_);
            end_ = pieces_[piece_].data + pieces_[piece_].size;
        }
        fed_ = byte;
        buf_ = 0;
        count_ = 0;
        Refill();
        Drop(static_cast<unsigned>(bit - byte * 8));
    }

    /// The position of the next bit to be read.
    std::uint64_t Pos() const noexcept { return fed_ * 8 - count_; }
    /// True once a bit past the stream's last byte has been read.
    bool Overrun() const noexcept { return Pos() > total_ * 8; }

    /// At least 56 bits in the buffer.
    void Refill() {
        if (count_ > 56) {
            return;
        }
        if (end_ - p_ >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p_, 8);
            buf_ |= word << count_;
            const unsigned take = (63 - count_) >> 3;
            p_ += take;
            fed_ += take;
            count_ += take * 8;
            return;
        }
        while (count_ <= 56) {
            buf_ |= static_cast<std::uint64_t>(NextByte()) << count_;
            count_ += 8;
            ++fed_;
        }
    }

    /// The next n bits (n <= 32), after a Refill.
    std::uint32_t Peek(unsigned n) const noexcept {
        return static_cast<std::uint32_t>(buf_ & ((std::uint64_t{1} << n) - 1));
    }
    std::uint64_t Buffer() const noexcept { return buf_; }
    void Drop(unsigned n) noexcept {
        buf_ >>= n;
        count_ -= n;
    }
    std::uint32_t Get(unsigned n) {
        Refill();
        const std::uint32_t v = Peek(n);
        Drop(n);
        return v;
    }
    /// Skips to the next byte boundary.
    void Align() noexcept { Drop(count_ & 7); }

    /// Copies n whole bytes (at a byte boundary) into out, each widened to T; false when the
    /// stream ends first.
    template <class T>
    bool CopyBytes(T* out, std::size_t n) {
        while (n > 0 && count_ >= 8) {
            *out++ = static_cast<T>(buf_ & 0xFF);
            Drop(8);
            --n;
        }
        if (n == 0) {
            return true;
        }
        // The buffer is empty here (its bits past the count too): bytes straight from the
        // pieces.
        buf_ = 0;
        while (n > 0) {
            while (p_ == end_ && piece_ + 1 < pieces_.size()) {
                pieceStart_ += pieces_[piece_].size;
                ++piece_;
                p_ = pieces_[piece_].data;
                end_ = p_ + pieces_[piece_].size;
            }
            if (p_ == end_) {
                return false;
            }
            const std::size_t run = std::min<std::size_t>(n, static_cast<std::size_t>(end_ - p_));
            if constexpr (sizeof(T) == 1) {
                std::memcpy(out, p_, run);
            } else {
                std::copy(p_, p_ + run, out);
            }
            out += run;
            p_ += run;
            fed_ += run;
            n -= run;
        }
        return true;
    }

private:
    std::uint8_t NextByte() {
        while (p_ == end_ && piece_ + 1 < pieces_.size()) {
            pieceStart_ += pieces_[piece_].size;
            ++piece_;
            p_ = pieces_[piece_].data;
            end_ = p_ + pieces_[piece_].size;
        }
        if (p_ == end_) {
            return 0; // past the end: zero bits, seen by Overrun
        }
        return *p_++;
    }

    friend class Local;

    std::span<const InflatePiece> pieces_;
    std::uint64_t total_ = 0;
    std::size_t piece_ = 0;
    std::uint64_t pieceStart_ = 0; // the stream offset of piece_'s first byte
    const std::uint8_t* p_ = nullptr;
    const std::uint8_t* end_ = nullptr;
    std::uint64_t fed_ = 0; // stream bytes taken into the buffer, zero bytes past the end included
    std::uint64_t buf_ = 0;
    unsigned count_ = 0;
};

/// A PieceBits' position held in locals for a decoder's inner loop, so that it stays in registers
/// there: refilled eight bytes at a time inside a piece as PieceBits is, and through it (Sync,
/// then Load) across a boundary between pieces. Its bits are the reader's until Sync, which puts
/// the position back.
class PieceBits::Local {
public:
    explicit Local(PieceBits& bits) : bits_(bits) { Load(); }

    /// At least 56 bits in the buffer, as PieceBits::Refill (the same bytes taken at each call).
    void Refill() {
        if (count_ > 56) {
            return;
        }
        if (end_ - p_ >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p_, 8);
            buf_ |= word << count_;
            const unsigned take = (63 - count_) >> 3;
            p_ += take;
            fed_ += take;
            count_ += take * 8;
            return;
        }
        Sync();
        bits_.Refill();
        Load();
    }
    /// Whether the buffer may hold zero bits past the stream (else no read overruns it).
    bool PastEnd() const noexcept { return pastEnd_; }
    /// PieceBits::Overrun, cheap while no byte past the stream has been taken.
    bool Overrun() const noexcept { return pastEnd_ && fed_ * 8 - count_ > bits_.total_ * 8; }
    std::uint32_t Peek(unsigned n) const noexcept {
        return static_cast<std::uint32_t>(buf_ & ((std::uint64_t{1} << n) - 1));
    }
    std::uint64_t Buffer() const noexcept { return buf_; }
    void Drop(unsigned n) noexcept {
        buf_ >>= n;
        count_ -= n;
    }
    /// Puts the position back into the reader.
    void Sync() noexcept {
        bits_.buf_ = buf_;
        bits_.count_ = count_;
        bits_.p_ = p_;
        bits_.fed_ = fed_;
    }

private:
    void Load() noexcept {
        buf_ = bits_.buf_;
        count_ = bits_.count_;
        p_ = bits_.p_;
        end_ = bits_.end_;
        fed_ = bits_.fed_;
        pastEnd_ = fed_ > bits_.total_;
    }

    PieceBits& bits_;
    std::uint64_t buf_ = 0;
    unsigned count_ = 0;
    const std::uint8_t* p_ = nullptr;
    const std::uint8_t* end_ = nullptr;
    std::uint64_t fed_ = 0;
    bool pastEnd_ = false;
};

} // namespace orvane::platform
