// cPNG::LoadFile: existence, opening, the signature, the chunk loop with its rules, the
// hand-over to the object, and decoding.
#include <limits>
#include <memory>
#include <new>
#include <utility>

#include "chunks/chunk_reader.h"
#include "chunks/chunk_type.h"
#include "chunks/header.h"
#include "chunks/load_rules.h"
#include "decode/build_bitmap.h"
#include "image/cpng.h"
#include "platform/file.h"

namespace orvane {

namespace {

// The message of an error status: which file, then what failed (reading it, memory, or its image
// data and why).
LoadError InFile(const LoadError& error, const std::string& fileName) {
    const char* lead =
        error.kind() == LoadError::Kind::ImageData ? "cannot decode the image: " : "";
    return LoadError(error.kind(), "\"" + fileName + "\": " + lead + error.what());
}

LoadError OutOfMemory(const std::string& fileName, const char* doing) {
    return LoadError(LoadError::Kind::OutOfMemory,
                     "\"" + fileName + "\": not enough memory " + doing);
}

} // namespace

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
    return LoadFrom(*file, FileName);
}

PNGErrorContants cPNG::LoadMemory(std::span<const std::uint8_t> bytes, const std::string& name) {
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        throw LoadError(LoadError::Kind::ReadFault,
                        "\"" + name + "\": 2 GiB or more cannot be read as one PNG file");
    }
    reason_ = LoadReason{};
    const std::unique_ptr<platform::MemorySource> source = platform::MemorySource::View(bytes);
    return LoadFrom(*source, name);
}

PNGErrorContants cPNG::LoadFrom(platform::ByteSource& sourceRef, const std::string& FileName) {
    platform::ByteSource* file = &sourceRef;
    auto state = std::make_unique<LoadState>();
    try {
        if (!HasSignature(*file)) {
            reason_ = SignatureRefusal();
            return pngeInvalidFile;
        }
        RaiseLoadProgress(0);
        for (;;) {
            ChunkHead head = ReadChunkHead(*file);
            if (!PassesHeadRules(head, *file, *state)) {
                reason_ = state->refusal;
                return pngeInvalidFile;
            }
            PNGCHUNK chunk = ReadChunkBody(*file, std::move(head));
            const RecordPlace place{file->Position(), file->Length()};
            if (!PassesRules(chunk, *state, place)) {
                reason_ = state->refusal;
                return pngeInvalidFile;
            }
            RaiseChunkFound(chunk);
            const bool isEnd = chunk.ChkType == "IEND";
            state->store.Add(std::move(chunk));
            if (isEnd) {
                break;
            }
        }
    } catch (const LoadError& error) {
        throw InFile(error, FileName);
    } catch (const std::bad_alloc&) {
        throw OutOfMemory(FileName, "to read its chunks");
    }
    if (!PassesEndRules(*state)) {
        reason_ = state->refusal;
        return pngeInvalidFile;
    }

    // Hand over. Decoding works on the store and header of this load, which a nested load from a
    // listener cannot replace under it.
    const std::shared_ptr<const ChunkStore> chunks =
        std::make_shared<const ChunkStore>(std::move(state->store));
    const PNGHEADER header = state->header;
    state.reset();
    chunks_ = chunks;
    header_ = header;
    RaiseLoadProgress(1);

    PNGBITMAP bitmap;
    if (header.Interlace != 0) {
        bitmap = ClearBitmap();
    } else {
        try {
            bitmap = BuildBitmap(*chunks, header,
                                 [this](std::int32_t value) { RaiseLoadProgress(value); });
        } catch (const LoadError& error) {
            throw InFile(error, FileName);
        } catch (const std::bad_alloc&) {
            throw OutOfMemory(FileName, "to decode its image");
        }
    }
    bitmap_ = std::move(bitmap);
    return pngeSucceeded;
}

} // namespace orvane
