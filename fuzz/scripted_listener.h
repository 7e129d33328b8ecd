// The listener of the whole-load fuzz target: at every event it reads the next action from the
// input's script (change the event's arguments, disconnect, read the properties, draw, load
// another file, connect another listener, throw) and checks what holds whatever the script did.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "fuzz/harness.h"

namespace orvane::fuzz {

/// Thrown by a listener whose script says so; the target catches it around the load.
struct ListenerThrew {};

/// What the listeners of one run share: the object, the script and what happened.
struct Session {
    cPNG& png;
    ByteReader script;
    DrawPlan draw;
    std::string file;
    std::string secondFile;
    std::string missing;
    std::string folder;
    int depth = 0;
    bool nestedLoad = false;
};

class ScriptedListener : public cPNGEvents {
public:
    Session* session = nullptr;
    ScriptedListener* pool = nullptr; ///< the three listeners of the run
    std::optional<cPNG::Cookie> cookie;

    /// Connects the listener to the session's object unless it is connected already.
    void Connect();

    void ChunkFound(std::string& name, std::int32_t& length, Bytes& data,
                    std::int32_t& crc) override;
    void LoadProgress(std::int32_t& max, std::int32_t& value) override;

private:
    // The actions both events share: 5 disconnect, 6 read the properties, 7 draw, 8 load another
    // file, 9 connect a listener of the pool, 10 throw; anything else leaves the event alone.
    void Common(std::uint8_t op, ByteReader& in);
    void ReadProperties();
    void NestedLoad(std::uint8_t pick);
};

} // namespace orvane::fuzz
