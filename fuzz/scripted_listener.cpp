/*
 * Turns script bytes into listener actions. Each event takes one byte modulo 12 as its opcode,
 * handles the argument-changing opcodes itself and hands the rest to Common. The reader sits in
 * the shared Session, so a listener called during a nested load goes on where the outer event
 * stopped reading. Require checks what must hold whatever the script did, while a LoadError from a
 * nested load counts as a valid outcome.
 */
#include "fuzz/scripted_listener.h"

#include <limits>

namespace orvane::fuzz {

// The cookie guards against a second connection, so opcode 9 may pick the same listener again.
void ScriptedListener::Connect() {
    if (!cookie) {
        cookie = session->png.Advise(*this);
    }
}

void ScriptedListener::ChunkFound(std::string& name, std::int32_t& length, Bytes& data,
                                  std::int32_t& crc) {
    ByteReader& in = session->script;
    const std::uint8_t op = in.Byte() % 12;
    switch (op) {
    case 1: {
        static const char* const kNames[] = {"IEND", "",     "IDAT",    "IHDR",
                                             "PLTE", "tRNS", "IENDIEND"};
        const std::uint8_t pick = in.Byte() % 8;
        if (pick < 7) {
            name = kNames[pick];
        } else {
            const Bytes raw = in.Take(4);
            name.assign(raw.begin(), raw.end());
        }
        break;
    }
    case 2: {
        static constexpr std::int32_t kLengths[] = {0, -1, std::numeric_limits<std::int32_t>::max(),
                                                    std::numeric_limits<std::int32_t>::min()};
        const std::uint8_t pick = in.Byte() % 6;
        // Read before the branch, so that each pick consumes the same operands.
        const std::uint32_t raw = in.U32();
        if (pick < 4) {
            length = kLengths[pick];
        } else if (pick == 4) {
            // The low byte of raw counts as signed, so the length lands within -128 to 127 of the
            // true size: 0xFF gives one less.
            length = static_cast<std::int32_t>(data.size()) + static_cast<std::int8_t>(raw);
        } else {
            length = static_cast<std::int32_t>(raw); // modular, as C++20 defines it
        }
        break;
    }
    case 3: {
        const std::uint8_t pick = in.Byte() % 4;
        const std::uint16_t value = in.U16();
        if (pick == 0) {
            data.clear();
        } else if (pick == 1) {
            data.resize(value % 4096);
        } else if (pick == 2 && !data.empty()) {
            // The shift binds tighter than the or, so the mask is never zero and the byte surely
            // changes: value 0x0205 on four bytes flips bits 0 and 1 of data[1].
            data[value % data.size()] ^= static_cast<std::uint8_t>(value >> 8 | 1);
        } else {
            // Pick 2 also lands here when data is empty, which keeps the modulo above from
            // dividing by zero.
            data.push_back(static_cast<std::uint8_t>(value));
        }
        break;
    }
    case 4:
        crc = static_cast<std::int32_t>(in.U32());
        break;
    default:
        Common(op, in);
        break;
    }
}

void ScriptedListener::LoadProgress(std::int32_t& max, std::int32_t& value) {
    // Holds for each listener, since RaiseLoadProgress hands out fresh copies.
    Require(max == 4 && value >= 0 && value <= 4, "LoadProgress carries (4, 0 to 4)");
    ByteReader& in = session->script;
    const std::uint8_t op = in.Byte() % 12;
    if (op >= 1 && op <= 4) {
        max = static_cast<std::int32_t>(in.U32());
        value = static_cast<std::int32_t>(in.U32());
    } else {
        Common(op, in);
    }
}

void ScriptedListener::Common(std::uint8_t op, ByteReader& in) {
    cPNG& png = session->png;
    switch (op) {
    case 5:
        if (cookie) {
            Require(png.Unadvise(*cookie), "a connected listener can disconnect itself");
            Require(!png.Unadvise(*cookie), "a cookie disconnects once");
            // Cleared so that a later Connect can attach this listener again.
            cookie.reset();
        }
        break;
    case 6:
        ReadProperties();
        break;
    case 7:
        DrawOnDevice(png, session->draw);
        break;
    case 8:
        NestedLoad(in.Byte());
        break;
    case 9:
        pool[in.Byte() % 3].Connect();
        break;
    case 10:
        if (in.Byte() == 0xEE) {
            throw ListenerThrew{};
        }
        break;
    default:
        break;
    }
}

// During ChunkFound this sees what the object held before the running load's hand-over, which
// LoadSource makes only after the last chunk.
void ScriptedListener::ReadProperties() {
    const cPNG& png = session->png;
    RequireValidOrEmpty(png.Header());
    RequireWellFormed(png.Bitmap());
    Require(png.Width() == png.Header().Width && png.Height() == png.Header().Height &&
                png.BitDepth() == png.Header().BitDepth &&
                png.Interlaced() == (png.Header().Interlace != 0),
            "the properties read the header");
    std::size_t entries = 0;
    for (const ChunkStore::Entry& entry : png.Chunks().Entries()) {
        Require(png.Chunks().Find(entry.Key()).has_value(), "every stored key answers a lookup");
        ++entries;
    }
    Require(entries == png.Chunks().size(), "the store's size");
}

// At depth 2 the request is ignored, since a nested load raises events that can ask for another.
void ScriptedListener::NestedLoad(std::uint8_t pick) {
    if (session->depth >= 2) {
        return;
    }
    const std::string* const paths[] = {&session->secondFile, &session->file, &session->missing,
                                        &session->folder};
    ++session->depth;
    session->nestedLoad = true;
    try {
        const PNGErrorContants result = session->png.LoadFile(*paths[pick % 4]);
        Require(result >= pngeSucceeded && result <= pngeInvalidFile, "a known result");
    } catch (const LoadError&) {
    }
    --session->depth;
}

} // namespace orvane::fuzz
