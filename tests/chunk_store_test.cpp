// The keyed chunk store and the object's empty state.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "chunks/chunk_store.h"
#include "image/cpng.h"

namespace orvane {
namespace {

std::vector<std::string> KeysAfterAdding(const std::vector<std::string>& types) {
    ChunkStore store;
    std::vector<std::string> keys;
    for (const auto& type : types) {
        PNGCHUNK chunk;
        chunk.ChkType = type;
        keys.push_back(store.Add(chunk));
    }
    return keys;
}

TEST(ChunkStore, KeysTakeTheSmallestFreeOrdinal) {
    struct Case {
        std::vector<std::string> types;
        std::vector<std::string> keys;
    };
    const Case cases[] = {
        {{"IDAT", "IDAT", "tEXt", "IDAT"}, {"IDAT1", "IDAT2", "tEXt1", "IDAT3"}},
        {{"iDAT", "IDAT", "IDAT"}, {"iDAT1", "IDAT1", "IDAT2"}},
        {{"IHDR", "PLTE", "tRNS", "IEND"}, {"IHDR1", "PLTE1", "tRNS1", "IEND1"}},
        // A type that a listener renamed can take a key that another type's ordinal would form.
        {{"IDAT1", "IDAT", "IDAT", "IDAT", "IDAT", "IDAT", "IDAT", "IDAT", "IDAT", "IDAT", "IDAT",
          "IDAT"},
         {"IDAT11", "IDAT1", "IDAT2", "IDAT3", "IDAT4", "IDAT5", "IDAT6", "IDAT7", "IDAT8", "IDAT9",
          "IDAT10", "IDAT12"}},
        {{"", "", "X"}, {"1", "2", "X1"}},
        {{"A1", "A", "A", "A"}, {"A11", "A1", "A2", "A3"}},
        {{"A", "A1", "A", "A"}, {"A1", "A11", "A2", "A3"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KeysAfterAdding(c.types), c.keys);
    }
}

TEST(ChunkStore, LookupsAreExactAndHoldCopies) {
    ChunkStore store;
    PNGCHUNK chunk;
    chunk.ChkType = "iDAT";
    chunk.ChkLength = 2;
    chunk.ChkData = {1, 2};
    store.Add(chunk);
    chunk.ChkData[0] = 9; // the store keeps its own copy

    EXPECT_TRUE(KeyExists(store, "iDAT1"));
    EXPECT_FALSE(KeyExists(store, "IDAT1"));
    EXPECT_FALSE(KeyExists(store, "idat1"));
    EXPECT_FALSE(KeyExists(store, "iDAT"));
    EXPECT_FALSE(store.Find("IDAT1"));
    ASSERT_TRUE(store.Find("iDAT1"));
    EXPECT_EQ(store.Find("iDAT1")->Data(), (Bytes{1, 2}));
    EXPECT_FALSE(HasHeader(store));

    PNGCHUNK ihdr;
    ihdr.ChkType = "IHDR";
    store.Add(ihdr);
    EXPECT_TRUE(HasHeader(store));
    ASSERT_EQ(store.Entries().size(), 2u);
    EXPECT_EQ(store.Entries()[0].Key(), "iDAT1");
    EXPECT_EQ(store.Entries()[1].Key(), "IHDR1");
}

TEST(ChunkStore, ManyChunksOfOneTypeNumberedInOrder) {
    ChunkStore store;
    PNGCHUNK chunk;
    chunk.ChkType = "IDAT";
    for (int i = 1; i <= 3000; ++i) {
        ASSERT_EQ(store.Add(chunk), "IDAT" + std::to_string(i));
    }
}

// The store against the plain definition: a key is the type followed by the first n from 1 that
// no stored key equals; a lookup finds the record whose key is equal. Types that end in digits,
// or are digits, give keys with more than one reading.
TEST(ChunkStore, KeysLookupsAndNumberedRecordsMatchThePlainDefinition) {
    const std::vector<std::string> types = {"IDAT", "IDAT1", "IDAT11", "IDA", "A", "A1", "", "1"};
    std::mt19937 rng(5);
    for (int round = 0; round < 40; ++round) {
        ChunkStore store;
        std::map<std::string, std::int32_t> reference; // key -> the record's tag (its ChkCRC)
        // Rounds of one type repeated first, as a file of many IDATs gives, then mixed ones.
        const std::size_t kinds = round < 4 ? 1 : types.size();
        for (std::int32_t tag = 0; tag < 150; ++tag) {
            PNGCHUNK chunk;
            chunk.ChkType = types[(round + rng() % kinds) % types.size()];
            chunk.ChkCRC = tag;
            std::string key;
            for (int n = 1;; ++n) {
                key = chunk.ChkType + std::to_string(n);
                if (reference.count(key) == 0) {
                    break;
                }
            }
            reference[key] = tag;
            ASSERT_EQ(store.Add(chunk), key) << "round " << round << ", record " << tag;
        }
        std::vector<std::string> probes = {"IDAT0", "IDAT01", "IDAT", "A0", "0", "", "x1"};
        for (const auto& [key, tag] : reference) {
            probes.push_back(key);
            probes.push_back(key + "1");
        }
        for (const std::string& key : probes) {
            const auto it = reference.find(key);
            const std::optional<ChunkView> found = store.Find(key);
            EXPECT_EQ(store.KeyExists(key), it != reference.end()) << key;
            ASSERT_EQ(found.has_value(), it != reference.end()) << key;
            if (found) {
                EXPECT_EQ(found->ChkCRC, it->second) << key;
            }
        }
        for (const std::string& type : types) {
            std::vector<std::int32_t> expected;
            for (int n = 1; reference.count(type + std::to_string(n)) != 0; ++n) {
                expected.push_back(reference[type + std::to_string(n)]);
            }
            std::vector<std::int32_t> numbered;
            for (const ChunkView& record : store.Numbered(type)) {
                numbered.push_back(record.ChkCRC);
            }
            EXPECT_EQ(numbered, expected) << "round " << round << ", type '" << type << "'";
        }
    }
}

// Records added to a store and to a plain list beside it, each record's data bytes its own, so
// that a view of the wrong record or the wrong bytes shows.
class StoreBeside {
public:
    enum How { kCopied, kMoved, kReserved };
    struct Record {
        std::string type;
        std::size_t size = 0;
        std::int32_t lengthChange = 0; // the length field beside the data's size
        How how = kCopied;
    };

    void Add(const Record& r) {
        PNGCHUNK chunk;
        chunk.ChkType = r.type;
        chunk.ChkLength = static_cast<std::int32_t>(r.size) + r.lengthChange;
        chunk.ChkCRC = static_cast<std::int32_t>(0x5000 + added_.size());
        for (std::size_t j = 0; j < r.size; ++j) {
            chunk.ChkData.push_back(static_cast<std::uint8_t>(added_.size() * 31 + j));
        }
        std::string key;
        for (int n = 1;; ++n) {
            key = r.type + std::to_string(n);
            if (std::find(keys_.begin(), keys_.end(), key) == keys_.end()) {
                break;
            }
        }
        if (r.how == kReserved) {
            std::uint8_t* room = store.ReserveData(r.size, r.size);
            std::copy(chunk.ChkData.begin(), chunk.ChkData.end(), room);
            store.AddReserved(chunk.ChkLength, chunk.ChkType, r.size, chunk.ChkCRC);
        } else {
            PNGCHUNK copy = chunk;
            EXPECT_EQ(r.how == kMoved ? store.Add(std::move(copy)) : store.Add(copy), key);
        }
        added_.push_back(std::move(chunk));
        keys_.push_back(key);
    }

    // The store against the plain list: every record in order with its key, each key's lookup,
    // and the records numbered by each type.
    void Check(const ChunkStore& s) const {
        ASSERT_EQ(s.size(), added_.size());
        for (std::size_t i = 0; i < added_.size(); ++i) {
            SCOPED_TRACE(keys_[i]);
            const ChunkStore::Entry entry = s.Entries()[i];
            EXPECT_EQ(entry.Key(), keys_[i]);
            ExpectSame(entry.Chunk, added_[i]);
            const std::optional<ChunkView> found = s.Find(keys_[i]);
            ASSERT_TRUE(found);
            ExpectSame(*found, added_[i]);
        }
        for (const PNGCHUNK& record : added_) {
            std::vector<std::int32_t> expected;
            for (int n = 1;; ++n) {
                const auto at =
                    std::find(keys_.begin(), keys_.end(), record.ChkType + std::to_string(n));
                if (at == keys_.end()) {
                    break;
                }
                expected.push_back(added_[static_cast<std::size_t>(at - keys_.begin())].ChkCRC);
            }
            std::vector<std::int32_t> numbered, visited;
            for (const ChunkView& view : s.Numbered(record.ChkType)) {
                numbered.push_back(view.ChkCRC);
            }
            s.ForEachNumbered(record.ChkType, [&visited](const ChunkView& view) {
                visited.push_back(view.ChkCRC);
            });
            EXPECT_EQ(numbered, expected) << record.ChkType;
            EXPECT_EQ(visited, expected) << record.ChkType;
        }
    }

    ChunkStore store;

private:
    static void ExpectSame(const ChunkView& view, const PNGCHUNK& record) {
        EXPECT_EQ(view.ChkType, record.ChkType);
        EXPECT_EQ(view.ChkLength, record.ChkLength);
        EXPECT_EQ(view.ChkCRC, record.ChkCRC);
        EXPECT_EQ(view.Data(), record.ChkData);
    }

    std::vector<PNGCHUNK> added_;
    std::vector<std::string> keys_;
};

// Records of one type whose ordinals, length fields and sizes follow one another, their data back
// to back, are held as one stretch: each record of it, and each record around where a stretch
// ends, reads as it was added, before and after the store is copied and both are added to.
TEST(ChunkStore, RecordsReadAsAddedWhereStretchesFormAndEnd) {
    using R = StoreBeside::Record;
    const auto repeat = [](std::vector<R> records, const R& r, int times) {
        records.insert(records.end(), static_cast<std::size_t>(times), r);
        return records;
    };
    const R idat{"IDAT", 5, 0, StoreBeside::kReserved};
    struct Case {
        const char* name;
        std::vector<R> records;
    };
    const Case cases[] = {
        {"equal records", repeat({}, idat, 12)},
        // The last: no data under the length field of the records before.
        {"a different size",
         {idat, idat, idat, {"IDAT", 6}, idat, idat, {"IDAT", 4}, idat, {"IDAT", 0, 5}}},
        {"a length field changed, the size the same",
         {idat, idat, {"IDAT", 5, 1}, idat, {"IDAT", 5, -5}, idat}},
        {"another type between", {idat, idat, {"tEXt", 5}, idat, idat, {"IDAT", 5, 0}}},
        // IDAT1's key IDAT11 leaves a gap in the IDATs' ordinals.
        {"a key of another type that reads the same", repeat({{"IDAT1", 5}}, idat, 13)},
        {"a type renamed", {idat, {"IDAT ", 5}, {"IDAT", 5, 0, StoreBeside::kCopied}, idat}},
        // Records of 1000 bytes fill blocks of 4 KiB: the stretch ends where a block does.
        {"blocks' ends", repeat({}, {"IDAT", 1000}, 14)},
        {"data given over as blocks",
         {idat,
          {"IDAT", ChunkStore::kAdoptBytes, 0, StoreBeside::kMoved},
          {"IDAT", ChunkStore::kAdoptBytes, 0, StoreBeside::kMoved},
          idat,
          idat,
          {"IDAT", 5, 0, StoreBeside::kMoved}}},
        {"empty records", {{"IEND", 0}, {"IEND", 0}, {"IEND", 0, 3}, {"IEND", 0}, {"IEND", 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoreBeside beside;
        for (const R& r : c.records) {
            beside.Add(r);
        }
        beside.Check(beside.store);

        StoreBeside copied = beside;
        copied.Check(copied.store);
        // Added to after the copy, each goes on alone: the copy's next records start a block.
        for (StoreBeside* s : {&beside, &copied}) {
            s->Add(c.records.back());
            s->Add(c.records.front());
            s->Add(idat);
            s->Check(s->store);
        }
    }
}

TEST(ImageObject, NewObjectIsEmpty) {
    const cPNG png;
    EXPECT_EQ(png.Width(), 0);
    EXPECT_EQ(png.Height(), 0);
    EXPECT_EQ(png.BitDepth(), 0);
    EXPECT_EQ(png.ColorType(), 0);
    EXPECT_FALSE(png.Interlaced());
    EXPECT_FALSE(png.HasHeader());
    EXPECT_TRUE(png.Chunks().empty());
    const PNGBITMAP& bitmap = png.Bitmap();
    EXPECT_EQ(bitmap.Header.biSize, 0u);
    EXPECT_EQ(bitmap.Header.biWidth, 0);
    EXPECT_EQ(bitmap.Header.biBitCount, 0);
    EXPECT_TRUE(bitmap.Palette.empty());
    EXPECT_TRUE(bitmap.Bits.empty());
}

TEST(ImageObject, AdviseHandsOutDistinctCookiesAndUnadviseChecksThem) {
    cPNG png;
    cPNGEvents a, b;
    const auto ca = png.Advise(a);
    const auto cb = png.Advise(b);
    EXPECT_NE(ca, 0u);
    EXPECT_NE(ca, cb);
    EXPECT_TRUE(png.Unadvise(ca));
    EXPECT_FALSE(png.Unadvise(ca));
    EXPECT_FALSE(png.Unadvise(0));
    EXPECT_TRUE(png.Unadvise(cb));
}

} // namespace
} // namespace orvane
