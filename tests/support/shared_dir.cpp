/*
 * Finds the shared folder through a path fixed at build time and lists the suite's files in it,
 * reporting absence as an empty result.
 */
#include "support/shared_dir.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace orvane::test {

std::filesystem::path SharedDir() {
    const std::filesystem::path dir = ORVANE_SHARED_DIR;
    std::error_code ec;
    // The error_code overload answers false for a folder that cannot be examined, where the other
    // would throw.
    if (std::filesystem::is_directory(dir / "pngsuite", ec)) {
        return dir;
    }
    return {};
}

bool InCI() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::strcmp(ci, "true") == 0;
}

std::vector<std::filesystem::path> SuiteFiles() {
    std::vector<std::filesystem::path> files;
    const auto dir = SharedDir();
    if (dir.empty()) {
        return files;
    }
    for (const auto& entry : std::filesystem::directory_iterator(dir / "pngsuite")) {
        if (entry.path().extension() == ".png") {
            files.push_back(entry.path());
        }
    }
    // Directory iteration has no promised order.
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace orvane::test
