#include "chunks/chunk_store.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace orvane {

namespace {

// Data blocks grow with the data held, from kFirstBlockBytes up to kBlockBytes; a record of more
// data than that has a block of its own size.
constexpr std::size_t kBlockBytes = std::size_t{1} << 20;
constexpr std::size_t kFirstBlockBytes = 4096;
// The most data bytes one record may hold: its size and offset are 4-byte fields.
constexpr std::size_t kMaxRecordData = std::numeric_limits<std::uint32_t>::max();

bool IsDigit(char c) noexcept {
    return c >= '0' && c <= '9';
}

bool EndsWithDigit(std::string_view text) noexcept {
    return !text.empty() && IsDigit(text.back());
}

// `type` followed by n in decimal digits.
std::string KeyOf(std::string_view type, std::uint64_t n) {
    char digits[20];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    std::string key;
    key.reserve(type.size() + static_cast<std::size_t>(end - digits));
    key.append(type).append(digits, end);
    return key;
}

} // namespace

std::string ChunkStore::Entry::Key() const {
    return KeyOf(Chunk.ChkType, Ordinal);
}

ChunkStore::ChunkStore(const ChunkStore& other)
    : stretches_(other.stretches_), crcs_(other.crcs_), runs_(other.runs_), held_(other.held_),
      lastRun_(other.lastRun_), digitTypes_(other.digitTypes_) {
    // The run index refers to this store's own type strings.
    for (std::size_t i = 0; i < runs_.size(); ++i) {
        runIndex_.emplace(std::string_view(runs_[i].type), static_cast<Index>(i));
    }
    blocks_.reserve(other.blocks_.size());
    for (const Block& block : other.blocks_) {
        Block copy;
        copy.owned.reset(new std::uint8_t[block.used]);
        copy.data = copy.owned.get();
        copy.capacity = copy.used = block.used;
        if (block.used > 0) {
            std::memcpy(copy.data, block.data, block.used);
        }
        blocks_.push_back(std::move(copy));
    }
    // The copy's blocks are full: its next records start a block of their own.
}

const ChunkStore::Run* ChunkStore::FindRun(std::string_view type) const {
    if (lastRun_ != kNoEntry && runs_[lastRun_].type == type) {
        return &runs_[lastRun_];
    }
    const auto it = runIndex_.find(type);
    return it == runIndex_.end() ? nullptr : &runs_[it->second];
}

ChunkStore::Index ChunkStore::RunOf(std::string_view type) {
    if (lastRun_ == kNoEntry || runs_[lastRun_].type != type) {
        const auto it = runIndex_.find(type);
        if (it != runIndex_.end()) {
            lastRun_ = it->second;
        } else {
            runs_.push_back(Run{std::string(type), {}, 1});
            const auto index = static_cast<Index>(runs_.size() - 1);
            try {
                runIndex_.emplace(std::string_view(runs_.back().type), index);
            } catch (...) {
                runs_.pop_back();
                throw;
            }
            digitTypes_ = digitTypes_ || EndsWithDigit(type);
            lastRun_ = index;
        }
    }
    return lastRun_;
}

bool ChunkStore::KeysMayOverlap(std::string_view type) const noexcept {
    return digitTypes_ || EndsWithDigit(type);
}

std::size_t ChunkStore::StretchOf(std::size_t i) const noexcept {
    // The last stretch holds the latest records: the last record, and most of a file's IDATs.
    if (stretches_.back().first <= i) {
        return stretches_.size() - 1;
    }
    const auto after = std::upper_bound(
        stretches_.begin(), stretches_.end(), i,
        [](std::size_t record, const Stretch& stretch) { return record < stretch.first; });
    return static_cast<std::size_t>(after - stretches_.begin()) - 1;
}

std::size_t ChunkStore::CountOf(std::size_t stretch) const noexcept {
    const std::size_t end =
        stretch + 1 < stretches_.size() ? stretches_[stretch + 1].first : crcs_.size();
    return end - stretches_[stretch].first;
}

ChunkView ChunkStore::ViewOf(Place place) const noexcept {
    const Stretch& s = stretches_[place.stretch];
    const std::uint8_t* data =
        s.size == 0 ? nullptr : blocks_[s.block].data + s.offset + place.k * s.size;
    return ChunkView(s.length, runs_[s.run].type, {data, s.size}, crcs_[s.first + place.k]);
}

