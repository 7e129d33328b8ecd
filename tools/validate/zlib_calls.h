// The zlib functions that the checks call: the CRC of a record and the streaming inflate. Where
// the build binds zlib at run time (ORVANE_BIND_ZLIB), the library is loaded by name on the first
// call, so that a run which checks nothing (the version, the usage, info or convert of a file
// without compressed text) starts without loading it; elsewhere they are zlib's linked functions.
#pragma once

#include <string>

#include <zlib.h>

namespace orvane::tool::validate {

struct ZlibCalls {
    decltype(&::inflateInit_) inflateInit_ = nullptr;
    decltype(&::inflate) inflate = nullptr;
    decltype(&::inflateEnd) inflateEnd = nullptr;
    decltype(&::crc32) crc32 = nullptr;
};

/// zlib's functions, every one of them set; null when zlib could not be bound, with the reason in
/// ZlibUnavailableReason(). The binding is made once, on the first call, and kept for the process.
const ZlibCalls* Zlib();

/// Why Zlib() is null: the library or the function that could not be bound; empty when it is not.
std::string ZlibUnavailableReason();

/// Whether this build binds zlib at run time rather than linking it.
bool BindsZlibAtRunTime();

} // namespace orvane::tool::validate
