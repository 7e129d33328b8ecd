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

/// Standard input, read as a PNG stream and checked as it comes: the bytes a load of it needs
/// to give the verdict the whole input would get. Reading stops after a wrong signature and at
/// a record with a negative length; a record that would end at 2 GiB or beyond is not kept.
/// Nothing, with the reason in `failure`, when reading fails, the input is 2 GiB or more, or it
/// does not fit in memory.
std::optional<Bytes> ReadStandardInput(std::string& failure);

/// Every byte of the named input ("-" included); nothing, with the reason in `failure`, when it
/// cannot be read.
std::optional<Bytes> ReadInput(const std::string& name, std::string& failure);

} // namespace orvane::tool
