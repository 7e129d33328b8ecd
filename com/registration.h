// Registration of the class, its ProgIDs and the embedded type library, and their removal.
#pragma once

#include <windows.h>

namespace orvane::com {

/// Writes the class keys (CLSID with InprocServer32, ThreadingModel Apartment, ProgID,
/// VersionIndependentProgID, TypeLib, Version; "Orvane.cPNG.1" and "Orvane.cPNG" with CLSID and
/// CurVer) and registers the type library embedded in the DLL, which adds its interface keys.
/// On failure whatever was written is removed again.
HRESULT RegisterServer();

/// Removes everything RegisterServer wrote; keys that are already gone are no error.
HRESULT UnregisterServer();

} // namespace orvane::com
