// orvane info [--json] FILE...: for each file, the events of a load as they happen, then its
// result and the object's properties.
#include <algorithm>
#include <iostream>
#include <memory>

#include <nlohmann/json.hpp>

#include "tools/command.h"
#include "tools/decode_switches.h"
#include "tools/input.h"
#include "tools/json_output.h"
#include "tools/load_report.h"
#include "tools/progress_bar.h"
#include "tools/report_reason.h"

namespace orvane::tool {

namespace {

struct InfoOptions {
    std::vector<std::string> files;
    bool json = false;
    DecodeSwitches decode;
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
        {"reason", ReasonJson(report)},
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
        {"options", OptionsJson(png.Options())},
    };
}

void PrintText(const cPNG& png, const LoadReport& report) {
    const PNGBITMAP& bitmap = png.Bitmap();
    std::cout << "result       " << (report.result ? ResultName(*report.result) : "(error)")
              << "\n";
    if (!report.reason.empty()) {
        std::cout << "reason       " << report.reason.code << ": " << ReasonText(report) << "\n";
    }
    std::cout << "Width        " << png.Width() << "\n"
              << "Height       " << png.Height() << "\n"
              << "BitDepth     " << png.BitDepth() << "\n"
              << "ColorType    " << static_cast<int>(png.ColorType()) << "\n"
              << "Interlaced   " << (png.Interlaced() ? "true" : "false") << "\n"
              << "bitmap       " << bitmap.Header.biBitCount << " bits, " << bitmap.Header.biWidth
              << " x " << bitmap.Header.biHeight << ", " << bitmap.Palette.size()
              << " palette entries, " << bitmap.Bits.size() << " bytes\n"
              << std::flush;
}

// One file: its events or JSON on stdout, its failure on stderr; returns its exit status.
int InfoOnFile(const std::string& file, std::size_t index, const InfoOptions& options,
               bool severalFiles, const ToolSettings& settings) {
    cPNG png;
    const LoadReport report = LoadInput(png, file, options.decode, settings,
                                        {.events = options.json ? nullptr : &std::cout,
                                         .progress = !options.json,
                                         .index = index,
                                         .count = options.files.size()});
    if (options.json) {
        PrintJson(AsJson(file, png, report), severalFiles);
    } else {
        PrintText(png, report);
    }
    return ReportFailure(file, report);
}

int RunInfo(const InfoOptions& options, const ToolSettings& settings) {
    const bool several = options.files.size() > 1;
    int worst = 0;
    bool first = true;
    std::size_t index = 0;
    for (const std::string& file : options.files) {
        if (several && !options.json) {
            std::cout << (first ? "" : "\n") << "==> " << DisplayName(file) << " <==\n";
        }
        first = false;
        worst = std::max(worst, InfoOnFile(file, ++index, options, several, settings));
    }
    return worst;
}

} // namespace

Command AddInfoCommand(CLI::App& parent, SharedSettings settings) {
    auto options = std::make_shared<InfoOptions>();
    CLI::App* app = parent.add_subcommand(
        "info",
        "Load each FILE, print each event as it happens, then the result and the properties");
    app->add_option("FILE", options->files, "the PNG files to load (- for standard input)")
        ->required();
    app->add_flag("--json", options->json,
                  "print one JSON object per file instead (one a line for several files)");
    AddDecodeSwitches(*app, options->decode);
    return Command{app, [options, settings] { return RunInfo(*options, *settings); }};
}

} // namespace orvane::tool
