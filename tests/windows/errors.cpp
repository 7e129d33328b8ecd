// Failures through the server: error HRESULTs with error info, results for missing files, and
// Unicode file names.
#include "tests/windows/expectation_format.h"
#include "tests/windows/suite_support.h"
#include "tests/windows/suites.h"

namespace orvane::wintest {

namespace {

// Drives one object through a good load and then several failing ones, by vtable and by IDispatch,
// and checks what each failure reports and what it leaves behind. Paint is the probe for the
// bitmap: it draws at (3, 2) on a fresh checkerboard and returns the pixels row by row, so two
// calls give equal vectors when the object draws the same image. A last part loads a copy of a
// suite file under a Unicode name.
std::vector<std::uint32_t> Paint(Caller& caller) {
    DibSurface surface(win::kSurfaceWidth, win::kSurfaceHeight);
    FillChecker(surface);
    Check(SUCCEEDED(caller.DrawToDC(surface.Handle(), 3, 2)), "DrawToDC succeeds");
    std::vector<std::uint32_t> pixels;
    for (std::int32_t y = 0; y < surface.height(); ++y) {
        for (std::int32_t x = 0; x < surface.width(); ++x) {
            pixels.push_back(surface.At(x, y));
        }
    }
    return pixels;
}

} // namespace

void Errors(const std::string& expected, const std::string& suite) {
    const std::wstring bad = Wide(expected + "\\bad-idat.png");
    for (const bool byName : {false, true}) {
        const std::string how = byName ? " (IDispatch)" : " (vtable)";
        ImageInterface* image = CreateImage();
        if (image == nullptr) {
            return;
        }
        Caller caller(image, byName);
        LONG result = -1;
        Check(caller.LoadFile(SuiteFile(suite, "basn6a08.png"), result) == S_OK && result == 0,
              "a good file loads" + how);
        // Both snapshots must be taken between the good load and the bad one; the later checks
        // compare against them.
        const std::vector<std::uint32_t> before = Paint(caller);
        const std::string props = caller.Properties();

        std::wstring description;
        const HRESULT hr = caller.LoadFile(bad, result, &description);
        Check(hr == com::kImageDataError, "undecodable image data fails with " + Hex(hr) + how);
        Check(description.find(L"inflate") != std::wstring::npos,
              "the error info says what failed: \"" + Narrow(description) + "\"" + how);
        // The bad file's IHDR says 8 x 8, 8 bits, colour type 0, and these values must show
        // although its IDAT failed.
        Check(caller.Properties() == win::PropertiesText(8, 8, 8, 0, false),
              "the header is the new file's" + how);
        // Properties and pixels part ways after the failure: the first must have changed, the
        // second must match in all 64 x 48 positions.
        Check(props != caller.Properties() && Paint(caller) == before,
              "the bitmap is still the old one" + how);

        // Results, not errors, for files that are missing or no regular files.
        Check(caller.LoadFile(Wide(suite + "\\no-such-file.png"), result) == S_OK && result == 1,
              "a missing file gives pngeFileNotFound" + how);
        Check(caller.LoadFile(Wide(suite), result) == S_OK && result == 2,
              "a folder gives pngeOpenError" + how);
        image->Release();
    }

    // A Unicode file name is opened as such.
    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    // GetTempPathW ends the path with a backslash, so the name is appended directly. The name
    // mixes Latin and CJK letters, which a Western code page cannot hold together.
    const std::wstring copy = std::wstring(temp) + L"orvane-\x00FC\x0149\x65E5\x672C.png";
    // FALSE lets the copy replace a file left by an earlier run.
    if (Check(::CopyFileW(SuiteFile(suite, "basn2c08.png").c_str(), copy.c_str(), FALSE) != 0,
              "copy a suite file to a Unicode name")) {
        ImageInterface* image = CreateImage();
        if (image != nullptr) {
            LONG result = -1;
            Check(Caller(image, false).LoadFile(copy, result) == S_OK && result == 0,
                  "a Unicode file name loads");
            // Each Caller here is a temporary, but the loaded header lives in the object, so the
            // second one sees it.
            Check(Caller(image, true).Properties() == win::PropertiesText(32, 32, 8, 2, false),
                  "with the file's header");
            image->Release();
        }
        ::DeleteFileW(copy.c_str());
    }
}

} // namespace orvane::wintest
