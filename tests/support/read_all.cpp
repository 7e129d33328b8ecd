/*
 * Reads a file through stream buffer iterators, in binary mode so that no byte is translated.
 */
#include "support/read_all.h"

#include <fstream>
#include <iterator>

namespace orvane::test {

Bytes ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

} // namespace orvane::test