ChunkStore::Entry ChunkStore::EntryAt(std::size_t i) const noexcept {
    const std::size_t stretch = StretchOf(i);
    const std::size_t k = i - stretches_[stretch].first;
    return Entry{ViewOf(Place{stretch, k}),
                 stretches_[stretch].ordinal + static_cast<std::uint32_t>(k)};
}

ChunkStore::Place ChunkStore::PlaceOf(std::string_view key) const {
    // Every stored key is a type followed by an ordinal written without leading zeros; a key
    // reads so at each place where such digits start in its tail, and at most one reading is
    // stored (Add never takes a key that is held).
    std::uint64_t ordinal = 0;
    std::uint64_t scale = 1;
    for (std::size_t at = key.size(); at-- > 0 && IsDigit(key[at]);) {
        if (key.size() - at > 19) { // beyond any ordinal the store can hold
            break;
        }
        ordinal += static_cast<std::uint64_t>(key[at] - '0') * scale;
        scale *= 10;
        if (key[at] == '0') {
            continue;
        }
        const Run* run = FindRun(key.substr(0, at));
        if (run == nullptr) {
            continue;
        }
        // The run's last stretch whose first ordinal is at most this one holds it, if any does.
        const auto after = std::upper_bound(
            run->stretches.begin(), run->stretches.end(), ordinal,
            [this](std::uint64_t n, Index stretch) { return n < stretches_[stretch].ordinal; });
        if (after != run->stretches.begin()) {
            const Index stretch = *(after - 1);
            const std::uint64_t k = ordinal - stretches_[stretch].ordinal;
            if (k < CountOf(stretch)) {
                return Place{stretch, static_cast<std::size_t>(k)};
            }
        }
    }
    return Place{};
}

std::size_t ChunkStore::AddBlock(Block block) {
    blocks_.push_back(std::move(block));
    return blocks_.size() - 1;
}

std::uint8_t* ChunkStore::ReserveData(std::size_t size, std::uint64_t upTo) {
    if (size > kMaxRecordData) {
        throw std::length_error("a chunk's data are too large for the chunk store");
    }
    if (fill_ != kNone && blocks_[fill_].capacity - blocks_[fill_].used >= size) {
        reserved_ = fill_;
        return blocks_[fill_].data + blocks_[fill_].used;
    }
    if (size == 0) {
        reserved_ = kNone;
        return nullptr;
    }
    // A new block: as large as the data held so far (so that the blocks' slack stays a part of
    // what they hold), from kFirstBlockBytes up to kBlockBytes, no larger than the data to come,
    // and at least this record's. A record too large for such a block has one of its own, and
    // the block being filled goes on with the records after it.
    const std::size_t grown = std::clamp(held_, kFirstBlockBytes, kBlockBytes);
    const std::size_t bound = upTo < grown ? static_cast<std::size_t>(upTo) : grown;
    const std::size_t capacity = std::max(size, bound);
    blocks_.reserve(blocks_.size() + 1);
    Block block;
    block.owned.reset(new std::uint8_t[capacity]);
    block.data = block.owned.get();
    block.capacity = capacity;
    reserved_ = AddBlock(std::move(block));
    if (size < bound) {
        fill_ = reserved_;
    }
    return blocks_[reserved_].data;
}

