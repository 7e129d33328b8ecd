#include "com/registration.h"

#include <oleauto.h>
#include <olectl.h>

#include <string>
#include <vector>

#include "com/interfaces.h"
#include "com/module.h"
#include "com/registry_key.h"
#include "com/registry_snapshot.h"
#include "platform/zlib_win32.h"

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
    RegistryKey handle;
    const LONG status = handle.Create(HKEY_CLASSES_ROOT, key.c_str(), KEY_SET_VALUE);
    if (status != ERROR_SUCCESS) {
        return FromStatus(status);
    }
    return FromStatus(::RegSetValueExW(handle.get(), name, 0, REG_SZ,
                                       reinterpret_cast<const BYTE*>(value.c_str()),
                                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))));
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
    RegistryKey key;
    if (key.Open(HKEY_CLASSES_ROOT, TypeLibraryPlatformsKey().c_str(), KEY_READ) == ERROR_SUCCESS) {
        DWORD subkeys = 0;
        const LONG status =
            ::RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr);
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
    RegistryKey key;
    return key.Open(HKEY_CLASSES_ROOT, server.c_str(), KEY_READ | other) == ERROR_SUCCESS;
}

// Says why registration was refused where the one who started it can read it: on the standard
// error of the registering program when it has one (regsvr32 run from a command prompt), and to
// a debugger.
void TellRefusal(const std::wstring& reason) {
    const std::wstring line = L"orvane.dll cannot be registered: " + reason + L"\r\n";
    ::OutputDebugStringW(line.c_str());
    const HANDLE out = ::GetStdHandle(STD_ERROR_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE) {
        return;
    }
    DWORD written = 0;
    DWORD mode = 0;
    if (::GetConsoleMode(out, &mode)) {
        ::WriteConsoleW(out, line.c_str(), static_cast<DWORD>(line.size()), &written, nullptr);
        return;
    }
    // A file or a pipe gets the console's code page, as the command prompt writes them.
    const UINT codePage = ::GetConsoleOutputCP() != 0 ? ::GetConsoleOutputCP() : CP_ACP;
    const int size = ::WideCharToMultiByte(codePage, 0, line.c_str(), static_cast<int>(line.size()),
                                           nullptr, 0, nullptr, nullptr);
    if (size <= 0) {
        return;
    }
    std::string bytes(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(codePage, 0, line.c_str(), static_cast<int>(line.size()), bytes.data(),
                          size, nullptr, nullptr);
    ::WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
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
    // A copy without a working zlib1.dll beside it would register and then fail every load, in
    // place of the registration it replaced: it is refused before any key is written.
    const platform::win32::ZlibCompanion companion = platform::win32::CheckZlibCompanion();
    if (companion.error != ERROR_SUCCESS) {
        TellRefusal(companion.message);
        return HRESULT_FROM_WIN32(companion.error);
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
