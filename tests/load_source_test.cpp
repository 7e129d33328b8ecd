// The load over a byte source: a file's bytes loaded from memory give what LoadFile gives for the
// file, and what a listener throws leaves the load as it was thrown.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <tuple>

#include "image/load_source.h"
#include "platform/file.h"
#include "support/load_fixture.h"
#include "support/suite_dir.h"

namespace orvane {
namespace {

using test::EventRecorder;
using test::PngWriter;

// Opens the path through ReadOnlyFile and reads as many bytes as Length() reports. A failed open
// is recorded as a non-fatal failure naming the path, and the caller then gets empty Bytes and
// goes on.
Bytes FileBytes(const std::string& path) {
    platform::OpenFailure failure{};
    const std::unique_ptr<platform::ReadOnlyFile> file =
        platform::ReadOnlyFile::Open(path, failure);
    EXPECT_NE(file, nullptr) << path;
    Bytes bytes;
    if (file != nullptr) {
        file->ReadInto(bytes, static_cast<std::size_t>(file->Length()));
    }
    return bytes;
}

// Compares header fields, stored chunks and bitmap of two objects. A chunk count that differs
// returns from this helper alone, so the calling test goes on with its next file.
void ExpectSameState(const cPNG& a, const cPNG& b) {
    const PNGHEADER& ha = a.Header();
    const PNGHEADER& hb = b.Header();
    EXPECT_EQ(std::tie(ha.Width, ha.Height, ha.BitDepth, ha.ColorType, ha.Compression, ha.Filter,
                       ha.Interlace),
              std::tie(hb.Width, hb.Height, hb.BitDepth, hb.ColorType, hb.Compression, hb.Filter,
                       hb.Interlace));
    // Fatal because the loop indexes both stores by a's size; a shorter b would be read past its
    // end.
    ASSERT_EQ(a.Chunks().size(), b.Chunks().size());
    for (std::size_t i = 0; i < a.Chunks().size(); ++i) {
        const ChunkStore::Entry& ea = a.Chunks().Entries()[i];
        const ChunkStore::Entry& eb = b.Chunks().Entries()[i];
        EXPECT_EQ(ea.Key(), eb.Key());
        EXPECT_EQ(ea.Chunk.ChkLength, eb.Chunk.ChkLength) << ea.Key();
        EXPECT_EQ(ea.Chunk.Data(), eb.Chunk.Data()) << ea.Key();
        EXPECT_EQ(ea.Chunk.ChkCRC, eb.Chunk.ChkCRC) << ea.Key();
    }
    const PNGBITMAP& ba = a.Bitmap();
    const PNGBITMAP& bb = b.Bitmap();
    EXPECT_EQ(std::memcmp(&ba.Header, &bb.Header, sizeof ba.Header), 0);
    EXPECT_EQ(ba.Palette.size(), bb.Palette.size());
    EXPECT_EQ(ba.Bits, bb.Bits);
}

// Loads each suite file twice, into fresh objects: by path, then from a MemorySource over the same
// bytes. Files the loader refuses count too, since result, error, events and final state must
// agree for them as well.
TEST(LoadSource, SuiteFilesFromMemoryLoadAsFromTheirFiles) {
    for (const std::filesystem::path& path : test::SuiteFiles()) {
        SCOPED_TRACE(path.filename().string());
        const std::string name = path.string();
        cPNG fromFile;
        EventRecorder fileEvents;
        const test::LoadOutcome file = test::LoadPath(fromFile, name, fileEvents);

        cPNG fromMemory;
        EventRecorder memoryEvents;
        const cPNG::Cookie cookie = fromMemory.Advise(memoryEvents);
        test::LoadOutcome memory;
        try {
            // The source is built from bytes alone, so name is passed beside it; LoadPath gets the
            // same string, which lets the two error messages be compared whole.
            memory.result = LoadSource(
                fromMemory, std::make_unique<platform::MemorySource>(FileBytes(name)), name);
        } catch (const LoadError& error) {
            memory.errorKind = error.kind();
            memory.errorMessage = error.what();
        }
        fromMemory.Unadvise(cookie);

        EXPECT_EQ(memory.result, file.result);
        EXPECT_EQ(memory.errorKind, file.errorKind);
        EXPECT_EQ(memory.errorMessage, file.errorMessage);
        EXPECT_EQ(memoryEvents.events, file.events);
        // Also checked after a LoadError: a decoding error has by then replaced the header and
        // chunks.
        ExpectSameState(fromMemory, fromFile);
    }
}

// Where a listener throws: a ChunkFound of the named type, or a LoadProgress of the value.
struct Place {
    // When set, stage is not looked at; when null, stage picks the LoadProgress value to throw at.
    const char* chunk = nullptr;
    std::int32_t stage = -1;
};

// Runs each place with each kind of exception, 7 times 3 loads, and gives every load a fresh
// object and recorder so that no round sees another's state.
TEST(LoadSource, WhatAListenerThrowsLeavesTheLoadUnchanged) {
    test::TempDir dir;
    const Bytes image = PngWriter()
                            .Ihdr(3, 2, 8, 0)
                            .Idat(test::ZeroImageStream(3, 2, 8, 0))
                            .Chunk("tEXt", {65})
                            .Iend()
                            .bytes();
    const std::string path = dir.Write("image.png", image);
    // An image with no IDAT: its records can be read, but decoding fails, which gives the nested
    // load a LoadError of kind ImageData.
    const std::string inner = dir.Write("inner.png", PngWriter().Ihdr(3, 3, 8, 2).Iend().bytes());
    const Place places[] = {{"IHDR", -1}, {"tEXt", -1}, {nullptr, 0}, {nullptr, 1},
                            {nullptr, 2}, {nullptr, 3}, {nullptr, 4}};

    for (const Place& place : places) {
        SCOPED_TRACE(place.chunk != nullptr ? std::string("ChunkFound ") + place.chunk
                                            : "LoadProgress " + std::to_string(place.stage));
        // Each kind of exception a listener may throw, and what the load must let out.
        struct Thrown {
            const char* what;
            // Takes the object being loaded so that the nested case can start a load on it from
            // inside the event.
            std::function<void(cPNG&)> raise;
            std::function<void(cPNG&)> check;
        };
        const Thrown kinds[] = {
            {"std::bad_alloc", [](cPNG&) { throw std::bad_alloc(); },
             [&](cPNG& png) { EXPECT_THROW(png.LoadFile(path), std::bad_alloc); }},
            {"its own LoadError",
             [](cPNG&) { throw LoadError(LoadError::Kind::ReadFault, "the listener's own"); },
             [&](cPNG& png) {
                 try {
                     png.LoadFile(path);
                     ADD_FAILURE() << "no exception";
                 } catch (const LoadError& error) {
                     EXPECT_EQ(error.kind(), LoadError::Kind::ReadFault);
                     EXPECT_STREQ(error.what(), "the listener's own");
                 }
             }},
            {"the LoadError of a nested load", [&](cPNG& png) { png.LoadFile(inner); },
             [&](cPNG& png) {
                 try {
                     png.LoadFile(path);
                     ADD_FAILURE() << "no exception";
                 } catch (const LoadError& error) {
                     EXPECT_EQ(error.kind(), LoadError::Kind::ImageData);
                     // rfind with position 0 matches at the start alone, so the message must open
                     // with the inner path; text put in front by the outer load would fail this.
                     EXPECT_EQ(std::string(error.what()).rfind("\"" + inner + "\": ", 0), 0u)
                         << error.what();
                 }
             }},
        };
        for (const Thrown& thrown : kinds) {
            SCOPED_TRACE(thrown.what);
            cPNG png;
            EventRecorder recorder;
            bool raised = false;
            const auto raiseOnce = [&] {
                if (!raised) {
                    // Set before raising: a nested load sends its events to this same recorder, so
                    // at stage 0, for example, it would start another nested load, and so on
                    // without end.
                    raised = true;
                    thrown.raise(png);
                }
            };
            recorder.onChunk = [&](std::string& type, std::int32_t&, Bytes&, std::int32_t&) {
                if (place.chunk != nullptr && type == place.chunk) {
                    raiseOnce();
                }
            };
            recorder.onProgress = [&](std::int32_t&, std::int32_t& value) {
                if (place.chunk == nullptr && value == place.stage) {
                    raiseOnce();
                }
            };
            png.Advise(recorder);
            thrown.check(png);
            EXPECT_TRUE(raised);
        }
    }
}

} // namespace
} // namespace orvane
