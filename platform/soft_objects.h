// The objects of the software device and the handle table that names them. Internal to the
// software device (soft_gdi.cpp, soft_device.cpp).
//
// The table is process-wide: a handle made on one thread may be used on another, as with gdi32,
// so every access goes through one mutex (Lock()). It is the only global state of the native
// build, and it lives in this platform layer only; the component above keeps none.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/gdi.h"

namespace orvane::soft::detail {

/// A block for a surface's pixels, not filled. A large one is a mapping of its own on large
/// pages where the system offers them: every capture and paint over the surface reads or
/// writes it whole, and on large pages those passes stream at the memory's pace, whatever
/// memory the heap would otherwise hand back. Throws std::bad_alloc when memory lacks.
void* AllocatePixels(std::size_t bytes);
/// Frees a block from AllocatePixels of the same size.
void FreePixels(void* block, std::size_t bytes) noexcept;

/// Storage of a surface's pixels: allocated without being filled, and elements added by resize
/// are left as the allocation made them. Surfaces are only ever grown from empty (MakeSurface),
/// which then clears them, at once or on first use.
template <typename T>
struct UnfilledAllocator {
    using value_type = T;
    UnfilledAllocator() = default;
    template <typename U>
    UnfilledAllocator(const UnfilledAllocator<U>&) noexcept {}
    // Not malloc: a compiler may turn malloc followed by a conditional clear into calloc,
    // which would fill every surface after all.
    T* allocate(std::size_t n) { return static_cast<T*>(AllocatePixels(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { FreePixels(p, n * sizeof(T)); }
    template <typename U>
    void construct(U*) noexcept {}
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    template <typename U>
    bool operator==(const UnfilledAllocator<U>&) const noexcept {
        return true;
    }
};

using PixelStore = std::vector<std::uint32_t, UnfilledAllocator<std::uint32_t>>;

/// 32-bit pixels, one per std::uint32_t: blue in the lowest byte, then green, red and a fourth
/// byte that is always 0. Rows are stored top row first.
///
/// A surface may be a view of another: a copy that covered it whole and is not made yet. Its
/// pixels are then those of `source` from (sourceX, sourceY) on, and its own storage is written
/// only when something writes or reads it whole (Ready), or before its source changes or goes
/// (Table::Detach). A view is never moved and never the source of another.
struct Surface {
    std::int32_t width = 0;
    std::int32_t height = 0;
    PixelStore pixels;
    /// True while the surface is black but its pixels are not written yet: a new compatible
    /// bitmap is cleared on first use, or never when a copy covers it whole first.
    bool uncleared = false;
    Surface* source = nullptr; ///< the surface this one is a view of, null when none
    std::int64_t sourceX = 0;
    std::int64_t sourceY = 0;
    std::size_t views = 0; ///< the surfaces that are views of this one
    /// The pixels the last SetDIBitsToDevice onto it stored around the caches (PaintStores).
    std::int64_t streamedPixels = 0;

    /// Writes out a view, or clears an uncleared surface; every reader and writer of the pixels
    /// calls it first, apart from the readers that go through Line.
    void Ready() {
        if (source != nullptr) {
            const auto w = static_cast<std::size_t>(width);
            for (std::int32_t y = 0; y < height; ++y) {
                std::copy_n(Line(y), w, &pixels[static_cast<std::size_t>(y) * w]);
            }
            Forget();
        } else if (uncleared) {
            std::fill(pixels.begin(), pixels.end(), 0u);
        }
        uncleared = false;
    }

    /// Ends a view without writing it out: for a surface about to be written whole.
    void Forget() {
        if (source != nullptr) {
            --source->views;
            source = nullptr;
        }
    }

    /// Makes this surface a view of `from` at (x, y): the width x height rectangle there lies
    /// on `from`, which is ready and is no view itself.
    void View(Surface& from, std::int64_t x, std::int64_t y) {
        Forget();
        source = &from;
        sourceX = x;
        sourceY = y;
        ++from.views;
        uncleared = false;
    }

    /// Row y as it reads, a view's through its source. The surface is ready or a view.
    const std::uint32_t* Line(std::int32_t y) const {
        if (source != nullptr) {
            return &source->pixels[static_cast<std::size_t>(sourceY + y) *
                                       static_cast<std::size_t>(source->width) +
                                   static_cast<std::size_t>(sourceX)];
        }
        return &pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width)];
    }

    std::uint32_t& At(std::int32_t x, std::int32_t y) {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
};

/// The largest surface the device makes, in pixels (1 GiB of pixel memory).
inline constexpr std::int64_t kMaxPixels = std::int64_t{1} << 28;

/// A new black surface, or false when the size is refused or memory lacks. With `lazy` its
/// pixels are cleared on first use (Surface::Ready) rather than now.
bool MakeSurface(std::int32_t width, std::int32_t height, Surface& out, bool lazy = false);

struct Bitmap {
    Surface surface;
    std::uintptr_t selectedInto = 0; ///< the memory context holding it, 0 when none
    bool stock = false;              ///< the default bitmap of memory contexts: never freed
};

struct DeviceContext {
    bool memory = false;         ///< a memory context; otherwise a host surface context
    Surface own;                 ///< the host surface (host surface contexts only)
    std::uintptr_t selected = 0; ///< the selected bitmap (memory contexts only)
};

/// The handle table. Handles are never reused, so a stale handle names nothing; the low bits
/// carry the kind, so a bitmap handle passed as a context (or the reverse) names nothing either.
class Table {
public:
    DeviceContext* FindDc(std::uintptr_t h);
    Bitmap* FindBitmap(std::uintptr_t h);

    std::uintptr_t AddDc(DeviceContext dc);
    std::uintptr_t AddBitmap(Bitmap bitmap);
    /// Remove an object; the views of its surface are written out first.
    void RemoveDc(std::uintptr_t h);
    void RemoveBitmap(std::uintptr_t h);

    /// Writes out every view of `surface`, so that it may change or go.
    void Detach(Surface& surface);

    /// `surface` made ready to be written: its views written out, then itself ready.
    Surface& Writable(Surface& surface) {
        Detach(surface);
        surface.Ready();
        return surface;
    }

    /// The handle of the default bitmap of memory contexts (made on first use).
    std::uintptr_t StockBitmap();

    /// The surface a context draws on: its own, or that of its selected bitmap.
    Surface* SurfaceOf(DeviceContext& dc);

    /// Contexts and bitmaps alive, the default bitmap not counted.
    std::size_t Live() const;

private:
    std::uintptr_t NextHandle(std::uintptr_t kind);

    std::unordered_map<std::uintptr_t, DeviceContext> dcs_;
    std::unordered_map<std::uintptr_t, Bitmap> bitmaps_;
    std::uintptr_t serial_ = 0;
    std::uintptr_t stock_ = 0;
};

/// The process-wide table and the mutex that guards it.
Table& TheTable();
std::unique_lock<std::mutex> Lock();

} // namespace orvane::soft::detail
