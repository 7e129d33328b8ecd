/*
 * Gives the checks one table of zlib functions, either looked up by name at run time or taken from
 * the linked library, as the build chooses. Both public lookups go through Bound, so whichever is
 * called first does the binding.
 */
#include "tools/validate/zlib_calls.h"

#if ORVANE_BIND_ZLIB
#include "platform/library_by_name.h"
#endif

namespace orvane::tool::validate {

namespace {

struct Binding {
    ZlibCalls calls;
    bool bound = false;
    std::string reason;
};

#if ORVANE_BIND_ZLIB

Binding Bind() {
    Binding binding;
    platform::LibraryByName library(ORVANE_ZLIB_SONAME);
    ZlibCalls& c = binding.calls;
    // The chain stops at the first function that fails to bind, and one failure makes the whole
    // table unusable.
    binding.bound = library.Bind(c.inflateInit_, "inflateInit_") &&
                    library.Bind(c.inflate, "inflate") &&
                    library.Bind(c.inflateEnd, "inflateEnd") && library.Bind(c.crc32, "crc32");
    if (!binding.bound) {
        binding.reason = library.Reason();
    }
    return binding;
}

#else

Binding Bind() {
    Binding binding;
    binding.calls = {&::inflateInit_, &::inflate, &::inflateEnd, &::crc32};
    binding.bound = true;
    return binding;
}

#endif

const Binding& Bound() {
    // Initialised once, even with several threads calling; a failed binding is kept too and not
    // tried again.
    static const Binding binding = Bind();
    return binding;
}

} // namespace

const ZlibCalls* Zlib() {
    return Bound().bound ? &Bound().calls : nullptr;
}

std::string ZlibUnavailableReason() {
    return Bound().bound ? std::string() : Bound().reason;
}

bool BindsZlibAtRunTime() {
#if ORVANE_BIND_ZLIB
    return true;
#else
    return false;
#endif
}

} // namespace orvane::tool::validate
