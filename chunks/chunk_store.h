// The keyed chunk store: the accepted chunks of one load, in file order, each under the key
// "type followed by the smallest free ordinal from 1" (IHDR1, IDAT1, IDAT2, ...).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "../base/chunk_view.h"
#include "../base/export.h"
#include "../base/records.h"

namespace orvane {

/// The records of a store are held compactly: consecutive records of one type whose ordinals
/// follow one another, with equal length fields and equal data sizes and their data back to back
/// in one block (the many equal IDATs of a file) are one stretch, and beside its stretch a record
/// holds only its CRC field; the data of consecutive records lie one after another in blocks the
/// store owns. Lookups hand out views (ChunkView) of a record, valid as long as the store lives
/// and is not added to; ToChunk() copies a record out as a PNGCHUNK of its own.
class ChunkStore {
public:
    /// One stored record, seen where it is held, with the ordinal of its key. The key is the
    /// record's ChkType followed by the ordinal, formed when asked for rather than held.
    struct Entry {
        ChunkView Chunk;
        std::uint32_t Ordinal = 0;

        /// Chunk.ChkType followed by Ordinal in decimal digits.
        ORVANE_API std::string Key() const;
    };

    class EntryRange;

    ChunkStore() = default;
    ChunkStore(ChunkStore&&) = default;
    ChunkStore& operator=(ChunkStore&&) = default;
    /// A copy holds its own data, the records' keys and order as the original's.
    ORVANE_API ChunkStore(const ChunkStore& other);
    ChunkStore& operator=(const ChunkStore& other) {
        if (this != &other) {
            *this = ChunkStore(other);
        }
        return *this;
    }
    ~ChunkStore() = default;

    /// Adds a copy of the record at the end under ChkType followed by the smallest ordinal n >= 1
    /// whose key is not yet stored, and returns that key. Keys compare exactly, letter case
    /// included. Throws std::length_error when the store already holds 2^32 - 1 records or the
    /// data exceed 4 GiB - 1 bytes, std::bad_alloc when memory runs out.
    ORVANE_API std::string Add(const ChunkView& chunk);

    /// Add of a record the caller gives up: data of at least kAdoptBytes become a block of the
    /// store as they are, with no copy made.
    ORVANE_API std::string Add(PNGCHUNK&& chunk);
    static constexpr std::size_t kAdoptBytes = 64 * 1024;

    /// Room for the data of the next record, `size` bytes, at the end of the data held: a
    /// reader fills it, then AddReserved takes it as that record's data. `upTo` bounds the data
    /// still to come (this record's included, as the bytes left in the source do): no block is
    /// made larger than that, beside growing with the data held. The room is valid until the next
    /// ReserveData, Add or AddReserved. Throws std::length_error above 4 GiB - 1 bytes,
    /// std::bad_alloc when memory runs out.
    ORVANE_API std::uint8_t* ReserveData(std::size_t size, std::uint64_t upTo);

    /// Adds, as Add does, the record of these fields whose data are the first `size` bytes of the
    /// room ReserveData gave last (size no more than that room). Its key, which a reader of many
    /// records seldom needs, is not formed: Entries().back().Key() gives it.
    ORVANE_API void AddReserved(std::int32_t ChkLength, std::string_view ChkType, std::size_t size,
                                std::int32_t ChkCRC);

    /// True when a record is stored under exactly this key.
    ORVANE_API bool KeyExists(const std::string& key) const;

    /// The record stored under the key, or nothing when there is none.
    ORVANE_API std::optional<ChunkView> Find(const std::string& key) const;

    /// The records stored under `type` followed by 1, 2, 3, ... in that order, up to the first of
    /// those keys that the store does not hold: what Find of each key in turn gives.
    ORVANE_API std::vector<ChunkView> Numbered(const std::string& type) const;

    /// Calls visit(const ChunkView&) for each record Numbered(type) gives, in that order, with no
    /// list of them made.
    template <typename Visit>
    void ForEachNumbered(const std::string& type, Visit visit) const;

    /// Every record with its key, in the order added (file order).
    EntryRange Entries() const noexcept;
    std::size_t size() const noexcept { return crcs_.size(); }
    bool empty() const noexcept { return crcs_.empty(); }

private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    // A record's index, a stretch's and a run's: 4 bytes each.
    using Index = std::uint32_t;
    static constexpr Index kNoEntry = static_cast<Index>(-1);

    // Records first, first + 1, ... up to the next stretch's first (or the last record): all of
    // run `run`, with ordinals from `ordinal` one after another, the length field `length` and
    // `size` bytes of data each, record first + k's at data[offset + k * size] of block `block`
    // (no block when size is 0). 28 bytes, however many records it holds.
    struct Stretch {
        Index first = 0;
        Index run = 0;
        std::uint32_t ordinal = 0;
        std::int32_t length = 0;
        std::uint32_t size = 0;
        std::uint32_t block = 0;
        std::uint32_t offset = 0;
    };

    // A block of record data, filled from its start: one the store allocated, or the data of a
    // record it was given.
    struct Block {
        std::unique_ptr<std::uint8_t[]> owned;
        Bytes adopted;
        std::uint8_t* data = nullptr;
        std::size_t capacity = 0;
        std::size_t used = 0;
    };

    // The records of one chunk type: its stretches in the order added, so by ordinal. Every
    // ordinal below `next` is taken, by this type's records or by a key of another type that
    // reads the same; keys are never removed, so the smallest free ordinal only grows and the
    // search resumes there.
    struct Run {
        std::string type;
        std::vector<Index> stretches;
        std::uint64_t next = 1;
    };

