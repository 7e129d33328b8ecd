// Every file of the PNG suite: the result, the events and, for each decoded image, the bitmap
// that libpng gives for the same file.
#include <gtest/gtest.h>

#include "support/case_name.h"
#include "support/load_fixture.h"
#include "support/read_all.h"
#include "support/record_walk.h"
#include "support/reference_decoder.h"
#include "support/suite_dir.h"

namespace orvane {
namespace {

enum class Expect { Decoded, NotDecoded, BadSignature, BadHeader, NoImageData };

// What the loading rules give each suite file, from what the file is known to contain. The
// fourth letter of a name tells whether it is interlaced ('i'); the x-files are the broken ones.
Expect Expected(const std::string& name) {
    static const std::vector<std::pair<std::string, Expect>> broken = {
        {"xs1n0g01", Expect::BadSignature},
        {"xs2n0g01", Expect::BadSignature},
        {"xs4n0g01", Expect::BadSignature},
        {"xs7n0g01", Expect::BadSignature},
        {"xcrn0g04", Expect::BadSignature},
        {"xlfn0g04", Expect::BadSignature},
        {"xc1n0g08", Expect::BadHeader},
        {"xc9n2c08", Expect::BadHeader},
        {"xd0n2c08", Expect::BadHeader},
        {"xd3n2c08", Expect::BadHeader},
        {"xd9n2c08", Expect::BadHeader},
        {"xdtn0g01", Expect::NoImageData},
        // A wrong CRC is never noticed: these two load as any good file does.
        {"xcsn0g01", Expect::Decoded},
        {"xhdn0g08", Expect::Decoded},
    };
    for (const auto& [prefix, expect] : broken) {
        if (name.rfind(prefix, 0) == 0) {
            return expect;
        }
    }
    return name.size() > 3 && name[3] == 'i' ? Expect::NotDecoded : Expect::Decoded;
}

// "chunk TYPE LENGTH" for every record of a well-formed file.
std::vector<std::string> ChunkEvents(const Bytes& file) {
    std::vector<std::string> events;
    for (const test::Record& r : test::Records(file)) {
        events.push_back("chunk " + r.type + " " + std::to_string(r.length));
    }
    return events;
}

class Conformance : public testing::TestWithParam<std::string> {};

TEST_P(Conformance, SuiteFile) {
    const std::filesystem::path path = test::SuiteDir() / GetParam();
    const std::string name = path.filename().string();
    const Expect expect = Expected(name);
    cPNG png;
    test::EventRecorder recorder;
    const test::LoadOutcome outcome = test::LoadPath(png, path.string(), recorder);
    const std::vector<std::string> chunks = ChunkEvents(test::ReadAll(path));

    std::vector<std::string> events;
    switch (expect) {
    case Expect::BadSignature:
        EXPECT_EQ(outcome.result, pngeInvalidFile);
        break;
    case Expect::BadHeader:
        EXPECT_EQ(outcome.result, pngeInvalidFile);
        events = {"progress 0"};
        break;
    case Expect::NoImageData:
        EXPECT_EQ(outcome.errorKind, LoadError::Kind::ImageData);
        events = {"progress 0"};
        events.insert(events.end(), chunks.begin(), chunks.end());
        events.insert(events.end(), {"progress 1", "progress 2"});
        break;
    case Expect::NotDecoded:
    case Expect::Decoded:
        EXPECT_EQ(outcome.result, pngeSucceeded) << outcome.errorMessage;
        events = {"progress 0"};
        events.insert(events.end(), chunks.begin(), chunks.end());
        events.push_back("progress 1");
        if (expect == Expect::Decoded) {
            events.insert(events.end(), {"progress 2", "progress 3", "progress 4"});
        }
        break;
    }
    EXPECT_EQ(outcome.events, events);

    const test::ReferenceImage reference = test::ReferenceDecode(path);
    if (expect == Expect::Decoded) {
        ASSERT_TRUE(reference.decodable) << reference.reason;
        EXPECT_EQ(test::BitmapDifference(reference.bitmap, png.Bitmap()), "");
        EXPECT_EQ(png.Interlaced(), false);
    } else if (expect == Expect::NotDecoded) {
        EXPECT_TRUE(png.Interlaced());
        EXPECT_TRUE(png.Bitmap().Bits.empty());
        EXPECT_EQ(png.Bitmap().Header.biSize, 0u);
    }
    if (outcome.result == pngeSucceeded) {
        // The suite's names carry the colour type (fifth letter) and the bit depth (last two).
        EXPECT_EQ(static_cast<int>(png.ColorType()), name[4] - '0');
        EXPECT_EQ(png.BitDepth(), std::stoi(name.substr(6, 2)));
        EXPECT_EQ(png.Chunks().size(), chunks.size());
        EXPECT_EQ(png.Chunks().Entries().back().Key(), "IEND1");
    }
}

INSTANTIATE_TEST_SUITE_P(EveryFile, Conformance, testing::ValuesIn(test::SuiteFileNames()),
                         [](const auto& info) {
                             return test::CaseName(info.param.substr(0, info.param.size() - 4));
                         });

} // namespace
} // namespace orvane
