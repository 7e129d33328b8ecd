// Why a load refused its file: which rule failed, at which record and where in the file.
#pragma once

#include <cstdint>
#include <string>

namespace orvane {

struct LoadReason {
    /// The rule that failed, as a stable name of lower-case words joined by '-'
    /// ("plte-after-idat"); empty when the last load refused nothing.
    std::string code;
    /// The same for people, one sentence without a full stop ("PLTE after IDAT").
    std::string message;
    /// The refused record's ordinal in the file, from 1; 0 for the signature and for the check
    /// of the whole file made once IEND is stored.
    std::int32_t chunk = 0;
    /// That record's type as read (bytes that are not printable ASCII shown as \xNN); empty when
    /// `chunk` is 0.
    std::string chunkType;
    /// Where the refused record starts, in bytes from the start of the file; 0 for the signature,
    /// the end of the IEND record for the check of the whole file.
    std::int64_t offset = 0;

    bool empty() const noexcept { return code.empty(); }
};

} // namespace orvane
