#include "tools/load_report.h"

#include <cstdio>
#include <iomanip>
#include <iostream>

#include <unistd.h>

#include "chunks/chunk_store.h"
#include "tools/exit_status.h"

namespace orvane::tool {

namespace {

class ReportListener : public cPNGEvents {
public:
    ReportListener(LoadReport& report, const LoadOptions& options)
        : report_(report), options_(options) {}

    ~ReportListener() override {
        if (barShown_) {
            std::fputs("\n", stderr);
        }
    }

    void ChunkFound(std::string& name, std::int32_t& length, Bytes&, std::int32_t& crc) override {
        // The key the load gives this record: its type followed by the smallest free ordinal,
        // which a store of the same types reproduces.
        PNGCHUNK keyOnly;
        keyOnly.ChkType = name;
        ChunkEvent event{keys_.Add(std::move(keyOnly)), name, length,
                         static_cast<std::uint32_t>(crc)};
        if (options_.events != nullptr) {
            *options_.events << "ChunkFound   " << std::left << std::setw(10) << event.key
                             << " length " << std::setw(10) << event.length << " crc 0x" << std::hex
                             << std::setw(8) << std::setfill('0') << std::right << event.crc
                             << std::dec << std::setfill(' ') << "\n";
        }
        report_.chunks.push_back(std::move(event));
    }

    void LoadProgress(std::int32_t& max, std::int32_t& value) override {
        report_.progress.push_back(value);
        if (options_.events != nullptr) {
            *options_.events << "LoadProgress " << value << "/" << max << "\n";
        }
        if (options_.progressBar) {
            constexpr int kWidth = 24;
            const int filled = max > 0 ? kWidth * value / max : kWidth;
            std::fprintf(stderr, "\r[%-*s] %d/%d", kWidth, std::string(filled, '#').c_str(), value,
                         max);
            std::fflush(stderr);
            barShown_ = true;
        }
    }

private:
    LoadReport& report_;
    const LoadOptions& options_;
    ChunkStore keys_;
    bool barShown_ = false;
};

} // namespace

LoadReport LoadWithReport(cPNG& png, const std::string& file, const LoadOptions& options) {
    LoadReport report;
    {
        ReportListener listener(report, options);
        const cPNG::Cookie cookie = png.Advise(listener);
        try {
            report.result = png.LoadFile(file);
        } catch (const LoadError& error) {
            report.error = error.what();
        }
        png.Unadvise(cookie);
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

int ExitStatusOf(const LoadReport& report) {
    return report.result ? static_cast<int>(*report.result) : kExitLoadError;
}

int ReportFailure(const std::string& file, const LoadReport& report) {
    if (!report.result) {
        std::cerr << "orvane: " << report.error << "\n";
    } else {
        switch (*report.result) {
        case pngeSucceeded:
            break;
        case pngeFileNotFound:
            std::cerr << "orvane: " << file << ": no such file\n";
            break;
        case pngeOpenError:
            std::cerr << "orvane: " << file << ": cannot be opened for reading\n";
            break;
        case pngeInvalidFile:
            std::cerr << "orvane: " << file << ": not a valid PNG file\n";
            break;
        }
    }
    return ExitStatusOf(report);
}

int ReportNoPixels(const std::string& file, const cPNG& png, const char* doing,
                   const std::string& output) {
    std::cerr << "orvane: " << file << ": "
              << (png.Interlaced() ? "interlaced images are not decoded"
                                   : "the file has no image header")
              << ", so there are no pixels to " << doing << "; " << output << " was not written\n";
    return kExitNoPixels;
}

bool StderrIsTerminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

} // namespace orvane::tool
