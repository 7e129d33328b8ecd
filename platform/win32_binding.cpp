/*
 * Finds the running module from the address of a variable inside it, then cuts that module's file
 * path down to its folder, where zlib1.dll is looked for.
 */
#include "platform/win32_binding.h"

namespace orvane::platform::win32 {

HMODULE OwnModule() {
    HMODULE module = nullptr;
    // Any address inside this module names it; the reference count is left alone.
    static const char anchor = 0;
    if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                  GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              reinterpret_cast<LPCWSTR>(&anchor), &module)) {
        return nullptr;
    }
    return module;
}

std::wstring OwnFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD got =
            ::GetModuleFileNameW(OwnModule(), path.data(), static_cast<DWORD>(path.size()));
        if (got == 0) {
            return {};
        }
        // A truncated path returns the full buffer size, so only a smaller count is a whole path.
        if (got < path.size()) {
            path.resize(got);
            break;
        }
        // Doubling from 260 reaches 33280, the last size tried.
        if (path.size() >= 32768) {
            return {};
        }
        path.resize(path.size() * 2);
    }
    const auto slash = path.find_last_of(L"\\/");
    // Keeps the separator, so callers append a file name directly.
    return slash == std::wstring::npos ? std::wstring{} : path.substr(0, slash + 1);
}

} // namespace orvane::platform::win32
