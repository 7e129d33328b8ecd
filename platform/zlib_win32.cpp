// The zlib binding of the Windows build: uncompress and the streaming inflate from the zlib1.dll
// beside orvane.dll, bound by name on first call. The DLL loads and works without it; inflation
// then reports Unavailable.
#include <string>
#include <type_traits>

#include "platform/inflate_stream.h"
#include "platform/win32_binding.h"
#include "platform/zlib_binding.h"
#include "platform/zlib_stream.h"
#include "platform/zlib_win32.h"

namespace orvane::platform {

namespace {

// zlib's own types and codes on 32-bit Windows (uLong is 32 bits there, the calls are cdecl).
using UncompressFn = int(__cdecl*)(unsigned char* dest, unsigned long* destLen,
                                   const unsigned char* source, unsigned long sourceLen);
constexpr int kZOk = 0;
constexpr int kZMemError = -4;
constexpr int kZBufError = -5;

// The functions of the zlib1.dll beside orvane.dll, each null when it could not be bound, and
// which file that was, whether it loaded and the names it lacked.
struct BoundZlib {
    UncompressFn uncompress = nullptr;
    ZlibCalls stream;
    std::wstring path;
    bool loaded = false;
    std::wstring missing;
};

// Binds `fn` to the export `name`, noting the name when the library lacks it.
template <typename Fn>
void Bind(Fn*& fn, HMODULE module, const char* name, std::wstring& missing) {
    if (!win32::BindTo(fn, module, name)) {
        missing += missing.empty() ? L"" : L", ";
        for (const char* c = name; *c != '\0'; ++c) {
            missing += static_cast<wchar_t>(*c);
        }
    }
}

const BoundZlib& Bound() {
    // Only the copy beside orvane.dll is used: a search of the path could find anybody's
    // zlib1.dll. The library stays loaded for the life of the process.
    static const BoundZlib bound = [] {
        BoundZlib fns;
        const std::wstring folder = win32::OwnFolder();
        if (folder.empty()) {
            return fns;
        }
        fns.path = folder + L"zlib1.dll";
        const HMODULE module =
            ::LoadLibraryExW(fns.path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        fns.loaded = module != nullptr;
        if (!fns.loaded) {
            return fns;
        }
        std::remove_pointer_t<UncompressFn>* uncompress = nullptr;
        Bind(uncompress, module, "uncompress", fns.missing);
        fns.uncompress = uncompress;
        Bind(fns.stream.init, module, "inflateInit_", fns.missing);
        Bind(fns.stream.inflate, module, "inflate", fns.missing);
        Bind(fns.stream.end, module, "inflateEnd", fns.missing);
        return fns;
    }();
    return bound;
}

UncompressFn BoundUncompress() {
    return Bound().uncompress;
}

} // namespace

InflateStatus Uncompress(std::uint8_t* dst, std::size_t& dstLen, const std::uint8_t* src,
                         std::size_t srcLen) {
    const UncompressFn uncompress = BoundUncompress();
    if (uncompress == nullptr) {
        return InflateStatus::Unavailable;
    }
    static_assert(sizeof(unsigned long) == 4, "zlib's uLong of 32-bit Windows");
    if (dstLen > 0xFFFFFFFFu || srcLen > 0xFFFFFFFFu) {
        return InflateStatus::BufferError;
    }
    unsigned long produced = static_cast<unsigned long>(dstLen);
    const int rc = uncompress(dst, &produced, src, static_cast<unsigned long>(srcLen));
    switch (rc) {
    case kZOk:
        dstLen = produced;
        return InflateStatus::Ok;
    case kZBufError:
        return InflateStatus::BufferError;
    case kZMemError:
        return InflateStatus::MemoryError;
    default:
        return InflateStatus::DataError;
    }
}

bool InflaterStreams() {
    const ZlibCalls& calls = Bound().stream;
    return calls.init != nullptr && calls.inflate != nullptr && calls.end != nullptr;
}

// zlib1.dll's inflate where all three of its calls are bound; otherwise whole buffers only, and
// Uncompress says why it cannot inflate them.
std::unique_ptr<InflateStream> OpenInflateStream() {
    if (!InflaterStreams()) {
        return nullptr;
    }
    return OpenZlibStream(Bound().stream);
}

const char* InflaterName() {
    return "zlib1.dll";
}

std::string InflaterVersion() {
    using VersionFn = const char*(__cdecl*)();
    std::string text = "zlib1.dll";
    // Asked of the zlib1.dll that uncompress was bound from, when that one is loaded.
    if (BoundUncompress() == nullptr) {
        return text;
    }
    std::remove_pointer_t<VersionFn>* bound = nullptr;
    const std::wstring path = win32::OwnFolder() + L"zlib1.dll";
    if (win32::BindTo(bound, ::GetModuleHandleW(path.c_str()), "zlibVersion")) {
        const char* version = bound();
        if (version != nullptr) {
            text += std::string(" ") + version;
        }
    }
    return text;
}

win32::ZlibCompanion win32::CheckZlibCompanion() {
    const BoundZlib& bound = Bound();
    const std::wstring file = bound.path.empty() ? std::wstring(L"zlib1.dll") : bound.path;
    if (!bound.loaded) {
        return {ERROR_MOD_NOT_FOUND, file + L" could not be loaded"};
    }
    if (!bound.missing.empty()) {
        return {ERROR_PROC_NOT_FOUND, file + L" lacks " + bound.missing};
    }
    return {};
}

std::string InflaterUnavailableReason() {
    const std::wstring folder = win32::OwnFolder();
    std::string where;
    for (const wchar_t c : folder) {
        // The folder is for people to read; characters outside ASCII are shown as '?'.
        where += c < 0x80 ? static_cast<char>(c) : '?';
    }
    const std::string place = where.empty() ? std::string("the folder of orvane.dll") : where;
    if (!Bound().loaded) {
        return "zlib1.dll could not be loaded from " + place;
    }
    return "zlib1.dll in " + place + " lacks its uncompress function";
}

} // namespace orvane::platform
