// orvane check [--json [--pretty]] FILE...: one verdict per file: the load's result, and what
// the load does not look at (CRCs, bytes after IEND, the validator's findings on the ancillary
// chunks and the image data), each finding with a stable code, its chunk and offset and a
// sentence. Exit status 0 when every file is clean, 1 otherwise.
#include <algorithm>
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

// Filled in when the command line is parsed and read by RunCheck afterwards. `pretty` has no
// effect without `json`.
struct CheckOptions {
    std::vector<std::string> files;
    bool json = false;
    bool pretty = false;
    DecodeSwitches decode;
};

// What is known about one file. `load.result` is empty when the load ended in an error, whose text
// is then in `load.error`; a refusal that has a result code, such as pngeFileNotFound, keeps that
// code.
struct Verdict {
    LoadReport load;
    std::optional<Integrity> integrity; ///< nothing when the input could not be read
    std::string unreadable;             ///< why the bytes could not be read for the scan

    // An empty result never equals pngeSucceeded, and a missing scan counts against the file, so
    // input that could not be read is not clean.
    bool Clean() const { return load.result == pngeSucceeded && integrity && integrity->Clean(); }
};

std::string Hex32(std::uint32_t value) {
    // Room for "0x", eight digits and the terminating zero: 255 gives 0x000000ff.
    char text[11];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

// Loads the input, then scans its bytes separately, so that a file the load rejects still gets its
// CRC and chunk findings. `index` counts from 1.
Verdict CheckFile(const std::string& file, std::size_t index, const CheckOptions& options,
                  const ToolSettings& settings) {
    const std::size_t count = options.files.size();
    Verdict verdict;
    cPNG png;
    std::optional<Bytes> bytes;
    if (IsStandardInput(file)) {
        // Standard input can be read only once, so its bytes are taken first and then serve both
        // the load and the scan.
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
        // With no file to read, the scan is left out before a second attempt. `unreadable` stays
        // empty, and FindingsOf reports only the load's own result.
        if (verdict.load.result == pngeFileNotFound || verdict.load.result == pngeOpenError) {
            return verdict;
        }
        bytes = ReadInput(file, verdict.unreadable);
    }
    // Without bytes `integrity` stays empty, which the functions below take as not checked.
    if (bytes) {
        verdict.integrity = CheckIntegrity(*bytes);
    }
    return verdict;
}

// Every problem of the file as one finding: the load's refusal or error, the CRCs, bytes after
// IEND, a walk that stopped, and the validator's findings. A problem two of these see alike is
// said once.
validate::Findings FindingsOf(const std::string& file, const Verdict& v) {
    // The load's own finding comes first, and the chain of conditions below adds at most one; the
    // scan's findings follow.
    validate::Findings all;
    const LoadReason& reason = v.load.reason;
    // Whether the validator already explains why the image data failed. If so, a load error
    // without a reason of its own is left out, as it would say the same again. A refusal by a
    // limit is still reported, since no finding about the data accounts for it.
    const bool imageDataFinding =
        v.integrity && std::any_of(v.integrity->findings.begin(), v.integrity->findings.end(),
                                   [](const validate::Finding& f) {
                                       return f.code.rfind("idat-", 0) == 0 || f.code == "no-idat";
                                   });
    // A reason wins over the general cases below because it carries its own code, chunk and
    // offset.
    if (!reason.empty()) {
        all.push_back({reason.code, reason.message, reason.chunk, reason.chunkType, reason.offset});
    } else if (!v.load.result && (!imageDataFinding || RefusedByLimit(v.load.error))) {
        all.push_back({"load-error", FailureMessage(file, v.load), 0, "", 0});
    } else if (v.load.result == pngeFileNotFound) {
        all.push_back({"file-not-found", "no such file", 0, "", 0});
    } else if (v.load.result == pngeOpenError) {
        all.push_back({"open-error", "cannot be opened for reading", 0, "", 0});
    }
    // Only said when the load gave a result. For standard input that could not be read there is
    // none, and the load error already contains this text.
    if (!v.unreadable.empty() && v.load.result) {
        all.push_back({"unreadable", "cannot be read for the checks: " + v.unreadable, 0, "", 0});
    }
    if (!v.integrity) {
        return all;
    }
    const Integrity& in = *v.integrity;
    for (const CrcMismatch& e : in.crcErrors) {
        all.push_back({"crc-mismatch",
                       "CRC error: stored " + Hex32(e.stored) + ", computed " + Hex32(e.computed),
                       e.chunk, e.type, e.offset});
    }
    // The load's reason with the code data-after-iend tells of the same bytes, so the scan's
    // finding would be a duplicate.
    if (in.bytesAfterIend && reason.code != "data-after-iend") {
        all.push_back({"bytes-after-iend",
                       std::to_string(*in.bytesAfterIend) + " bytes of data after IEND", 0, "", 0});
    }
    // The load names a missing signature or a record past the end itself.
    if (!in.walkStopped.empty() && reason.code != "bad-signature" &&
        reason.code != "record-past-end") {
        all.push_back({"walk-stopped", in.walkStopped, 0, "", 0});
    }
    all.insert(all.end(), in.findings.begin(), in.findings.end());
    return all;
}

nlohmann::ordered_json FindingJson(const validate::Finding& f) {
    using json = nlohmann::ordered_json;
    // Chunk ordinals start at 1. A finding with 0 concerns the file as a whole and gets null for
    // its chunk, while the offset is written in either case.
    return {{"code", f.code},
            {"message", f.message},
            {"chunk", f.chunk > 0 ? json{{"ordinal", f.chunk}, {"type", f.chunkType}} : json()},
            {"offset", f.offset}};
}

// The text form of a finding. One with chunk 2, type gAMA and offset 33 ends in "(chunk 2, gAMA,
// at offset 33)"; one with chunk 0 has no such ending.
std::string FindingText(const validate::Finding& f) {
    std::string text = f.code + ": " + f.message;
    if (f.chunk > 0) {
        text += " (chunk " + std::to_string(f.chunk) + ", " + f.chunkType + ", at offset " +
                std::to_string(f.offset) + ")";
    }
    return text;
}

// Builds the object for one file. The ordered type prints the keys in the order they are added
// here, so moving a line changes the output.
nlohmann::ordered_json AsJson(const std::string& file, const Verdict& v) {
    using json = nlohmann::ordered_json;
    json findings = json::array();
    for (const validate::Finding& f : FindingsOf(file, v)) {
        findings.push_back(FindingJson(f));
    }
    // Exactly one of "result" and "error" is null, depending on whether the load gave a result.
    json out = {
        {"file", file},
        {"clean", v.Clean()},
        {"result", v.load.result ? json(ResultName(*v.load.result)) : nullptr},
        {"error", v.load.result ? nullptr : json(v.load.error)},
        {"reason", ReasonJson(v.load)},
        {"findings", findings},
    };
    // Without a scan the object ends at "checked": false and the keys below are absent. After a
    // scan they are all present, with null where there is nothing to tell.
    if (!v.integrity) {
        out["checked"] = false;
        return out;
    }
    const Integrity& in = *v.integrity;
    out["checked"] = true;
    json crc = json::array();
    for (const CrcMismatch& e : in.crcErrors) {
        // Both CRCs are plain numbers here; the finding's message gives the same values in hex.
        crc.push_back({{"chunk", e.chunk},
                       {"type", e.type},
                       {"offset", e.offset},
                       {"stored", e.stored},
                       {"computed", e.computed}});
    }
    out["crcErrors"] = crc;
    out["bytesAfterIend"] = in.bytesAfterIend ? json(*in.bytesAfterIend) : nullptr;
    out["walkStopped"] = in.walkStopped.empty() ? nullptr : json(in.walkStopped);
    // Null when inflation was not checked. Inside, "expected" is null when no size is known, and
    // "problem" is null when the data inflated completely.
    out["inflation"] =
        in.inflation.checked
            ? json{{"complete", in.inflation.complete},
                   {"bytes", in.inflation.bytes},
                   {"expected", in.imageData.expected ? json(*in.imageData.expected) : json()},
                   {"problem", in.inflation.complete ? nullptr : json(in.inflation.problem)}}
            : json(nullptr);
    if (const auto& z = in.imageData.zlib) {
        out["zlib"] = {
            {"method", z->method}, {"window", z->window}, {"level", validate::LevelName(z->level)}};
    } else {
        out["zlib"] = nullptr;
    }
    return out;
}

// One line per file. Two findings a and b give "name: FAILED: a; b", since the separator changes
// after the first.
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
    for (const validate::Finding& f : FindingsOf(file, v)) {
        line << separator << FindingText(f);
        separator = "; ";
    }
    return line.str();
}

