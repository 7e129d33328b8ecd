// A whole load from arbitrary bytes: the bytes become a file, LoadFile runs with listeners whose
// behaviour the input scripts, then the object draws on a small software device.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "fuzz/harness.h"
#include "fuzz/scripted_listener.h"

namespace orvane::fuzz {
namespace {

// The folder the inputs are written to, one per process, removed at exit.
class Scratch {
public:
    // The process id in the name keeps fuzzing jobs that run side by side from overwriting each
    // other's files.
    Scratch()
        : dir_(std::filesystem::temp_directory_path() /
               ("orvane-fuzz-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(dir_);
    }
    ~Scratch() {
        // With an error code to fill, a failed removal is not thrown; an exception leaving a
        // destructor would end the process.
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    std::string Write(const std::string& name, const Bytes& bytes) const {
        const std::filesystem::path path = dir_ / name;
        // The names repeat for every input, so truncation keeps a shorter file from ending in the
        // tail of a longer one. The stream closes on return, before the caller can open the path.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }
    std::string Dir() const { return dir_.string(); }

private:
    std::filesystem::path dir_;
};

// Header and bitmap are copied, but the chunk store is kept only as an address. The checks compare
// that address and do not look at the store's contents.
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
    // Palettes are compared by entry count alone, pixel bytes in full.
    return a.Header.biWidth == b.Header.biWidth && a.Header.biHeight == b.Header.biHeight &&
           a.Header.biBitCount == b.Header.biBitCount && a.Palette.size() == b.Palette.size() &&
           a.Bits == b.Bits;
}

// One top-level load, with the checks that hold whatever the file is.
void LoadAndCheck(Session& session, const std::string& path) {
    cPNG& png = session.png;
    const Snapshot before(png);
    // The session serves both loads, so a flag left by the first would skip the checks of the
    // second.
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
    // These two must hold after any outcome, so they run before the early return for nested loads
    // and listener exceptions.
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
        // After an ImageData error the header and chunk store may differ from before; only the
        // bitmap has to be the old one.
        if (*error != LoadError::Kind::ImageData) {
            Require(SameHeader(before.header, png.Header()) && &png.Chunks() == before.chunks,
                    "an error while reading changes nothing");
        }
    }
    // An empty optional compares unequal to any value, so this block is skipped after an error.
    if (result == pngeSucceeded) {
        const PNGBITMAP& bitmap = png.Bitmap();
        if (png.Interlaced() && !png.Options().DecodeInterlaced) {
            Require(bitmap.Bits.empty(), "an interlaced image is not decoded");
        }
        RequireWithinLimits(bitmap, png.Options());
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
    if (FileDeclaresHugeImage(input.file, input.options) ||
        FileDeclaresHugeImage(input.secondFile, input.options)) {
        return -1; // not worth keeping: the decode would be large by the file's own right
    }

    cPNG png;
    png.SetOptions(input.options);
    // The ByteReader points into input.script without owning it, so input has to outlive the
    // session. Two of the paths are written here; missing.png is only named.
    Session session{png,
                    ByteReader(input.script.data(), input.script.size()),
                    input.draw,
                    scratch.Write("first.png", input.file),
                    scratch.Write("second.png", input.secondFile),
                    scratch.Dir() + "/missing.png",
                    scratch.Dir()};
    ScriptedListener pool[3];
    for (ScriptedListener& listener : pool) {
        // All three entries get their pointers before any of them connects, including those the
        // input leaves unconnected.
        listener.session = &session;
        listener.pool = pool;
    }
    for (std::uint8_t i = 0; i < input.listeners && i < 3; ++i) {
        pool[i].Connect();
    }

    LoadAndCheck(session, session.file);
    DrawOnDevice(png, input.draw);
    // The second load runs on the same object, so its snapshot holds what the first left. After a
    // successful first load, the rules that nothing changes are tested against a filled object.
    if (!input.secondFile.empty()) {
        LoadAndCheck(session, session.secondFile);
        DrawOnDevice(png, input.draw);
    }
    return 0;
}
