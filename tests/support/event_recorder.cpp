/*
 * Turns load callbacks into lines of text. Each line is stored before the optional hook runs, so a
 * hook that changes the arguments by reference does not alter the record.
 */
#include "support/event_recorder.h"

namespace orvane::test {

void EventRecorder::ChunkFound(std::string& name, std::int32_t& length, Bytes& data,
                               std::int32_t& crc) {
    events.push_back("chunk " + name + " " + std::to_string(length));
    if (onChunk) {
        onChunk(name, length, data, crc);
    }
}

void EventRecorder::LoadProgress(std::int32_t& max, std::int32_t& value) {
    // The maximum is left out when it is 4: (4, 2) gives "progress 2", (10, 2) gives "progress 2
    // of 10".
    events.push_back(max == 4 ? "progress " + std::to_string(value)
                              : "progress " + std::to_string(value) + " of " + std::to_string(max));
    if (onProgress) {
        onProgress(max, value);
    }
}

std::vector<std::string> Progress(std::initializer_list<int> values) {
    std::vector<std::string> out;
    for (const int v : values) {
        out.push_back("progress " + std::to_string(v));
    }
    return out;
}

} // namespace orvane::test
