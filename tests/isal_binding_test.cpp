// ISA-L's binding in the build that inflates with it: linked, or loaded by name on the first
// inflation, and a load that says why it cannot inflate where ISA-L cannot be loaded.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <zlib.h>

#include "platform/inflate_stream.h"
#include "platform/isal_calls.h"
#include "platform/zlib_binding.h"
#include "support/png_writer.h"
#include "support/tool_runner.h"

namespace orvane {
namespace {

using test::Quote;

TEST(IsalBinding, TheBoundFunctionsAreIsaLsAndAFailedBindingSaysWhy) {
    const platform::IsalCalls* isal = platform::Isal();
    ASSERT_NE(isal, nullptr) << platform::IsalUnavailableReason();
    EXPECT_EQ(platform::IsalUnavailableReason(), "");
    Bytes raw(5000);
    for (std::size_t i = 0; i < raw.size(); ++i) {
        raw[i] = static_cast<std::uint8_t>(i * 7 + i / 13);
    }
    EXPECT_EQ(isal->adler32(1, raw.data(), raw.size()),
              ::adler32(1L, raw.data(), static_cast<uInt>(raw.size())));
    EXPECT_TRUE(platform::InflaterStreams());

    if (!platform::BindsIsalAtRunTime()) {
        GTEST_SKIP() << "this build links ISA-L";
    }
    // A library that is not there, and one that is there without ISA-L's functions.
    const platform::IsalBinding missing = platform::BindIsalFrom("liborvane-no-such-library.so.9");
    EXPECT_FALSE(missing.bound);
    EXPECT_EQ(missing.calls.inflate, nullptr);
    EXPECT_NE(missing.reason.find("liborvane-no-such-library.so.9"), std::string::npos)
        << missing.reason;
    const platform::IsalBinding other = platform::BindIsalFrom("libz.so.1");
    EXPECT_FALSE(other.bound);
    EXPECT_EQ(other.calls.inflateInit, nullptr);
    EXPECT_EQ(other.reason, "libz.so.1 has no function isal_inflate_init");
    // The library's own copy, bound afresh, is the same one.
    const platform::IsalBinding own = platform::BindIsalFrom("libisal.so.2");
    ASSERT_TRUE(own.bound) << own.reason;
    EXPECT_EQ(own.calls.inflate, isal->inflate);
    EXPECT_EQ(own.calls.adler32, isal->adler32);
}

#ifdef ORVANE_REFUSE_ISAL_PRELOAD

// A run of the tool with `name` set to `value` in its environment.
test::ToolRun RunToolWith(const char* name, const std::string& value, const std::string& args) {
    const char* before = std::getenv(name);
    const std::string kept = before != nullptr ? before : "";
    EXPECT_EQ(::setenv(name, value.c_str(), 1), 0);
    test::ToolRun run = test::RunTool(args);
    if (before != nullptr) {
        ::setenv(name, kept.c_str(), 1);
    } else {
        ::unsetenv(name);
    }
    return run;
}

// The loader names each library it loads, at start-up or later, on the tool's stderr.
TEST(IsalBinding, TheToolLoadsIsaLOnlyToInflate) {
    const std::string sample = Quote(test::SamplePath());
    const test::ToolRun version = RunToolWith("LD_DEBUG", "libs", "--version");
    const test::ToolRun usage = RunToolWith("LD_DEBUG", "libs", "info");
    const test::ToolRun info = RunToolWith("LD_DEBUG", "libs", "info " + sample);
    ASSERT_EQ(version.status, 0);
    ASSERT_EQ(usage.status, 64);
    ASSERT_EQ(info.status, 0);
    EXPECT_NE(version.err.find("libc.so"), std::string::npos) << version.err;
    EXPECT_EQ(version.err.find("libisal"), std::string::npos) << version.err;
    EXPECT_EQ(usage.err.find("libisal"), std::string::npos) << usage.err;
    EXPECT_NE(info.err.find("libisal.so.2"), std::string::npos) << info.err;
}

// Where ISA-L cannot be loaded the tool still starts and says its version; a load ends with an
// image-data error that names the reason, and convert writes nothing.
TEST(IsalBinding, WithoutIsaLALoadSaysWhyItCannotInflate) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    // The sanitizer's runtime then comes after the preloaded library: allowed for these runs.
    const std::string asanOptions =
        std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0";
    ASSERT_EQ(::setenv("ASAN_OPTIONS", asanOptions.c_str(), 1), 0);
    const std::string sample = Quote(test::SamplePath());
    const test::TempDir dir;
    const std::string bmp = (dir / "out.bmp").string();
    const test::ToolRun version =
        RunToolWith("LD_PRELOAD", ORVANE_REFUSE_ISAL_PRELOAD, "--version");
    const test::ToolRun info =
        RunToolWith("LD_PRELOAD", ORVANE_REFUSE_ISAL_PRELOAD, "info " + sample);
    const test::ToolRun convert = RunToolWith("LD_PRELOAD", ORVANE_REFUSE_ISAL_PRELOAD,
                                              "convert " + sample + " " + Quote(bmp));
    if (asan != nullptr) {
        ::setenv("ASAN_OPTIONS", asan, 1);
    } else {
        ::unsetenv("ASAN_OPTIONS");
    }
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_EQ(version.out.rfind("orvane ", 0), 0u) << version.out;
    EXPECT_EQ(info.status, 4) << info.out << info.err;
    EXPECT_NE(info.err.find("the image data cannot be inflated: ISA-L could not be loaded: "
                            "libisal.so.2"),
              std::string::npos)
        << info.err;
    EXPECT_EQ(convert.status, 4) << convert.err;
    EXPECT_NE(convert.err.find("ISA-L could not be loaded"), std::string::npos) << convert.err;
    EXPECT_FALSE(std::ifstream(bmp).good());
}

#endif

} // namespace
} // namespace orvane
