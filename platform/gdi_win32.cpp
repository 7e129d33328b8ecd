// The device-context layer of the Windows build: the eight gdi32 calls, bound by name on first
// call (gdi32 is not imported). Handles pass by value between the layer's types and gdi32's.
// When gdi32 or one of its entry points cannot be bound, every call fails and nothing is drawn.
#include <windows.h>

#include "platform/gdi.h"
#include "platform/win32_binding.h"

namespace orvane::gdi {

namespace {

// Each member has the name of the function it points to, so the types are written with :: to reach
// the system's declaration. The pointers are usable only when bound is true.
struct Gdi32 {
    decltype(&::CreateCompatibleDC) CreateCompatibleDC = nullptr;
    decltype(&::CreateCompatibleBitmap) CreateCompatibleBitmap = nullptr;
    decltype(&::SelectObject) SelectObject = nullptr;
    decltype(&::BitBlt) BitBlt = nullptr;
    decltype(&::GetDIBits) GetDIBits = nullptr;
    decltype(&::SetDIBitsToDevice) SetDIBitsToDevice = nullptr;
    decltype(&::DeleteObject) DeleteObject = nullptr;
    decltype(&::DeleteDC) DeleteDC = nullptr;
    bool bound = false;
};

// The library stays loaded for the life of the process once bound.
const Gdi32& Bound() {
    // Runs once, on the first drawing call from any thread, and the outcome is final: after a
    // failure later calls see bound false and do not load again.
    static const Gdi32 g = [] {
        using platform::win32::BindTo;
        Gdi32 b;
        const HMODULE m = ::LoadLibraryW(L"gdi32.dll");
        // All or nothing: a single missing name leaves bound false, so each wrapper tests one flag
        // and never its own pointer.
        b.bound = BindTo(b.CreateCompatibleDC, m, "CreateCompatibleDC") &&
                  BindTo(b.CreateCompatibleBitmap, m, "CreateCompatibleBitmap") &&
                  BindTo(b.SelectObject, m, "SelectObject") && BindTo(b.BitBlt, m, "BitBlt") &&
                  BindTo(b.GetDIBits, m, "GetDIBits") &&
                  BindTo(b.SetDIBitsToDevice, m, "SetDIBitsToDevice") &&
                  BindTo(b.DeleteObject, m, "DeleteObject") && BindTo(b.DeleteDC, m, "DeleteDC");
        return b;
    }();
    return g;
}

// From the layer's handle to gdi32's. The step through uintptr_t is required, as an enum cannot be
// cast straight to a pointer. To is named by the caller, From is deduced.
template <typename To, typename From>
To Convert(From handle) {
    return reinterpret_cast<To>(static_cast<std::uintptr_t>(handle));
}

// The reverse way. A null pointer from gdi32 becomes 0, so its failures reach the caller as the
// null handle that IsHandle tests for.
template <typename To, typename From>
To Back(From handle) {
    return static_cast<To>(reinterpret_cast<std::uintptr_t>(handle));
}

} // namespace

// Inside this namespace a plain HDC is the layer's enum and ::HDC the system's pointer type; the
// same holds for the other handle names below.
HDC CreateCompatibleDC(HDC hdc) {
    const Gdi32& g = Bound();
    return g.bound ? Back<HDC>(g.CreateCompatibleDC(Convert<::HDC>(hdc))) : HDC{};
}

HBITMAP CreateCompatibleBitmap(HDC hdc, std::int32_t cx, std::int32_t cy) {
    const Gdi32& g = Bound();
    return g.bound ? Back<HBITMAP>(g.CreateCompatibleBitmap(Convert<::HDC>(hdc), cx, cy))
                   : HBITMAP{};
}

// The returned handle is worth keeping: selecting it back releases the bitmap, which DeleteObject
// refuses while it is still selected.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) {
    const Gdi32& g = Bound();
    return g.bound ? Back<HGDIOBJ>(g.SelectObject(Convert<::HDC>(hdc), Convert<::HGDIOBJ>(h)))
                   : HGDIOBJ{};
}

bool BitBlt(HDC hdc, std::int32_t x, std::int32_t y, std::int32_t cx, std::int32_t cy, HDC hdcSrc,
            std::int32_t x1, std::int32_t y1, std::uint32_t rop) {
    const Gdi32& g = Bound();
    // The && keeps a null pointer from being called when binding failed; the comparison turns
    // gdi32's BOOL into a bool.
    return g.bound &&
           g.BitBlt(Convert<::HDC>(hdc), x, y, cx, cy, Convert<::HDC>(hdcSrc), x1, y1, rop) != 0;
}

std::int32_t GetDIBits(HDC hdc, HBITMAP hbm, std::uint32_t start, std::uint32_t cLines, void* bits,
                       BITMAPINFO* lpbmi, std::uint32_t usage) {
    const Gdi32& g = Bound();
    // The cast below is sound only while both headers have one size. The system's BITMAPINFO also
    // declares a first colour entry, 44 bytes against the layer's 40, so the block is passed on by
    // pointer and never copied as a struct; a colour table after the header stays reachable.
    static_assert(sizeof(::BITMAPINFOHEADER) == sizeof(orvane::BITMAPINFOHEADER));
    return g.bound ? g.GetDIBits(Convert<::HDC>(hdc), Convert<::HBITMAP>(hbm), start, cLines, bits,
                                 reinterpret_cast<::BITMAPINFO*>(lpbmi), usage)
                   : 0;
}

std::int32_t SetDIBitsToDevice(HDC hdc, std::int32_t xDest, std::int32_t yDest, std::uint32_t w,
                               std::uint32_t h, std::int32_t xSrc, std::int32_t ySrc,
                               std::uint32_t startScan, std::uint32_t cLines, const void* bits,
                               const BITMAPINFO* lpbmi, std::uint32_t usage) {
    const Gdi32& g = Bound();
    // The counts and coordinates go through unchanged; 0 stands both for gdi32's own failure and
    // for a table that was not bound.
    return g.bound ? g.SetDIBitsToDevice(Convert<::HDC>(hdc), xDest, yDest, w, h, xSrc, ySrc,
                                         startScan, cLines, bits,
                                         reinterpret_cast<const ::BITMAPINFO*>(lpbmi), usage)
                   : 0;
}

bool DeleteObject(HGDIOBJ ho) {
    const Gdi32& g = Bound();
    return g.bound && g.DeleteObject(Convert<::HGDIOBJ>(ho)) != 0;
}

bool DeleteDC(HDC hdc) {
    const Gdi32& g = Bound();
    return g.bound && g.DeleteDC(Convert<::HDC>(hdc)) != 0;
}

} // namespace orvane::gdi
