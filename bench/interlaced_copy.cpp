// The interlaced copies of corpus files that the benchmark's interlaced group times: each image
// read with libpng as stored and written again by libpng with Adam7 interlacing.
#include <csetjmp>
#include <cstdio>

#include <png.h>

#include "bench/peers.h"

namespace orvane::bench {

namespace {

// The message stays empty until something fails. WriteInterlacedCopy relies on that and reports
// "libpng failed" when no text was left, for instance when a struct could not be created.
struct Failure {
    char message[200] = {};
};

// libpng requires that its error handler does not return, so this one ends in a jump to the setjmp
// armed on the same struct. The text is copied first, cut to 199 characters and a terminator.
void OnError(png_structp png, png_const_charp message) {
    auto* failure = static_cast<Failure*>(png_get_error_ptr(png));
    std::snprintf(failure->message, sizeof failure->message, "%s", message);
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// Holds no object with a destructor: libpng's errors jump back to the setjmps below.
bool Read(png_structp png, png_infop info, std::FILE* file) {
    // setjmp gives 0 when armed and comes back as 1 from OnError, so a failure in any call below
    // ends here.
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_init_io(png, file);
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    return true;
}

// Copies header, palette, transparency and rows from the reader's info into the writer's. The rows
// are shared by pointer, so the reader has to live until the write is done.
bool Write(png_structp reader, png_infop from, png_structp png, png_infop info, std::FILE* file) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int depth = 0;
    int colorType = 0;
    // The stored interlace method is not asked for, since the copy sets Adam7 whatever the source
    // had.
    png_get_IHDR(reader, from, &width, &height, &depth, &colorType, nullptr, nullptr, nullptr);
    png_set_IHDR(png, info, width, height, depth, colorType, PNG_INTERLACE_ADAM7,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_colorp palette = nullptr;
    int entries = 0;
    if (png_get_PLTE(reader, from, &palette, &entries) == PNG_INFO_PLTE) {
        png_set_PLTE(png, info, palette, entries);
    }
    png_bytep alphas = nullptr;
    int alphaCount = 0;
    png_color_16p key = nullptr;
    // A palette image yields a list of alphas here, a grey or truecolour one a single key colour;
    // both are passed on.
    if (png_get_tRNS(reader, from, &alphas, &alphaCount, &key) == PNG_INFO_tRNS) {
        png_set_tRNS(png, info, alphas, alphaCount, key);
    }
    png_set_rows(png, info, png_get_rows(reader, from));
    png_init_io(png, file);
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    return true;
}

} // namespace

bool WriteInterlacedCopy(const std::string& from, const std::string& to, std::string& error) {
    Failure failure;
    std::FILE* in = std::fopen(from.c_str(), "rb");
    if (in == nullptr) {
        error = "cannot open " + from;
        return false;
    }
    png_structp reader =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &failure, OnError, OnWarning);
    png_infop read = reader != nullptr ? png_create_info_struct(reader) : nullptr;
    bool ok = read != nullptr && Read(reader, read, in);
    // The decoded rows are held by the reader's info by now, so the input can be closed before the
    // output is opened.
    std::fclose(in);
    if (ok) {
        std::FILE* out = std::fopen(to.c_str(), "wb");
        if (out == nullptr) {
            std::snprintf(failure.message, sizeof failure.message, "cannot create the copy");
            ok = false;
        } else {
            png_structp writer =
                png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, OnError, OnWarning);
            png_infop write = writer != nullptr ? png_create_info_struct(writer) : nullptr;
            ok = write != nullptr && Write(reader, read, writer, write, out);
            png_destroy_write_struct(&writer, &write);
            // fclose stands first so that it runs even after a failed write, and its own failure
            // to flush also counts.
            ok = std::fclose(out) == 0 && ok;
        }
    }
    png_destroy_read_struct(&reader, &read, nullptr);
    if (!ok) {
        error = failure.message[0] != 0 ? failure.message : "libpng failed";
    }
    return ok;
}

} // namespace orvane::bench
