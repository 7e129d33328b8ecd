// Inflating a zlib stream piece by piece, handing each piece of output to a sink, in constant
// memory: the image data of the IDAT chunks and the compressed ancillary chunks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include <zlib.h>

#include "base/records.h"
#include "tools/validate/zlib_calls.h"

namespace orvane::tool::validate {

/// Where the stream got to.
struct InflateState {
    bool started = false;     ///< some input was fed
    bool complete = false;    ///< the stream ended, its check value right
    std::uint64_t bytes = 0;  ///< bytes it inflated to, as far as it got
    std::uint64_t unused = 0; ///< input bytes left after the stream's end
    std::string problem;      ///< why it failed; empty while it has not
};

class StreamInflater {
public:
    using Sink = std::function<void(const std::uint8_t*, std::size_t)>;

    explicit StreamInflater(Sink sink);
    ~StreamInflater();
    StreamInflater(const StreamInflater&) = delete;
    StreamInflater& operator=(const StreamInflater&) = delete;

    /// Inflates the next piece of the stream; input after the stream's end is counted in
    /// `unused`, and nothing is done once a problem is found.
    void Feed(const std::uint8_t* data, std::size_t size);

    /// Marks a stream cut short; returns the final state.
    const InflateState& Finish();

    const InflateState& State() const { return state_; }

private:
    Sink sink_;
    const ZlibCalls* zlib_; ///< null when zlib could not be bound
    z_stream stream_{};
    bool ok_ = false;
    InflateState state_;
    std::array<Bytef, 64 * 1024> scratch_{};
};

/// The whole stream of `data` inflated, up to `maxBytes`: the bytes when it is complete and
/// within the bound, with `state` saying how it went.
Bytes InflateWhole(const std::uint8_t* data, std::size_t size, std::size_t maxBytes,
                   InflateState& state);

} // namespace orvane::tool::validate