std::uint64_t ChunkStore::Take(std::int32_t length, std::string_view type, std::size_t size,
                               std::int32_t crc) {
    // Every index and ordinal below kNoEntry fits the 4-byte fields: the ordinal of a new key is
    // at most one more than the records stored.
    const std::size_t records = crcs_.size();
    if (records >= kNoEntry - 1) {
        throw std::length_error("the chunk store holds as many records as it can number");
    }
    const bool overlap = KeysMayOverlap(type);
    const Index runIndex = RunOf(type);
    Run& run = runs_[runIndex];
    std::uint64_t n = run.next;
    // Where no key of another type can read as this type's, the run's next ordinal is free and no
    // key is formed; otherwise each candidate is looked up whole.
    if (overlap) {
        while (PlaceOf(KeyOf(run.type, n)).stretch != kNone) {
            ++n;
        }
    }
    // The data were written at the end of the reserved block (ReserveData).
    const std::size_t at = size > 0 ? blocks_[reserved_].used : 0;
    bool extends = false;
    if (!stretches_.empty()) {
        const Stretch& last = stretches_.back();
        const std::uint64_t count = records - last.first;
        extends = last.run == runIndex && last.ordinal + count == n && last.length == length &&
                  last.size == size &&
                  (size == 0 || (last.block == reserved_ && last.offset + count * size == at));
    }
    if (extends) {
        crcs_.push_back(crc);
    } else {
        if (run.stretches.size() == run.stretches.capacity()) {
            run.stretches.reserve(std::max<std::size_t>(4, 2 * run.stretches.capacity()));
        }
        Stretch stretch;
        stretch.first = static_cast<Index>(records);
        stretch.run = runIndex;
        stretch.ordinal = static_cast<std::uint32_t>(n);
        stretch.length = length;
        stretch.size = static_cast<std::uint32_t>(size);
        if (size > 0) {
            stretch.block = static_cast<std::uint32_t>(reserved_);
            stretch.offset = static_cast<std::uint32_t>(at);
        }
        crcs_.push_back(crc);
        try {
            stretches_.push_back(stretch);
        } catch (...) {
            crcs_.pop_back();
            throw;
        }
        run.stretches.push_back(static_cast<Index>(stretches_.size() - 1)); // room reserved
    }
    if (size > 0) {
        blocks_[reserved_].used += size;
    }
    held_ += size;
    run.next = n + 1;
    return n;
}

std::string ChunkStore::Add(const ChunkView& chunk) {
    const std::size_t size = chunk.ChkData.size();
    std::uint8_t* room = ReserveData(size, std::numeric_limits<std::uint64_t>::max());
    if (size > 0) {
        std::memcpy(room, chunk.ChkData.data(), size);
    }
    return KeyOf(chunk.ChkType, Take(chunk.ChkLength, chunk.ChkType, size, chunk.ChkCRC));
}

std::string ChunkStore::Add(PNGCHUNK&& chunk) {
    const std::size_t size = chunk.ChkData.size();
    if (size < kAdoptBytes) {
        return Add(ChunkView(chunk));
    }
    if (size > kMaxRecordData) {
        throw std::length_error("a chunk's data are too large for the chunk store");
    }
    blocks_.reserve(blocks_.size() + 1);
    Block block;
    block.adopted = std::move(chunk.ChkData);
    block.data = block.adopted.data();
    block.capacity = size;
    reserved_ = AddBlock(std::move(block));
    try {
        return KeyOf(chunk.ChkType, Take(chunk.ChkLength, chunk.ChkType, size, chunk.ChkCRC));
    } catch (...) {
        // The data stay with the record the caller gave.
        chunk.ChkData = std::move(blocks_.back().adopted);
        blocks_.pop_back();
        throw;
    }
}

void ChunkStore::AddReserved(std::int32_t ChkLength, std::string_view ChkType, std::size_t size,
                             std::int32_t ChkCRC) {
    Take(ChkLength, ChkType, size, ChkCRC);
}

bool ChunkStore::KeyExists(const std::string& key) const {
    return PlaceOf(key).stretch != kNone;
}

std::optional<ChunkView> ChunkStore::Find(const std::string& key) const {
    const Place place = PlaceOf(key);
    if (place.stretch == kNone) {
        return std::nullopt;
    }
    return ViewOf(place);
}

std::vector<ChunkView> ChunkStore::Numbered(const std::string& type) const {
    std::vector<ChunkView> records;
    if (KeysMayOverlap(type)) {
        for (std::uint64_t n = 1;; ++n) {
            const Place place = PlaceOf(KeyOf(type, n));
            if (place.stretch == kNone) {
                return records;
            }
            records.push_back(ViewOf(place));
        }
    }
    if (const Run* run = FindRun(type)) {
        records.reserve(static_cast<std::size_t>(run->next - 1));
    }
    ForEachNumbered(type, [&records](const ChunkView& record) { records.push_back(record); });
    return records;
}

bool KeyExists(const ChunkStore& store, const std::string& key) {
    return store.KeyExists(key);
}

bool HasHeader(const ChunkStore& store) {
    return store.KeyExists("IHDR1");
}

} // namespace orvane
