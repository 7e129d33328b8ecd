// Writes the starting corpora of the two fuzz targets: every file of a PNG folder (the suite,
// read where it lies) and the tests' small fixtures, in each target's input layout.
//   orvane_fuzz_seeds PNG_FOLDER LOAD_CORPUS DECODE_CORPUS
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/harness.h"
#include "support/read_all.h"
#include "support/small_fixtures.h"

namespace {

namespace fs = std::filesystem;
using orvane::Bytes;

void Write(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Listener scripts that reach the actions from the first events on: read the properties and
// draw at every event; rename the chunks to IEND; load the second file from inside; disconnect.
const Bytes kScripts[] = {
    {6, 7, 6, 7, 6, 7, 6, 7, 6, 7, 6, 7, 6, 7},
    {0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0},
    {8, 0, 6, 7, 0, 6, 7, 6, 7},
    {9, 1, 9, 2, 2, 4, 0, 0, 0, 5, 3, 2, 0, 3, 5},
    {0, 0, 8, 1, 0, 10, 0xEE},
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s PNG_FOLDER LOAD_CORPUS DECODE_CORPUS\n", argv[0]);
        return 64;
    }
    const fs::path loadDir(argv[2]);
    const fs::path decodeDir(argv[3]);
    fs::create_directories(loadDir);
    fs::create_directories(decodeDir);

    std::size_t count = 0;
    // Each file twice: with the default options, and with both decoding options on.
    auto add = [&](const std::string& name, const Bytes& file) {
        Write(loadDir / (name + ".load"), orvane::fuzz::MakeLoadInput(file));
        Write(decodeDir / (name + ".decode"), orvane::fuzz::MakeDecodeInput(file));
        Write(loadDir / (name + "-options.load"), orvane::fuzz::MakeLoadInput(file, {}, {}, 3));
        Write(decodeDir / (name + "-options.decode"), orvane::fuzz::MakeDecodeInput(file, 3));
        count += 2;
    };
    if (!fs::is_directory(argv[1])) {
        std::fprintf(stderr, "%s: no such folder\n", argv[1]);
        return 66;
    }
    for (const auto& entry : fs::directory_iterator(argv[1])) {
        if (entry.path().extension() == ".png") {
            add(entry.path().stem().string(), orvane::test::ReadAll(entry.path()));
        }
    }
    const auto fixtures = orvane::test::SmallFixtures();
    for (const auto& fixture : fixtures) {
        add("fixture-" + fixture.name, fixture.bytes);
    }
    // Scripted loads, each over a pair of fixtures so that a nested load has a file of its own.
    for (std::size_t i = 0; i < fixtures.size(); ++i) {
        const Bytes& script = kScripts[i % std::size(kScripts)];
        const Bytes& second = fixtures[(i + 1) % fixtures.size()].bytes;
        Write(loadDir / ("scripted-" + fixtures[i].name + ".load"),
              orvane::fuzz::MakeLoadInput(fixtures[i].bytes, script, second));
        ++count;
    }
    std::printf("%zu seeds\n", count);
    return 0;
}
