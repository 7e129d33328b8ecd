/*
 * Takes the records of a file one at a time and gathers findings on their order, count, fields and
 * image data. Record sends each IDAT to ImageData, which inflates it and passes the output on to
 * the scanline check; other types go through PlaceRules and then the reader their rule names, if
 * it has one. The flags for PLTE, IDAT and IEND carry the order from record to record, so records
 * must come in file order. End closes the stream and adds what can only be known once all the data
 * is in.
 */
#include "tools/validate/validator.h"

#include "tools/validate/chunk_rules.h"

namespace orvane::tool::validate {

namespace {

bool IsPrefix(const char* prefix, const std::string& code) {
    return code.rfind(prefix, 0) == 0;
}

} // namespace

Validator::Validator() = default;
Validator::~Validator() = default;

// An ordinal of 0 stands for no record, so the finding then carries an empty type.
void Validator::Add(const Problem& problem, const Where& place, const std::string& type) {
    findings_.push_back({problem.code, problem.message, place.ordinal,
                         place.ordinal > 0 ? type : std::string(), place.offset});
}

void Validator::PlaceRules(const std::string& type, const Where& place) {
    const ChunkRule* rule = RuleOf(type);
    if (rule == nullptr) {
        if (IsUnknownPublicType(type)) {
            Add({"unknown-public-chunk",
                 "public chunk " + type +
                     " is not one the PNG format or its registered extensions "
                     "define"},
                place, type);
        }
        return;
    }
    const std::string prefix = CodePrefix(rule->type);
    // Reports at the second chunk only; a third or later one adds nothing. The short circuit means
    // that counts_ has entries only for types whose rule says once.
    if (rule->once && ++counts_[type] == 2) {
        Add({prefix + "-repeated", "a second " + type + " chunk; only one is allowed"}, place,
            type);
    }
    switch (rule->place) {
    case Place::Anywhere:
        break;
    case Place::BeforePlte:
        // After the image data this finding is left to the case below, so a chunk that follows
        // both PLTE and IDAT is reported once, as after IDAT.
        if (seenPlte_ && !seenIdat_) {
            Add({prefix + "-after-plte", type + " after PLTE; it must come before"}, place, type);
        }
        [[fallthrough]];
    case Place::BeforeIdat:
        if (seenIdat_) {
            Add({prefix + "-after-idat", type + " after the image data; it must come before"},
                place, type);
        }
        break;
    case Place::AfterPlteRequired:
        // A chunk of this kind can get two findings: with no PLTE and image data already seen, it
        // falls through to the second test as well.
        if (!seenPlte_) {
            Add({prefix + "-before-plte", type + " without a PLTE before it"}, place, type);
        }
        [[fallthrough]];
    case Place::AfterPlte:
        // bKGD and tRNS before PLTE in a palette image, and after IDAT, are the load's refusals.
        if (seenIdat_ && rule->place == Place::AfterPlteRequired) {
            Add({prefix + "-after-idat", type + " after the image data; it must come before"},
                place, type);
        }
        break;
    }
}

void Validator::Record(std::int32_t ordinal, std::int64_t offset, const std::string& type,
                       ChunkData data) {
    const Where place{ordinal, offset};
    if (type == "IHDR" && ordinal == 1) {
        // Without usable facts scanlines_ stays null, and the length and filter checks are skipped
        // while the zlib stream is still checked.
        if (const std::optional<ImageFacts> facts = FactsOfHeader(data.data, data.size)) {
            facts_ = *facts;
            scanlines_ = std::make_unique<ScanlineCheck>(facts_);
            imageData_.expected = scanlines_->Expected();
        }
        return;
    }
    if (type == "IDAT") {
        seenIdat_ = true;
        ImageData(data, place);
        return;
    }
    // Runs before seenPlte_ is set, so a chunk is judged by what came before it, and before the
    // sRGB and iCCP test below, which reads the counts made here.
    PlaceRules(type, place);
    if (type == "PLTE") {
        seenPlte_ = true;
        // Three bytes make an entry: 768 bytes give 256, and a remainder is dropped.
        facts_.paletteEntries = data.size / 3;
        return;
    }
    if (type == "IEND") {
        seenIend_ = true;
        iend_ = place;
    }
    const ChunkRule* rule = RuleOf(type);
    if (rule == nullptr || rule->reader == nullptr) {
        return;
    }
    const ChunkReading reading = rule->reader(data, facts_);
    for (const Problem& problem : reading.problems) {
        Add(problem, place, type);
    }
    // insert gives false in `second` when the name is already in the set, so the finding lands on
    // the later palette.
    if (type == "sPLT" && reading.fields.contains("name") &&
        !paletteNames_.insert(reading.fields["name"].get<std::string>()).second) {
        Add({"splt-name-repeated", "a second sPLT named '" +
                                       reading.fields["name"].get<std::string>() +
                                       "'; each palette's name must be its own"},
            place, type);
    }
    // Tests both orders, so the pair is reported at whichever chunk comes second.
    if ((type == "sRGB" && counts_.count("iCCP") > 0) ||
        (type == "iCCP" && counts_.count("sRGB") > 0)) {
        Add({"srgb-with-iccp", "both sRGB and iCCP; an image has one or the other"}, place, type);
    }
}

void Validator::ImageData(ChunkData data, const Where& place) {
    lastIdat_ = place;
    // One inflater serves all the IDAT chunks, since together they hold a single zlib stream. Its
    // callback keeps `this`, so the validator must stay where it is while the inflater lives.
    if (!inflater_) {
        inflater_ =
            std::make_unique<StreamInflater>([this](const std::uint8_t* piece, std::size_t size) {
                if (scanlines_) {
                    scanlines_->Consume(piece, size);
                }
            });
    }
    // The two header bytes may be split between chunks, as when the first IDAT holds one byte, so
    // they are collected across calls. Once two are held the loop no longer runs.
    for (std::uint32_t i = 0; i < data.size && zlibBytes_.size() < 2; ++i) {
        zlibBytes_.push_back(static_cast<char>(data[i]));
        if (zlibBytes_.size() == 2) {
            imageData_.zlib = ReadZlibHeader(static_cast<std::uint8_t>(zlibBytes_[0]),
                                             static_cast<std::uint8_t>(zlibBytes_[1]));
            for (const Problem& problem : ZlibHeaderProblems(*imageData_.zlib, "idat")) {
                Add(problem, place, "IDAT");
                inflateReported_ = true; // a header zlib refuses says why it does not inflate
            }
        }
    }
    inflater_->Feed(data.data, data.size);
    if (!inflateReported_ && !inflater_->State().problem.empty()) {
        Add({"idat-inflate", "the image data does not inflate: " + inflater_->State().problem},
            place, "IDAT");
        inflateReported_ = true;
    }
    // Remembers the chunk in which the first bad filter byte came to light; the finding waits for
    // End, when the number of bad scanlines is known.
    if (!filterReported_ && scanlines_ && scanlines_->HasBadFilter()) {
        filterReported_ = true;
        filterPlace_ = place;
    }
}

void Validator::End() {
    // A missing IDAT is reported only if the walk reached IEND; a walk that stopped earlier may
    // not have got to the image data.
    if (!seenIdat_) {
        if (seenIend_) {
            Add({"no-idat", "no IDAT chunk"}, iend_, "IEND");
        }
        return;
    }
    // The inflater exists here, because Record calls ImageData right after it sets seenIdat_.
    imageData_.inflation = inflater_->Finish();
    const bool complete = imageData_.inflation.complete;
    if (!complete && !inflateReported_) {
        Add({"idat-inflate", "the image data does not inflate: " + imageData_.inflation.problem},
            lastIdat_, "IDAT");
    }
    if (imageData_.inflation.unused > 0) {
        Add({"idat-after-stream", std::to_string(imageData_.inflation.unused) +
                                      " bytes of image data after the end of its zlib stream"},
            lastIdat_, "IDAT");
    }
    if (!scanlines_) {
        return;
    }
    for (const Problem& problem : scanlines_->Finish()) {
        // A stream that stops early is short of data for that reason alone.
        if (!complete && IsPrefix("idat-too-short", problem.code)) {
            continue;
        }
        Add(problem, problem.code == "idat-filter-type" ? filterPlace_ : lastIdat_, "IDAT");
    }
}

} // namespace orvane::tool::validate
