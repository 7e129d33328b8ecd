// Names for the rows of parameterised tests, so that a failure says which case broke.
#pragma once

#include <string>
#include <string_view>

namespace orvane::test {

/// The label as a test name: letters and digits kept, every other run of characters one '_'.
std::string CaseName(std::string_view label);

} // namespace orvane::test
