// The validator: every record of a file, in order, against the chunk rule table (place, count,
// fields), and the image data against the header (its zlib header, whether it inflates, the
// number of bytes of its scanlines and their filter types). What the load itself refuses is the
// load's to report; the validator looks at what the load leaves alone.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "tools/validate/bytes_view.h"
#include "tools/validate/finding.h"
#include "tools/validate/image_facts.h"
#include "tools/validate/inflate_stream.h"
#include "tools/validate/scanlines.h"
#include "tools/validate/zlib_header.h"

namespace orvane::tool::validate {

/// What the validator learnt of the image data.
struct ImageDataSummary {
    std::optional<ZlibHeader> zlib;        ///< the stream's header, when two bytes were there
    InflateState inflation;                ///< how the joined IDAT data inflated
    std::optional<std::uint64_t> expected; ///< bytes of scanlines the header asks for
};

class Validator {
public:
    Validator();
    ~Validator();
    Validator(const Validator&) = delete;
    Validator& operator=(const Validator&) = delete;

    /// The next record: its ordinal from 1, its first byte's offset, its type and data.
    void Record(std::int32_t ordinal, std::int64_t offset, const std::string& type, ChunkData data);

    /// After the last record (IEND, or where the walk stopped): the checks of the whole file.
    void End();

    const Findings& findings() const { return findings_; }
    const ImageDataSummary& imageData() const { return imageData_; }
    const ImageFacts& facts() const { return facts_; }

private:
    struct Where {
        std::int32_t ordinal = 0;
        std::int64_t offset = 0;
    };

    void Add(const Problem& problem, const Where& place, const std::string& type);
    void PlaceRules(const std::string& type, const Where& place);
    void ImageData(ChunkData data, const Where& place);

    Findings findings_;
    ImageFacts facts_;
    ImageDataSummary imageData_;
    std::map<std::string, int> counts_;
    std::set<std::string> paletteNames_;
    bool seenPlte_ = false;
    bool seenIdat_ = false;
    bool seenIend_ = false;
    Where iend_;
    Where lastIdat_;
    std::string zlibBytes_; ///< the first two bytes of the image data, as they come
    std::unique_ptr<ScanlineCheck> scanlines_;
    std::unique_ptr<StreamInflater> inflater_;
    bool inflateReported_ = false;
    bool filterReported_ = false;
    Where filterPlace_;
};

} // namespace orvane::tool::validate
