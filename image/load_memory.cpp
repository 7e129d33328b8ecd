// cPNG::LoadMemory: the load proper over the caller's bytes, which need no opening.
#include <limits>
#include <memory>
#include <utility>

#include "image/cpng.h"
#include "image/load_source.h"
#include "platform/file.h"

namespace orvane {

namespace {

// Positions and lengths are 32-bit signed, as for a file, which could not even be opened.
void CheckLength(std::size_t size, const std::string& name, LoadReason& reason) {
    if (size > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        reason = LoadReason{};
        throw LoadError(LoadError::Kind::ReadFault,
                        "\"" + name + "\": 2 GiB or more cannot be read as one PNG file");
    }
}

} // namespace

PNGErrorContants cPNG::LoadMemory(std::span<const std::uint8_t> bytes, const std::string& name) {
    CheckLength(bytes.size(), name, reason_);
    return LoadSource(*this, platform::MemorySource::View(bytes), name);
}

PNGErrorContants cPNG::LoadMemory(Bytes&& bytes, const std::string& name) {
    CheckLength(bytes.size(), name, reason_);
    return LoadSource(*this, std::make_unique<platform::MemorySource>(std::move(bytes)), name);
}

} // namespace orvane
