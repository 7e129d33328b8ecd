// The records of a well-formed PNG file, walked by the tests independently of the component's
// chunk reader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/records.h"

namespace orvane::test {

/// One record as it lies in the file.
struct Record {
    std::size_t begin = 0; ///< offset of its length field
    std::size_t end = 0;   ///< offset after its CRC
    std::string type;
    std::uint32_t length = 0; ///< its length field
};

/// Every record after the 8-byte signature whose 12 framing bytes lie within the file, each
/// taken to end where its length field says; the walk stops at the first that does not start
/// within the file.
std::vector<Record> Records(const Bytes& file);

} // namespace orvane::test
