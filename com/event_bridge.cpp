#include "com/event_bridge.h"

#include "com/conversions.h"
#include "com/interfaces.h"

namespace orvane::com {

void EventBridge::ChunkFound(std::string& ChkName, std::int32_t& ChkLength, Bytes& ChkData,
                             std::int32_t& ChkCRC) {
    BstrHolder name(ChunkNameToBstr(ChkName));
    ArrayHolder data(BytesToSafeArray(ChkData));
    LONG length = ChkLength;
    LONG crc = ChkCRC;

    // The arguments in reverse order, as Invoke takes them; set again before each sink, since
    // rgvarg belongs to the caller and a careless sink may have cleared an entry.
    VARIANTARG args[4];
    DISPPARAMS params{args, nullptr, 4, 0};
    point_.Raise(kChunkFoundId, params, [&] {
        V_VT(&args[3]) = VT_BYREF | VT_BSTR;
        V_BSTRREF(&args[3]) = &name.get();
        V_VT(&args[2]) = VT_BYREF | VT_I4;
        V_I4REF(&args[2]) = &length;
        V_VT(&args[1]) = VT_BYREF | VT_ARRAY | VT_UI1;
        V_ARRAYREF(&args[1]) = &data.get();
        V_VT(&args[0]) = VT_BYREF | VT_I4;
        V_I4REF(&args[0]) = &crc;
    });

    ChkName = BstrToChunkName(name.get());
    ChkLength = length;
    ChkData = SafeArrayToBytes(data.get());
    ChkCRC = crc;
}

void EventBridge::LoadProgress(std::int32_t& Max, std::int32_t& Value) {
    LONG max = 0;
    LONG value = 0;
    VARIANTARG args[2];
    DISPPARAMS params{args, nullptr, 2, 0};
    point_.Raise(kLoadProgressId, params, [&] {
        max = Max;
        value = Value;
        V_VT(&args[1]) = VT_BYREF | VT_I4;
        V_I4REF(&args[1]) = &max;
        V_VT(&args[0]) = VT_BYREF | VT_I4;
        V_I4REF(&args[0]) = &value;
    });
}

} // namespace orvane::com
