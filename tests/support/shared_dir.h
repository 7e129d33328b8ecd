// Locating ../shared (the PNG suite and the benchmark corpus) from the source tree.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace orvane::test {

/// The shared folder, or an empty path when it is absent.
std::filesystem::path SharedDir();

/// True when the run is in CI (CI=true), where a missing shared folder is a failure.
bool InCI();

/// The suite's PNG files, sorted by name; empty when the shared folder is absent.
std::vector<std::filesystem::path> SuiteFiles();

} // namespace orvane::test

// Skips the current test when ../shared is absent (and says so), or fails it in CI.
#define ORVANE_REQUIRE_SHARED()                                                                    \
    do {                                                                                           \
        if (::orvane::test::SharedDir().empty()) {                                                 \
            if (::orvane::test::InCI()) {                                                          \
                FAIL() << "../shared is missing; CI needs the PNG suite";                          \
            }                                                                                      \
            GTEST_SKIP() << "../shared not found beside the source tree; skipping";                \
        }                                                                                          \
    } while (false)
