#include "chunks/chunk_store.h"

#include <utility>

namespace orvane {

const std::string& ChunkStore::Add(PNGCHUNK chunk) {
    std::uint64_t& next = nextOrdinal_[chunk.ChkType];
    if (next == 0) {
        next = 1;
    }
    std::string key = chunk.ChkType + std::to_string(next);
    while (index_.count(key) != 0) {
        ++next;
        key = chunk.ChkType + std::to_string(next);
    }
    ++next;
    index_.emplace(key, entries_.size());
    entries_.push_back(Entry{std::move(key), std::move(chunk)});
    return entries_.back().Key;
}

bool ChunkStore::KeyExists(const std::string& key) const {
    return index_.count(key) != 0;
}

const PNGCHUNK* ChunkStore::Find(const std::string& key) const {
    const auto it = index_.find(key);
    return it == index_.end() ? nullptr : &entries_[it->second].Chunk;
}

bool KeyExists(const ChunkStore& store, const std::string& key) {
    return store.KeyExists(key);
}

bool HasHeader(const ChunkStore& store) {
    return store.KeyExists("IHDR1");
}

} // namespace orvane
