/*
 * Draws a one-line progress bar on standard error by composing the whole line as text, wiping the
 * old one and writing the new. ProgressLine does the layout and touches no terminal, while Show
 * asks for the width at each drawing, so a resized terminal is followed. `shownWidth_` ties Show
 * to Clear: it is how many characters must be wiped.
 */
#include "tools/progress_bar.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <sys/ioctl.h>
#include <unistd.h>

namespace orvane::tool {

namespace {

constexpr int kWidestBar = 30;
constexpr int kNarrowestBar = 5;
constexpr int kDefaultColumns = 80;

std::chrono::milliseconds Delay() {
    if (const char* text = std::getenv("ORVANE_PROGRESS_DELAY_MS")) {
        char* end = nullptr;
        const long long ms = std::strtoll(text, &end, 10);
        // The whole text must be a number of at least 0; "", "5s" and "-1" all fall back to
        // kProgressDelay.
        if (end != text && *end == '\0' && ms >= 0) {
            return std::chrono::milliseconds(ms);
        }
    }
    return kProgressDelay;
}

int TerminalColumns() {
    winsize size{};
    // Some terminals report a width of 0, which counts as unknown, like a failed call.
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    return kDefaultColumns;
}

} // namespace

// A disabled bar reads neither clock nor environment; its `due_` is never consulted, because Show
// tests `enabled_` first.
ProgressBar::ProgressBar(bool enabled, std::string label)
    : enabled_(enabled), label_(std::move(label)),
      due_(enabled ? std::chrono::steady_clock::now() + Delay()
                   : std::chrono::steady_clock::time_point{}) {}

std::string ProgressLine(const std::string& label, std::int32_t value, std::int32_t max,
                         int columns) {
    const std::string count = std::to_string(value) + "/" + std::to_string(max);
    const int room = columns - 1; // the last column stays free, so that the line never wraps
    // "[" bar "] " count, with the label and a space before it where there is room.
    const int fixed = 3 + static_cast<int>(count.size());
    // For the count "2/4", `fixed` is 6, so a bar needs 11 characters of room, or 12 columns.
    // Below that the count stands alone, and under 4 columns nothing is shown.
    if (room < fixed + kNarrowestBar) {
        return static_cast<int>(count.size()) <= room ? count : std::string{};
    }
    // The label first, cut to leave the narrowest bar; the bar then takes what is left.
    std::string text;
    // The last 1 is the space after the label. With 40 columns and "2/4" this is 39 - 6 - 5 - 1 =
    // 27, so a longer label becomes "..." and its last 24 characters, and the bar gets 5.
    const int labelRoom = room - fixed - kNarrowestBar - 1;
    if (!label.empty() && labelRoom > 3) {
        text = static_cast<int>(label.size()) <= labelRoom
                   ? label
                   : "..." + label.substr(label.size() - static_cast<std::size_t>(labelRoom - 3));
        text += ' ';
    }
    const int bar = std::min(kWidestBar, room - fixed - static_cast<int>(text.size()));
    // Clamping `value` to 0..max keeps `filled` within 0..bar, so neither append below gets a
    // negative count; the 64-bit product cannot overflow. A `max` of 0 draws a full bar.
    const std::int64_t filled =
        max > 0 ? std::int64_t{bar} * std::min(std::max(value, 0), max) / max : bar;
    text += '[';
    text.append(static_cast<std::size_t>(filled), '#');
    text.append(static_cast<std::size_t>(bar - filled), ' ');
    return text + "] " + count;
}

std::string ProgressLabel(const std::string& name, std::size_t index, std::size_t count) {
    if (count <= 1) {
        return name;
    }
    return "[" + std::to_string(index) + "/" + std::to_string(count) + "] " + name;
}

void ProgressBar::Show(std::int32_t value, std::int32_t max) {
    if (!enabled_ || std::chrono::steady_clock::now() < due_) {
        return;
    }
    const std::string text = ProgressLine(label_, value, max, TerminalColumns());
    // Must come before `shownWidth_` is set: it wipes by the old width, so a shorter new line
    // leaves no remains of a longer one.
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
