// The inflater's one-call form, bound by each build to its inflater (ISA-L, zlib or libdeflate on
// POSIX hosts, zlib1.dll bound by name on first call on Windows): a whole zlib stream inflated
// into one buffer, with the status every inflation answers, and the inflater's name. The streaming
// form, where the inflater has one, is platform/inflate_stream.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace orvane::platform {

enum class InflateStatus {
    Ok,          ///< a complete stream; dstLen holds the number of bytes produced
    BufferError, ///< the stream would produce more than the capacity, or it is cut short
    DataError,   ///< damaged data, a wrong check value or a preset dictionary
    MemoryError, ///< the inflater ran out of memory
    Unavailable, ///< the inflater library could not be bound (Windows; ISA-L loaded by name)
};

/// Inflates the zlib stream src[0, srcLen) into dst. On entry dstLen is the capacity of dst; on
/// return with Ok it is the number of bytes produced. Bytes after the stream's end are ignored.
/// On Ok, the bytes of dst from the produced count to the capacity that were zero on entry are
/// zero again (an inflater that uses them as scratch space clears them after success).
InflateStatus Uncompress(std::uint8_t* dst, std::size_t& dstLen, const std::uint8_t* src,
                         std::size_t srcLen);

/// A short name of the inflater for messages ("ISA-L", "zlib", "zlib1.dll", "libdeflate").
const char* InflaterName();

/// The inflater's name and version ("zlib 1.2.13"); the name alone when the version is unknown.
std::string InflaterVersion();

/// Why Uncompress answers Unavailable: which library could not be bound and where it was looked
/// for. The Windows build binds zlib1.dll at run time, and ISA-L builds that load it by name
/// (platform/isal_calls.h) bind it there; the other POSIX builds link theirs and never answer
/// Unavailable.
std::string InflaterUnavailableReason();

} // namespace orvane::platform
