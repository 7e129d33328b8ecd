// A whole load from arbitrary bytes: the bytes become a file, LoadFile runs with listeners whose
// behaviour the input scripts, then the object draws on a small software device.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>

#include "fuzz/harness.h"

namespace orvane::fuzz {
namespace {

// The folder the inputs are written to, one per process, removed at exit.
class Scratch {
public:
    Scratch()
        : dir_(std::filesystem::temp_directory_path() /
               ("orvane-fuzz-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(dir_);
    }
    ~Scratch() {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    std::string Write(const std::string& name, const Bytes& bytes) const {
        const std::filesystem::path path = dir_ / name;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }
    std::string Dir() const { return dir_.string(); }

private:
    std::filesystem::path dir_;
};

struct ListenerThrew {};

// What the listeners of one run share: the object, the script and what happened.
struct Session {
    cPNG& png;
    ByteReader script;
    DrawPlan draw;
    std::string file;
    std::string secondFile;
    std::string missing;
    std::string folder;
    int depth = 0;
    bool nestedLoad = false;
};

class ScriptedListener : public cPNGEvents {
public:
    Session* session = nullptr;
    ScriptedListener* pool = nullptr; // the three listeners of the run
    std::optional<cPNG::Cookie> cookie;

    void Connect() {
        if (!cookie) {
            cookie = session->png.Advise(*this);
        }
    }

    void ChunkFound(std::string& name, std::int32_t& length, Bytes& data,
                    std::int32_t& crc) override {
        ByteReader& in = session->script;
        const std::uint8_t op = in.Byte() % 12;
        switch (op) {
        case 1: {
            static const char* const kNames[] = {"IEND", "",     "IDAT",    "IHDR",
                                                 "PLTE", "tRNS", "IENDIEND"};
            const std::uint8_t pick = in.Byte() % 8;
            if (pick < 7) {
                name = kNames[pick];
            } else {
                const Bytes raw = in.Take(4);
                name.assign(raw.begin(), raw.end());
            }
            break;
        }
        case 2: {
            static constexpr std::int32_t kLengths[] = {0, -1,
                                                        std::numeric_limits<std::int32_t>::max(),
                                                        std::numeric_limits<std::int32_t>::min()};
            const std::uint8_t pick = in.Byte() % 6;
            const std::uint32_t raw = in.U32();
            if (pick < 4) {
                length = kLengths[pick];
            } else if (pick == 4) {
                length = static_cast<std::int32_t>(data.size()) + static_cast<std::int8_t>(raw);
            } else {
                length = static_cast<std::int32_t>(raw); // modular, as C++20 defines it
            }
            break;
        }
        case 3: {
            const std::uint8_t pick = in.Byte() % 4;
            const std::uint16_t value = in.U16();
            if (pick == 0) {
                data.clear();
            } else if (pick == 1) {
                data.resize(value % 4096);
            } else if (pick == 2 && !data.empty()) {
                data[value % data.size()] ^= static_cast<std::uint8_t>(value >> 8 | 1);
            } else {
                data.push_back(static_cast<std::uint8_t>(value));
            }
            break;
        }
        case 4:
            crc = static_cast<std::int32_t>(in.U32());
            break;
        default:
            Common(op, in);
            break;
        }
    }

    void LoadProgress(std::int32_t& max, std::int32_t& value) override {
        Require(max == 4 && value >= 0 && value <= 4, "LoadProgress carries (4, 0 to 4)");
        ByteReader& in = session->script;
        const std::uint8_t op = in.Byte() % 12;
        if (op >= 1 && op <= 4) {
            max = static_cast<std::int32_t>(in.U32());
            value = static_cast<std::int32_t>(in.U32());
        } else {
            Common(op, in);
        }
    }

private:
    // The actions both events share: 5 disconnect, 6 read the properties, 7 draw, 8 load another
    // file, 9 connect a listener of the pool, 10 throw; anything else leaves the event alone.
    void Common(std::uint8_t op, ByteReader& in) {
        cPNG& png = session->png;
        switch (op) {
        case 5:
            if (cookie) {
                Require(png.Unadvise(*cookie), "a connected listener can disconnect itself");
                Require(!png.Unadvise(*cookie), "a cookie disconnects once");
                cookie.reset();
            }
            break;
        case 6:
            ReadProperties();
            break;
        case 7:
            DrawOnDevice(png, session->draw);
            break;
        case 8:
            NestedLoad(in.Byte());
            break;
        case 9:
            pool[in.Byte() % 3].Connect();
            break;
        case 10:
            if (in.Byte() == 0xEE) {
                throw ListenerThrew{};
            }
            break;
        default:
            break;
        }
    }

    void ReadProperties() {
        const cPNG& png = session->png;
        RequireValidOrEmpty(png.Header());
        RequireWellFormed(png.Bitmap());
        Require(png.Width() == png.Header().Width && png.Height() == png.Header().Height &&
                    png.BitDepth() == png.Header().BitDepth &&
                    png.Interlaced() == (png.Header().Interlace != 0),
                "the properties read the header");
        std::size_t entries = 0;
        for (const ChunkStore::Entry& entry : png.Chunks().Entries()) {
            Require(png.Chunks().Find(entry.Key) != nullptr, "every stored key answers a lookup");
            ++entries;
        }
        Require(entries == png.Chunks().size(), "the store's size");
    }

    void NestedLoad(std::uint8_t pick) {
        if (session->depth >= 2) {
            return;
        }
        const std::string* const paths[] = {&session->secondFile, &session->file, &session->missing,
                                            &session->folder};
        ++session->depth;
        session->nestedLoad = true;
        try {
            const PNGErrorContants result = session->png.LoadFile(*paths[pick % 4]);
            Require(result >= pngeSucceeded && result <= pngeInvalidFile, "a known result");
        } catch (const LoadError&) {
        }
        --session->depth;
    }
};

struct Snapshot {
    PNGHEADER header;
    PNGBITMAP bitmap;
    const ChunkStore* chunks;

    explicit Snapshot(const cPNG& png)
        : header(png.Header()), bitmap(png.Bitmap()), chunks(&png.Chunks()) {}
};

bool SameHeader(const PNGHEADER& a, const PNGHEADER& b) {
    return a.Width == b.Width && a.Height == b.Height && a.BitDepth == b.BitDepth &&
           a.ColorType == b.ColorType && a.Compression == b.Compression && a.Filter == b.Filter &&
           a.Interlace == b.Interlace;
}

bool SameBitmap(const PNGBITMAP& a, const PNGBITMAP& b) {
    return a.Header.biWidth == b.Header.biWidth && a.Header.biHeight == b.Header.biHeight &&
           a.Header.biBitCount == b.Header.biBitCount && a.Palette.size() == b.Palette.size() &&
           a.Bits == b.Bits;
}

// One top-level load, with the checks that hold whatever the file is.
void LoadAndCheck(Session& session, const std::string& path) {
    cPNG& png = session.png;
    const Snapshot before(png);
    session.nestedLoad = false;
    std::optional<PNGErrorContants> result;
    std::optional<LoadError::Kind> error;
    bool threw = false;
    try {
        result = png.LoadFile(path);
    } catch (const LoadError& e) {
        error = e.kind();
        Require(std::string(e.what()).find(path) != std::string::npos,
                "an error status names the file");
    } catch (const ListenerThrew&) {
        threw = true;
    }
    RequireValidOrEmpty(png.Header());
    RequireWellFormed(png.Bitmap());
    if (session.nestedLoad || threw) {
        return; // the listeners changed the object in ways of their own
    }
    if (result && *result != pngeSucceeded) {
        Require(SameHeader(before.header, png.Header()) && &png.Chunks() == before.chunks &&
                    SameBitmap(before.bitmap, png.Bitmap()),
                "a load with a result other than success changes nothing");
    }
    if (error) {
        Require(SameBitmap(before.bitmap, png.Bitmap()), "an error status keeps the bitmap");
        if (*error != LoadError::Kind::ImageData) {
            Require(SameHeader(before.header, png.Header()) && &png.Chunks() == before.chunks,
                    "an error while reading changes nothing");
        }
    }
    if (result == pngeSucceeded) {
        const PNGBITMAP& bitmap = png.Bitmap();
        if (png.Interlaced()) {
            Require(bitmap.Bits.empty(), "an interlaced image is not decoded");
        }
        if (!bitmap.Bits.empty()) {
            Require(bitmap.Header.biWidth == png.Width() && bitmap.Header.biHeight == png.Height(),
                    "the bitmap has the header's size");
        }
    }
}

} // namespace
} // namespace orvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvane;
    using namespace orvane::fuzz;
    static const Scratch scratch;

    const LoadInput input = ParseLoadInput(data, size);
    if (FileDeclaresHugeImage(input.file) || FileDeclaresHugeImage(input.secondFile)) {
        return -1; // not worth keeping: the decode would be large by the file's own right
    }

    cPNG png;
    Session session{png,
                    ByteReader(input.script.data(), input.script.size()),
                    input.draw,
                    scratch.Write("first.png", input.file),
                    scratch.Write("second.png", input.secondFile),
                    scratch.Dir() + "/missing.png",
                    scratch.Dir()};
    ScriptedListener pool[3];
    for (ScriptedListener& listener : pool) {
        listener.session = &session;
        listener.pool = pool;
    }
    for (std::uint8_t i = 0; i < input.listeners && i < 3; ++i) {
        pool[i].Connect();
    }

    LoadAndCheck(session, session.file);
    DrawOnDevice(png, input.draw);
    if (!input.secondFile.empty()) {
        LoadAndCheck(session, session.secondFile);
        DrawOnDevice(png, input.draw);
    }
    return 0;
}
