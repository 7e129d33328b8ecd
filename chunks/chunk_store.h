// The keyed chunk store: the accepted chunks of one load, in file order, each under the key
// "type followed by the smallest free ordinal from 1" (IHDR1, IDAT1, IDAT2, ...).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "../base/export.h"
#include "../base/records.h"

namespace orvane {

class ORVANE_API ChunkStore {
public:
    struct Entry {
        std::string Key;
        PNGCHUNK Chunk;
    };

    /// Adds the record at the end under ChkType followed by the smallest ordinal n >= 1 whose key
    /// is not yet stored, and returns that key. Keys compare exactly, letter case included.
    const std::string& Add(PNGCHUNK chunk);

    /// True when a record is stored under exactly this key.
    bool KeyExists(const std::string& key) const;

    /// The record stored under the key, or nullptr when there is none.
    const PNGCHUNK* Find(const std::string& key) const;

    /// Every record with its key, in the order added (file order).
    const std::vector<Entry>& Entries() const noexcept { return entries_; }
    std::size_t size() const noexcept { return entries_.size(); }
    bool empty() const noexcept { return entries_.empty(); }

private:
    std::vector<Entry> entries_;
    std::unordered_map<std::string, std::size_t> index_;
    // Per chunk type, an ordinal below which every key of that type is taken. Keys are never
    // removed, so the smallest free ordinal of a type only grows and the search resumes here.
    std::unordered_map<std::string, std::uint64_t> nextOrdinal_;
};

/// True when the store holds the key.
ORVANE_API bool KeyExists(const ChunkStore& store, const std::string& key);

/// True when the store holds "IHDR1".
ORVANE_API bool HasHeader(const ChunkStore& store);

} // namespace orvane
