/*
 * Drives zlib's inflate over input that arrives in pieces and passes the output on through one
 * fixed buffer. Feed may be called many times and Finish comes last, since only then can a stream
 * cut short be told from one still waiting for input. InflateWhole wraps both for data held in one
 * block and collects the output up to a bound.
 */
#include "tools/validate/inflate_stream.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "tools/validate/zlib_calls.h"

namespace orvane::tool::validate {

StreamInflater::StreamInflater(Sink sink) : sink_(std::move(sink)), zlib_(Zlib()) {
    ok_ = zlib_ != nullptr &&
          zlib_->inflateInit_(&stream_, ZLIB_VERSION, static_cast<int>(sizeof(z_stream))) == Z_OK;
}

StreamInflater::~StreamInflater() {
    // Only a stream that inflateInit_ accepted has state to release.
    if (ok_) {
        zlib_->inflateEnd(&stream_);
    }
}

void StreamInflater::Feed(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return;
    }
    state_.started = true;
    if (!ok_) {
        state_.problem = zlib_ == nullptr ? "zlib could not be loaded: " + ZlibUnavailableReason()
                                          : "the inflater could not be started";
        return;
    }
    while (size > 0 && state_.problem.empty()) {
        if (state_.complete) {
            state_.unused += size;
            return;
        }
        // zlib counts input in a uInt, which can be narrower than size_t, so larger input goes in
        // by pieces.
        const std::size_t piece = std::min<std::size_t>(size, std::numeric_limits<uInt>::max());
        stream_.next_in = const_cast<Bytef*>(data); // zlib does not write its input
        stream_.avail_in = static_cast<uInt>(piece);
        while (stream_.avail_in > 0 && !state_.complete && state_.problem.empty()) {
            stream_.next_out = scratch_.data();
            stream_.avail_out = static_cast<uInt>(scratch_.size());
            const int rc = zlib_->inflate(&stream_, Z_NO_FLUSH);
            // What inflate left free of the buffer tells how much it wrote. Output is handed on
            // before the result code is looked at, so bytes made just before an error still count.
            const std::size_t produced = scratch_.size() - stream_.avail_out;
            state_.bytes += produced;
            if (produced > 0 && sink_) {
                sink_(scratch_.data(), produced);
            }
            if (rc == Z_STREAM_END) {
                state_.complete = true;
                state_.unused += stream_.avail_in;
            } else if (rc == Z_NEED_DICT) {
                state_.problem = "the zlib stream asks for a preset dictionary";
            } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
                state_.problem = stream_.msg != nullptr ? stream_.msg : "damaged zlib stream";
            }
        }
        data += piece;
        size -= piece;
    }
}

const InflateState& StreamInflater::Finish() {
    // A stream that was never fed is not called cut short.
    if (state_.started && !state_.complete && state_.problem.empty()) {
        state_.problem = "the data ends before its zlib stream does";
    }
    return state_;
}

Bytes InflateWhole(const std::uint8_t* data, std::size_t size, std::size_t maxBytes,
                   InflateState& state) {
    Bytes out;
    bool over = false;
    StreamInflater inflater([&](const std::uint8_t* piece, std::size_t n) {
        // The sink cannot stop the inflater. It notes the overrun, and the problem set from it
        // below empties `out`.
        if (out.size() + n > maxBytes) {
            over = true;
            return;
        }
        out.insert(out.end(), piece, piece + n);
    });
    inflater.Feed(data, size);
    state = inflater.Finish();
    // Feed ignores empty input and Finish then finds no problem, so this case needs its own
    // message.
    if (size == 0) {
        state.problem = "there is no compressed data";
    }
    if (over && state.problem.empty()) {
        state.problem = "it inflates to more than " + std::to_string(maxBytes) + " bytes";
    }
    if (!state.problem.empty()) {
        out.clear();
    }
    return out;
}

} // namespace orvane::tool::validate
