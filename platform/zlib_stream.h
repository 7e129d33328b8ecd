// zlib's streaming inflate as an InflateStream, over the three calls of whichever zlib the build
// has: the linked one on POSIX hosts, the zlib1.dll bound by name on Windows.
#pragma once

#include <memory>

#include <zlib.h>

#include "base/kernel_set.h"
#include "platform/inflate_stream.h"

namespace orvane::platform {

/// The entry points of one zlib, with zlib's own signatures.
struct ZlibCalls {
    decltype(&::inflateInit_) init = nullptr;
    decltype(&::inflate) inflate = nullptr;
    decltype(&::inflateEnd) end = nullptr;
    /// zlib's inflateValidate (zlib 1.2.9 on), or null where the zlib has none.
    int (*validate)(z_streamp, int) = nullptr;
};

/// A fresh stream on `calls`, of which `init`, `inflate` and `end` are set. Where `validate` is
/// set too and the kernel set `set` sums vectors (Adler32KernelSumsVectors), zlib leaves the
/// check value to the stream, which sums its output with that set's Adler-32 kernel
/// (platform/adler32_kernels.h) and compares the value with the stream's last four bytes at its
/// end; elsewhere zlib checks it. The same streams succeed and fail either way. Throws
/// std::bad_alloc when zlib cannot set up its state.
std::unique_ptr<InflateStream> OpenZlibStream(const ZlibCalls& calls,
                                              KernelSet set = ChooseKernelSet());

/// The linked zlib's calls, on POSIX hosts (platform/zlib_posix.cpp): every one set.
ZlibCalls LinkedZlibCalls();

} // namespace orvane::platform
