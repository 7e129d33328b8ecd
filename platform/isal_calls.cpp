/*
 * Gathers four ISA-L functions in one table, loaded by name at run time or taken from the linked
 * library, as ORVANE_BIND_ISAL selects. The first query makes the process-wide binding and its
 * outcome is kept. On failure Isal gives null and IsalUnavailableReason gives the cause.
 */
#include "platform/isal_calls.h"

#if ORVANE_BIND_ISAL
#include "platform/library_by_name.h"
#endif

namespace orvane::platform {

namespace {

IsalBinding BindOwn() {
#if ORVANE_BIND_ISAL
    return BindIsalFrom(ORVANE_ISAL_SONAME);
#else
    IsalBinding binding;
    // Filled by position, so this order must follow the fields of IsalCalls.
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
    LibraryByName library(file);
    IsalCalls& c = binding.calls;
    binding.bound = library.Bind(c.inflateInit, "isal_inflate_init") &&
                    library.Bind(c.inflate, "isal_inflate") &&
                    library.Bind(c.inflateSetDict, "isal_inflate_set_dict") &&
                    library.Bind(c.adler32, "isal_adler32");
    if (!binding.bound) {
        // Drops a partial binding: if the third name is missing, the two pointers already set are
        // cleared too.
        binding.calls = {};
        binding.reason = library.Reason();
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
