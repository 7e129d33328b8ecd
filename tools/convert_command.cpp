// orvane convert FILE OUT: the bitmap a load leaves, written as a BMP file (its rows as held) or
// as a PAM, PPM or PGM file, by the output's extension or --format.
#include <memory>
#include <new>

#include "platform/bmp_file.h"
#include "platform/output_file.h"
#include "tools/command.h"
#include "tools/decode_switches.h"
#include "tools/exit_status.h"
#include "tools/image_formats.h"
#include "tools/input.h"
#include "tools/load_report.h"
#include "tools/messages.h"
#include "tools/output_target.h"

namespace orvane::tool {

namespace {

struct ConvertOptions {
    std::string file;
    std::string output;
    // Empty when --format was not given, which RunConvert passes on as nullopt.
    std::string format;
    bool force = false;
    DecodeSwitches decode;
};

int CannotWrite(const std::string& output, const std::string& why) {
    Complain(DisplayOutputName(output) + ": cannot be written: " + why);
    return kExitCantCreate;
}

// Settles the format and the output before loading, so a request that cannot be met costs no
// decoding. Each failure up to the write returns with its own exit status before WriteOutput is
// reached.
int RunConvert(const ConvertOptions& options, const ToolSettings& settings) {
    // Filled by whichever step fails: FormatOfOutput here, or NetpbmFile once the image is loaded.
    std::string problem;
    // The format was checked while parsing.
    const std::optional<ImageFormat> format = FormatOfOutput(
        options.output, options.format.empty() ? std::nullopt : FormatNamed(options.format),
        problem);
    if (!format) {
        Complain(DisplayOutputName(options.output) + ": " + problem + "; nothing was written");
        return kExitUsage;
    }
    const std::string refusal = OutputRefusal(options.file, options.output, options.force);
    if (!refusal.empty()) {
        Complain(refusal + "; nothing was written");
        return kExitCantCreate;
    }
    cPNG png;
    const LoadReport report = LoadInput(png, options.file, options.decode, settings);
    if (report.result != pngeSucceeded) {
        return ReportFailure(options.file, report);
    }
    // A load can succeed and still hold no pixels, as an interlaced image does without
    // --interlaced. Both branches below need the rows, so this has to be tested apart from the
    // result.
    if (png.Bitmap().Bits.empty()) {
        return ReportNoPixels(options.file, png, "write", options.output);
    }
    const PNGBITMAP& bitmap = png.Bitmap();
    platform::WriteOutcome written;
    if (*format == ImageFormat::Bmp) {
        // The rows are written from the bitmap itself, after their head: no copy of the file.
        const Bytes head = platform::BmpFileHead(bitmap);
        // The views own nothing: head and png must both stay alive until WriteOutput returns.
        // Their order is the order of the file, head first and rows after it.
        const platform::ByteView file[] = {head, bitmap.Bits};
        written = platform::WriteOutput(options.output, file, TestWatch());
    } else {
        // Declared outside the try block because the view handed to WriteOutput below still refers
        // to these bytes.
        std::optional<Bytes> file;
        try {
            // Unlike the BMP branch, this builds the complete file in memory next to the bitmap,
            // so a large image can run out here although its load succeeded.
            file = NetpbmFile(bitmap, *format, problem);
        } catch (const std::bad_alloc&) {
            Complain("not enough memory for the file's bytes; " +
                     DisplayOutputName(options.output) + " was not written");
            return kExitOutOfMemory;
        }
        // No value means that this bitmap could not be turned into the chosen format, and problem
        // says why.
        if (!file) {
            Complain(DisplayName(options.file) + ": " + problem + "; " +
                     DisplayOutputName(options.output) + " was not written");
            return kExitCantCreate;
        }
        const platform::ByteView whole[] = {*file};
        written = platform::WriteOutput(options.output, whole, TestWatch());
    }
    return written ? 0 : CannotWrite(options.output, written.failure);
}

} // namespace

// Stands outside the unnamed namespace because the draw subcommand calls it too, through
// command.h.
void AddForceSwitch(CLI::App& app, bool& force) {
    app.add_flag("-f,--force", force, "write the binary output to a terminal too");
}

namespace {

// The parser writes into the fields bound here after this function has returned, and RunConvert
// reads them later still. The lambda's copy of the shared pointer keeps the struct alive, so the
// returned Command has to be held until parsing is over.
Command AddConvertOptions(CLI::App& app, SharedSettings settings) {
    auto options = std::make_shared<ConvertOptions>();
    app.add_option("FILE", options->file, "the PNG file to load (- for standard input)")
        ->required();
    app.add_option("OUT", options->output, "the file to write (- for standard output)")->required();
    app.add_option("--format", options->format,
                   "the format to write whatever OUT's extension: bmp, pam, ppm or pgm")
        ->type_name("FORMAT")
        ->check(CLI::Validator(
            [](std::string& text) {
                // CLI11 takes an empty string as acceptance and anything else as the error to
                // show. RunConvert relies on this check when it passes FormatNamed's result on
                // without testing it.
                return FormatNamed(text) ? std::string{}
                                         : "expected bmp, pam, ppm or pgm, got \"" + text + "\"";
            },
            ""));
    AddForceSwitch(app, options->force);
    AddDecodeSwitches(app, options->decode);
    return Command{&app, [options, settings] { return RunConvert(*options, *settings); }};
}

} // namespace

// Only names the step that adds the options; nothing is parsed or allocated for it until the tool
// calls AddConvertOptions.
Subcommand ConvertSubcommand() {
    return {"convert",
            "Load FILE and write the bitmap it holds as OUT: BMP, PAM, PPM or PGM by its "
            "extension (BMP without one) or --format",
            AddConvertOptions};
}

} // namespace orvane::tool
