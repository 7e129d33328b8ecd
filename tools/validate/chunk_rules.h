// The table of chunk rules the validator applies to every record beside the load's own: where
// a chunk may stand, how often it may appear, and its reader (chunk_readers.h).
#pragma once

#include <string>

#include "tools/validate/chunk_readers.h"

namespace orvane::tool::validate {

/// Where a chunk may stand relative to PLTE and the image data.
enum class Place {
    Anywhere,          ///< between IHDR and IEND
    BeforePlte,        ///< before PLTE and before IDAT
    BeforeIdat,        ///< before IDAT
    AfterPlte,         ///< after PLTE (when the image has one) and before IDAT
    AfterPlteRequired, ///< after a PLTE, which must be there, and before IDAT
};

struct ChunkRule {
    const char* type;
    Place place;
    bool once;          ///< at most one in a file
    ChunkReader reader; ///< null for a chunk only placed, never read
};

/// The rule of `type`, or null for a chunk the table does not know.
const ChunkRule* RuleOf(const std::string& type);

/// True for a type whose second letter is upper case (public) that neither the format nor its
/// registered extensions define.
bool IsUnknownPublicType(const std::string& type);

} // namespace orvane::tool::validate
