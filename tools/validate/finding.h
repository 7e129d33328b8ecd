// What the validator finds wrong with a file: a stable code, a sentence, and where.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvane::tool::validate {

/// A problem a field check finds in one chunk's data, before it is placed in the file.
struct Problem {
    std::string code;    ///< stable, such as "gama-zero"
    std::string message; ///< a sentence with the values found, such as "gamma is 0"
};

using Problems = std::vector<Problem>;

/// A problem placed in the file.
struct Finding {
    std::string code;
    std::string message;
    std::int32_t chunk = 0;  ///< the record's ordinal from 1; 0 for the file as a whole
    std::string chunkType;   ///< the record's type; empty when `chunk` is 0
    std::int64_t offset = 0; ///< the record's first byte, or the byte the problem is at
};

using Findings = std::vector<Finding>;

} // namespace orvane::tool::validate
