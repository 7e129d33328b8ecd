// The keyed chunk store: the accepted chunks of one load, in file order, each under the key
// "type followed by the smallest free ordinal from 1" (IHDR1, IDAT1, IDAT2, ...).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "../base/export.h"
#include "../base/records.h"

namespace orvane {

class ChunkStore {
public:
    /// One stored record with the ordinal of its key. The key is the record's ChkType followed by
    /// the ordinal, formed when asked for rather than held: a store of many small records pays
    /// for each of them only the record and four bytes.
    struct Entry {
        PNGCHUNK Chunk;
        std::uint32_t Ordinal = 0;

        /// Chunk.ChkType followed by Ordinal in decimal digits.
        ORVANE_API std::string Key() const;
    };

    /// Adds the record at the end under ChkType followed by the smallest ordinal n >= 1 whose key
    /// is not yet stored, and returns that key. Keys compare exactly, letter case included.
    /// Throws std::length_error when the store already holds 2^32 - 1 records.
    ORVANE_API std::string Add(PNGCHUNK chunk);

    /// True when a record is stored under exactly this key.
    ORVANE_API bool KeyExists(const std::string& key) const;

    /// The record stored under the key, or nullptr when there is none.
    ORVANE_API const PNGCHUNK* Find(const std::string& key) const;

    /// The records stored under `type` followed by 1, 2, 3, ... in that order, up to the first of
    /// those keys that the store does not hold: what Find of each key in turn gives.
    ORVANE_API std::vector<const PNGCHUNK*> Numbered(const std::string& type) const;

    /// Every record with its key, in the order added (file order). The records live in blocks
    /// that never move as the store grows, so a large store is never copied whole nor held
    /// at twice its size.
    const std::deque<Entry>& Entries() const noexcept { return entries_; }
    std::size_t size() const noexcept { return entries_.size(); }
    bool empty() const noexcept { return entries_.empty(); }

private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    // An entry's index in byOrdinal: 4 bytes a record.
    using Index = std::uint32_t;
    static constexpr Index kNoEntry = static_cast<Index>(-1);

    // The records of one chunk type by ordinal: the entry holding ordinal n at byOrdinal[n - 1],
    // kNoEntry where no record of this type holds it. Every ordinal below `next` is taken, by this
    // type's records or by a key of another type that reads the same; keys are never removed,
    // so the smallest free ordinal only grows and the search resumes there.
    struct Run {
        std::string type;
        std::vector<Index> byOrdinal;
        std::uint64_t next = 1;
    };

    // The run of `type`, nullptr when no record of it is stored.
    const Run* FindRun(const std::string& type) const;
    // The run of `type`, made when it is the first record of its type.
    Run& RunOf(const std::string& type);
    // The entry stored under `key`, kNone when there is none.
    std::size_t EntryOf(std::string_view key) const;
    // True when a key `type` + n may also read as another type's key: one of the two ends in a
    // digit. Otherwise the run of `type` alone answers for its keys.
    bool KeysMayOverlap(const std::string& type) const noexcept;

    std::deque<Entry> entries_;
    std::vector<Run> runs_;
    std::unordered_map<std::string, std::size_t> runIndex_;
    std::size_t lastRun_ = kNone; // the run of the latest record: a run of IDATs finds it here
    bool digitTypes_ = false;     // some stored type ends in a digit
};

/// True when the store holds the key.
ORVANE_API bool KeyExists(const ChunkStore& store, const std::string& key);

/// True when the store holds "IHDR1".
ORVANE_API bool HasHeader(const ChunkStore& store);

} // namespace orvane
