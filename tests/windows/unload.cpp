// The DLL loaded by path: DllCanUnloadNow, which zlib1.dll a load binds, and a copy without
// zlib1.dll beside it.
#include <windows.h>

#include <tlhelp32.h>

#include <cstring>

#include "tests/windows/expectation_format.h"
#include "tests/windows/suite_support.h"
#include "tests/windows/suites.h"

namespace orvane::wintest {

namespace {

using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
using CanUnloadFn = HRESULT(STDAPICALLTYPE*)();

// Looks up an export by name. A missing one is recorded as a failure and comes back as null.
// FARPROC has another signature than Fn, so the pointer's bits are copied, and the static_assert
// holds the two sizes equal.
template <typename Fn>
Fn Export(HMODULE module, const char* name) {
    Fn fn = nullptr;
    const FARPROC proc = ::GetProcAddress(module, name);
    static_assert(sizeof(fn) == sizeof(proc));
    std::memcpy(&fn, &proc, sizeof fn);
    Check(fn != nullptr, std::string("export ") + name);
    return fn;
}

// Returns a class factory that the caller must release, or null after a recorded failure. While it
// lives it counts against unloading, so each use in Unload pairs it with a Release before S_OK is
// expected.
IClassFactory* Factory(GetClassObjectFn get) {
    IClassFactory* factory = nullptr;
    Check(get(com::ImageClsid(), IID_IClassFactory, reinterpret_cast<void**>(&factory)) == S_OK,
          "DllGetClassObject");
    IClassFactory* none = nullptr;
    // IID_IDispatch stands in the place of the class ID: a valid GUID that names no class of this
    // DLL.
    Check(get(IID_IDispatch, IID_IClassFactory, reinterpret_cast<void**>(&none)) ==
              CLASS_E_CLASSNOTAVAILABLE,
          "no other class");
    return factory;
}

// The paths of every module of this process named zlib1.dll.
std::vector<std::wstring> LoadedZlibs() {
    std::vector<std::wstring> paths;
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, 0);
    // A failed snapshot is INVALID_HANDLE_VALUE, not null. The empty list then makes the caller's
    // check fail.
    if (snapshot == INVALID_HANDLE_VALUE) {
        return paths;
    }
    MODULEENTRY32W entry{};
    // Module32FirstW fails unless dwSize is set beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Module32FirstW(snapshot, &entry); more;
         more = ::Module32NextW(snapshot, &entry)) {
        // Windows file names ignore case, so the comparison must too. One process can hold several
        // modules of this name from different folders, which is why a list is returned.
        if (::lstrcmpiW(entry.szModule, L"zlib1.dll") == 0) {
            paths.emplace_back(entry.szExePath);
        }
    }
    ::CloseHandle(snapshot);
    return paths;
}

// A load through the server binds the zlib1.dll beside it, the one that ships with it, and not
// another copy of that name (a system folder's, which Wine's own user32 loads).
void ChecksShippedZlib(HMODULE module, ImageInterface* image, const std::string& suite) {
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(module, path, MAX_PATH);
    std::wstring beside(path);
    beside.erase(beside.find_last_of(L'\\') + 1);
    beside += L"zlib1.dll";
    LONG result = -1;
    // This load has to come before the module list is taken, since it is what brings the library
    // in.
    Check(Caller(image, false).LoadFile(SuiteFile(suite, "basn6a08.png"), result) == S_OK &&
              result == 0,
          "a load through the DLL");
    bool shipped = false;
    std::string seen;
    for (const std::wstring& loaded : LoadedZlibs()) {
        // One match is enough; other copies may be loaded as well. All paths are gathered in
        // `seen` for the failure message.
        shipped = shipped || ::lstrcmpiW(loaded.c_str(), beside.c_str()) == 0;
        seen += " " + Narrow(loaded);
    }
    Check(shipped, "the load used " + Narrow(beside) + "; loaded:" + seen);
}

} // namespace

