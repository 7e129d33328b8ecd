/*
 * Copies registry trees under HKEY_CLASSES_ROOT into memory and puts them back. Capture reads a
 * tree through the recursive Read and keeps it only when the whole read succeeded; Restore deletes
 * the captured paths and recreates, through the recursive Write, those that existed. Capture has
 * to run before the first change, since Restore knows only the state it read.
 */
#include "com/registry_snapshot.h"

#include "com/registry_key.h"

namespace orvane::com {

namespace {

HRESULT FromStatus(LONG status) {
    return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<DWORD>(status));
}

// Reads the values and subkeys of an open key into `copy`.
bool Read(HKEY key, RegistryKeyCopy& copy) {
    DWORD subkeys = 0, longestSubkey = 0, values = 0, longestName = 0, longestData = 0;
    if (::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, &longestSubkey, nullptr,
                           &values, &longestName, &longestData, nullptr,
                           nullptr) != ERROR_SUCCESS) {
        return false;
    }
    // The reported longest name leaves out the terminator that RegEnumValueW also stores, hence
    // the + 1: a longest name of 7 characters needs a buffer of 8.
    std::vector<wchar_t> name(longestName + 1);
    for (DWORD i = 0; i < values; ++i) {
        RegistryKeyCopy::Value value;
        value.data.resize(longestData);
        // Both lengths go in as capacity and come back as the size used, so they are set again for
        // each value.
        DWORD nameLength = static_cast<DWORD>(name.size());
        DWORD dataLength = longestData;
        if (::RegEnumValueW(key, i, name.data(), &nameLength, nullptr, &value.type,
                            value.data.data(), &dataLength) != ERROR_SUCCESS) {
            return false;
        }
        value.name.assign(name.data(), nameLength);
        value.data.resize(dataLength);
        copy.values.push_back(std::move(value));
    }
    std::vector<wchar_t> subkeyName(longestSubkey + 1);
    for (DWORD i = 0; i < subkeys; ++i) {
        DWORD length = static_cast<DWORD>(subkeyName.size());
        if (::RegEnumKeyExW(key, i, subkeyName.data(), &length, nullptr, nullptr, nullptr,
                            nullptr) != ERROR_SUCCESS) {
            return false;
        }
        RegistryKeyCopy child;
        child.name.assign(subkeyName.data(), length);
        RegistryKey handle;
        if (handle.Open(key, child.name.c_str(), KEY_READ) != ERROR_SUCCESS ||
            !Read(handle.get(), child)) {
            return false;
        }
        copy.subkeys.push_back(std::move(child));
    }
    return true;
}

// Creates `copy` under `parent` with all its values and subkeys.
HRESULT Write(HKEY parent, const RegistryKeyCopy& copy) {
    RegistryKey key;
    // The top key's name is its full path, and RegCreateKeyExW creates missing keys along it; a
    // child's name is relative to `parent`.
    LONG status = key.Create(parent, copy.name.c_str(), KEY_ALL_ACCESS);
    if (status != ERROR_SUCCESS) {
        return FromStatus(status);
    }
    HRESULT result = S_OK;
    for (const RegistryKeyCopy::Value& value : copy.values) {
        // An empty name stands for the key's default value.
        status =
            ::RegSetValueExW(key.get(), value.name.empty() ? nullptr : value.name.c_str(), 0,
                             value.type, value.data.data(), static_cast<DWORD>(value.data.size()));
        // A failure does not end the loop: the remaining values and subkeys are still written, and
        // the first error is returned.
        if (status != ERROR_SUCCESS && SUCCEEDED(result)) {
            result = FromStatus(status);
        }
    }
    for (const RegistryKeyCopy& child : copy.subkeys) {
        const HRESULT hr = Write(key.get(), child);
        if (FAILED(hr) && SUCCEEDED(result)) {
            result = hr;
        }
    }
    return result;
}

} // namespace

bool RegistrySnapshot::Capture(const std::wstring& path) {
    Tree tree;
    tree.path = path;
    tree.copy.name = path;
    RegistryKey key;
    const LONG status = key.Open(HKEY_CLASSES_ROOT, path.c_str(), KEY_READ);
    if (status == ERROR_FILE_NOT_FOUND) {
        // Kept with `existed` false, so that Restore deletes whatever was created at this path
        // since and writes nothing back.
        trees_.push_back(std::move(tree));
        return true;
    }
    if (status != ERROR_SUCCESS) {
        return false;
    }
    tree.existed = true;
    if (!Read(key.get(), tree.copy)) {
        return false;
    }
    trees_.push_back(std::move(tree));
    return true;
}

HRESULT RegistrySnapshot::Restore() const {
    HRESULT result = S_OK;
    for (const Tree& tree : trees_) {
        // Deleting first removes keys and values added since the capture, which writing alone
        // would leave in place.
        HRESULT hr = DeleteClassesTree(tree.path);
        if (SUCCEEDED(hr) && tree.existed) {
            hr = Write(HKEY_CLASSES_ROOT, tree.copy);
        }
        if (FAILED(hr) && SUCCEEDED(result)) {
            result = hr;
        }
    }
    return result;
}

HRESULT DeleteClassesTree(const std::wstring& path) {
    const LONG status = ::RegDeleteTreeW(HKEY_CLASSES_ROOT, path.c_str());
    if (status == ERROR_FILE_NOT_FOUND) {
        return S_OK;
    }
    if (status != ERROR_SUCCESS) {
        return FromStatus(status);
    }
    // Whether the tree's removal took the key itself differs between systems.
    const LONG left = ::RegDeleteKeyW(HKEY_CLASSES_ROOT, path.c_str());
    // Not found here means RegDeleteTreeW already took the key, which is success.
    return left == ERROR_FILE_NOT_FOUND ? S_OK : FromStatus(left);
}

} // namespace orvane::com
