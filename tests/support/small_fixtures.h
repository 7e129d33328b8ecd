// A set of small, valid PNG files built by the PNG writer: every colour type and bit depth, a
// transparent palette image, image data split over several IDAT chunks, an interlaced image and
// a file without IHDR. The sweeps corrupt them; the fuzz seed maker starts the corpus from them.
#pragma once

#include <string>
#include <vector>

#include "base/records.h"

namespace orvane::test {

struct NamedFixture {
    std::string name; ///< says what the file shows, e.g. "palette-4bit-trns"
    Bytes bytes;
};

/// The set, each file a few dozen to a few hundred bytes.
std::vector<NamedFixture> SmallFixtures();

} // namespace orvane::test
