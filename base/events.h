// The event interface of cPNG, and the error a load can end with instead of a result.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "export.h"
#include "records.h"

namespace orvane {

/// Listener of a cPNG's events. The arguments are handed by reference: what a ChunkFound
/// listener changes is the record that the load then stores; changes to LoadProgress arguments
/// have no effect. Listeners may call the object, and may connect or disconnect listeners.
class ORVANE_API cPNGEvents {
public:
    virtual ~cPNGEvents() = default;

    /// Raised for every accepted chunk, in file order, before it is stored.
    virtual void ChunkFound(std::string& ChkName, std::int32_t& ChkLength, Bytes& ChkData,
                            std::int32_t& ChkCRC) {
        (void)ChkName, (void)ChkLength, (void)ChkData, (void)ChkCRC;
    }

    /// Raised at the load's stages: Max is always 4, Value runs 0 to 4.
    virtual void LoadProgress(std::int32_t& Max, std::int32_t& Value) { (void)Max, (void)Value; }
};

/// Ends a LoadFile call with an error status instead of a result.
class ORVANE_API LoadError : public std::runtime_error {
public:
    enum class Kind {
        OutOfMemory, ///< memory for a chunk or for decoding could not be had
        ReadFault,   ///< the platform failed to read the open file
        ImageData,   ///< the image data cannot be decoded
    };

    LoadError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}

    Kind kind() const noexcept { return kind_; }

private:
    Kind kind_;
};

} // namespace orvane
