// Hands the component's events to the COM sinks of one object: each event becomes an Invoke with
// DISPID 1 or 2 and by-reference arguments, and what the sinks change comes back.
#pragma once

#include "base/events.h"
#include "com/connection_point.h"

namespace orvane::com {

class EventBridge final : public cPNGEvents {
public:
    explicit EventBridge(EventConnectionPoint& point) : point_(point) {}

    /// The sinks share the four arguments: each sees what the sinks before it left, and the
    /// record takes what the last one left.
    void ChunkFound(std::string& ChkName, std::int32_t& ChkLength, Bytes& ChkData,
                    std::int32_t& ChkCRC) override;

    /// Each sink gets the stage's own values; what it changes reaches nobody.
    void LoadProgress(std::int32_t& Max, std::int32_t& Value) override;

private:
    EventConnectionPoint& point_;
};

} // namespace orvane::com
