#include "tools/progress_bar.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include <unistd.h>

namespace orvane::tool {

namespace {
constexpr int kBarWidth = 24;
} // namespace

void ProgressBar::Show(std::int32_t value, std::int32_t max) {
    if (!enabled_) {
        return;
    }
    const std::int64_t filled =
        max > 0 ? std::int64_t{kBarWidth} * std::min(std::max(value, 0), max) / max : kBarWidth;
    std::string text(1, '[');
    text.append(static_cast<std::size_t>(filled), '#');
    text.append(static_cast<std::size_t>(kBarWidth - filled), ' ');
    text.append("] ").append(std::to_string(value)).append("/").append(std::to_string(max));
    Clear();
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
    shownWidth_ = static_cast<int>(text.size());
}

void ProgressBar::Clear() {
    if (shownWidth_ == 0) {
        return;
    }
    std::fprintf(stderr, "\r%*s\r", shownWidth_, "");
    std::fflush(stderr);
    shownWidth_ = 0;
}

bool StderrIsTerminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

bool ShowsProgress(const ToolSettings& settings) {
    return !settings.quiet && StderrIsTerminal();
}

} // namespace orvane::tool
