// The host side of the software device: surface contexts, fills, reading pixels back.
#include "platform/soft_device.h"

#include <algorithm>

#include "platform/soft_objects.h"

namespace orvane::soft {

namespace {

using detail::DeviceContext;
using detail::Lock;
using detail::Surface;
using detail::TheTable;

// The surface a host may draw on through `hdc`: a surface context's own, or the bitmap selected
// into a memory context (never the shared default bitmap), made writable.
Surface* Drawable(gdi::HDC hdc) {
    // Takes no lock itself: the caller holds it from before this call until it is done with the
    // returned surface.
    auto& table = TheTable();
    DeviceContext* dc = table.FindDc(static_cast<std::uintptr_t>(hdc));
    if (dc == nullptr) {
        return nullptr;
    }
    if (!dc->memory) {
        return &table.Writable(dc->own);
    }
    detail::Bitmap* bitmap = table.FindBitmap(dc->selected);
    if (bitmap == nullptr || bitmap->stock) {
        return nullptr;
    }
    return &table.Writable(bitmap->surface);
}

} // namespace

std::int64_t MaxSurfacePixels() noexcept {
    return detail::kMaxPixels;
}

gdi::HDC CreateSurfaceDC(std::int32_t width, std::int32_t height) {
    // The surface is made before the lock is taken, so that allocating a large one does not hold
    // up other threads' calls.
    DeviceContext dc;
    if (!detail::MakeSurface(width, height, dc.own)) {
        return gdi::HDC{};
    }
    const auto lock = Lock();
    return static_cast<gdi::HDC>(TheTable().AddDc(std::move(dc)));
}

bool ReleaseSurfaceDC(gdi::HDC hdc) {
    const auto lock = Lock();
    auto& table = TheTable();
    const auto raw = static_cast<std::uintptr_t>(hdc);
    const DeviceContext* dc = table.FindDc(raw);
    // A memory context is refused because removing it here would leave its selected bitmap marked
    // as selected; gdi::DeleteDC clears that mark first.
    if (dc == nullptr || dc->memory) {
        return false;
    }
    table.RemoveDc(raw);
    return true;
}

bool FillRect(gdi::HDC hdc, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
              Pixel color) {
    const auto lock = Lock();
    Surface* surface = Drawable(hdc);
    if (surface == nullptr) {
        return false;
    }
    // The edges are worked out in 64 bits, since x + width can pass the 32-bit range. With x = -5
    // and width = 20 on a surface 10 wide, left is 0 and right is min(15, 10) = 10. A rectangle
    // wholly outside, or with a size of 0 or less, leaves the loops nothing to paint and still
    // returns true.
    const std::int64_t left = std::max<std::int64_t>(x, 0);
    const std::int64_t top = std::max<std::int64_t>(y, 0);
    const std::int64_t right = std::min<std::int64_t>(std::int64_t{x} + width, surface->width);
    const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{y} + height, surface->height);
    for (std::int64_t row = top; row < bottom; ++row) {
        for (std::int64_t col = left; col < right; ++col) {
            // The mask keeps the fourth byte 0, as Pixel requires: 0xFF102030 is stored as
            // 0x00102030.
            surface->At(static_cast<std::int32_t>(col), static_cast<std::int32_t>(row)) =
                color & 0x00FFFFFFu;
        }
    }
    return true;
}

bool Fill(gdi::HDC hdc, Pixel color) {
    const auto lock = Lock();
    Surface* surface = Drawable(hdc);
    if (surface == nullptr) {
        return false;
    }
    std::fill(surface->pixels.begin(), surface->pixels.end(), color & 0x00FFFFFFu);
    return true;
}

bool FillChecker(gdi::HDC hdc, std::int32_t square, Pixel first, Pixel second) {
    const auto lock = Lock();
    Surface* surface = Drawable(hdc);
    // A square of 0 would divide by zero below.
    if (surface == nullptr || square <= 0) {
        return false;
    }
    for (std::int32_t y = 0; y < surface->height; ++y) {
        for (std::int32_t x = 0; x < surface->width; ++x) {
            // Squares whose column and row numbers add up to an odd number take the second colour.
            // With square = 8, pixel (9, 3) gives 1 + 0 and is second, while (9, 8) gives 1 + 1
            // and is first.
            const bool odd = ((x / square) + (y / square)) % 2 != 0;
            surface->At(x, y) = (odd ? second : first) & 0x00FFFFFFu;
        }
    }
    return true;
}

bool ReadSurface(gdi::HDC hdc, SurfacePixels& out) {
    const auto lock = Lock();
    auto& table = TheTable();
    DeviceContext* dc = table.FindDc(static_cast<std::uintptr_t>(hdc));
    // Reading goes through SurfaceOf and not Drawable, as nothing is written, so the test for the
    // shared default bitmap is not made here.
    const Surface* surface = dc == nullptr ? nullptr : table.SurfaceOf(*dc);
    if (surface == nullptr) {
        return false;
    }
    // The pixels are copied under the lock, so later drawing does not change them. An allocation
    // failure here reaches the caller as an exception, which SaveBmp catches.
    out.pixels.assign(surface->pixels.begin(), surface->pixels.end());
    out.width = surface->width;
    out.height = surface->height;
    return true;
}

std::size_t LiveObjects() {
    const auto lock = Lock();
    return TheTable().Live();
}

} // namespace orvane::soft
