// cPNG::LoadMemory: the load proper over the caller's bytes, which need no opening.
#include <limits>

#include "image/cpng.h"
#include "image/load_source.h"
#include "platform/file.h"

namespace orvane {

PNGErrorContants cPNG::LoadMemory(std::span<const std::uint8_t> bytes, const std::string& name) {
    // Positions and lengths are 32-bit signed, as for a file, which could not even be opened.
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        reason_ = LoadReason{};
        throw LoadError(LoadError::Kind::ReadFault,
                        "\"" + name + "\": 2 GiB or more cannot be read as one PNG file");
    }
    return LoadSource(*this, platform::MemorySource::View(bytes), name);
}

} // namespace orvane
