// What the tool's top-level options set for every subcommand.
#pragma once

#include <memory>

namespace orvane::tool {

struct ToolSettings {
    bool quiet = false; ///< -q: no progress bar, and no usage lines after a usage error
};

using SharedSettings = std::shared_ptr<const ToolSettings>;

} // namespace orvane::tool
