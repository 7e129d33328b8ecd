/*
 * Steps through a PNG file from record to record, using each length field to find the next.
 */
#include "support/record_walk.h"

namespace orvane::test {

std::vector<Record> Records(const Bytes& file) {
    std::vector<Record> records;
    std::size_t at = 8;
    // Length, type and CRC take 4 bytes each, so a record without data advances by 12.
    while (at + 12 <= file.size()) {
        Record r;
        r.begin = at;
        r.length = std::uint32_t{file[at]} << 24 | std::uint32_t{file[at + 1]} << 16 |
                   std::uint32_t{file[at + 2]} << 8 | file[at + 3];
        r.type.assign(file.begin() + static_cast<std::ptrdiff_t>(at) + 4,
                      file.begin() + static_cast<std::ptrdiff_t>(at) + 8);
        r.end = at + 12 + r.length;
        records.push_back(r);
        at = r.end;
    }
    return records;
}

} // namespace orvane::test
