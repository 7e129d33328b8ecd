// Small helpers shared by the behaviour areas of the Windows client.
#pragma once

#include <string>

#include "com/errors.h"
#include "tests/windows/client.h"

namespace orvane::wintest {

/// The error kind of a failure HRESULT, as the expectations name it.
inline std::string Kind(HRESULT hr) {
    if (hr == E_OUTOFMEMORY) {
        return "OutOfMemory";
    }
    if (hr == HRESULT_FROM_WIN32(ERROR_READ_FAULT)) {
        return "ReadFault";
    }
    if (hr == com::kImageDataError) {
        return "ImageData";
    }
    return "hr=" + Hex(hr);
}

inline std::wstring Wide(const std::string& ascii) {
    return std::wstring(ascii.begin(), ascii.end());
}

/// The suite file `name` in the suite folder (a Windows path).
inline std::wstring SuiteFile(const std::string& suite, const std::string& name) {
    return Wide(suite + "\\" + name);
}

} // namespace orvane::wintest
