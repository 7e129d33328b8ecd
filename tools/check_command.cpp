// orvane check [--json] FILE...: one verdict per file: the load's result, and what the load does
// not look at (CRCs, bytes after IEND, the inflation of the image data). Exit status 0 when
// every file is clean, 1 otherwise.
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>

#include <nlohmann/json.hpp>

#include "tools/command.h"
#include "tools/decode_switches.h"
#include "tools/input.h"
#include "tools/integrity.h"
#include "tools/json_output.h"
#include "tools/load_report.h"
#include "tools/progress_bar.h"
#include "tools/report_reason.h"

namespace orvane::tool {

namespace {

constexpr int kExitClean = 0;
constexpr int kExitNotClean = 1;

struct CheckOptions {
    std::vector<std::string> files;
    bool json = false;
    DecodeSwitches decode;
};

struct Verdict {
    LoadReport load;
    std::optional<Integrity> integrity; ///< nothing when the input could not be read
    std::string unreadable;             ///< why the bytes could not be read for the scan

    bool Clean() const { return load.result == pngeSucceeded && integrity && integrity->Clean(); }
};

std::string Hex32(std::uint32_t value) {
    char text[11];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

Verdict CheckFile(const std::string& file, std::size_t index, const CheckOptions& options,
                  const ToolSettings& settings) {
    const std::size_t count = options.files.size();
    Verdict verdict;
    cPNG png;
    std::optional<Bytes> bytes;
    if (IsStandardInput(file)) {
        bytes = ReadStandardInput(verdict.unreadable);
        if (!bytes) {
            verdict.load.error = "standard input: " + verdict.unreadable;
            return verdict;
        }
        verdict.load = LoadInput(png, file, options.decode, settings,
                                 {.bytes = &*bytes, .index = index, .count = count});
    } else {
        verdict.load =
            LoadInput(png, file, options.decode, settings, {.index = index, .count = count});
        if (verdict.load.result == pngeFileNotFound || verdict.load.result == pngeOpenError) {
            return verdict;
        }
        bytes = ReadInput(file, verdict.unreadable);
    }
    if (bytes) {
        verdict.integrity = CheckIntegrity(*bytes);
    }
    return verdict;
}

// What is wrong with the file, one phrase each.
std::vector<std::string> Problems(const std::string& file, const Verdict& v) {
    std::vector<std::string> problems;
    if (v.load.result != pngeSucceeded) {
        std::string text =
            v.load.result ? ResultName(*v.load.result) : FailureMessage(file, v.load);
        const std::string reason = ReasonText(v.load);
        if (!reason.empty()) {
            text += ": " + reason;
        }
        problems.push_back(text);
    }
    if (!v.unreadable.empty() && v.load.result) {
        problems.push_back("cannot be read for the checks: " + v.unreadable);
    }
    if (!v.integrity) {
        return problems;
    }
    const Integrity& in = *v.integrity;
    for (const CrcMismatch& e : in.crcErrors) {
        problems.push_back("CRC error in chunk " + std::to_string(e.chunk) + " (" + e.type +
                           ") at offset " + std::to_string(e.offset) + ": stored " +
                           Hex32(e.stored) + ", computed " + Hex32(e.computed));
    }
    if (in.bytesAfterIend) {
        problems.push_back(std::to_string(*in.bytesAfterIend) + " bytes of data after IEND");
    }
    // Said once: the load's refusal may already be why the walk stopped.
    if (!in.walkStopped.empty() && ReasonText(v.load).find(in.walkStopped) == std::string::npos) {
        problems.push_back(in.walkStopped);
    }
    if (in.inflation.checked && !in.inflation.complete) {
        problems.push_back("the image data does not inflate: " + in.inflation.problem);
    }
    return problems;
}

nlohmann::ordered_json AsJson(const std::string& file, const Verdict& v) {
    using json = nlohmann::ordered_json;
    json out = {
        {"file", file},
        {"clean", v.Clean()},
        {"result", v.load.result ? json(ResultName(*v.load.result)) : nullptr},
        {"error", v.load.result ? nullptr : json(v.load.error)},
        {"reason", ReasonJson(v.load)},
    };
    if (!v.integrity) {
        out["checked"] = false;
        return out;
    }
    const Integrity& in = *v.integrity;
    out["checked"] = true;
    json crc = json::array();
    for (const CrcMismatch& e : in.crcErrors) {
        crc.push_back({{"chunk", e.chunk},
                       {"type", e.type},
                       {"offset", e.offset},
                       {"stored", e.stored},
                       {"computed", e.computed}});
    }
    out["crcErrors"] = crc;
    out["bytesAfterIend"] = in.bytesAfterIend ? json(*in.bytesAfterIend) : nullptr;
    out["walkStopped"] = in.walkStopped.empty() ? nullptr : json(in.walkStopped);
    out["inflation"] =
        in.inflation.checked
            ? json{{"complete", in.inflation.complete},
                   {"bytes", in.inflation.bytes},
                   {"problem", in.inflation.complete ? nullptr : json(in.inflation.problem)}}
            : json(nullptr);
    return out;
}

std::string TextLine(const std::string& file, const Verdict& v) {
    std::ostringstream line;
    line << DisplayName(file) << ": ";
    if (v.Clean()) {
        line << "OK";
        if (v.integrity && v.integrity->inflation.checked) {
            line << " (image data inflates to " << v.integrity->inflation.bytes << " bytes)";
        }
        return line.str();
    }
    line << "FAILED";
    const char* separator = ": ";
    for (const std::string& problem : Problems(file, v)) {
        line << separator << problem;
        separator = "; ";
    }
    return line.str();
}

int RunCheck(const CheckOptions& options, const ToolSettings& settings) {
    int status = kExitClean;
    std::size_t index = 0;
    for (const std::string& file : options.files) {
        const Verdict verdict = CheckFile(file, ++index, options, settings);
        if (options.json) {
            PrintJson(AsJson(file, verdict), true);
        } else {
            std::cout << TextLine(file, verdict) << "\n" << std::flush;
        }
        if (!verdict.Clean()) {
            status = kExitNotClean;
        }
    }
    return status;
}

} // namespace

Command AddCheckCommand(CLI::App& parent, SharedSettings settings) {
    auto options = std::make_shared<CheckOptions>();
    CLI::App* app = parent.add_subcommand(
        "check", "Check each FILE: the load's verdict, each chunk's CRC, data after IEND and the "
                 "inflation of the image data");
    app->add_option("FILE", options->files, "the PNG files to check (- for standard input)")
        ->required();
    app->add_flag("--json", options->json, "print one JSON object a line per file instead");
    AddDecodeSwitches(*app, options->decode);
    return Command{app, [options, settings] { return RunCheck(*options, *settings); }};
}

} // namespace orvane::tool
