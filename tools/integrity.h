// What `orvane check` looks at beyond the load's own rules: each chunk record's CRC, bytes after
// the IEND record, and what the validator finds (tools/validate): the ancillary chunks' fields,
// places and counts, and the image data against the header.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/records.h"
#include "tools/validate/validator.h"

namespace orvane::tool {

/// A record whose stored CRC differs from the CRC of its type and data.
struct CrcMismatch {
    std::int32_t chunk = 0; ///< the record's ordinal in the file, from 1
    std::string type;
    std::int64_t offset = 0; ///< where the record starts
    std::uint32_t stored = 0;
    std::uint32_t computed = 0;
};

/// How the image data of the IDAT records, joined in file order, inflates.
struct Inflation {
    bool checked = false;    ///< false when the file has no IDAT record to inflate
    bool complete = false;   ///< the zlib stream ended, with its check value right
    std::uint64_t bytes = 0; ///< bytes it inflated to (as far as it got)
    std::string problem;     ///< why it is not complete; empty when it is
};

struct Integrity {
    std::vector<CrcMismatch> crcErrors;
    std::optional<std::int64_t> bytesAfterIend; ///< set when bytes follow the IEND record
    Inflation inflation;
    validate::Findings findings;          ///< the validator's, in file order
    validate::ImageDataSummary imageData; ///< the zlib header and the size the header asks for
    /// Set when the records could not be walked to IEND (no signature, a record that runs past
    /// the end of the file): what was found up to there is reported.
    std::string walkStopped;

    /// True when nothing is wrong.
    bool Clean() const {
        return crcErrors.empty() && !bytesAfterIend && walkStopped.empty() &&
               (!inflation.checked || inflation.complete) && findings.empty();
    }
};

/// Walks the records of `file` from its signature to its IEND record, computing each CRC
/// (zlib's crc32 over the type and data fields) and handing each record to the validator, which
/// inflates the IDAT data as it goes, in constant memory.
Integrity CheckIntegrity(const Bytes& file);

} // namespace orvane::tool
