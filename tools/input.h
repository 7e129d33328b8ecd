// The tool's inputs: a file named on the command line, or standard input for "-".
#pragma once

#include <optional>
#include <string>

#include "base/records.h"

namespace orvane::tool {

/// True for "-", the name of standard input.
inline bool IsStandardInput(const std::string& name) {
    return name == "-";
}

/// The input's name in messages: "standard input" for "-", the name itself otherwise.
std::string DisplayName(const std::string& name);

/// An output's name in messages: "standard output" for "-", the name itself otherwise.
std::string DisplayOutputName(const std::string& name);

/// Every byte of standard input; nothing, with the reason in `failure`, when reading fails or
/// the input does not fit in memory.
std::optional<Bytes> ReadStandardInput(std::string& failure);

/// Every byte of the named input ("-" included); nothing, with the reason in `failure`, when it
/// cannot be read.
std::optional<Bytes> ReadInput(const std::string& name, std::string& failure);

} // namespace orvane::tool
