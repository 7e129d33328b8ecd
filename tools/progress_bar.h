// The progress bar of a load: drawn on standard error, and only there, when it is a terminal;
// cleared before anything else is written, so that it never mixes with lines of output.
#pragma once

#include <cstdint>

#include "tools/tool_settings.h"

namespace orvane::tool {

class ProgressBar {
public:
    /// A bar that draws when `enabled` (the caller asks StderrIsTerminal()); otherwise silent.
    explicit ProgressBar(bool enabled) : enabled_(enabled) {}
    /// Clears what is shown.
    ~ProgressBar() { Clear(); }
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    /// Shows stage `value` of `max`, replacing what the bar showed.
    void Show(std::int32_t value, std::int32_t max);

    /// Removes the bar from the terminal's line (spaces over it, the cursor back at the start).
    void Clear();

private:
    bool enabled_;
    int shownWidth_ = 0; ///< characters the bar occupies now, 0 when nothing is shown
};

/// True when standard error is a terminal.
bool StderrIsTerminal();

/// True when a load should draw its bar: standard error is a terminal and -q was not given.
bool ShowsProgress(const ToolSettings& settings);

} // namespace orvane::tool
