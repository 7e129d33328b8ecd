// The zlib1.dll that the Windows build binds by name: whether the copy beside the module can
// serve it. Windows build only.
#pragma once

#include <windows.h>

#include <string>

namespace orvane::platform::win32 {

/// Why the zlib1.dll beside the module cannot serve, found by binding it now (once per process,
/// the binding every inflation uses): `error` is ERROR_SUCCESS when it loads and has every
/// function the build calls, ERROR_MOD_NOT_FOUND when it cannot be loaded, ERROR_PROC_NOT_FOUND
/// when functions are missing; `message` then names the file and what it lacks.
struct ZlibCompanion {
    DWORD error = ERROR_SUCCESS;
    std::wstring message;
};
ZlibCompanion CheckZlibCompanion();

} // namespace orvane::platform::win32
