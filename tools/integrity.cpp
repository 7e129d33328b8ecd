/*
 * Walks a PNG file held in memory, record by record, comparing stored CRCs with computed ones and
 * feeding a validator. A wrong CRC is noted and the walk goes on, whereas a record that does not
 * fit ends it with the reason in walkStopped. Either way the validator is then closed and its
 * findings and image data state are copied into the result. Without the signature or zlib, the
 * function returns before any record is read.
 */
#include "tools/integrity.h"

#include <algorithm>
#include <array>
#include <limits>

#include <zlib.h>

#include "tools/validate/zlib_calls.h"

namespace orvane::tool {

namespace {

constexpr std::array<std::uint8_t, 8> kSignature = {137, 80, 78, 71, 13, 10, 26, 10};
constexpr std::size_t kRecordOverhead = 12; // length, type and CRC fields

std::uint32_t BigEndian32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
           std::uint32_t{p[3]};
}

} // namespace

Integrity CheckIntegrity(const Bytes& file) {
    Integrity result;
    if (file.size() < kSignature.size() ||
        !std::equal(kSignature.begin(), kSignature.end(), file.begin())) {
        result.walkStopped = "the file does not start with the PNG signature";
        return result;
    }
    const validate::ZlibCalls* zlib = validate::Zlib();
    if (zlib == nullptr) {
        result.walkStopped = "the CRCs cannot be computed: zlib could not be loaded: " +
                             validate::ZlibUnavailableReason();
        return result;
    }
    validate::Validator validator;
    std::size_t at = kSignature.size();
    for (std::int32_t ordinal = 1;; ++ordinal) {
        // The position never passes the file's end, since a record is stepped over only after it
        // was found to fit, so this subtraction cannot wrap.
        if (file.size() - at < kRecordOverhead) {
            result.walkStopped = "the file ends before its IEND record";
            break;
        }
        const std::uint32_t length = BigEndian32(file.data() + at);
        const std::uint8_t* type = file.data() + at + 4;
        const std::string typeText(type, type + 4);
        // Compared by subtraction so that no sum can overflow. In a 100-byte file, a record at 33
        // may hold at most 100 - 33 - 12 = 55 data bytes.
        if (length > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()) ||
            file.size() - at - kRecordOverhead < length) {
            result.walkStopped =
                "record " + std::to_string(ordinal) + " runs past the end of the file";
            break;
        }
        const std::uint8_t* data = type + 4;
        const std::uint32_t stored = BigEndian32(data + length);
        // The CRC over the type seeds the one over the data, which gives a single CRC across both;
        // the length field is not covered.
        const std::uint32_t computed = static_cast<std::uint32_t>(
            zlib->crc32(zlib->crc32(0L, type, 4), data, static_cast<uInt>(length)));
        if (stored != computed) {
            result.crcErrors.push_back(
                {ordinal, typeText, static_cast<std::int64_t>(at), stored, computed});
        }
        // Handed on even when the CRC is wrong, so the validator sees the records without gaps.
        validator.Record(ordinal, static_cast<std::int64_t>(at), typeText, {data, length});
        at += kRecordOverhead + length;
        if (typeText == "IEND") {
            if (at < file.size()) {
                result.bytesAfterIend = static_cast<std::int64_t>(file.size() - at);
            }
            break;
        }
    }
    // Also runs after a walk that stopped early, and comes before the validator's results are
    // read.
    validator.End();
    result.findings = validator.findings();
    result.imageData = validator.imageData();
    const validate::InflateState& inflation = result.imageData.inflation;
    result.inflation.checked = inflation.started;
    result.inflation.complete = inflation.complete;
    result.inflation.bytes = inflation.bytes;
    result.inflation.problem = inflation.problem;
    return result;
}

} // namespace orvane::tool
