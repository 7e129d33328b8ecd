// A device that writes down every call drawing makes, with its arguments, and passes it on to the
// software device, so that a test can compare the whole conversation with the device context.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "render/device.h"

namespace orvane::test {

class RecordingDevice final : public Device {
public:
    /// Handles and buffers known before drawing starts are written by the names given here; the
    /// objects the calls return get names of their own (memory1, bitmap1, object1, …), buffers
    /// and colour blocks first seen in a call too (buffer1, block1, …).
    void Name(gdi::HDC hdc, const std::string& name) { names_[Value(hdc)] = name; }
    void Name(const void* buffer, const std::string& name) { buffers_[buffer] = name; }

    /// One line per call: "Function(arguments) -> result".
    const std::vector<std::string>& Calls() const noexcept { return calls_; }

    gdi::HDC CreateCompatibleDC(gdi::HDC hdc) override;
    gdi::HBITMAP CreateCompatibleBitmap(gdi::HDC hdc, std::int32_t cx, std::int32_t cy) override;
    gdi::HGDIOBJ SelectObject(gdi::HDC hdc, gdi::HGDIOBJ h) override;
    bool BitBlt(gdi::HDC hdc, std::int32_t x, std::int32_t y, std::int32_t cx, std::int32_t cy,
                gdi::HDC hdcSrc, std::int32_t x1, std::int32_t y1, std::uint32_t rop) override;
    std::int32_t GetDIBits(gdi::HDC hdc, gdi::HBITMAP hbm, std::uint32_t start,
                           std::uint32_t cLines, void* bits, gdi::BITMAPINFO* lpbmi,
                           std::uint32_t usage) override;
    std::int32_t SetDIBitsToDevice(gdi::HDC hdc, std::int32_t xDest, std::int32_t yDest,
                                   std::uint32_t w, std::uint32_t h, std::int32_t xSrc,
                                   std::int32_t ySrc, std::uint32_t startScan, std::uint32_t cLines,
                                   const void* bits, const gdi::BITMAPINFO* lpbmi,
                                   std::uint32_t usage) override;
    bool DeleteObject(gdi::HGDIOBJ ho) override;
    bool DeleteDC(gdi::HDC hdc) override;

private:
    template <typename Handle>
    static std::uintptr_t Value(Handle h) {
        return static_cast<std::uintptr_t>(h);
    }
    // The name of a handle; one seen here for the first time is named `kind` and a number.
    std::string HandleName(std::uintptr_t value, const char* kind);
    std::string BufferName(const void* buffer, const char* kind);
    // A colour block by name, with what its header says.
    std::string Block(const gdi::BITMAPINFO* info);

    GdiDevice device_;
    std::map<std::uintptr_t, std::string> names_;
    std::map<const void*, std::string> buffers_;
    std::map<std::string, int> counts_;
    std::vector<std::string> calls_;
};

} // namespace orvane::test
