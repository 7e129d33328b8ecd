// DrawToDC on a 32-bit DIB section, against the native software device's images.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "tests/windows/expectation_format.h"
#include "tests/windows/suite_support.h"
#include "tests/windows/suites.h"

namespace orvane::wintest {

// Replays the scene lines of scenes.txt: a new object loads the suite image, draws it on a DIB
// section just filled with the checkerboard, and the whole surface is compared with the stored
// native pixels, so stray painting outside the image shows up too. After the scenes, an object
// with nothing loaded must leave the checkerboard alone, and a loaded one must accept handle 0.
void Draw(const std::string& expected, const std::string& suite) {
    const std::vector<std::string> scenes = ReadLines(expected + "\\scenes.txt");
    Check(!scenes.empty() && scenes[0] == win::SurfaceLine(), "the scenes' surface");
    int index = 0;
    for (const std::string& line : scenes) {
        std::istringstream in(line);
        std::string word, name, file;
        LONG x = 0, y = 0;
        // The first line is skipped here as well: "surface 64 48" reads as word, name and x, and
        // then has nothing left for y.
        if (!(in >> word >> name >> x >> y >> file) || word != "scene") {
            continue;
        }
        // Half the scenes by vtable, half by name.
        const bool byName = index++ % 2 == 1;
        const std::string what = name + " at " + std::to_string(x) + "," + std::to_string(y);
        std::ifstream bin(expected + "\\" + file, std::ios::binary);
        std::vector<char> want((std::istreambuf_iterator<char>(bin)),
                               std::istreambuf_iterator<char>());
        // 64 x 48 pixels of 4 bytes make 12288. A missing file reads as no bytes and is skipped,
        // which keeps the indexing below in range.
        if (!Check(want.size() == 4u * win::kSurfaceWidth * win::kSurfaceHeight,
                   "expected image of " + what)) {
            continue;
        }
        ImageInterface* image = CreateImage();
        if (image == nullptr) {
            return;
        }
        Caller caller(image, byName);
        LONG result = -1;
        Check(caller.LoadFile(SuiteFile(suite, name), result) == S_OK && result == 0,
              "load " + name);
        DibSurface surface(win::kSurfaceWidth, win::kSurfaceHeight);
        if (!Check(surface.ok(), "a DIB section")) {
            image->Release();
            return;
        }
        FillChecker(surface);
        Check(caller.DrawToDC(surface.Handle(), x, y) == S_OK, "DrawToDC " + what);
        int differing = 0;
        std::string first;
        for (std::int32_t py = 0; py < surface.height(); ++py) {
            for (std::int32_t px = 0; px < surface.width(); ++px) {
                const std::size_t at = 4u * static_cast<std::size_t>(py * surface.width() + px);
                // The file holds the low byte first, so E0 80 20 00 becomes 0x002080E0. Each char
                // passes through uint8_t because a signed 0xE0 would spread its sign bit over the
                // higher bytes.
                const std::uint32_t native =
                    static_cast<std::uint8_t>(want[at]) |
                    static_cast<std::uint8_t>(want[at + 1]) << 8 |
                    static_cast<std::uint32_t>(static_cast<std::uint8_t>(want[at + 2])) << 16;
                const std::uint32_t got = surface.At(px, py);
                // The count goes up only where the pixels differ, so the text is written once, for
                // the first difference in row order.
                if (got != native && differing++ == 0) {
                    char buf[96];
                    std::snprintf(buf, sizeof buf, " first at (%ld, %ld): %06lx, native %06lx",
                                  static_cast<long>(px), static_cast<long>(py),
                                  static_cast<unsigned long>(got),
                                  static_cast<unsigned long>(native));
                    first = buf;
                }
            }
        }
        Check(differing == 0, what + (byName ? " (IDispatch)" : " (vtable)") + ": " +
                                  std::to_string(differing) + " pixels differ" + first);
        image->Release();
    }
    // Without this, an expectations file with no readable scene line would pass with nothing
    // compared.
    Check(index > 0, "scenes were drawn");

    // Nothing loaded, or nothing to paint on: nothing happens and nothing fails.
    ImageInterface* image = CreateImage();
    if (image != nullptr) {
        DibSurface surface(win::kSurfaceWidth, win::kSurfaceHeight);
        FillChecker(surface);
        Check(Caller(image, false).DrawToDC(surface.Handle(), 0, 0) == S_OK, "a new object draws");
        bool untouched = true;
        for (std::int32_t py = 0; py < surface.height(); ++py) {
            for (std::int32_t px = 0; px < surface.width(); ++px) {
                untouched = untouched && surface.At(px, py) == win::CheckerPixel(px, py);
            }
        }
        Check(untouched, "a new object paints nothing");
        // The image is loaded first so that the zero handle is the only reason to paint nothing.
        LONG result = -1;
        Caller(image, false).LoadFile(SuiteFile(suite, "basn6a08.png"), result);
        Check(Caller(image, true).DrawToDC(0, 0, 0) == S_OK, "DrawToDC with handle 0 returns");
        image->Release();
    }
}

} // namespace orvane::wintest
