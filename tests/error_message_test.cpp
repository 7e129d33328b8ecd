// The messages of the two error statuses: which file, and whether reading it, memory or its
// image data failed; and the tool showing them to its user.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>

#include <sys/wait.h>

#include <nlohmann/json.hpp>

#include "support/load_fixture.h"

namespace orvane {
namespace {

using test::PngWriter;

// /proc/self/mem is a regular file of length 0 whose first byte (address 0) cannot be read: a
// read fault that any Linux process can cause for itself.
constexpr const char* kUnreadable = "/proc/self/mem";

// Probes whether this environment lets the file be opened and then fails the read. A load that
// returns normally or an error of another kind gives false, and the tests then skip their
// read-fault half.
bool CanCauseAReadFault() {
    cPNG png;
    try {
        png.LoadFile(kUnreadable);
    } catch (const LoadError& error) {
        return error.kind() == LoadError::Kind::ReadFault;
    }
    return false;
}

// A status of -1 means that the tool could not be started or did not exit normally, so it can
// never be mistaken for a real exit code.
struct ToolRun {
    int status = -1;
    std::string err;
};

// Runs the tool with the arguments (already quoted for the shell), stderr captured.
ToolRun ToolErrors(const std::string& args) {
    ToolRun run;
    // The order of the redirections matters: stderr is first pointed at the pipe, and only then is
    // stdout sent to /dev/null. The other way round both would be discarded.
    const std::string command =
        std::string("'") + ORVANE_TOOL_PATH + "' " + args + " 2>&1 >/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    std::array<char, 4096> buffer{};
    std::size_t n = 0;
    // The pipe is drained before it is closed, since closing early could end the tool with SIGPIPE
    // and lose its real status. Appending by count needs no terminator in the buffer.
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        run.err.append(buffer.data(), n);
    }
    const int raw = ::pclose(pipe);
    // pclose returns a wait status, not the exit code: on Linux an exit with 4 arrives as 1024,
    // and WEXITSTATUS turns it back into 4.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return run;
}

// Keeps stdout and drops stderr, the opposite of ToolErrors, and ignores the exit status. The path
// stands in single quotes, so it must not contain one itself.
std::string ToolJsonError(const std::string& path) {
    const std::string command =
        std::string("'") + ORVANE_TOOL_PATH + "' info --json '" + path + "' 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string out;
    std::array<char, 4096> buffer{};
    std::size_t n = 0;
    while (pipe != nullptr && (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        out.append(buffer.data(), n);
    }
    if (pipe != nullptr) {
        ::pclose(pipe);
    }
    // If the tool did not start or printed no valid JSON, parse throws and the test fails here.
    return nlohmann::json::parse(out)["error"].get<std::string>();
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(ErrorMessages, NameTheFileAndWhatFailed) {
    // An RGB header followed directly by IEND: with no IDAT chunk there is nothing to decode.
    const test::LoadOutcome noData = test::LoadBytes(PngWriter().Ihdr(3, 3, 8, 2).Iend().bytes());
    ASSERT_EQ(noData.errorKind, LoadError::Kind::ImageData);
    EXPECT_TRUE(Has(noData.errorMessage, "\"")) << noData.errorMessage;
    EXPECT_TRUE(Has(noData.errorMessage, "fixture.png")) << noData.errorMessage;
    EXPECT_TRUE(Has(noData.errorMessage, "cannot decode the image")) << noData.errorMessage;
    EXPECT_TRUE(Has(noData.errorMessage, "image data")) << noData.errorMessage;

    // The width is 2^31 - 1, so two rows of it exceed what a signed 32-bit size can hold. The
    // message has to give the dimensions in decimal.
    const test::LoadOutcome tooLarge = test::LoadBytes(
        PngWriter().Ihdr(0x7FFFFFFF, 2, 8, 0).Idat(test::Deflate(Bytes(4, 0))).Iend().bytes());
    ASSERT_EQ(tooLarge.errorKind, LoadError::Kind::ImageData);
    EXPECT_TRUE(Has(tooLarge.errorMessage, "fixture.png")) << tooLarge.errorMessage;
    EXPECT_TRUE(Has(tooLarge.errorMessage, "2147483647 x 2 pixels is too large"))
        << tooLarge.errorMessage;

    // GTEST_SKIP returns from the test, so the checks that need no read fault come before it and
    // run everywhere.
    if (!CanCauseAReadFault()) {
        GTEST_SKIP() << kUnreadable << " gives no read fault here";
    }
    cPNG png;
    try {
        png.LoadFile(kUnreadable);
        FAIL() << "no error status";
    } catch (const LoadError& error) {
        // Searching backwards from position 0 can match only at the start, so 0 means that the
        // message begins with the quoted path.
        EXPECT_EQ(std::string(error.what()).rfind(std::string("\"") + kUnreadable + "\": ", 0), 0u)
            << error.what();
        EXPECT_TRUE(Has(error.what(), "reading the file failed")) << error.what();
        // Rejects a message in which the cause, already carrying the path, was put behind the same
        // path again.
        EXPECT_EQ(Has(error.what(), std::string(kUnreadable) + "\": reading \"" + kUnreadable),
                  false)
            << "the name once: " << error.what();
    }
}

TEST(ErrorMessages, TheToolShowsThem) {
    test::TempDir dir;
    const std::string noData = dir.Write("nodata.png", PngWriter().Ihdr(3, 3, 8, 2).Iend().bytes());
    ToolRun run = ToolErrors("info '" + noData + "'");
    // Status 4 is expected for undecodable image data here and for the read fault below alike.
    EXPECT_EQ(run.status, 4);
    EXPECT_TRUE(Has(run.err, "orvane: \"" + noData + "\": cannot decode the image: ")) << run.err;
    EXPECT_TRUE(Has(ToolJsonError(noData), "cannot decode the image"));

    if (!CanCauseAReadFault()) {
        GTEST_SKIP() << kUnreadable << " gives no read fault here";
    }
    run = ToolErrors(std::string("info ") + kUnreadable);
    EXPECT_EQ(run.status, 4);
    EXPECT_TRUE(
        Has(run.err, std::string("orvane: \"") + kUnreadable + "\": reading the file failed"))
        << run.err;
    EXPECT_TRUE(Has(ToolJsonError(kUnreadable), "reading the file failed"));
}

} // namespace
} // namespace orvane
