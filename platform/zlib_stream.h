// zlib's streaming inflate as an InflateStream, over the three calls of whichever zlib the build
// has: the linked one on POSIX hosts, the zlib1.dll bound by name on Windows.
#pragma once

#include <memory>

#include <zlib.h>

#include "platform/inflate_stream.h"

namespace orvane::platform {

/// The entry points of one zlib, with zlib's own signatures.
struct ZlibCalls {
    decltype(&::inflateInit_) init = nullptr;
    decltype(&::inflate) inflate = nullptr;
    decltype(&::inflateEnd) end = nullptr;
};

/// A fresh stream on `calls`, every one of which is set. Throws std::bad_alloc when zlib cannot
/// set up its state.
std::unique_ptr<InflateStream> OpenZlibStream(const ZlibCalls& calls);

} // namespace orvane::platform
