// Loading fixture bytes from memory, or a file by its name, with the events recorded.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "image/cpng.h"
#include "support/event_recorder.h"
#include "support/png_writer.h"

namespace orvane::test {

struct LoadOutcome {
    std::optional<PNGErrorContants> result;   ///< nothing when LoadFile threw LoadError
    std::optional<LoadError::Kind> errorKind; ///< the kind of that error
    std::string errorMessage;
    std::vector<std::string> events; ///< as EventRecorder writes them
};

/// Loads the bytes from memory into `png` with `recorder` connected, as LoadFile loads a file of
/// them named "fixture.png" once it is open.
LoadOutcome LoadBytes(cPNG& png, const Bytes& bytes, EventRecorder& recorder);

/// The same into a new object with a plain recorder.
LoadOutcome LoadBytes(const Bytes& bytes);

/// Loads the named file into `png` with `recorder` connected.
LoadOutcome LoadPath(cPNG& png, const std::string& path, EventRecorder& recorder);

/// Loads the bytes into `png` with the public LoadMemory, named `name`, with `recorder` connected.
LoadOutcome LoadNamedMemory(cPNG& png, const Bytes& bytes, const std::string& name,
                            EventRecorder& recorder);

/// The same with the LoadMemory that takes the bytes over.
LoadOutcome LoadOwnedMemory(cPNG& png, Bytes bytes, const std::string& name,
                            EventRecorder& recorder);

/// An image of zero samples (every row filter type 0, all bytes 0) of the given format.
Bytes ZeroImageStream(std::uint32_t width, std::uint32_t height, std::uint8_t bitDepth,
                      std::uint8_t colorType);

} // namespace orvane::test
