// The keywords of the text chunks and the names of iCCP, sPLT and pCAL: 1 to 79 printable
// Latin-1 characters, no space at either end and no two in a row.
#pragma once

#include <string>

#include "tools/validate/finding.h"

namespace orvane::tool::validate {

/// The problems of `keyword` as the keyword of a `type` chunk (codes "keyword-...").
Problems KeywordProblems(const std::string& keyword, const std::string& type);

/// True when `text` is well-formed UTF-8.
bool IsUtf8(const std::string& text);

} // namespace orvane::tool::validate

namespace orvane::tool::validate {

/// Latin-1 text (the text chunks' encoding) as UTF-8.
std::string Latin1ToUtf8(const std::string& text);

} // namespace orvane::tool::validate