    // Where a record is held: the k-th record of a stretch.
    struct Place {
        std::size_t stretch = kNone;
        std::size_t k = 0;
    };

    // The run of `type`, nullptr when no record of it is stored.
    ORVANE_API const Run* FindRun(std::string_view type) const;
    // The run of `type`, made when it is the first record of its type.
    Index RunOf(std::string_view type);
    // Where the record stored under `key` is held; no stretch when there is none.
    Place PlaceOf(std::string_view key) const;
    // The stretch holding record i.
    std::size_t StretchOf(std::size_t i) const noexcept;
    // The number of records the stretch holds.
    ORVANE_API std::size_t CountOf(std::size_t stretch) const noexcept;
    // True when a key `type` + n may also read as another type's key: one of the two ends in a
    // digit. Otherwise the run of `type` alone answers for its keys.
    ORVANE_API bool KeysMayOverlap(std::string_view type) const noexcept;
    // The k-th record of a stretch seen where it is held.
    ORVANE_API ChunkView ViewOf(Place place) const noexcept;
    // Record i seen where it is held, and with its ordinal.
    ORVANE_API Entry EntryAt(std::size_t i) const noexcept;
    // Adds `block` to the blocks and answers its index.
    std::size_t AddBlock(Block block);
    // Takes the record whose data are the reserved room's first `size` bytes; its ordinal.
    std::uint64_t Take(std::int32_t length, std::string_view type, std::size_t size,
                       std::int32_t crc);

    std::deque<Stretch> stretches_;
    std::deque<std::int32_t> crcs_; // record i's CRC field at crcs_[i]
    std::deque<Run> runs_;          // never moves: a view's type refers to its run's
    std::unordered_map<std::string_view, Index> runIndex_;
    std::vector<Block> blocks_;
    std::size_t fill_ = kNone;     // the block that small records' data fill, in record order
    std::size_t reserved_ = kNone; // the block of the room ReserveData gave last
    std::size_t held_ = 0;         // data bytes of all records
    Index lastRun_ = kNoEntry;     // the run of the latest record: a run of IDATs finds it here
    bool digitTypes_ = false;      // some stored type ends in a digit
};

/// The records of a store in the order added, as Entry values (views of the records).
class ChunkStore::EntryRange {
public:
    class iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = Entry;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = Entry;

        iterator() = default;
        iterator(const ChunkStore* store, std::size_t at) : store_(store), at_(at) {}
        Entry operator*() const { return store_->EntryAt(at_); }
        Entry operator[](difference_type n) const {
            return store_->EntryAt(at_ + static_cast<std::size_t>(n));
        }
        iterator& operator++() { return ++at_, *this; }
        iterator operator++(int) { return iterator(store_, at_++); }
        iterator& operator--() { return --at_, *this; }
        iterator operator--(int) { return iterator(store_, at_--); }
        iterator& operator+=(difference_type n) {
            return at_ += static_cast<std::size_t>(n), *this;
        }
        iterator& operator-=(difference_type n) {
            return at_ -= static_cast<std::size_t>(n), *this;
        }
        friend iterator operator+(iterator it, difference_type n) { return it += n; }
        friend iterator operator+(difference_type n, iterator it) { return it += n; }
        friend iterator operator-(iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const iterator& a, const iterator& b) {
            return static_cast<difference_type>(a.at_) - static_cast<difference_type>(b.at_);
        }
        friend bool operator==(const iterator& a, const iterator& b) { return a.at_ == b.at_; }
        friend auto operator<=>(const iterator& a, const iterator& b) { return a.at_ <=> b.at_; }

    private:
        const ChunkStore* store_ = nullptr;
        std::size_t at_ = 0;
    };

    explicit EntryRange(const ChunkStore& store) noexcept : store_(&store) {}
    iterator begin() const noexcept { return iterator(store_, 0); }
    iterator end() const noexcept { return iterator(store_, store_->size()); }
    std::size_t size() const noexcept { return store_->size(); }
    bool empty() const noexcept { return store_->empty(); }
    Entry operator[](std::size_t i) const { return store_->EntryAt(i); }
    Entry front() const { return store_->EntryAt(0); }
    Entry back() const { return store_->EntryAt(store_->size() - 1); }

private:
    const ChunkStore* store_;
};

inline ChunkStore::EntryRange ChunkStore::Entries() const noexcept {
    return EntryRange(*this);
}

template <typename Visit>
void ChunkStore::ForEachNumbered(const std::string& type, Visit visit) const {
    if (KeysMayOverlap(type)) {
        for (const ChunkView& record : Numbered(type)) {
            visit(record);
        }
        return;
    }
    const Run* run = FindRun(type);
    if (run == nullptr) {
        return;
    }
    // The run's stretches hold its ordinals from 1 in order, up to the first one missing.
    std::uint64_t next = 1;
    for (const Index stretch : run->stretches) {
        if (stretches_[stretch].ordinal != next) {
            return;
        }
        const std::size_t count = CountOf(stretch);
        for (std::size_t k = 0; k < count; ++k) {
            visit(ViewOf(Place{stretch, k}));
        }
        next += count;
    }
}

/// True when the store holds the key.
ORVANE_API bool KeyExists(const ChunkStore& store, const std::string& key);

/// True when the store holds "IHDR1".
ORVANE_API bool HasHeader(const ChunkStore& store);

} // namespace orvane
