// A listener that writes down every event it hears, for comparing event sequences.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "image/cpng.h"

namespace orvane::test {

class EventRecorder : public cPNGEvents {
public:
    /// Events as text: "progress V" for LoadProgress (4, V) and "chunk TYPE LENGTH" for
    /// ChunkFound, in the order heard.
    std::vector<std::string> events;

    /// Called inside ChunkFound after recording, to change the arguments or call the object.
    std::function<void(std::string&, std::int32_t&, Bytes&, std::int32_t&)> onChunk;
    /// Called inside LoadProgress after recording.
    std::function<void(std::int32_t&, std::int32_t&)> onProgress;

    void ChunkFound(std::string& name, std::int32_t& length, Bytes& data,
                    std::int32_t& crc) override;
    void LoadProgress(std::int32_t& max, std::int32_t& value) override;
};

/// The events of a load: LoadProgress (4, v) for each value, then ChunkFound for each
/// "TYPE LENGTH" given, in the order given here.
std::vector<std::string> Progress(std::initializer_list<int> values);

} // namespace orvane::test
