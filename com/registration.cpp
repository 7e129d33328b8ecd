#include "com/registration.h"

#include <oleauto.h>
#include <olectl.h>

#include <string>

#include "com/interfaces.h"
#include "com/module.h"

namespace orvane::com {

namespace {

constexpr const wchar_t* kProgId = L"Orvane.cPNG.1";
constexpr const wchar_t* kIndependentProgId = L"Orvane.cPNG";
constexpr const wchar_t* kClassName = L"cPNG";

std::wstring GuidText(const GUID& guid) {
    wchar_t text[40] = {};
    ::StringFromGUID2(guid, text, 40);
    return text;
}

HRESULT FromStatus(LONG status) {
    return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<DWORD>(status));
}

// Sets the value `name` (the default value when null) of HKCR\`key`, creating the key.
HRESULT SetValue(const std::wstring& key, const wchar_t* name, const std::wstring& value) {
    HKEY handle = nullptr;
    LONG status =
        ::RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                          KEY_SET_VALUE, nullptr, &handle, nullptr);
    if (status != ERROR_SUCCESS) {
        return FromStatus(status);
    }
    status = ::RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                              static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(handle);
    return FromStatus(status);
}

HRESULT DeleteTree(const std::wstring& key) {
    const LONG status = ::RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
    if (status == ERROR_FILE_NOT_FOUND) {
        return S_OK;
    }
    if (status != ERROR_SUCCESS) {
        return FromStatus(status);
    }
    // Whether the tree's removal took the key itself differs between systems.
    const LONG left = ::RegDeleteKeyW(HKEY_CLASSES_ROOT, key.c_str());
    return left == ERROR_FILE_NOT_FOUND ? S_OK : FromStatus(left);
}

bool ModulePath(std::wstring& path) {
    path.assign(MAX_PATH, L'\0');
    for (;;) {
        const DWORD got =
            ::GetModuleFileNameW(ModuleHandle(), path.data(), static_cast<DWORD>(path.size()));
        if (got == 0) {
            return false;
        }
        if (got < path.size()) {
            path.resize(got);
            return true;
        }
        if (path.size() >= 32768) {
            return false;
        }
        path.resize(path.size() * 2);
    }
}

HRESULT WriteClassKeys(const std::wstring& module) {
    const std::wstring clsid = GuidText(ImageClsid());
    const std::wstring classKey = L"CLSID\\" + clsid;
    const struct {
        std::wstring key;
        const wchar_t* name;
        std::wstring value;
    } values[] = {
        {classKey, nullptr, kClassName},
        {classKey + L"\\InprocServer32", nullptr, module},
        {classKey + L"\\InprocServer32", L"ThreadingModel", L"Apartment"},
        {classKey + L"\\ProgID", nullptr, kProgId},
        {classKey + L"\\VersionIndependentProgID", nullptr, kIndependentProgId},
        {classKey + L"\\TypeLib", nullptr, GuidText(LibraryId())},
        {classKey + L"\\Version", nullptr, L"1.0"},
        {kProgId, nullptr, kClassName},
        {std::wstring(kProgId) + L"\\CLSID", nullptr, clsid},
        {kIndependentProgId, nullptr, kClassName},
        {std::wstring(kIndependentProgId) + L"\\CLSID", nullptr, clsid},
        {std::wstring(kIndependentProgId) + L"\\CurVer", nullptr, kProgId},
    };
    for (const auto& v : values) {
        const HRESULT hr = SetValue(v.key, v.name, v.value);
        if (FAILED(hr)) {
            return hr;
        }
    }
    return S_OK;
}

} // namespace

HRESULT RegisterServer() {
    std::wstring module;
    if (!ModulePath(module)) {
        return SELFREG_E_CLASS;
    }
    HRESULT hr = WriteClassKeys(module);
    if (SUCCEEDED(hr)) {
        ITypeLib* library = nullptr;
        hr = ::LoadTypeLibEx(module.c_str(), REGKIND_REGISTER, &library);
        if (SUCCEEDED(hr)) {
            library->Release();
        } else {
            hr = SELFREG_E_TYPELIB;
        }
    }
    if (FAILED(hr)) {
        UnregisterServer();
    }
    return hr;
}

HRESULT UnregisterServer() {
    // The type library's own removal takes its interface keys too; deleting them here as well
    // covers a library registered by a different build.
    const HRESULT library = ::UnRegisterTypeLib(LibraryId(), 1, 0, LOCALE_NEUTRAL, SYS_WIN32);
    (void)library;
    HRESULT result = S_OK;
    for (const std::wstring& key :
         {L"CLSID\\" + GuidText(ImageClsid()), std::wstring(kProgId),
          std::wstring(kIndependentProgId), L"TypeLib\\" + GuidText(LibraryId()),
          L"Interface\\" + GuidText(ImageIid()), L"Interface\\" + GuidText(EventsIid())}) {
        const HRESULT hr = DeleteTree(key);
        if (FAILED(hr)) {
            result = hr;
        }
    }
    return result;
}

} // namespace orvane::com
