// orvane convert FILE OUT.bmp: the bitmap a load leaves, written as a BMP file.
#include <memory>

#include "platform/bmp_file.h"
#include "platform/output_file.h"
#include "tools/command.h"
#include "tools/decode_switches.h"
#include "tools/exit_status.h"
#include "tools/input.h"
#include "tools/load_report.h"
#include "tools/messages.h"
#include "tools/progress_bar.h"

namespace orvane::tool {

namespace {

struct ConvertOptions {
    std::string file;
    std::string output;
    DecodeSwitches decode;
};

int RunConvert(const ConvertOptions& options, const ToolSettings& settings) {
    cPNG png;
    const LoadReport report = LoadInput(png, options.file, options.decode, settings);
    if (report.result != pngeSucceeded) {
        return ReportFailure(options.file, report);
    }
    if (png.Bitmap().Bits.empty()) {
        return ReportNoPixels(options.file, png, "write", options.output);
    }
    // The rows are written from the bitmap itself, after their head: no copy of the file.
    const PNGBITMAP& bitmap = png.Bitmap();
    const Bytes head = platform::BmpFileHead(bitmap);
    const platform::ByteView file[] = {head, bitmap.Bits};
    const platform::WriteOutcome written = platform::WriteOutput(options.output, file);
    if (!written) {
        Complain(DisplayOutputName(options.output) + ": cannot be written: " + written.failure);
        return kExitCantCreate;
    }
    return 0;
}

} // namespace

Command AddConvertCommand(CLI::App& parent, SharedSettings settings) {
    auto options = std::make_shared<ConvertOptions>();
    CLI::App* app =
        parent.add_subcommand("convert", "Load FILE and write the bitmap it holds as OUT.bmp");
    app->add_option("FILE", options->file, "the PNG file to load (- for standard input)")
        ->required();
    app->add_option("OUT.bmp", options->output, "the BMP file to write (- for standard output)")
        ->required();
    AddDecodeSwitches(*app, options->decode);
    return Command{app, [options, settings] { return RunConvert(*options, *settings); }};
}

} // namespace orvane::tool
