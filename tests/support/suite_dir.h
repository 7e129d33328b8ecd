// The PNG suite kept with the tests (tests/data/pngsuite), located from the source tree.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace orvane::test {

/// The suite's folder. It is part of the repository, so every test that reads it always runs.
std::filesystem::path SuiteDir();

/// The suite's PNG files, sorted by name. Throws when the folder holds none, so that a broken
/// checkout fails loudly instead of testing nothing.
std::vector<std::filesystem::path> SuiteFiles();

/// The same files by name ("basn0g01.png"), as the parameters of tests with one case per file.
std::vector<std::string> SuiteFileNames();

} // namespace orvane::test
