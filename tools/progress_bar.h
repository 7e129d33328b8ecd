// The progress bar of a load: drawn on standard error, and only there, when it is a terminal;
// cleared before anything else is written, so that it never mixes with lines of output. It
// names the file (and, over several files, which one of how many), fits the terminal's width,
// and is drawn only for a load that lasts: not before kProgressDelay has passed since it was
// made.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "tools/tool_settings.h"

namespace orvane::tool {

/// How long a load runs before its bar is drawn; ORVANE_PROGRESS_DELAY_MS in the environment
/// sets another (the tests use 0, and a delay no load reaches).
inline constexpr std::chrono::milliseconds kProgressDelay{300};

class ProgressBar {
public:
    /// A bar that draws when `enabled` (the caller asks ShowsProgress()), labelled `label`;
    /// otherwise silent.
    ProgressBar(bool enabled, std::string label);
    /// Clears what is shown.
    ~ProgressBar() { Clear(); }
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    /// Shows stage `value` of `max`, replacing what the bar showed, once the delay has passed.
    void Show(std::int32_t value, std::int32_t max);

    /// Removes the bar from the terminal's line (spaces over it, the cursor back at the start).
    void Clear();

private:
    bool enabled_;
    std::string label_;
    std::chrono::steady_clock::time_point due_; ///< when the bar may first be drawn
    int shownWidth_ = 0; ///< characters the bar occupies now, 0 when nothing is shown
};

/// The bar's line for stage `value` of `max` in a terminal `columns` wide: "LABEL [###   ] 2/4",
/// the label cut at its start ("...") and the bar narrowed to fit in columns - 1 characters;
/// empty when not even the count fits.
std::string ProgressLine(const std::string& label, std::int32_t value, std::int32_t max,
                         int columns);

/// The label of the bar for input `index` (from 1) of `count`: "[3/10] NAME", or NAME alone.
std::string ProgressLabel(const std::string& name, std::size_t index, std::size_t count);

/// True when standard error is a terminal.
bool StderrIsTerminal();

/// True when a load should draw its bar: standard error is a terminal and -q was not given.
bool ShowsProgress(const ToolSettings& settings);

} // namespace orvane::tool
