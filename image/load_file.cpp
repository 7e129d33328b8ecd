// cPNG::LoadFile: existence, opening and the size limit of the file; the load proper reads it.
#include <limits>
#include <memory>

#include "chunks/chunk_reader.h"
#include "image/cpng.h"
#include "image/load_source.h"
#include "platform/file.h"

namespace orvane {

PNGErrorContants cPNG::LoadFile(const std::string& FileName) {
    reason_ = LoadReason{};
    if (!FileExists(FileName)) {
        return pngeFileNotFound;
    }
    platform::OpenFailure failure{};
    std::unique_ptr<platform::ReadOnlyFile> file = platform::ReadOnlyFile::Open(FileName, failure);
    // Positions and lengths are 32-bit signed: a file of 2 GiB or more cannot be read as one.
    if (file == nullptr || file->Length() > std::numeric_limits<std::int32_t>::max()) {
        return pngeOpenError;
    }
    return LoadSource(*this, std::move(file), FileName);
}

} // namespace orvane
