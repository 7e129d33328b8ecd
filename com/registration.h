// Registration of the class, its ProgIDs and the embedded type library, and their removal.
#pragma once

#include <windows.h>

namespace orvane::com {

/// Writes the class keys (CLSID with InprocServer32, ThreadingModel Apartment, ProgID,
/// VersionIndependentProgID, TypeLib, Version; "Orvane.cPNG.1" and "Orvane.cPNG" with CLSID and
/// CurVer) and registers the type library embedded in the DLL, which adds its interface keys.
/// On failure every key and value it touched is put back as it was before the call, so that an
/// earlier registration keeps working.
HRESULT RegisterServer();

/// Removes everything RegisterServer wrote; keys that are already gone are no error. What the two
/// architectures' servers share on 64-bit Windows (the ProgIDs, the type library's key) stays
/// while the other one is still registered.
HRESULT UnregisterServer();

} // namespace orvane::com
