// The four exports of orvane.dll and its entry point.
#include <windows.h>

#include <new>

#include "com/class_factory.h"
#include "com/interfaces.h"
#include "com/module.h"
#include "com/registration.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        // Runs once per process. Thread notifications are switched off next, as no other reason is
        // handled here.
        orvane::com::SetModuleHandle(instance);
        ::DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    *object = nullptr;
    if (!IsEqualCLSID(rclsid, orvane::com::ImageClsid())) {
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    // The nothrow form turns a failed allocation into a null pointer, so no exception leaves the
    // export.
    auto* factory = new (std::nothrow) orvane::com::ClassFactory;
    if (factory == nullptr) {
        return E_OUTOFMEMORY;
    }
    const HRESULT hr = factory->QueryInterface(riid, object);
    // Gives up this function's own reference; on success the caller holds the one QueryInterface
    // added.
    factory->Release();
    return hr;
}

STDAPI DllCanUnloadNow() {
    // S_FALSE tells COM to keep the DLL loaded.
    return orvane::com::CanUnload() ? S_OK : S_FALSE;
}

STDAPI DllRegisterServer() {
    return orvane::com::RegisterServer();
}

STDAPI DllUnregisterServer() {
    return orvane::com::UnregisterServer();
}
