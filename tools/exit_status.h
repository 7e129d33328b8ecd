// Exit statuses of the orvane tool. A load's result code (0 to 3) is its own status.
#pragma once

namespace orvane::tool {

inline constexpr int kExitLoadError = 4;   ///< the load ended with an error status
inline constexpr int kExitOutOfMemory = 4; ///< memory ran out (the load's or the tool's own)
inline constexpr int kExitNoPixels = 5;    ///< the image holds no pixels to write
inline constexpr int kExitUsage = 64;      ///< bad command line
inline constexpr int kExitCantCreate = 73; ///< the output cannot be written

} // namespace orvane::tool
