// orvane_libpng_convert IN.png OUT.bmp [--interlaced]: the peer of `orvane convert` in the
// whole-process comparison. libpng decodes the file into the bitmap the component builds (the
// tests' libpng helper, CRCs ignored as the component ignores them) and the BMP is written with
// the project's BMP head writer, then the rows straight from the bitmap: the same bytes as
// `orvane convert` writes. Exit status 0 when written, 1 when libpng refuses the file or the
// output cannot be written, 64 for a bad command line.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/bmp_file.h"
#include "support/libpng_bitmap.h"

namespace {

int Fail(const std::string& what) {
    std::fprintf(stderr, "orvane_libpng_convert: %s\n", what.c_str());
    return 1;
}

bool WriteAll(std::FILE* out, const orvane::Bytes& bytes) {
    return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
}

} // namespace

int main(int argc, char** argv) {
    const bool interlaced = argc == 4 && std::strcmp(argv[3], "--interlaced") == 0;
    if (argc != 3 && !interlaced) {
        std::fprintf(stderr, "usage: orvane_libpng_convert IN.png OUT.bmp [--interlaced]\n");
        return 64;
    }
    const std::string in = argv[1];
    const std::string out = argv[2];

    std::FILE* file = std::fopen(in.c_str(), "rb");
    if (file == nullptr) {
        return Fail(in + ": cannot be opened");
    }
    orvane::test::LibpngOptions options;
    options.ignoreCrcs = true;
    options.interlaced = interlaced;
    orvane::PNGBITMAP bitmap;
    std::string error;
    const bool decoded = orvane::test::LibpngDecode(file, options, bitmap, error);
    std::fclose(file);
    if (!decoded) {
        return Fail(in + ": " + error);
    }

    // The file's head (the rows are written from the bitmap itself).
    const orvane::Bytes head = orvane::platform::BmpFileHead(bitmap);
    std::FILE* target = out == "-" ? stdout : std::fopen(out.c_str(), "wb");
    if (target == nullptr) {
        return Fail(out + ": cannot be created");
    }
    const bool written = WriteAll(target, head) && WriteAll(target, bitmap.Bits);
    const bool closed = target == stdout ? std::fflush(target) == 0 : std::fclose(target) == 0;
    if (!written || !closed) {
        return Fail(out + ": cannot be written");
    }
    return 0;
}
