// A copy of registry trees taken before they are changed, so that a change that fails half way
// can put back every key and value as it was.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace orvane::com {

/// One key as it was: its values (name, type, data) and its subkeys, recursively.
struct RegistryKeyCopy {
    struct Value {
        std::wstring name;
        DWORD type = REG_NONE;
        std::vector<BYTE> data;
    };
    std::wstring name;
    std::vector<Value> values;
    std::vector<RegistryKeyCopy> subkeys;
};

class RegistrySnapshot {
public:
    /// Remembers the tree HKCR\`path` as it is now, or that it does not exist. False when it
    /// cannot be read completely; then nothing should be changed.
    bool Capture(const std::wstring& path);

    /// Deletes every captured tree and writes back the ones that existed, key by key and value
    /// by value. Returns the first failure, or S_OK.
    HRESULT Restore() const;

private:
    struct Tree {
        std::wstring path;
        bool existed = false;
        RegistryKeyCopy copy;
    };
    std::vector<Tree> trees_;
};

/// Deletes HKCR\`path` with everything under it; a key that does not exist is no error.
HRESULT DeleteClassesTree(const std::wstring& path);

} // namespace orvane::com