// Goes on through all files after one that is not clean. The status can only change from clean to
// not clean, so a later good file does not hide an earlier bad one.
int RunCheck(const CheckOptions& options, const ToolSettings& settings) {
    int status = kExitClean;
    std::size_t index = 0;
    for (const std::string& file : options.files) {
        const Verdict verdict = CheckFile(file, ++index, options, settings);
        if (options.json) {
            // The second argument asks for the compact form, hence the negation.
            PrintJson(AsJson(file, verdict), !options.pretty);
        } else {
            // Flushed so that each verdict appears before the next file is started.
            std::cout << TextLine(file, verdict) << "\n" << std::flush;
        }
        if (!verdict.Clean()) {
            status = kExitNotClean;
        }
    }
    return status;
}

// CLI11 keeps references to these fields and writes them while parsing, after this function has
// returned. The options therefore live in a shared pointer, and the copy in the returned command's
// callback keeps them alive until RunCheck has used them.
Command AddCheckOptions(CLI::App& app, SharedSettings settings) {
    auto options = std::make_shared<CheckOptions>();
    // Being required, this makes the parse fail without a file, so RunCheck has at least one to
    // check.
    app.add_option("FILE", options->files, "the PNG files to check (- for standard input)")
        ->required();
    app.add_flag("--json", options->json, "print one JSON object a line per file instead");
    app.add_flag("--pretty", options->pretty, "with --json: indent each object over several lines");
    AddDecodeSwitches(app, options->decode);
    return Command{&app, [options, settings] { return RunCheck(*options, *settings); }};
}

} // namespace

Subcommand CheckSubcommand() {
    return {"check",
            "Check each FILE: the load's verdict, each chunk's CRC, data after IEND, every "
            "ancillary chunk's fields, place and count, and the image data against the header",
            AddCheckOptions};
}

} // namespace orvane::tool
