// Writes what the native build gives, for the Windows tests to compare with under Wine:
//   loads.txt   every PNG of the suite loaded in turn into one object: the result (or the error
//               kind), the five properties afterwards and every event with the properties as a
//               listener reads them at that moment;
//   scenes.txt  drawing scenes (image, position) on a checkerboard surface, each with the file
//               of the surface's pixels after DrawToDC on the software device;
//   bad-idat.png  a file whose image data does not inflate.
// Usage: orvane_windows_expectations SUITE_DIR OUT_DIR
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "image/cpng.h"
#include "platform/soft_device.h"
#include "tests/windows/expectation_format.h"

namespace fs = std::filesystem;
using namespace orvane;

namespace {

class Recorder : public cPNGEvents {
public:
    Recorder(const cPNG& image, std::ostream& out) : image_(image), out_(out) {}

    void ChunkFound(std::string& name, std::int32_t& length, Bytes& data,
                    std::int32_t& crc) override {
        out_ << win::ChunkLine(name, length, crc, data) << ' ' << Properties() << '\n';
    }
    void LoadProgress(std::int32_t& max, std::int32_t& value) override {
        out_ << win::ProgressLine(max, value) << ' ' << Properties() << '\n';
    }

private:
    std::string Properties() const {
        return win::PropertiesText(image_.Width(), image_.Height(), image_.BitDepth(),
                                   image_.ColorType(), image_.Interlaced());
    }
    const cPNG& image_;
    std::ostream& out_;
};

std::string KindName(LoadError::Kind kind) {
    switch (kind) {
    case LoadError::Kind::OutOfMemory:
        return "OutOfMemory";
    case LoadError::Kind::ReadFault:
        return "ReadFault";
    case LoadError::Kind::ImageData:
        break;
    }
    return "ImageData";
}

std::vector<fs::path> SuiteFiles(const fs::path& dir) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() == ".png") {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

bool WriteLoads(const fs::path& suite, const fs::path& out) {
    std::ofstream file(out / "loads.txt", std::ios::binary);
    cPNG image;
    Recorder recorder(image, file);
    image.Advise(recorder);
    for (const fs::path& png : SuiteFiles(suite)) {
        file << "file " << png.filename().string() << '\n';
        std::string result;
        try {
            result = win::ResultText(image.LoadFile(png.string()));
        } catch (const LoadError& e) {
            result = win::ErrorText(KindName(e.kind()));
        }
        file << result << '\n'
             << "after "
             << win::PropertiesText(image.Width(), image.Height(), image.BitDepth(),
                                    image.ColorType(), image.Interlaced())
             << '\n';
    }
    return static_cast<bool>(file);
}

// Images of every drawing path: blended (RGBA, grey with alpha, palette with tRNS) and plain
// (1, 2, 4 and 8-bit palettes and greys, 24-bit colour, grey and colour with tRNS), tiny and
// odd widths.
const char* const kSceneImages[] = {
    "basn6a08.png", "basn6a16.png", "basn4a08.png", "basn4a16.png", "tbbn3p08.png",
    "tbrn2c08.png", "tbbn0g04.png", "basn3p01.png", "basn3p02.png", "basn3p04.png",
    "basn3p08.png", "basn0g01.png", "basn0g02.png", "basn0g16.png", "basn2c08.png",
    "basn2c16.png", "s01n3p01.png", "s05n3p02.png", "s07i3p02.png",
};

struct Position {
    std::int32_t x, y;
};
// At the origin, inside, and partly outside on each side.
const Position kPositions[] = {{0, 0}, {13, 7}, {-11, 20}, {45, -9}};

bool WriteScenes(const fs::path& suite, const fs::path& out) {
    std::ofstream list(out / "scenes.txt", std::ios::binary);
    list << win::SurfaceLine() << '\n';
    int n = 0;
    for (const char* name : kSceneImages) {
        if (!fs::exists(suite / name)) {
            std::cerr << "missing " << (suite / name) << '\n';
            return false;
        }
        for (const Position& at : kPositions) {
            cPNG image;
            if (image.LoadFile((suite / name).string()) != pngeSucceeded) {
                std::cerr << "cannot load " << name << '\n';
                return false;
            }
            soft::SurfaceDC surface(win::kSurfaceWidth, win::kSurfaceHeight);
            soft::FillChecker(surface.hdc(), win::kCheckerSquare, win::kCheckerFirst,
                              win::kCheckerSecond);
            image.DrawToDC(surface.hdc(), at.x, at.y);
            soft::SurfacePixels pixels;
            if (!soft::ReadSurface(surface.hdc(), pixels)) {
                return false;
            }
            const std::string file = "scene" + std::to_string(n++) + ".bin";
            std::ofstream bin(out / file, std::ios::binary);
            for (const soft::Pixel p : pixels.pixels) {
                const char bytes[4] = {static_cast<char>(p), static_cast<char>(p >> 8),
                                       static_cast<char>(p >> 16), 0};
                bin.write(bytes, 4);
            }
            list << "scene " << name << ' ' << at.x << ' ' << at.y << ' ' << file << '\n';
            if (!bin) {
                return false;
            }
        }
    }
    return static_cast<bool>(list);
}

// Signature, an 8 x 8 grey IHDR, an IDAT that is no zlib stream, IEND. CRCs are never checked.
bool WriteBadImageData(const fs::path& out) {
    const unsigned char bytes[] = {
        137,
        80,
        78,
        71,
        13,
        10,
        26,
        10, // signature
        0,
        0,
        0,
        13,
        'I',
        'H',
        'D',
        'R',
        0,
        0,
        0,
        8,
        0,
        0,
        0,
        8,
        8,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        4,
        'I',
        'D',
        'A',
        'T',
        1,
        2,
        3,
        4,
        0,
        0,
        0,
        0, // not
           // zlib
        0,
        0,
        0,
        0,
        'I',
        'E',
        'N',
        'D',
        0xAE,
        0x42,
        0x60,
        0x82,
    };
    std::ofstream file(out / "bad-idat.png", std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes), sizeof bytes);
    return static_cast<bool>(file);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: orvane_windows_expectations SUITE_DIR OUT_DIR\n";
        return 2;
    }
    const fs::path suite = argv[1];
    const fs::path out = argv[2];
    std::error_code ec;
    fs::create_directories(out, ec);
    if (!fs::is_directory(suite) || ec) {
        std::cerr << "no suite at " << suite << " or cannot create " << out << '\n';
        return 2;
    }
    if (!WriteLoads(suite, out) || !WriteScenes(suite, out) || !WriteBadImageData(out)) {
        std::cerr << "writing the expectations failed\n";
        return 1;
    }
    return 0;
}
