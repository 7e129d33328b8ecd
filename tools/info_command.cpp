// orvane info [--json] FILE: the events of a load as they happen, then its result and the
// object's properties.
#include <iostream>
#include <memory>

#include <nlohmann/json.hpp>

#include "tools/command.h"
#include "tools/load_report.h"

namespace orvane::tool {

namespace {

struct InfoOptions {
    std::string file;
    bool json = false;
};

nlohmann::ordered_json AsJson(const std::string& file, const cPNG& png, const LoadReport& report) {
    nlohmann::ordered_json chunks = nlohmann::ordered_json::array();
    for (const ChunkEvent& c : report.chunks) {
        chunks.push_back({{"key", c.key}, {"type", c.type}, {"length", c.length}, {"crc", c.crc}});
    }
    const PNGBITMAP& bitmap = png.Bitmap();
    return {
        {"file", file},
        {"result", report.result ? nlohmann::ordered_json(ResultName(*report.result)) : nullptr},
        {"error", report.result ? nullptr : nlohmann::ordered_json(report.error)},
        {"width", png.Width()},
        {"height", png.Height()},
        {"bitDepth", png.BitDepth()},
        {"colorType", static_cast<int>(png.ColorType())},
        {"interlaced", png.Interlaced()},
        {"chunks", chunks},
        {"progress", report.progress},
        {"bitmap",
         {{"bitCount", bitmap.Header.biBitCount},
          {"width", bitmap.Header.biWidth},
          {"height", bitmap.Header.biHeight},
          {"paletteEntries", bitmap.Palette.size()},
          {"bytes", bitmap.Bits.size()}}},
    };
}

void PrintText(const cPNG& png, const LoadReport& report) {
    const PNGBITMAP& bitmap = png.Bitmap();
    std::cout << "result       " << (report.result ? ResultName(*report.result) : "(error)") << "\n"
              << "Width        " << png.Width() << "\n"
              << "Height       " << png.Height() << "\n"
              << "BitDepth     " << png.BitDepth() << "\n"
              << "ColorType    " << static_cast<int>(png.ColorType()) << "\n"
              << "Interlaced   " << (png.Interlaced() ? "true" : "false") << "\n"
              << "bitmap       " << bitmap.Header.biBitCount << " bits, " << bitmap.Header.biWidth
              << " x " << bitmap.Header.biHeight << ", " << bitmap.Palette.size()
              << " palette entries, " << bitmap.Bits.size() << " bytes\n";
}

int RunInfo(const InfoOptions& options) {
    cPNG png;
    LoadOptions load;
    load.events = options.json ? nullptr : &std::cout;
    load.progressBar = !options.json && StderrIsTerminal();
    const LoadReport report = LoadWithReport(png, options.file, load);
    if (options.json) {
        std::cout << AsJson(options.file, png, report)
                         .dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
                  << "\n";
    } else {
        PrintText(png, report);
    }
    if (report.result == pngeSucceeded) {
        return 0;
    }
    return ReportFailure(options.file, report);
}

} // namespace

Command AddInfoCommand(CLI::App& parent) {
    auto options = std::make_shared<InfoOptions>();
    CLI::App* app = parent.add_subcommand(
        "info", "Load FILE, print each event as it happens, then the result and the properties");
    app->add_option("FILE", options->file, "the PNG file to load")->required();
    app->add_flag("--json", options->json, "print one JSON object instead");
    return Command{app, [options] { return RunInfo(*options); }};
}

} // namespace orvane::tool
