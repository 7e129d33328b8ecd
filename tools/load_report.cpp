/*
 * Loads one file, or standard input, and keeps a report of what happened, which the other
 * functions turn into names, messages and exit statuses. A listener attached to the image object
 * for the length of the load fills in chunks and progress, and prints events or draws the bar on
 * the way. The report then gets either a result or an error text, never both, and an unset result
 * is how the later functions recognise an error. Event lines and the bar may share a terminal, so
 * the bar is cleared before each line.
 */
#include "tools/load_report.h"

#include <algorithm>
#include <iomanip>
#include <iostream>

#include "chunks/chunk_store.h"
#include "tools/exit_status.h"
#include "tools/input.h"
#include "tools/messages.h"
#include "tools/progress_bar.h"
#include "tools/report_reason.h"
#include "tools/validate/chunk_rules.h"

namespace orvane::tool {

namespace {

// What a load listens to and with which options.
struct ReportOptions {
    std::ostream* events = nullptr; // where to print each event as it happens, if anywhere
    ProgressBar* bar = nullptr;     // the progress bar to draw, if any
    LoadOptions decode;             // the object's load options for this load
};

// Keeps references to the report and the options, so both must outlive it. LoadWithReport limits
// it to a block inside their lifetime and detaches it before that block ends.
class ReportListener : public cPNGEvents {
public:
    ReportListener(LoadReport& report, const ReportOptions& options)
        : report_(report), options_(options) {}

    // The arguments are references into the load, but they are only read and copied here, so
    // listening does not alter what is decoded.
    void ChunkFound(std::string& name, std::int32_t& length, Bytes& data,
                    std::int32_t& crc) override {
        // The key the load gives this record: its type followed by the smallest free ordinal,
        // which a store of the same types reproduces.
        PNGCHUNK keyOnly;
        // Only the type is filled in, since the ordinal depends on the types added before; the
        // data need not be stored twice.
        keyOnly.ChkType = name;
        ChunkEvent event{
            keys_.Add(std::move(keyOnly)), name, length, static_cast<std::uint32_t>(crc), {}};
        // The header, the palette's size and the chunks with decoded fields; never the image
        // data.
        const validate::ChunkRule* rule = validate::RuleOf(name);
        // A type may have no rule, hence the null test. The event of a chunk that fails this
        // condition keeps its length and CRC but has empty data.
        if (name == "IHDR" || (rule != nullptr && rule->reader != nullptr)) {
            event.data = data;
        }
        if (options_.events != nullptr) {
            ClearBar();
            *options_.events << "ChunkFound   " << std::left << std::setw(10) << event.key
                             << " length " << std::setw(10) << event.length << " crc 0x" << std::hex
                             << std::setw(8) << std::setfill('0') << std::right << event.crc
                             << std::dec << std::setfill(' ') << "\n"
                             << std::flush;
        }
        report_.chunks.push_back(std::move(event));
    }

    void LoadProgress(std::int32_t& max, std::int32_t& value) override {
        report_.progress.push_back(value);
        if (options_.events != nullptr) {
            ClearBar();
            *options_.events << "LoadProgress " << value << "/" << max << "\n" << std::flush;
        }
        // Drawn after the event line, so the bar is again the last thing on the terminal.
        if (options_.bar != nullptr) {
            options_.bar->Show(value, max);
        }
    }

private:
    void ClearBar() {
        if (options_.bar != nullptr) {
            options_.bar->Clear();
        }
    }

