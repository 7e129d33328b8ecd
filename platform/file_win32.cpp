// The read-only file on Windows: wide kernel32 calls, bound by name on first use. Names arrive as
// UTF-8 and are opened as UTF-16, so every Unicode file name works.
#include <algorithm>
#include <cstdio>

#include "base/events.h"
#include "platform/file.h"
#include "platform/win32_binding.h"

namespace orvane::platform {

namespace {

// The pointers may be called only when bound is true. decltype takes each signature from the
// Windows headers, so a pointer cannot drift from the function it stands for.
struct Kernel32 {
    decltype(&::MultiByteToWideChar) MultiByteToWideChar = nullptr;
    decltype(&::GetFileAttributesExW) GetFileAttributesExW = nullptr;
    decltype(&::CreateFileW) CreateFileW = nullptr;
    decltype(&::GetFileType) GetFileType = nullptr;
    decltype(&::GetFileSizeEx) GetFileSizeEx = nullptr;
    decltype(&::ReadFile) ReadFile = nullptr;
    decltype(&::CloseHandle) CloseHandle = nullptr;
    bool bound = false;
};

const Kernel32& K32() {
    // A local static is initialised once, even when several threads arrive together; a failed
    // binding is kept as well and not tried again.
    static const Kernel32 k = [] {
        Kernel32 b;
        // kernel32 is already loaded in every Windows process, so its handle is only looked up; no
        // reference is taken and none has to be released.
        const HMODULE m = ::GetModuleHandleW(L"kernel32.dll");
        // The chain stops at the first name that fails, leaving the later pointers null, so one
        // flag answers for the whole table.
        b.bound = win32::BindTo(b.MultiByteToWideChar, m, "MultiByteToWideChar") &&
                  win32::BindTo(b.GetFileAttributesExW, m, "GetFileAttributesExW") &&
                  win32::BindTo(b.CreateFileW, m, "CreateFileW") &&
                  win32::BindTo(b.GetFileType, m, "GetFileType") &&
                  win32::BindTo(b.GetFileSizeEx, m, "GetFileSizeEx") &&
                  win32::BindTo(b.ReadFile, m, "ReadFile") &&
                  win32::BindTo(b.CloseHandle, m, "CloseHandle");
        return b;
    }();
    return k;
}

// The UTF-16 form of a UTF-8 name; false for an empty name, an embedded NUL or malformed UTF-8.
bool WideName(const std::string& name, std::wstring& wide) {
    const Kernel32& k = K32();
    // The conversion takes its length as an int, and 0x7FFFFFFF is the largest one; a longer name
    // would turn negative in the cast below.
    if (!k.bound || name.empty() || name.find('\0') != std::string::npos ||
        name.size() > 0x7FFFFFFF) {
        return false;
    }
    const int size = static_cast<int>(name.size());
    // With no output buffer the call only counts UTF-16 units: the two bytes C3 A9 give 1.
    // MB_ERR_INVALID_CHARS makes malformed input return 0 instead of being replaced. The explicit
    // length leaves the terminator out of the count.
    const int chars =
        k.MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), size, nullptr, 0);
    if (chars <= 0) {
        return false;
    }
    wide.assign(static_cast<std::size_t>(chars), L'\0');
    // The string supplies its own terminator after these units, which is what lets callers pass
    // wide.c_str().
    return k.MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), size, wide.data(),
                                 chars) == chars;
}

} // namespace

struct ReadOnlyFile::Handle {
    HANDLE file = INVALID_HANDLE_VALUE;
    ~Handle() {
        if (file != INVALID_HANDLE_VALUE) {
            // Needs no check of bound: a handle other than INVALID_HANDLE_VALUE can only have come
            // from the bound CreateFileW.
            K32().CloseHandle(file);
        }
    }
};

std::optional<std::int64_t> FileLength(const std::string& name) {
    std::wstring wide;
    // Success here also proves that the table is bound, so the calls below use it unchecked.
    if (!WideName(name, wide)) {
        return std::nullopt;
    }
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!K32().GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) {
        return std::nullopt;
    }
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // High 1 and low 5 give 4294967296 + 5 = 4294967301.
    return static_cast<std::int64_t>(std::uint64_t{data.nFileSizeHigh} << 32 | data.nFileSizeLow);
}

std::unique_ptr<ReadOnlyFile> ReadOnlyFile::Open(const std::string& name, OpenFailure& failure) {
    failure = OpenFailure::CannotOpen;
    std::wstring wide;
    if (!WideName(name, wide)) {
        return nullptr;
    }
    const Kernel32& k = K32();
    WIN32_FILE_ATTRIBUTE_DATA data{};
    // Asked before opening, because CreateFileW without FILE_FLAG_BACKUP_SEMANTICS refuses a
    // directory and the result would read CannotOpen. A failed query is no verdict: the open below
    // decides.
    if (k.GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data) &&
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        failure = OpenFailure::NotRegular;
        return nullptr;
    }
    auto handle = std::make_unique<Handle>();
    // Full sharing lets other programs write, rename or delete the file while it is open, so the
    // length taken below is only that of this moment.
    handle->file = k.CreateFileW(wide.c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle->file == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    // Consoles, pipes and devices open too; only a file on disk is read.
    if (k.GetFileType(handle->file) != FILE_TYPE_DISK) {
        failure = OpenFailure::NotRegular;
        return nullptr;
    }
    LARGE_INTEGER size{};
    if (!k.GetFileSizeEx(handle->file, &size) || size.QuadPart < 0) {
        return nullptr;
    }
    failure = OpenFailure::None;
    return std::unique_ptr<ReadOnlyFile>(
        new ReadOnlyFile(std::move(handle), name, static_cast<std::int64_t>(size.QuadPart)));
}

ReadOnlyFile::ReadOnlyFile(std::unique_ptr<Handle> handle, std::string name, std::int64_t length)
    : handle_(std::move(handle)), name_(std::move(name)), length_(length),
      buffer_(new std::uint8_t[kBufferSize]) {}

ReadOnlyFile::~ReadOnlyFile() = default;

std::size_t ReadOnlyFile::ReadSome(std::uint8_t* dst, std::size_t n) {
    // ReadFile counts in 32 bits. Without the cap of 1 GiB, an n of exactly 4 GiB would be cut to
    // 0 and look like the end of the file; with it, a larger request just comes back short.
    const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(n, 1u << 30));
    DWORD got = 0;
    if (!K32().ReadFile(handle_->file, dst, ask, &got, nullptr)) {
        char code[16];
        std::snprintf(code, sizeof code, "%lu", static_cast<unsigned long>(::GetLastError()));
        // The load puts the file's name in front.
        throw LoadError(LoadError::Kind::ReadFault,
                        std::string("reading the file failed: Windows error ") + code);
    }
    return got;
}

} // namespace orvane::platform
