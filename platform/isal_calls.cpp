#include "platform/isal_calls.h"

#if ORVANE_BIND_ISAL
#include <dlfcn.h>
#endif

namespace orvane::platform {

namespace {

#if ORVANE_BIND_ISAL

// Binds `fn` to the function `name` of `library`; notes the name when the library lacks it.
template <typename Fn>
bool BindTo(Fn& fn, void* library, const char* file, const char* name, std::string& reason) {
    fn = reinterpret_cast<Fn>(::dlsym(library, name));
    if (fn == nullptr) {
        reason = std::string(file) + " has no function " + name;
        return false;
    }
    return true;
}

#endif

IsalBinding BindOwn() {
#if ORVANE_BIND_ISAL
    return BindIsalFrom(ORVANE_ISAL_SONAME);
#else
    IsalBinding binding;
    binding.calls = {&::isal_inflate_init, &::isal_inflate, &::isal_inflate_set_dict,
                     &::isal_adler32};
    binding.bound = true;
    return binding;
#endif
}

const IsalBinding& Bound() {
    static const IsalBinding binding = BindOwn();
    return binding;
}

} // namespace

IsalBinding BindIsalFrom(const char* file) {
    IsalBinding binding;
#if ORVANE_BIND_ISAL
    // The library is never unloaded: its functions stay valid for the life of the process.
    void* library = ::dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* why = ::dlerror();
        binding.reason =
            why != nullptr ? std::string(why) : std::string(file) + " could not be loaded";
        return binding;
    }
    IsalCalls& c = binding.calls;
    binding.bound =
        BindTo(c.inflateInit, library, file, "isal_inflate_init", binding.reason) &&
        BindTo(c.inflate, library, file, "isal_inflate", binding.reason) &&
        BindTo(c.inflateSetDict, library, file, "isal_inflate_set_dict", binding.reason) &&
        BindTo(c.adler32, library, file, "isal_adler32", binding.reason);
    if (!binding.bound) {
        binding.calls = {};
    }
#else
    binding.reason = std::string("this build links ISA-L and loads no other copy (") + file + ")";
#endif
    return binding;
}

const IsalCalls* Isal() {
    return Bound().bound ? &Bound().calls : nullptr;
}

std::string IsalUnavailableReason() {
    return Bound().bound ? std::string() : Bound().reason;
}

bool BindsIsalAtRunTime() {
#if ORVANE_BIND_ISAL
    return true;
#else
    return false;
#endif
}

} // namespace orvane::platform
