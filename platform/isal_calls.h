// The ISA-L functions the inflater calls. Where the build binds ISA-L at run time
// (ORVANE_BIND_ISAL), the library is loaded by its file name on the first inflation, so that a
// process which inflates nothing (a tool asked for its version or its usage, a load that fails
// before its image data) starts without loading it; elsewhere they are ISA-L's linked functions.
// A binding that fails leaves the inflater unavailable, as the Windows build's zlib1.dll does:
// inflation then reports Unavailable, with the reason.
#pragma once

#include <string>

#include <isa-l/igzip_lib.h>

namespace orvane::platform {

struct IsalCalls {
    decltype(&::isal_inflate_init) inflateInit = nullptr;
    decltype(&::isal_inflate) inflate = nullptr;
    decltype(&::isal_inflate_set_dict) inflateSetDict = nullptr;
    decltype(&::isal_adler32) adler32 = nullptr;
};

/// The outcome of binding ISA-L: every function set, or `reason` saying which library or function
/// could not be bound.
struct IsalBinding {
    IsalCalls calls;
    bool bound = false;
    std::string reason;
};

/// ISA-L's functions, every one of them set; null when ISA-L could not be bound, with the reason in
/// IsalUnavailableReason(). The binding is made once, on the first call, and kept for the process.
const IsalCalls* Isal();

/// Why Isal() is null: the library or the function that could not be bound; empty when it is not.
std::string IsalUnavailableReason();

/// Whether this build loads ISA-L at run time rather than linking it.
bool BindsIsalAtRunTime();

/// Binds ISA-L's functions from the shared library `file` (a name the dynamic loader looks for,
/// or a path), afresh: what Isal() does once with the library's own name. The library, once
/// loaded, stays loaded. Only where BindsIsalAtRunTime(); elsewhere it says that it cannot.
IsalBinding BindIsalFrom(const char* file);

} // namespace orvane::platform
