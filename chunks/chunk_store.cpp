#include "chunks/chunk_store.h"

#include <charconv>
#include <stdexcept>
#include <utility>

namespace orvane {

namespace {

bool IsDigit(char c) noexcept {
    return c >= '0' && c <= '9';
}

bool EndsWithDigit(std::string_view text) noexcept {
    return !text.empty() && IsDigit(text.back());
}

// `type` followed by n in decimal digits.
std::string KeyOf(const std::string& type, std::uint64_t n) {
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

const ChunkStore::Run* ChunkStore::FindRun(const std::string& type) const {
    if (lastRun_ != kNone && runs_[lastRun_].type == type) {
        return &runs_[lastRun_];
    }
    const auto it = runIndex_.find(type);
    return it == runIndex_.end() ? nullptr : &runs_[it->second];
}

ChunkStore::Run& ChunkStore::RunOf(const std::string& type) {
    if (lastRun_ == kNone || runs_[lastRun_].type != type) {
        const auto [it, added] = runIndex_.try_emplace(type, runs_.size());
        if (added) {
            runs_.push_back(Run{type, {}, 1});
            digitTypes_ = digitTypes_ || EndsWithDigit(type);
        }
        lastRun_ = it->second;
    }
    return runs_[lastRun_];
}

bool ChunkStore::KeysMayOverlap(const std::string& type) const noexcept {
    return digitTypes_ || EndsWithDigit(type);
}

std::size_t ChunkStore::EntryOf(std::string_view key) const {
    // Every stored key is a type followed by an ordinal written without leading zeros; a key
    // reads so at each place where such digits start in its tail, and at most one reading is
    // stored (Add never takes a key that is held).
    std::string type;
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
        type.assign(key.substr(0, at));
        const Run* run = FindRun(type);
        if (run != nullptr && ordinal <= run->byOrdinal.size()) {
            const Index entry = run->byOrdinal[static_cast<std::size_t>(ordinal - 1)];
            if (entry != kNoEntry) {
                return entry;
            }
        }
    }
    return kNone;
}

std::string ChunkStore::Add(PNGCHUNK chunk) {
    // Every index and ordinal below kNoEntry fits the 4-byte fields: the ordinal of a new key is
    // at most one more than the records stored.
    if (entries_.size() >= kNoEntry - 1) {
        throw std::length_error("the chunk store holds as many records as it can number");
    }
    const bool overlap = KeysMayOverlap(chunk.ChkType);
    Run& run = RunOf(chunk.ChkType);
    std::uint64_t n = run.next;
    std::string key = KeyOf(run.type, n);
    // Where no key of another type can read as this type's, the run's next ordinal is free;
    // otherwise each candidate is looked up whole.
    if (overlap) {
        while (EntryOf(key) != kNone) {
            key = KeyOf(run.type, ++n);
        }
    }
    run.next = n + 1;
    run.byOrdinal.resize(static_cast<std::size_t>(n), kNoEntry);
    run.byOrdinal[static_cast<std::size_t>(n - 1)] = static_cast<Index>(entries_.size());
    entries_.push_back(Entry{std::move(chunk), static_cast<std::uint32_t>(n)});
    return key;
}

bool ChunkStore::KeyExists(const std::string& key) const {
    return EntryOf(key) != kNone;
}

const PNGCHUNK* ChunkStore::Find(const std::string& key) const {
    const std::size_t entry = EntryOf(key);
    return entry == kNone ? nullptr : &entries_[entry].Chunk;
}

std::vector<const PNGCHUNK*> ChunkStore::Numbered(const std::string& type) const {
    std::vector<const PNGCHUNK*> records;
    if (KeysMayOverlap(type)) {
        for (std::uint64_t n = 1;; ++n) {
            const std::size_t entry = EntryOf(KeyOf(type, n));
            if (entry == kNone) {
                return records;
            }
            records.push_back(&entries_[entry].Chunk);
        }
    }
    const Run* run = FindRun(type);
    if (run == nullptr) {
        return records;
    }
    records.reserve(run->byOrdinal.size());
    for (const Index entry : run->byOrdinal) {
        if (entry == kNoEntry) {
            break;
        }
        records.push_back(&entries_[entry].Chunk);
    }
    return records;
}

bool KeyExists(const ChunkStore& store, const std::string& key) {
    return store.KeyExists(key);
}

bool HasHeader(const ChunkStore& store) {
    return store.KeyExists("IHDR1");
}

} // namespace orvane
