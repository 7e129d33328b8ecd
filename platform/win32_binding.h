// Binding Windows functions by name when they are first needed, instead of importing them when
// the DLL loads. Windows build only.
#pragma once

#include <windows.h>

#include <cstring>
#include <string>

namespace orvane::platform::win32 {

/// The module that holds this code (orvane.dll in the server, the program in a static link).
HMODULE OwnModule();

/// The folder of OwnModule() with a trailing backslash; empty when it cannot be had.
std::wstring OwnFolder();

/// Points `fn` at the export `name` of `module`; false (and `fn` null) when the module is null or
/// has no such export.
template <typename Fn>
bool BindTo(Fn*& fn, HMODULE module, const char* name) {
    fn = nullptr;
    if (module == nullptr) {
        return false;
    }
    const FARPROC proc = ::GetProcAddress(module, name);
    if (proc == nullptr) {
        return false;
    }
    static_assert(sizeof(proc) == sizeof(fn), "function pointers of one size");
    std::memcpy(&fn, &proc, sizeof(fn));
    return true;
}

} // namespace orvane::platform::win32
