// An open registry key that closes itself.
#pragma once

#include <windows.h>

#include <utility>

namespace orvane::com {

class RegistryKey {
public:
    RegistryKey() = default;
    ~RegistryKey() { Close(); }
    RegistryKey(RegistryKey&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    RegistryKey& operator=(RegistryKey&& other) noexcept {
        if (this != &other) {
            Close();
            handle_ = std::exchange(other.handle_, nullptr);
        }
        return *this;
    }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    /// Opens `path` under `parent` with `access`; the status of RegOpenKeyExW.
    LONG Open(HKEY parent, const wchar_t* path, REGSAM access) {
        Close();
        return ::RegOpenKeyExW(parent, path, 0, access, &handle_);
    }

    /// Opens `path` under `parent`, creating it when it does not exist; the status of
    /// RegCreateKeyExW.
    LONG Create(HKEY parent, const wchar_t* path, REGSAM access) {
        Close();
        return ::RegCreateKeyExW(parent, path, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr,
                                 &handle_, nullptr);
    }

    HKEY get() const noexcept { return handle_; }

private:
    void Close() noexcept {
        if (handle_ != nullptr) {
            ::RegCloseKey(handle_);
            handle_ = nullptr;
        }
    }

    HKEY handle_ = nullptr;
};

} // namespace orvane::com
