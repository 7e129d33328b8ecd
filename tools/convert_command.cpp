// orvane convert FILE OUT.bmp: the bitmap a load leaves, written as a BMP file.
#include <iostream>
#include <memory>

#include "platform/atomic_file.h"
#include "tools/bitmap_file.h"
#include "tools/command.h"
#include "tools/exit_status.h"
#include "tools/load_report.h"

namespace orvane::tool {

namespace {

struct ConvertOptions {
    std::string file;
    std::string output;
};

int RunConvert(const ConvertOptions& options) {
    cPNG png;
    LoadOptions load;
    load.progressBar = StderrIsTerminal();
    const LoadReport report = LoadWithReport(png, options.file, load);
    if (report.result != pngeSucceeded) {
        return ReportFailure(options.file, report);
    }
    if (png.Bitmap().Bits.empty()) {
        return ReportNoPixels(options.file, png, "write", options.output);
    }
    if (!platform::WriteFileAtomically(options.output, BitmapFileBytes(png.Bitmap()))) {
        std::cerr << "orvane: " << options.output << ": cannot be written\n";
        return kExitCantCreate;
    }
    return 0;
}

} // namespace

Command AddConvertCommand(CLI::App& parent) {
    auto options = std::make_shared<ConvertOptions>();
    CLI::App* app =
        parent.add_subcommand("convert", "Load FILE and write the bitmap it holds as OUT.bmp");
    app->add_option("FILE", options->file, "the PNG file to load")->required();
    app->add_option("OUT.bmp", options->output, "the BMP file to write")->required();
    return Command{app, [options] { return RunConvert(*options); }};
}

} // namespace orvane::tool
