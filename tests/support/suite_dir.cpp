/*
 * Lists the PNG suite from a folder fixed at build time, as paths or as bare names. Both lists
 * come from one sorted scan, so they agree in content and order.
 */
#include "support/suite_dir.h"

#include <algorithm>
#include <stdexcept>

namespace orvane::test {

std::filesystem::path SuiteDir() {
    return ORVANE_SUITE_DIR;
}

std::vector<std::filesystem::path> SuiteFiles() {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(SuiteDir())) {
        if (entry.path().extension() == ".png") {
            files.push_back(entry.path());
        }
    }
    if (files.empty()) {
        throw std::runtime_error("no PNG files in " + SuiteDir().string());
    }
    // Directory order is unspecified; sorting keeps test cases, and picks by index, the same
    // between runs.
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::string> SuiteFileNames() {
    std::vector<std::string> names;
    for (const auto& path : SuiteFiles()) {
        names.push_back(path.filename().string());
    }
    return names;
}

} // namespace orvane::test
