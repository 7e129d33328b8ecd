/*
 * Logs each device call as one line of text, with names in place of handle values and addresses,
 * so that logs can be compared between runs. The overrides share one pattern: render the
 * arguments, forward them unchanged to device_, then append the result to the line and return it.
 * names_ and buffers_ keep the name a value was first given, and counts_ numbers new names per
 * kind, so the text depends on the order in which values turn up. Names set beforehand through
 * Name are found by the same lookups.
 */
#include "support/recording_device.h"

namespace orvane::test {

namespace {

std::string Bool(bool b) {
    return b ? "true" : "false";
}

// A usage other than DIB_RGB_COLORS is logged as its number, so it stays visible in a comparison.
std::string Usage(std::uint32_t usage) {
    return usage == gdi::DIB_RGB_COLORS ? "DIB_RGB_COLORS" : std::to_string(usage);
}

} // namespace

// The lookup goes by value alone, so kind matters only at the first sighting: a value named
// bitmap1 stays bitmap1 when it comes back with the kind "object". Zero is answered before the
// lookup and uses up no number.
std::string RecordingDevice::HandleName(std::uintptr_t value, const char* kind) {
    if (value == 0) {
        return "null";
    }
    const auto found = names_.find(value);
    if (found != names_.end()) {
        return found->second;
    }
    // A new kind starts in counts_ at 0, so the increment makes its first name end in 1.
    const std::string name = kind + std::to_string(++counts_[kind]);
    names_[value] = name;
    return name;
}

// Works as HandleName does, but by address and in a map of its own. The counters are shared, so
// the two sets of names stay apart only because their kinds differ.
std::string RecordingDevice::BufferName(const void* buffer, const char* kind) {
    if (buffer == nullptr) {
        return "nullptr";
    }
    const auto found = buffers_.find(buffer);
    if (found != buffers_.end()) {
        return found->second;
    }
    const std::string name = kind + std::to_string(++counts_[kind]);
    buffers_[buffer] = name;
    return name;
}

std::string RecordingDevice::Block(const gdi::BITMAPINFO* info) {
    std::string text = BufferName(info, "block");
    if (info != nullptr) {
        const BITMAPINFOHEADER& h = info->bmiHeader;
        text += " [" + std::to_string(h.biWidth) + " x " + std::to_string(h.biHeight) + ", " +
                std::to_string(h.biBitCount) + " bits, " + std::to_string(h.biClrUsed) +
                " colours]";
    }
    return text;
}

gdi::HDC RecordingDevice::CreateCompatibleDC(gdi::HDC hdc) {
    const std::string call = "CreateCompatibleDC(" + HandleName(Value(hdc), "dc") + ")";
    const gdi::HDC made = device_.CreateCompatibleDC(hdc);
    // Named "memory" rather than "dc", so contexts created here stand out from those passed in;
    // later calls find this name by the handle value.
    calls_.push_back(call + " -> " + HandleName(Value(made), "memory"));
    return made;
}

gdi::HBITMAP RecordingDevice::CreateCompatibleBitmap(gdi::HDC hdc, std::int32_t cx,
                                                     std::int32_t cy) {
    const std::string call = "CreateCompatibleBitmap(" + HandleName(Value(hdc), "dc") + ", " +
                             std::to_string(cx) + ", " + std::to_string(cy) + ")";
    const gdi::HBITMAP made = device_.CreateCompatibleBitmap(hdc, cx, cy);
    calls_.push_back(call + " -> " + HandleName(Value(made), "bitmap"));
    return made;
}

gdi::HGDIOBJ RecordingDevice::SelectObject(gdi::HDC hdc, gdi::HGDIOBJ h) {
    // Both h and the previous object can be new names of the kind "object"; rendering the
    // arguments before the call gives h the lower number.
    const std::string call = "SelectObject(" + HandleName(Value(hdc), "dc") + ", " +
                             HandleName(Value(h), "object") + ")";
    const gdi::HGDIOBJ previous = device_.SelectObject(hdc, h);
    // An object first seen here as object1 is logged as object1 again when it is selected back, so
    // a test can tell that the old selection was restored.
    calls_.push_back(call + " -> " + HandleName(Value(previous), "object"));
    return previous;
}

bool RecordingDevice::BitBlt(gdi::HDC hdc, std::int32_t x, std::int32_t y, std::int32_t cx,
                             std::int32_t cy, gdi::HDC hdcSrc, std::int32_t x1, std::int32_t y1,
                             std::uint32_t rop) {
    const std::string call =
        "BitBlt(" + HandleName(Value(hdc), "dc") + ", " + std::to_string(x) + ", " +
        std::to_string(y) + ", " + std::to_string(cx) + ", " + std::to_string(cy) + ", " +
        HandleName(Value(hdcSrc), "dc") + ", " + std::to_string(x1) + ", " + std::to_string(y1) +
        ", " + (rop == gdi::SRCCOPY ? std::string("SRCCOPY") : std::to_string(rop)) + ")";
    const bool done = device_.BitBlt(hdc, x, y, cx, cy, hdcSrc, x1, y1, rop);
    calls_.push_back(call + " -> " + Bool(done));
    return done;
}

std::int32_t RecordingDevice::GetDIBits(gdi::HDC hdc, gdi::HBITMAP hbm, std::uint32_t start,
                                        std::uint32_t cLines, void* bits, gdi::BITMAPINFO* lpbmi,
                                        std::uint32_t usage) {
    // Rendered before forwarding, so Block shows the header as the caller passed it, even if the
    // call writes to lpbmi.
    const std::string call = "GetDIBits(" + HandleName(Value(hdc), "dc") + ", " +
                             HandleName(Value(hbm), "bitmap") + ", " + std::to_string(start) +
                             ", " + std::to_string(cLines) + ", " + BufferName(bits, "buffer") +
                             ", " + Block(lpbmi) + ", " + Usage(usage) + ")";
    const std::int32_t lines = device_.GetDIBits(hdc, hbm, start, cLines, bits, lpbmi, usage);
    calls_.push_back(call + " -> " + std::to_string(lines));
    return lines;
}

std::int32_t RecordingDevice::SetDIBitsToDevice(gdi::HDC hdc, std::int32_t xDest,
                                                std::int32_t yDest, std::uint32_t w,
                                                std::uint32_t h, std::int32_t xSrc,
                                                std::int32_t ySrc, std::uint32_t startScan,
                                                std::uint32_t cLines, const void* bits,
                                                const gdi::BITMAPINFO* lpbmi, std::uint32_t usage) {
    // Arguments keep the order of the signature, so a line can be read against the declaration;
    // offsets are signed and can show a minus.
    const std::string call =
        "SetDIBitsToDevice(" + HandleName(Value(hdc), "dc") + ", " + std::to_string(xDest) + ", " +
        std::to_string(yDest) + ", " + std::to_string(w) + ", " + std::to_string(h) + ", " +
        std::to_string(xSrc) + ", " + std::to_string(ySrc) + ", " + std::to_string(startScan) +
        ", " + std::to_string(cLines) + ", " + BufferName(bits, "buffer") + ", " + Block(lpbmi) +
        ", " + Usage(usage) + ")";
    const std::int32_t lines = device_.SetDIBitsToDevice(hdc, xDest, yDest, w, h, xSrc, ySrc,
                                                         startScan, cLines, bits, lpbmi, usage);
    calls_.push_back(call + " -> " + std::to_string(lines));
    return lines;
}

bool RecordingDevice::DeleteObject(gdi::HGDIOBJ ho) {
    // The name stays in names_ after the deletion, so a later use of the same handle value is
    // logged under it.
    const std::string call = "DeleteObject(" + HandleName(Value(ho), "object") + ")";
    const bool done = device_.DeleteObject(ho);
    calls_.push_back(call + " -> " + Bool(done));
    return done;
}

bool RecordingDevice::DeleteDC(gdi::HDC hdc) {
    // A context logged as memory1 at its creation is memory1 here too; "dc" applies only to a
    // handle not met before.
    const std::string call = "DeleteDC(" + HandleName(Value(hdc), "dc") + ")";
    const bool done = device_.DeleteDC(hdc);
    calls_.push_back(call + " -> " + Bool(done));
    return done;
}

} // namespace orvane::test
