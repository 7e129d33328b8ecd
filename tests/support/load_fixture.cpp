/*
 * Runs image loads with an event recorder connected and gathers the result, the error and the
 * events in one value. The loaders wrap their call in a lambda for Recorded, which connects the
 * recorder, runs the load, disconnects it and copies the events.
 */
#include "support/load_fixture.h"

#include <memory>
#include <utility>

#include "image/load_source.h"
#include "platform/file.h"

namespace orvane::test {

namespace {

// Runs `load` with `recorder` connected to `png` and gathers what it gave.
template <typename Load>
LoadOutcome Recorded(cPNG& png, EventRecorder& recorder, Load load) {
    LoadOutcome outcome;
    // Drops the events of an earlier load with the same recorder; its hooks stay set.
    recorder.events.clear();
    const cPNG::Cookie cookie = png.Advise(recorder);
    try {
        outcome.result = load();
    } catch (const LoadError& error) {
        // The result stays empty on this path, which tells a thrown error from a returned code.
        outcome.errorKind = error.kind();
        outcome.errorMessage = error.what();
    }
    png.Unadvise(cookie);
    outcome.events = recorder.events;
    return outcome;
}

} // namespace

LoadOutcome LoadPath(cPNG& png, const std::string& path, EventRecorder& recorder) {
    return Recorded(png, recorder, [&] { return png.LoadFile(path); });
}

LoadOutcome LoadNamedMemory(cPNG& png, const Bytes& bytes, const std::string& name,
                            EventRecorder& recorder) {
    return Recorded(png, recorder, [&] { return png.LoadMemory(bytes, name); });
}

LoadOutcome LoadOwnedMemory(cPNG& png, Bytes bytes, const std::string& name,
                            EventRecorder& recorder) {
    return Recorded(png, recorder, [&] { return png.LoadMemory(std::move(bytes), name); });
}

LoadOutcome LoadBytes(cPNG& png, const Bytes& bytes, EventRecorder& recorder) {
    return Recorded(png, recorder, [&] {
        return LoadSource(png, std::make_unique<platform::MemorySource>(bytes), "fixture.png");
    });
}

LoadOutcome LoadBytes(const Bytes& bytes) {
    cPNG png;
    EventRecorder recorder;
    return LoadBytes(png, bytes, recorder);
}

Bytes ZeroImageStream(std::uint32_t width, std::uint32_t height, std::uint8_t bitDepth,
                      std::uint8_t colorType) {
    const std::size_t rowBytes = RawRowBytes(width, bitDepth, colorType);
    // One filter byte precedes the samples of a row: 2 rows of 3 bytes make 2 * 4 = 8 zero bytes
    // to deflate.
    return Deflate(Bytes(height * (rowBytes + 1), 0));
}

} // namespace orvane::test
