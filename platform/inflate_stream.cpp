#include "platform/inflate_stream.h"

#include <cstring>
#include <new>
#include <optional>

namespace orvane::platform {

namespace {

// The driver itself, over input already staged as the stream prefers.
InflateStatus Drive(InflateStream& stream, InflateInput& input, InflateOutput& output,
                    std::size_t& produced);

} // namespace

bool PieceListInput::Next(const std::uint8_t*& data, std::size_t& size) {
    if (next_ == pieces_.size()) {
        return false;
    }
    data = pieces_[next_].data;
    size = pieces_[next_].size;
    ++next_;
    return true;
}

bool PieceListInput::HasSmallNeighbours(std::size_t size) const {
    for (std::size_t k = next_; k + 1 < pieces_.size(); ++k) {
        if (pieces_[k].size < size && pieces_[k + 1].size < size) {
            return true;
        }
    }
    return false;
}

StagedInput::StagedInput(InflateInput& pieces, std::size_t capacity)
    : pieces_(pieces), stage_(new std::uint8_t[capacity]), capacity_(capacity) {}

bool StagedInput::Next(const std::uint8_t*& data, std::size_t& size) {
    std::size_t used = 0;
    for (;;) {
        if (!holding_) {
            if (ended_ || !pieces_.Next(held_, heldSize_)) {
                ended_ = true;
                break;
            }
            holding_ = true;
        }
        if (used == 0 && heldSize_ >= capacity_ / 2) {
            holding_ = false; // large enough to be read where it is
            data = held_;
            size = heldSize_;
            return true;
        }
        if (heldSize_ > capacity_ - used) {
            break; // handed over next time
        }
        if (heldSize_ > 0) {
            std::memcpy(stage_.get() + used, held_, heldSize_);
        }
        used += heldSize_;
        holding_ = false;
    }
    if (used == 0) {
        return false;
    }
    data = stage_.get();
    size = used;
    return true;
}

void BufferOutput::Next(std::size_t produced, std::uint8_t*& window, std::size_t& room) {
    window = buffer_ + produced;
    room = capacity_ - produced;
}

std::size_t StagingFor(const InflateStream& stream, const InflateInput& input) {
    const std::size_t staging = stream.StagingBytes();
    return staging > 0 && input.HasSmallNeighbours(staging / 2) ? staging : 0;
}

InflateStatus InflatePieces(InflateStream& stream, InflateInput& input, InflateOutput& output,
                            std::size_t& produced) {
    std::optional<StagedInput> staged;
    if (const std::size_t staging = StagingFor(stream, input); staging > 0) {
        try {
            staged.emplace(input, staging);
        } catch (const std::bad_alloc&) {
            // Each piece where it is: slower, the same bytes.
        }
    }
    if (staged) {
        return Drive(stream, *staged, output, produced);
    }
    return Drive(stream, input, output, produced);
}

namespace {

InflateStatus Drive(InflateStream& stream, InflateInput& input, InflateOutput& output,
                    std::size_t& produced) {
    produced = 0;
    const std::uint8_t* in = nullptr;
    std::size_t inLeft = 0;
    bool inputLeft = true;
    std::uint8_t* out = nullptr;
    std::size_t room = 0;
    output.Next(0, out, room);
    // Once the capacity is reached, one byte of scratch room tells a stream that ends there from
    // one that would go on.
    std::uint8_t probe = 0;
    bool probing = false;
    int idle = 0;
    for (;;) {
        while (inLeft == 0 && inputLeft) {
            inputLeft = input.Next(in, inLeft);
        }
        if (room == 0 && !probing) {
            probing = true;
            out = &probe;
            room = 1;
        }
        const std::uint8_t* const inBefore = in;
        const std::size_t roomBefore = room;
        const InflateStream::Step step = stream.Run(in, inLeft, out, room);
        const std::size_t made = roomBefore - room;
        if (probing && made > 0) {
            return InflateStatus::BufferError;
        }
        produced += made;
        switch (step) {
        case InflateStream::Step::End:
            return InflateStatus::Ok;
        case InflateStream::Step::DataError:
            return InflateStatus::DataError;
        case InflateStream::Step::MemoryError:
            return InflateStatus::MemoryError;
        case InflateStream::Step::More:
            break;
        }
        // A run that neither consumes nor produces: the stream is cut short (all input used,
        // nothing owed, no end reached) or the inflater cannot go on. A second such run in a row
        // settles it, for an inflater that changes state once without moving a byte.
        if (made == 0 && in == inBefore) {
            if (++idle == 2) {
                return InflateStatus::DataError;
            }
        } else {
            idle = 0;
        }
        if (room == 0 && !probing) {
            output.Next(produced, out, room);
        }
    }
}

} // namespace

} // namespace orvane::platform
