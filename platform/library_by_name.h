// A shared library loaded by its file name at run time, and its functions bound by their names:
// what the inflater's ISA-L binding and the tool's zlib binding do on first use. POSIX only, and
// included only where a build binds a library so.
#pragma once

#include <string>

#include <dlfcn.h>

namespace orvane::platform {

/// A library opened with dlopen, never closed: the functions bound from it stay valid for the life
/// of the process. When the library cannot be opened, or lacks a function asked for, `reason`
/// says which.
class LibraryByName {
public:
    explicit LibraryByName(const char* file) : file_(file) {
        handle_ = ::dlopen(file, RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) {
            const char* why = ::dlerror();
            reason_ = why != nullptr ? std::string(why) : file_ + " could not be loaded";
        }
    }

    /// True while the library is open and every function asked for so far was found.
    bool Ok() const noexcept { return reason_.empty(); }

    /// Why the library or a function could not be bound; empty while Ok().
    const std::string& Reason() const noexcept { return reason_; }

    /// Sets `fn` to the library's function `name`; false (with the reason) when the library is not
    /// open, or lacks it, or an earlier function failed: a chain of Bind calls stops at the first.
    template <typename Fn>
    bool Bind(Fn& fn, const char* name) {
        fn = nullptr;
        if (!Ok()) {
            return false;
        }
        fn = reinterpret_cast<Fn>(::dlsym(handle_, name));
        if (fn == nullptr) {
            reason_ = file_ + " has no function " + name;
            return false;
        }
        return true;
    }

private:
    std::string file_;
    void* handle_ = nullptr;
    std::string reason_;
};

} // namespace orvane::platform
