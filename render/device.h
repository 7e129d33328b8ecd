// The device-context operations drawing calls, behind one interface, so that a caller can stand
// between drawing and the device (the tests record the calls and their order this way). The
// drawing entry points without a device argument use GdiDevice, which forwards each call
// unchanged to the gdi function of the same name.
#pragma once

#include <cstdint>

#include "platform/gdi.h"

namespace orvane {

class Device {
public:
    virtual ~Device() = default;

    virtual gdi::HDC CreateCompatibleDC(gdi::HDC hdc) = 0;
    virtual gdi::HBITMAP CreateCompatibleBitmap(gdi::HDC hdc, std::int32_t cx, std::int32_t cy) = 0;
    virtual gdi::HGDIOBJ SelectObject(gdi::HDC hdc, gdi::HGDIOBJ h) = 0;
    virtual bool BitBlt(gdi::HDC hdc, std::int32_t x, std::int32_t y, std::int32_t cx,
                        std::int32_t cy, gdi::HDC hdcSrc, std::int32_t x1, std::int32_t y1,
                        std::uint32_t rop) = 0;
    virtual std::int32_t GetDIBits(gdi::HDC hdc, gdi::HBITMAP hbm, std::uint32_t start,
                                   std::uint32_t cLines, void* bits, gdi::BITMAPINFO* lpbmi,
                                   std::uint32_t usage) = 0;
    virtual std::int32_t SetDIBitsToDevice(gdi::HDC hdc, std::int32_t xDest, std::int32_t yDest,
                                           std::uint32_t w, std::uint32_t h, std::int32_t xSrc,
                                           std::int32_t ySrc, std::uint32_t startScan,
                                           std::uint32_t cLines, const void* bits,
                                           const gdi::BITMAPINFO* lpbmi, std::uint32_t usage) = 0;
    virtual bool DeleteObject(gdi::HGDIOBJ ho) = 0;
    virtual bool DeleteDC(gdi::HDC hdc) = 0;
};

/// The device of the build: every call goes to the gdi function of the same name.
class GdiDevice final : public Device {
public:
    gdi::HDC CreateCompatibleDC(gdi::HDC hdc) override { return gdi::CreateCompatibleDC(hdc); }
    gdi::HBITMAP CreateCompatibleBitmap(gdi::HDC hdc, std::int32_t cx, std::int32_t cy) override {
        return gdi::CreateCompatibleBitmap(hdc, cx, cy);
    }
    gdi::HGDIOBJ SelectObject(gdi::HDC hdc, gdi::HGDIOBJ h) override {
        return gdi::SelectObject(hdc, h);
    }
    bool BitBlt(gdi::HDC hdc, std::int32_t x, std::int32_t y, std::int32_t cx, std::int32_t cy,
                gdi::HDC hdcSrc, std::int32_t x1, std::int32_t y1, std::uint32_t rop) override {
        return gdi::BitBlt(hdc, x, y, cx, cy, hdcSrc, x1, y1, rop);
    }
    std::int32_t GetDIBits(gdi::HDC hdc, gdi::HBITMAP hbm, std::uint32_t start,
                           std::uint32_t cLines, void* bits, gdi::BITMAPINFO* lpbmi,
                           std::uint32_t usage) override {
        return gdi::GetDIBits(hdc, hbm, start, cLines, bits, lpbmi, usage);
    }
    std::int32_t SetDIBitsToDevice(gdi::HDC hdc, std::int32_t xDest, std::int32_t yDest,
                                   std::uint32_t w, std::uint32_t h, std::int32_t xSrc,
                                   std::int32_t ySrc, std::uint32_t startScan, std::uint32_t cLines,
                                   const void* bits, const gdi::BITMAPINFO* lpbmi,
                                   std::uint32_t usage) override {
        return gdi::SetDIBitsToDevice(hdc, xDest, yDest, w, h, xSrc, ySrc, startScan, cLines, bits,
                                      lpbmi, usage);
    }
    bool DeleteObject(gdi::HGDIOBJ ho) override { return gdi::DeleteObject(ho); }
    bool DeleteDC(gdi::HDC hdc) override { return gdi::DeleteDC(hdc); }
};

} // namespace orvane
