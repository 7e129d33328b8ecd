// Every suite file through the server, compared with the native build's results and events.
#include "tests/windows/expectation_format.h"
#include "tests/windows/suite_support.h"
#include "tests/windows/suites.h"

namespace orvane::wintest {

// Uses loads.txt both as the script and as the expected output. Its "file" lines name what to load
// into one shared object, the sink's handlers add event lines while LoadFile runs, and the result
// and "after" lines follow, so got grows in the order the native writer used. The two lists are
// then compared line by line.
void Loads(const std::string& expected, const std::string& suite, bool byName) {
    const std::vector<std::string> want = ReadLines(expected + "\\loads.txt");
    Check(want.size() > 100, "the expectations hold the suite");
    Sink sink;
    ImageInterface* image = CreateImage();
    if (image == nullptr) {
        return;
    }
    Caller caller(image, byName);
    std::vector<std::string> got;
    // The properties are read inside the event, because the native lines record their values at
    // that moment.
    sink.onChunk = [&](BSTR& name, LONG& length, SAFEARRAY*& data, LONG& crc) {
        got.push_back(win::ChunkLine(NameBytes(name), length, crc, ArrayBytes(data)) + ' ' +
                      caller.Properties());
    };
    sink.onProgress = [&](LONG& max, LONG& value) {
        got.push_back(win::ProgressLine(max, value) + ' ' + caller.Properties());
    };
    const DWORD cookie = Connect(image, &sink);
    for (const std::string& line : want) {
        if (line.rfind("file ", 0) != 0) {
            continue;
        }
        got.push_back(line);
        LONG result = -1;
        const HRESULT hr = caller.LoadFile(SuiteFile(suite, line.substr(5)), result);
        got.push_back(SUCCEEDED(hr) ? win::ResultText(result) : win::ErrorText(Kind(hr)));
        got.push_back("after " + caller.Properties());
    }
    // The sink is a local, so the object must drop it before this function returns.
    Disconnect(image, cookie);
    image->Release();

    Check(got.size() == want.size(),
          "as many lines as the native run: " + std::to_string(got.size()) + " against " +
              std::to_string(want.size()));
    std::string file;
    int reported = 0;
    // One missing event shifts all later lines, so reporting stops after ten differences.
    for (std::size_t i = 0; i < want.size() && i < got.size() && reported < 10; ++i) {
        if (want[i].rfind("file ", 0) == 0) {
            file = want[i];
        }
        if (!Check(got[i] == want[i],
                   file + ": got \"" + got[i] + "\", native \"" + want[i] + "\"")) {
            ++reported;
        }
    }
    Check(sink.refs() == 0, "the object let go of the sink");
}

} // namespace orvane::wintest
