// Loads a PNG file with Orvane, prints each event as it happens and then the image's properties,
// and draws the image over a checkerboard on a software device context. With a second argument
// the drawing is saved there as a BMP file.
//
//   orvane_example FILE [OUT.bmp]
#include <orvane/image/cpng.h>
#include <orvane/platform/soft_device.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>

namespace {

// Prints what the object reports while it loads.
class EventPrinter : public orvane::cPNGEvents {
public:
    // Prints the stated length beside the size of the data actually delivered, so that a
    // difference between the two shows in the output.
    void ChunkFound(std::string& ChkName, std::int32_t& ChkLength, orvane::Bytes& ChkData,
                    std::int32_t& ChkCRC) override {
        // Room for 0x, eight hexadecimal digits and the terminating null.
        char crc[11];
        std::snprintf(crc, sizeof crc, "0x%08x", static_cast<unsigned>(ChkCRC));
        std::cout << "ChunkFound    " << ChkName << "  length " << ChkLength << "  data "
                  << ChkData.size() << " bytes  crc " << crc << "\n";
    }

    void LoadProgress(std::int32_t& Max, std::int32_t& Value) override {
        std::cout << "LoadProgress  " << Value << " of " << Max << "\n";
    }
};

// Values outside the listed ones fall through the switch to the text at the end, so the caller can
// print whatever it was given.
const char* ResultName(orvane::PNGErrorContants result) {
    switch (result) {
    case orvane::pngeSucceeded:
        return "pngeSucceeded";
    case orvane::pngeFileNotFound:
        return "pngeFileNotFound";
    case orvane::pngeOpenError:
        return "pngeOpenError";
    case orvane::pngeInvalidFile:
        return "pngeInvalidFile";
    }
    return "unknown result";
}

} // namespace

// Loads, reports, draws and optionally saves, leaving at the first step that fails. The exit
// status tells the failures apart: 64 for wrong arguments, 4 for a LoadError or a surface problem,
// 73 for a BMP that cannot be written, and otherwise the load's own result code.
int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: orvane_example FILE [OUT.bmp]\n";
        return 64;
    }
    const std::string file = argv[1];

    orvane::cPNG png;
    EventPrinter printer;
    // The printer is registered before LoadFile because the events are raised during the load; the
    // cookie is what Unadvise needs to end the connection.
    const orvane::cPNG::Cookie cookie = png.Advise(printer);

    orvane::PNGErrorContants result;
    // Failures arrive in two ways: a LoadError is caught here and ends the program at once, while
    // other outcomes come back as a result code and are examined after the properties are printed.
    try {
        result = png.LoadFile(file);
    } catch (const orvane::LoadError& e) {
        std::cerr << file << ": " << e.what() << "\n";
        return 4;
    }
    png.Unadvise(cookie);

    std::cout << "result        " << ResultName(result) << "\n"
              << "Width         " << png.Width() << "\n"
              << "Height        " << png.Height() << "\n"
              << "BitDepth      " << png.BitDepth() << "\n"
              << "ColorType     " << static_cast<int>(png.ColorType()) << "\n"
              << "Interlaced    " << (png.Interlaced() ? "true" : "false") << "\n";
    // Tested only after the properties are out, so a load that returns another code still shows
    // what the object holds.
    if (result != orvane::pngeSucceeded) {
        std::cerr << file << ": not loaded (" << ResultName(result) << ")\n";
        return static_cast<int>(result);
    }

    const orvane::BITMAPINFOHEADER& bitmap = png.Bitmap().Header;
    std::cout << "bitmap        " << bitmap.biWidth << " x " << bitmap.biHeight << ", "
              << bitmap.biBitCount << " bits, " << png.Bitmap().Palette.size()
              << " palette entries\n";
    // A bit count of 0 marks a bitmap without pixels. It is a successful end, and leaving here
    // means no surfaces are created for it.
    if (bitmap.biBitCount == 0) {
        std::cout << "nothing to draw: the image holds no pixels\n";
        return 0;
    }

    // Two surfaces of the image's size showing a grey-and-white checkerboard; the image is drawn
    // over the first at its top-left corner, the second shows what it covered.
    const orvane::soft::Pixel grey = orvane::soft::MakePixel(204, 204, 204);
    const orvane::soft::Pixel white = orvane::soft::MakePixel(255, 255, 255);
    orvane::soft::SurfaceDC surface(png.Width(), png.Height());
    orvane::soft::SurfaceDC background(png.Width(), png.Height());
    if (!surface || !background) {
        std::cerr << file << ": no surface of " << png.Width() << " x " << png.Height() << "\n";
        return 4;
    }
    orvane::soft::FillChecker(surface.hdc(), 8, grey, white);
    // Both surfaces get the same pattern, so that after the drawing any difference between them
    // comes from the image.
    orvane::soft::FillChecker(background.hdc(), 8, grey, white);
    png.DrawToDC(surface.hdc(), 0, 0);

    orvane::soft::SurfacePixels drawn;
    orvane::soft::SurfacePixels covered;
    if (!orvane::soft::ReadSurface(surface.hdc(), drawn) ||
        !orvane::soft::ReadSurface(background.hdc(), covered)) {
        std::cerr << "the surfaces cannot be read\n";
        return 4;
    }
    std::size_t changed = 0;
    // The surfaces have the same size, so one index names the same place in both. An image pixel
    // that happens to equal the checkerboard beneath it is not counted as changed.
    for (std::size_t i = 0; i < drawn.pixels.size(); ++i) {
        changed += drawn.pixels[i] != covered.pixels[i] ? 1 : 0;
    }
    const orvane::soft::Pixel corner = drawn.At(0, 0);
    // Room for the hash sign, three pairs of hexadecimal digits and the terminating null.
    char rgb[8];
    std::snprintf(rgb, sizeof rgb, "#%02x%02x%02x", orvane::soft::Red(corner),
                  orvane::soft::Green(corner), orvane::soft::Blue(corner));
    std::cout << "drawn         " << drawn.width << " x " << drawn.height
              << " over a checkerboard: " << changed << " pixels changed, top left " << rgb << "\n";

    if (argc == 3) {
        if (!orvane::soft::SaveBmp(surface.hdc(), argv[2])) {
            std::cerr << argv[2] << ": cannot be written\n";
            return 73;
        }
        std::cout << "saved         " << argv[2] << "\n";
    }
    return 0;
}