// Walks through what may keep the DLL in memory, asking DllCanUnloadNow between the steps, then
// repeats a load with a copy that has no zlib1.dll. The order of the releases is part of the test,
// so moving one changes what the next check means.
void Unload(const std::string& dll, const std::string& suite) {
    const HMODULE module = ::LoadLibraryW(Wide(dll).c_str());
    if (!Check(module != nullptr, "load " + dll)) {
        return;
    }
    const auto get = Export<GetClassObjectFn>(module, "DllGetClassObject");
    const auto canUnload = Export<CanUnloadFn>(module, "DllCanUnloadNow");
    if (get == nullptr || canUnload == nullptr) {
        return;
    }
    Check(canUnload() == S_OK, "nothing alive yet");
    IClassFactory* factory = Factory(get);
    Check(canUnload() == S_FALSE, "a factory is alive");
    ImageInterface* image = nullptr;
    Check(factory->CreateInstance(nullptr, com::ImageIid(), reinterpret_cast<void**>(&image)) ==
              S_OK,
          "CreateInstance");
    // Any outer object that is not null asks for aggregation; the image at hand serves as one.
    IUnknown* outer = image;
    void* refused = nullptr;
    Check(factory->CreateInstance(outer, IID_IUnknown, &refused) == CLASS_E_NOAGGREGATION,
          "no aggregation");
    // This lock is held past the release of its factory and is undone much further down through
    // another one.
    Check(factory->LockServer(TRUE) == S_OK, "LockServer");
    factory->Release();
    ChecksShippedZlib(module, image, suite);
    IConnectionPointContainer* container = nullptr;
    image->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
    IEnumConnectionPoints* points = nullptr;
    container->EnumConnectionPoints(&points);
    container->Release();
    image->Release();
    Check(canUnload() == S_FALSE, "an enumerator keeps the DLL");
    // With the enumerator gone, the factory, the container and the image are released too, so only
    // the lock is left to hold the DLL.
    points->Release();
    Check(canUnload() == S_FALSE, "a lock keeps the DLL");
    // The unlock goes through a new factory, so the lock count has to belong to the DLL and not to
    // one factory object. The factory must be released before the check, as it holds the DLL
    // itself.
    factory = Factory(get);
    factory->LockServer(FALSE);
    factory->Release();
    Check(canUnload() == S_OK, "DllCanUnloadNow after the last release");
    // An unlock beyond the locks taken is no lock debt: the DLL stays free to unload, and a
    // balanced pair afterwards still leaves it so.
    factory = Factory(get);
    // A count that stops at zero runs 0, 1, 0 through this call and the two that follow; one that
    // went below would run -1, 0, -1.
    factory->LockServer(FALSE);
    Check(factory->LockServer(TRUE) == S_OK && canUnload() == S_FALSE, "a lock after an unlock");
    factory->LockServer(FALSE);
    factory->Release();
    Check(canUnload() == S_OK, "an extra unlock leaves the count at zero");
    ::FreeLibrary(module);

    // A copy of the DLL in a folder without zlib1.dll: it loads, and loading a file ends with
    // the image-data error naming the file and the missing library; drawing then paints nothing.
    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    // GetTempPathW ends its path with a backslash, so the folder name is appended directly.
    const std::wstring folder = std::wstring(temp) + L"orvane-no-zlib";
    ::CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring copy = folder + L"\\orvane-copy.dll";
    // FALSE lets the copy overwrite one that an earlier run left behind.
    if (!Check(::CopyFileW(Wide(dll).c_str(), copy.c_str(), FALSE) != 0, "copy the DLL")) {
        return;
    }
    const HMODULE alone = ::LoadLibraryW(copy.c_str());
    if (Check(alone != nullptr, "the copy loads without zlib1.dll")) {
        factory = Factory(Export<GetClassObjectFn>(alone, "DllGetClassObject"));
        image = nullptr;
        factory->CreateInstance(nullptr, com::ImageIid(), reinterpret_cast<void**>(&image));
        factory->Release();
        LONG result = -1;
        std::wstring description;
        Caller caller(image, false);
        const HRESULT hr = caller.LoadFile(SuiteFile(suite, "basn6a08.png"), result, &description);
        Check(hr == com::kImageDataError, "without zlib a load fails: " + Hex(hr));
        Check(description.find(L"zlib1.dll") != std::wstring::npos,
              "and says zlib1.dll is missing: \"" + Narrow(description) + "\"");
        // The quotation mark after the file name is part of the match: the message has to quote
        // the path.
        Check(description.find(L"basn6a08.png\": cannot decode the image: the image data cannot "
                               L"be inflated: ") != std::wstring::npos,
              "in the load's own message, which names the file");
        // The header needs no inflating, so the properties are there although the load failed: 32
        // by 32 pixels, 8 bits a sample, colour type 6.
        Check(caller.Properties() == win::PropertiesText(32, 32, 8, 6, false),
              "the header is handed over");
        DibSurface surface(8, 8);
        FillChecker(surface);
        // The surface was filled with the checker pattern first, and an image drawn at 0, 0 would
        // cover pixel 1, 1. Finding the pattern there shows that nothing was painted.
        Check(caller.DrawToDC(surface.Handle(), 0, 0) == S_OK &&
                  surface.At(1, 1) == win::CheckerPixel(1, 1),
              "and nothing is drawn");
        image->Release();
        // Asked once the image is released. FreeLibrary then has to come before the file is
        // deleted, because Windows does not delete a DLL that is still loaded.
        Check(Export<CanUnloadFn>(alone, "DllCanUnloadNow")() == S_OK, "the copy can unload");
        ::FreeLibrary(alone);
    }
    ::DeleteFileW(copy.c_str());
    ::RemoveDirectoryW(folder.c_str());
}

} // namespace orvane::wintest
