#include "tools/validate/zlib_calls.h"

#if ORVANE_BIND_ZLIB
#include <dlfcn.h>
#endif

namespace orvane::tool::validate {

namespace {

struct Binding {
    ZlibCalls calls;
    bool bound = false;
    std::string reason;
};

#if ORVANE_BIND_ZLIB

// Binds `fn` to the function `name` of `library`; notes the name when the library lacks it.
template <typename Fn>
bool BindTo(Fn& fn, void* library, const char* name, std::string& reason) {
    fn = reinterpret_cast<Fn>(::dlsym(library, name));
    if (fn == nullptr) {
        reason = std::string(ORVANE_ZLIB_SONAME) + " has no function " + name;
        return false;
    }
    return true;
}

Binding Bind() {
    Binding binding;
    // The library is never unloaded: its functions stay valid for the life of the process.
    void* library = ::dlopen(ORVANE_ZLIB_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* why = ::dlerror();
        binding.reason = why != nullptr ? why : ORVANE_ZLIB_SONAME " could not be loaded";
        return binding;
    }
    ZlibCalls& c = binding.calls;
    binding.bound = BindTo(c.inflateInit_, library, "inflateInit_", binding.reason) &&
                    BindTo(c.inflate, library, "inflate", binding.reason) &&
                    BindTo(c.inflateEnd, library, "inflateEnd", binding.reason) &&
                    BindTo(c.crc32, library, "crc32", binding.reason);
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
