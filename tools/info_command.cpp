// orvane info [--json [--pretty] | --summary | --full] FILE...: for each file, the events of a
// load as they happen, then its result, the object's properties and the decoded fields of the
// ancillary chunks; or one summary line per file (the default for several files).
#include <algorithm>
#include <iomanip>
#include <iostream>
#include <memory>

#include <nlohmann/json.hpp>

#include "tools/chunk_details.h"
#include "tools/command.h"
#include "tools/decode_switches.h"
#include "tools/input.h"
#include "tools/json_output.h"
#include "tools/load_report.h"
#include "tools/progress_bar.h"
#include "tools/report_reason.h"

namespace orvane::tool {

namespace {

// What the command line sets for one run of the command. The parser is bound to these fields by
// reference and fills them before RunInfo reads them.
struct InfoOptions {
    std::vector<std::string> files;
    bool json = false;
    bool pretty = false;
    bool summary = false;
    bool full = false;
    DecodeSwitches decode;
};

// Builds the JSON object for one file, whether or not it loaded. Of "result" and "error" exactly
// one is null, depending on whether the load returned a result or ended with an error; the
// properties are read from png in both cases.
nlohmann::ordered_json AsJson(const std::string& file, const cPNG& png, const LoadReport& report) {
    nlohmann::ordered_json chunks = nlohmann::ordered_json::array();
    // Gathered from the whole event list before the loop, so each chunk's fields are decoded
    // against the same facts.
    const validate::ImageFacts facts = FactsOfEvents(report.chunks);
    for (const ChunkEvent& c : report.chunks) {
        nlohmann::ordered_json entry = {
            {"key", c.key}, {"type", c.type}, {"length", c.length}, {"crc", c.crc}};
        nlohmann::ordered_json fields = ChunkFields(c, facts);
        // A chunk without decoded fields gets no "fields" key at all, rather than one holding
        // null.
        if (!fields.is_null()) {
            entry["fields"] = std::move(fields);
        }
        chunks.push_back(std::move(entry));
    }
    const PNGBITMAP& bitmap = png.Bitmap();
    // The JSON library turns a braced list of pairs that start with a string into an object, and
    // the ordered type keeps the keys in the order written here.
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

// Prints what follows the event lines, which the load has already written by the time this runs.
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
              << " palette entries, " << bitmap.Bits.size() << " bytes\n";
    const validate::ImageFacts facts = FactsOfEvents(report.chunks);
    // Chunks without decoded fields are skipped here; the event lines have already shown them.
    for (const ChunkEvent& c : report.chunks) {
        const nlohmann::ordered_json fields = ChunkFields(c, facts);
        if (!fields.is_null()) {
            // The width of 13 lines the values up with the labels above, which are padded to 13
            // characters by hand. setw lasts for one item only, so it is set again for each chunk.
            std::cout << std::left << std::setw(13) << c.key << FieldsText(fields) << "\n";
        }
    }
    std::cout << std::flush;
}

// One line, as other PNG checkers give it: "OK: FILE (32x64, 24-bit RGB, non-interlaced, 97.6%)"
// for a file that loads, "ERROR: FILE: why" for one that does not.
void PrintSummary(const std::string& file, const LoadReport& report) {
    // An empty message means the load succeeded, so this one call both tests for failure and
    // supplies its text.
    const std::string failure = FailureMessage(file, report);
    if (!failure.empty()) {
        std::cout << "ERROR: " << failure << "\n" << std::flush;
        return;
    }
    const validate::ImageFacts facts = FactsOfEvents(report.chunks);
    std::cout << "OK: " << DisplayName(file) << " ("
              << SummaryText(facts, ReportedBytes(report.chunks)) << ")\n"
              << std::flush;
}

// One file: its events or JSON on stdout, its failure on stderr; returns its exit status.
int InfoOnFile(const std::string& file, std::size_t index, const InfoOptions& options, bool summary,
               const ToolSettings& settings) {
    // A fresh object for each file, so no property of the previous file can show up in this one's
    // output.
    cPNG png;
    // Event lines are wanted only in the full text form; in the JSON and summary forms they would
    // mix with the output meant for standard output.
    const LoadReport report = LoadInput(png, file, options.decode, settings,
                                        {.events = options.json || summary ? nullptr : &std::cout,
                                         .progress = !options.json,
                                         .index = index,
                                         .count = options.files.size()});
    // JSON is tested first, so it wins when a summary is in effect too, as it is by default for
    // several files.
    if (options.json) {
        PrintJson(AsJson(file, png, report), !options.pretty);
    } else if (summary) {
        PrintSummary(file, report);
        // The summary line has already given any failure, so the status is returned without
        // ReportFailure, which would report it a second time.
        return ExitStatusOf(report);
    } else {
        PrintText(png, report);
    }
    return ReportFailure(file, report);
}

// Loads the files in command-line order and goes on after a failed one. The highest status wins:
// files ending with 0, 3 and 4 make the run return 4.
int RunInfo(const InfoOptions& options, const ToolSettings& settings) {
    const bool several = options.files.size() > 1;
    // An explicit --summary overrides --full; --full only lifts the default for several files.
    const bool summary = options.summary || (several && !options.full);
    int worst = 0;
    bool first = true;
    std::size_t index = 0;
    for (const std::string& file : options.files) {
        // Headings belong to the full text form alone, so JSON output stays nothing but objects.
        if (several && !options.json && !summary) {
            std::cout << (first ? "" : "\n") << "==> " << DisplayName(file) << " <==\n";
        }
        first = false;
        // Incremented before the call, so the first file is number 1 of the count.
        worst = std::max(worst, InfoOnFile(file, ++index, options, summary, settings));
    }
    return worst;
}

Command AddInfoOptions(CLI::App& app, SharedSettings settings) {
    // Shared because the parser writes into this object after the function has returned, and the
    // lambda below keeps it alive until the command runs.
    auto options = std::make_shared<InfoOptions>();
    app.add_option("FILE", options->files, "the PNG files to load (- for standard input)")
        ->required();
    app.add_flag("--json", options->json, "print one JSON object a line per file instead");
    app.add_flag("--pretty", options->pretty, "with --json: indent each object over several lines");
    app.add_flag("--summary", options->summary,
                 "print one line per file: its size, pixel format, interlacing and compression "
                 "(the default for several files)");
    app.add_flag("--full", options->full,
                 "print the events and properties of each file also when there are several");
    AddDecodeSwitches(app, options->decode);
    // The settings are dereferenced inside the lambda, so their values are those at the time the
    // command runs, not at registration.
    return Command{&app, [options, settings] { return RunInfo(*options, *settings); }};
}

} // namespace

Subcommand InfoSubcommand() {
    return {"info",
            "Load each FILE, print each event as it happens, then the result and the properties",
            AddInfoOptions};
}

} // namespace orvane::tool
