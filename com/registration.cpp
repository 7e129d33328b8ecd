#include "com/registration.h"

#include <oleauto.h>
#include <olectl.h>

#include <string>
#include <vector>

#include "com/interfaces.h"
#include "com/module.h"
#include "com/registry_snapshot.h"

namespace orvane::com {

namespace {

constexpr const wchar_t* kProgId = L"Orvane.cPNG.1";
constexpr const wchar_t* kIndependentProgId = L"Orvane.cPNG";
constexpr const wchar_t* kClassName = L"cPNG";

// The type library's platform: the one this DLL's own pointer width gives.
constexpr SYSKIND kSysKind = sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32;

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

// The key of the type library's registration for this DLL's platform, and the one above it,
// which holds every platform's.
std::wstring TypeLibraryKey() {
    return L"TypeLib\\" + GuidText(LibraryId());
}
std::wstring TypeLibraryPlatformsKey() {
    return TypeLibraryKey() + L"\\1.0\\0";
}
std::wstring TypeLibraryOwnKey() {
    return TypeLibraryPlatformsKey() + (kSysKind == SYS_WIN64 ? L"\\win64" : L"\\win32");
}

// Removes this platform's registration of the type library; the library's key goes only with
// the last platform, so that the other architecture's server keeps its registration.
HRESULT UnregisterTypeLibrary() {
    (void)::UnRegisterTypeLib(LibraryId(), 1, 0, LOCALE_NEUTRAL, kSysKind);
    HRESULT hr = DeleteClassesTree(TypeLibraryOwnKey());
    if (FAILED(hr)) {
        return hr;
    }
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CLASSES_ROOT, TypeLibraryPlatformsKey().c_str(), 0, KEY_READ, &key) ==
        ERROR_SUCCESS) {
        DWORD subkeys = 0;
        const LONG status =
            ::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr);
        ::RegCloseKey(key);
        if (status == ERROR_SUCCESS && subkeys > 0) {
            return S_OK;
        }
    }
    return DeleteClassesTree(TypeLibraryKey());
}

// The trees of HKCR that registering writes to, directly or through the type library. On 64-bit
// Windows the class and interface keys are the registry view's own, one view per architecture;
// the ProgIDs and the type library's key are shared by both views.
std::vector<std::wstring> ViewTrees() {
    return {L"CLSID\\" + GuidText(ImageClsid()), L"Interface\\" + GuidText(ImageIid()),
            L"Interface\\" + GuidText(EventsIid())};
}
std::vector<std::wstring> SharedTrees() {
    return {std::wstring(kProgId), std::wstring(kIndependentProgId)};
}
std::vector<std::wstring> RegisteredTrees() {
    std::vector<std::wstring> trees = ViewTrees();
    for (std::wstring& tree : SharedTrees()) {
        trees.push_back(std::move(tree));
    }
    trees.push_back(TypeLibraryKey());
    return trees;
}

// Whether the other architecture's server is registered in the other registry view. On 32-bit
// Windows there is one view, and the flag opens this one.
bool OtherViewHasClass() {
    const REGSAM other = sizeof(void*) == 8 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
    const std::wstring server = L"CLSID\\" + GuidText(ImageClsid()) + L"\\InprocServer32";
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CLASSES_ROOT, server.c_str(), 0, KEY_READ | other, &key) !=
        ERROR_SUCCESS) {
        return false;
    }
    ::RegCloseKey(key);
    return true;
}

HRESULT RegisterTypeLibrary(const std::wstring& module) {
    ITypeLib* library = nullptr;
    if (FAILED(::LoadTypeLibEx(module.c_str(), REGKIND_REGISTER, &library))) {
        return SELFREG_E_TYPELIB;
    }
    library->Release();
    return S_OK;
}

} // namespace

HRESULT RegisterServer() {
    std::wstring module;
    if (!ModulePath(module)) {
        return SELFREG_E_CLASS;
    }
    // What the keys hold now is put back if any step fails, so that a failed attempt leaves an
    // earlier registration (of this copy or another) working.
    RegistrySnapshot before;
    for (const std::wstring& tree : RegisteredTrees()) {
        if (!before.Capture(tree)) {
            return SELFREG_E_CLASS;
        }
    }
    HRESULT hr = WriteClassKeys(module);
    if (SUCCEEDED(hr)) {
        hr = RegisterTypeLibrary(module);
    }
    if (FAILED(hr)) {
        (void)before.Restore();
    }
    return hr;
}

HRESULT UnregisterServer() {
    // The type library's own removal takes its interface keys too; deleting them here as well
    // covers a library registered by a different build.
    HRESULT result = UnregisterTypeLibrary();
    for (const std::wstring& key : ViewTrees()) {
        const HRESULT hr = DeleteClassesTree(key);
        if (FAILED(hr)) {
            result = hr;
        }
    }
    // The shared ProgIDs stay while the other architecture's server still uses them.
    if (OtherViewHasClass()) {
        return result;
    }
    for (const std::wstring& key : SharedTrees()) {
        const HRESULT hr = DeleteClassesTree(key);
        if (FAILED(hr)) {
            result = hr;
        }
    }
    return result;
}

} // namespace orvane::com