    LoadReport& report_;
    const ReportOptions& options_;
    ChunkStore keys_;
};

// Bytes already in hand come first, even for standard input, which generally cannot be read a
// second time. Otherwise a named file is left to the object to open, and standard input is read
// here.
PNGErrorContants Load(cPNG& png, const std::string& file, const Bytes* bytes) {
    if (bytes != nullptr) {
        return png.LoadMemory(*bytes, DisplayName(file));
    }
    if (!IsStandardInput(file)) {
        return png.LoadFile(file);
    }
    std::string failure;
    std::optional<Bytes> input = ReadStandardInput(failure);
    if (!input) {
        // Thrown as a load error so that the caller's handler turns a failed read into
        // report.error, just like an error from the load itself.
        throw LoadError(LoadError::Kind::ReadFault, "standard input: " + failure);
    }
    // Handed over, so that the input is gone before the bitmap is built.
    return png.LoadMemory(std::move(*input), DisplayName(file));
}

LoadReport LoadWithReport(cPNG& png, const std::string& file, const ReportOptions& options,
                          const Bytes* bytes) {
    LoadReport report;
    {
        ReportListener listener(report, options);
        // The options and the listener have to be in place before the load starts, or the first
        // events would be missed.
        png.SetOptions(options.decode);
        const cPNG::Cookie cookie = png.Advise(listener);
        try {
            report.result = Load(png, file, bytes);
        } catch (const LoadError& error) {
            // The result stays unset here, which marks the report as an error.
            report.error = error.what();
        }
        png.Unadvise(cookie);
    }
    report.reason = png.Reason();
    if (options.bar != nullptr) {
        options.bar->Clear();
    }
    return report;
}

} // namespace

// Sets up the bar and options, runs the load and completes the error text. The bar and the options
// are locals that the listener points to, which works because the load is over before this
// returns.
LoadReport LoadInput(cPNG& png, const std::string& file, const DecodeSwitches& switches,
                     const ToolSettings& settings, const InputLoad& how) {
    ProgressBar bar(how.progress && ShowsProgress(settings),
                    ProgressLabel(DisplayName(file), how.index, how.count));
    ReportOptions options;
    options.events = how.events;
    options.bar = &bar;
    options.decode = ToLoadOptions(switches);
    LoadReport report = LoadWithReport(png, file, options, how.bytes);
    const std::string hint = DefaultLimitHint(switches, report.error);
    if (!hint.empty()) {
        // The hint continues the sentence: an error "E" with a hint "H" reads "E, H".
        report.error += ", " + hint;
    }
    return report;
}

const char* ResultName(PNGErrorContants result) {
    switch (result) {
    case pngeSucceeded:
        return "pngeSucceeded";
    case pngeFileNotFound:
        return "pngeFileNotFound";
    case pngeOpenError:
        return "pngeOpenError";
    case pngeInvalidFile:
        return "pngeInvalidFile";
    }
    return "unknown";
}

// A load that returned a result uses its code as the status; one that ended with an error gives 4.
int ExitStatusOf(const LoadReport& report) {
    return report.result ? static_cast<int>(*report.result) : kExitLoadError;
}

// Returns an empty string for success and for nothing else, and callers use that as their test.
std::string FailureMessage(const std::string& file, const LoadReport& report) {
    const std::string name = DisplayName(file);
    if (!report.result) {
        // A file of no image data is said to be one, rather than data that does not inflate.
        const auto has = [&](const char* type) {
            return std::any_of(report.chunks.begin(), report.chunks.end(),
                               [&](const ChunkEvent& c) { return c.type == type; });
        };
        const std::string decoding = "cannot decode the image: ";
        const std::size_t at = report.error.find(decoding);
        // IEND among the events shows that the records were read to the end, so a missing IDAT is
        // really absent and not just unreached. The text up to and including the phrase is kept:
        // "a.png: cannot decode the image: X" becomes "a.png: cannot decode the image: no IDAT
        // chunk".
        if (has("IEND") && has("IHDR") && !has("IDAT") && at != std::string::npos) {
            return report.error.substr(0, at + decoding.size()) + "no IDAT chunk";
        }
        return report.error;
    }
    switch (*report.result) {
    case pngeSucceeded:
        return "";
    case pngeFileNotFound:
        return name + ": no such file";
    case pngeOpenError:
        return name + ": cannot be opened for reading";
    case pngeInvalidFile:
        return name + ": not a valid PNG file" +
               (report.reason.empty() ? "" : ": " + ReasonText(report));
    }
    return name + ": unknown result";
}

// Complains only when there is a message, so success is silent; the status is returned in both
// cases.
int ReportFailure(const std::string& file, const LoadReport& report) {
    const std::string message = FailureMessage(file, report);
    if (!message.empty()) {
        Complain(message);
    }
    return ExitStatusOf(report);
}

// For an image that has no pixels to use. Interlacing is tested first, so the missing header is
// named only for an image not marked interlaced.
int ReportNoPixels(const std::string& file, const cPNG& png, const char* doing,
                   const std::string& output) {
    Complain(DisplayName(file) + ": " +
             (png.Interlaced() ? "interlaced images are not decoded without --interlaced"
                               : "the file has no image header") +
             ", so there are no pixels to " + doing + "; " + DisplayOutputName(output) +
             " was not written");
    return kExitNoPixels;
}

} // namespace orvane::tool
