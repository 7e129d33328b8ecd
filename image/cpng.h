// cPNG, the image object: it loads a PNG file, keeps its chunks, header and decoded bitmap, and
// tells its listeners what it finds while it loads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "../base/events.h"
#include "../base/export.h"
#include "../base/load_options.h"
#include "../base/load_reason.h"
#include "../base/records.h"
#include "../chunks/chunk_store.h"
#include "../platform/gdi.h"

namespace orvane {

namespace platform {
class ByteSource;
} // namespace platform

// Only the public members are exported from a shared build: the class carries no mark of its own,
// so that its private helpers stay inside the library.
class cPNG {
public:
    /// Identifies one connection made by Advise; 0 is never handed out.
    using Cookie = std::uint32_t;

    /// A new object: no chunks, a header of all zeros and the empty bitmap.
    ORVANE_API cPNG();
    ORVANE_API ~cPNG();
    cPNG(const cPNG&) = delete;
    cPNG& operator=(const cPNG&) = delete;

    /// The header of the last load that handed over; 0 or false before any.
    std::int32_t Width() const noexcept { return header_.Width; }
    std::int32_t Height() const noexcept { return header_.Height; }
    std::int32_t BitDepth() const noexcept { return header_.BitDepth; }
    PNGColorTypes ColorType() const noexcept {
        return static_cast<PNGColorTypes>(header_.ColorType);
    }
    bool Interlaced() const noexcept { return header_.Interlace != 0; }

    /// Reads the named PNG file and, when every rule holds, makes it the object's image.
    /// Returns pngeFileNotFound, pngeOpenError or pngeInvalidFile for a file that is missing,
    /// cannot be opened (also: not a regular file, 2 GiB or more) or breaks a rule; any of these
    /// leaves the object unchanged. Throws LoadError when reading fails or memory runs out (the
    /// object unchanged), or when the image cannot be decoded: then the object already holds
    /// the new file's chunks and header, and still the previous bitmap. An exception thrown by a
    /// listener leaves the call as it is.
    ORVANE_API PNGErrorContants LoadFile(const std::string& FileName);

    /// Loads the PNG file held in `bytes` as LoadFile loads a file, with its rules, events,
    /// results and errors; `name` stands for the bytes in error messages. Never returns
    /// pngeFileNotFound or pngeOpenError. Throws LoadError (ReadFault) for 2 GiB or more, which
    /// cannot be read as one, before any event. The bytes are not copied: they are read until the
    /// call returns, so they must stay alive and unchanged until then, also while a listener runs
    /// (a listener that frees or changes them makes the load read freed or changed memory).
    ORVANE_API PNGErrorContants LoadMemory(std::span<const std::uint8_t> bytes,
                                           const std::string& name);

    /// As above, over bytes the load takes over: they are released as soon as the chunks are
    /// read, before decoding, so that they and the bitmap are never held at once. The same
    /// results, events and errors; `bytes` is left empty once the load has begun.
    ORVANE_API PNGErrorContants LoadMemory(Bytes&& bytes, const std::string& name);

    /// The options of the loads to come; all off by default (LoadOptions{}). A load works with
    /// the options set when it starts, whatever a listener sets meanwhile.
    void SetOptions(const LoadOptions& options) noexcept { options_ = options; }
    const LoadOptions& Options() const noexcept { return options_; }

    /// Connects a listener; listeners hear events in the order they connected. The listener
    /// must stay alive until it is disconnected or the object is destroyed.
    ORVANE_API Cookie Advise(cPNGEvents& listener);
    /// Disconnects; false when the cookie names no connection. Safe from inside an event.
    ORVANE_API bool Unadvise(Cookie cookie);

    /// Read-only views of the three pieces of state.
    const ChunkStore& Chunks() const noexcept { return *chunks_; }
    const PNGHEADER& Header() const noexcept { return header_; }
    const PNGBITMAP& Bitmap() const noexcept { return bitmap_; }

    /// Why the last load returned pngeInvalidFile: the rule that failed, the record and its
    /// offset. Empty after any other result or error: every load starts by clearing it.
    const LoadReason& Reason() const noexcept { return reason_; }

    /// True when the object's chunks hold an IHDR chunk ("IHDR1").
    ORVANE_API bool HasHeader() const;

    /// Paints the bitmap the object holds on `hDC` with its top-left corner at (X, Y), at the
    /// bitmap's own size: a 32-bit bitmap blended against what the device shows under it, any
    /// other painted directly, the empty bitmap not at all. Reports nothing, except
    /// std::bad_alloc when the buffers of a blend cannot be had (before any device object exists).
    ORVANE_API void DrawToDC(gdi::HDC hDC, std::int32_t X, std::int32_t Y) const;

    /// Copies the bitmap the object holds into `rows` as plain pixels: CopyPixels below.
    ORVANE_API bool CopyPixels(PixelFormat format, std::span<std::uint8_t> rows,
                               std::size_t stride) const;

private:
    // The load proper over an open source (image/load_source.h); LoadFile opens the file for it.
    friend PNGErrorContants LoadSource(cPNG& png, std::unique_ptr<platform::ByteSource> source,
                                       const std::string& name);

    struct Connection {
        Cookie cookie;
        cPNGEvents* listener;
    };

    void RaiseChunkFound(PNGCHUNK& chunk);
    void RaiseLoadProgress(std::int32_t value);
    // The listeners to call for one event: those connected when it is raised, each called only
    // while it is still connected.
    std::vector<Cookie> Snapshot() const;
    cPNGEvents* Listener(Cookie cookie) const;

    std::shared_ptr<const ChunkStore> chunks_;
    PNGHEADER header_;
    PNGBITMAP bitmap_;
    LoadReason reason_;
    LoadOptions options_;
    std::vector<Connection> connections_;
    Cookie nextCookie_ = 1;
};

/// Writes the pixels of `bitmap` into `rows` as `format` (top row first, at rows[0], each next
/// row `stride` bytes further; any stride of at least width x PixelBytes(format)); the bytes
/// between rows stay as they were. Returns false and writes nothing when the bitmap is empty or
/// malformed, `stride` is too small, or `rows` holds fewer than stride x (height - 1) +
/// width x PixelBytes(format) bytes. For a packed buffer:
///     std::vector<std::uint8_t> rgba(std::size_t(png.Width()) * png.Height() * 4);
///     png.CopyPixels(orvane::PixelFormat::RGBA8, rgba, std::size_t(png.Width()) * 4);
ORVANE_API bool CopyPixels(const PNGBITMAP& bitmap, PixelFormat format,
                           std::span<std::uint8_t> rows, std::size_t stride);

} // namespace orvane
