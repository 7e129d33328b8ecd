// The load proper: what LoadFile does once its file is open, over any byte source, so that a
// load can also read from memory.
#pragma once

#include <memory>
#include <string>

#include "image/cpng.h"
#include "platform/file.h"

namespace orvane {

/// Loads the PNG stream of `source`, from its start, into `png`, as LoadFile does after opening
/// its file: the signature, the chunks with their rules and events, the hand-over and decoding,
/// with LoadFile's results, errors and events. The source is released (a file closed) once its
/// chunks are read, before the hand-over. `name` stands for the source in error messages.
PNGErrorContants LoadSource(cPNG& png, std::unique_ptr<platform::ByteSource> source,
                            const std::string& name);

} // namespace orvane
