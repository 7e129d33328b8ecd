// Sinks that change what they are handed, and sinks that fail.
#include "tests/windows/expectation_format.h"
#include "tests/windows/suite_support.h"
#include "tests/windows/suites.h"

namespace orvane::wintest {

namespace {

// What one load left behind. The initial values belong to a load that never ran: E_FAIL and -1
// cannot pass a check for S_OK with result 0, so an image that could not be created shows up as
// failed checks.
struct Run {
    HRESULT hr = E_FAIL;
    LONG result = -1;
    std::vector<std::string> names; // the chunk names a later sink heard, in order
    std::vector<std::string> progress;
};

// Loads `file` with `first` connected before a recording sink; returns what happened.
Run LoadWith(const std::wstring& file, Sink& first) {
    Run run;
    Sink recorder;
    // The recorder takes its arguments by reference but writes to none of them, so its entries
    // show exactly what `first` left in place.
    recorder.onChunk = [&](BSTR& name, LONG& length, SAFEARRAY*& data, LONG& crc) {
        std::string text;
        // SysStringLen gives 0 for a NULL BSTR, so an emptied name adds no text here instead of
        // being dereferenced.
        for (UINT i = 0; i < ::SysStringLen(name); ++i) {
            char buf[12];
            // Units from 0x80 up are written in hex, so U+0149 becomes "<149>" and cannot be
            // mistaken for the letter I. The longest form, "<ffff>", fits the buffer.
            std::snprintf(buf, sizeof buf, name[i] < 0x80 ? "%c" : "<%x>", name[i]);
            text += buf;
        }
        // Four fields parted by spaces: name, length, CRC as a signed number, and the byte count
        // of the array itself, which a sink can change apart from the length.
        run.names.push_back(text + ' ' + std::to_string(length) + ' ' + std::to_string(crc) + ' ' +
                            std::to_string(ArrayBytes(data).size()));
    };
    recorder.onProgress = [&](LONG& max, LONG& value) {
        run.progress.push_back(win::ProgressLine(max, value));
    };
    ImageInterface* image = CreateImage();
    if (image == nullptr) {
        return run;
    }
    // The checks on `names` and `progress` rest on this order: `first` must have made its changes
    // by the time the recorder is called.
    const DWORD a = Connect(image, &first);
    const DWORD b = Connect(image, &recorder);
    run.hr = Caller(image, false).LoadFile(file, run.result);
    // Both sinks are disconnected while they still exist. The recorder is a local whose callbacks
    // write into the local `run`, so no event may reach it after this function returns.
    Disconnect(image, a);
    Disconnect(image, b);
    image->Release();
    return run;
}

// Replaces the name when it equals `from`, following the rule for a by-reference BSTR: the old
// string is freed and the new one belongs to the caller. The comparison comes first because the
// name cannot be read once freed.
bool Renames(BSTR& name, const char* from, const wchar_t* to) {
    if (NameBytes(name) != from) {
        return false;
    }
    ::SysFreeString(name);
    name = to == nullptr ? nullptr : ::SysAllocString(to);
    return true;
}

} // namespace

// Each block runs its own loads with fresh sinks, so no change carries over to the next. In an
// unchanged load the recorded names stand at index 0 for IHDR, 1 for gAMA, 2 for IDAT and 3 for
// IEND, which is how the checks below pick them.
void Sinks(const std::string& suite) {
    // basn0g01.png holds IHDR, gAMA, IDAT and IEND.
    const std::wstring file = SuiteFile(suite, "basn0g01.png");
    {
        // The baseline: a sink without callbacks. The progress value runs from 0 to the maximum of
        // 4 inclusive, hence five calls.
        Sink plain;
        const Run run = LoadWith(file, plain);
        Check(run.hr == S_OK && run.result == 0, "a plain load succeeds");
        Check(run.names.size() == 4, "four chunks");
        Check(run.progress == std::vector<std::string>{"progress 4 0", "progress 4 1",
                                                       "progress 4 2", "progress 4 3",
                                                       "progress 4 4"},
              "the five stages");
    }
    {
        // An emptied (NULL) IEND name: the load reads on past the end and fails.
        Sink empties;
        empties.onChunk = [](BSTR& name, LONG&, SAFEARRAY*&, LONG&) {
            Renames(name, "IEND", nullptr);
        };
        const Run run = LoadWith(file, empties);
        Check(run.hr == S_OK && run.result == 3, "an emptied IEND name gives pngeInvalidFile");
        // The entry begins with a space because the name before it is empty. -1371381630 is
        // 0xAE426082 read as a signed LONG, the CRC of every empty IEND chunk. The size is tested
        // for at least 4, as reading on may add entries.
        Check(run.names.size() >= 4 && run.names[3] == " 0 -1371381630 0",
              "the next sink hears the empty name: " +
                  (run.names.size() >= 4 ? run.names[3] : std::string("(none)")));
    }
    {
        // A chunk renamed "IEND" ends the load; renamed U+0149 "END" it must not.
        Sink ends;
        ends.onChunk = [](BSTR& name, LONG&, SAFEARRAY*&, LONG&) {
            Renames(name, "gAMA", L"IEND");
        };
        const Run early = LoadWith(file, ends);
        // The two are IHDR and the renamed gAMA. IDAT is never reached, which is why the next
        // check expects the image-data error.
        Check(early.names.size() == 2, "a chunk renamed IEND ends the load");
        Check(early.hr == com::kImageDataError, "then there is no image data: " + Hex(early.hr));

        Sink wide;
        wide.onChunk = [](BSTR& name, LONG&, SAFEARRAY*&, LONG&) {
            // The low byte of U+0149 is 0x49, the letter I, so a comparison that cut each unit to
            // a byte would see "IEND". The literal is in two parts because a \x escape takes every
            // hex digit that follows, and the E of "END" is one.
            Renames(name, "gAMA",
                    L"\x0149"
                    L"END");
        };
        const Run run = LoadWith(file, wide);
        Check(run.hr == S_OK && run.result == 0, "U+0149 END is no IEND: " + Hex(run.hr));
        Check(run.names.size() == 4, "the load goes on to the real IEND");
        // rfind with position 0 tests for a prefix; the space at its end makes sure that the whole
        // name matches.
        Check(run.names.size() >= 2 && run.names[1].rfind("<149>END ", 0) == 0,
              "the next sink hears the name as left");
    }
    {
        // LoadProgress values changed by a sink reach neither the next sink nor the next stage.
        Sink nine;
        nine.onProgress = [](LONG& max, LONG& value) {
            max = 7;
            value = 9;
        };
        const Run run = LoadWith(file, nine);
        Check(run.result == 0 && run.progress.size() == 5, "the load is unaffected");
        // Runs over what was recorded, not over a fixed five. A value that got through would read
        // "progress 7 9" here instead of, say, "progress 4 2".
        for (std::size_t i = 0; i < run.progress.size(); ++i) {
            Check(run.progress[i] == win::ProgressLine(4, static_cast<LONG>(i)),
                  "stage " + std::to_string(i) + " keeps its values: " + run.progress[i]);
        }
    }
    {
        // ChkLength, ChkCRC and ChkData come back; the next sink sees them and decoding reads
        // the data and length as left.
        Sink changes;
        changes.onChunk = [](BSTR& name, LONG& length, SAFEARRAY*& data, LONG& crc) {
            if (NameBytes(name) == "IDAT") {
                // The same bytes in an array whose lower bound is 5.
                const std::vector<std::uint8_t> bytes = ArrayBytes(data);
                // The element count comes first, then the lower bound.
                SAFEARRAYBOUND bound{static_cast<ULONG>(bytes.size()), 5};
                SAFEARRAY* moved = ::SafeArrayCreate(VT_UI1, 1, &bound);
                for (LONG i = 0; i < static_cast<LONG>(bytes.size()); ++i) {
                    // SafeArrayPutElement counts from the lower bound, so byte 0 goes to index 5.
                    LONG at = i + 5;
                    unsigned char b = bytes[static_cast<std::size_t>(i)];
                    ::SafeArrayPutElement(moved, &at, &b);
                }
                ::SafeArrayDestroy(data);
                // The sink owns the array while it is called: the old one is destroyed, its bytes
                // already copied out, and the new one passes to the caller.
                data = moved;
                crc = 12345;
            }
            if (NameBytes(name) == "gAMA") {
                length = 77;
            }
        };
        const Run run = LoadWith(file, changes);
        Check(run.hr == S_OK && run.result == 0, "data with lower bound 5 decodes");
        // The spaces around 12345 keep digits inside a longer number from matching.
        Check(run.names.size() == 4 && run.names[1].rfind("gAMA 77 ", 0) == 0 &&
                  run.names[2].rfind("IDAT ", 0) == 0 &&
                  run.names[2].find(" 12345 ") != std::string::npos,
              "the next sink sees the changed length and CRC");

        Sink nulls;
        nulls.onChunk = [](BSTR& name, LONG&, SAFEARRAY*& data, LONG&) {
            if (NameBytes(name) == "IDAT") {
                ::SafeArrayDestroy(data);
                data = nullptr;
            }
        };
        const Run empty = LoadWith(file, nulls);
        Check(empty.hr == com::kImageDataError, "a NULL array is no image data: " + Hex(empty.hr));
        // The last field is the array's byte count. The space before the 0 rules out counts such
        // as 10 or 200, and the prefix test before it ensures that the entry is long enough for
        // the substr.
        Check(empty.names.size() == 4 && empty.names[2].rfind("IDAT ", 0) == 0 &&
                  empty.names[2].substr(empty.names[2].size() - 2) == " 0",
              "the next sink hears an empty array");

        Sink zero;
        // The array keeps its bytes here; only the length says there is nothing to decode.
        zero.onChunk = [](BSTR& name, LONG& length, SAFEARRAY*&, LONG&) {
            if (NameBytes(name) == "IDAT") {
                length = 0;
            }
        };
        const Run none = LoadWith(file, zero);
        Check(none.hr == com::kImageDataError, "an IDAT length set to 0 leaves no image data");
    }
    {
        // A sink whose Invoke fails is ignored and the load goes on.
        Sink fails;
        fails.invokeResult = DISP_E_EXCEPTION;
        const Run run = LoadWith(file, fails);
        Check(run.hr == S_OK && run.result == 0 && run.names.size() == 4 &&
                  run.progress.size() == 5,
              "a failing sink changes nothing");
    }
}

} // namespace orvane::wintest
