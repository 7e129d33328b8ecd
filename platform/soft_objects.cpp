/*
 * Allocates surface pixels and keeps the contexts and bitmaps that handles name. A handle is a
 * running serial above a four-bit kind tag, so lookups reject the wrong kind before searching.
 * Views point straight at their source surface, so removing an object first writes out the views
 * that read from it. The table's methods take no lock themselves: the caller holds Lock() over the
 * call and its use of the returned pointer.
 */
#include "platform/soft_objects.h"

#include <new>

#include <sys/mman.h>

#include "platform/page_hint.h"

namespace orvane::soft::detail {

namespace {

// Kind tags in the low four bits of a handle.
constexpr std::uintptr_t kDcTag = 0x5;
constexpr std::uintptr_t kBitmapTag = 0xA;
constexpr std::uintptr_t kTagMask = 0xF;

// Blocks of this size and more are mappings of their own (at least one large page).
constexpr std::size_t kOwnMapping = std::size_t{2} << 20;

} // namespace

void* AllocatePixels(std::size_t bytes) {
    // The size alone picks heap or mapping, and FreePixels repeats the test, so both need the same
    // byte count. 512 x 1024 pixels of 4 bytes are exactly 2 MiB and get a mapping.
    if (bytes < kOwnMapping) {
        return ::operator new(bytes);
    }
    void* block =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) {
        throw std::bad_alloc();
    }
    platform::PreferLargePages(block, bytes);
    return block;
}

void FreePixels(void* block, std::size_t bytes) noexcept {
    if (bytes < kOwnMapping) {
        ::operator delete(block);
    } else {
        ::munmap(block, bytes);
    }
}

bool MakeSurface(std::int32_t width, std::int32_t height, Surface& out, bool lazy) {
    if (width <= 0 || height <= 0) {
        return false;
    }
    // Multiplied in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and pass the limit.
    const std::int64_t pixels = std::int64_t{width} * std::int64_t{height};
    if (pixels > kMaxPixels) {
        return false;
    }
    try {
        // Built aside, so a failed allocation leaves `out` as it was. `out` must not be a view, or
        // Ready() would copy its source instead of clearing.
        PixelStore fresh;
        fresh.resize(static_cast<std::size_t>(pixels)); // not filled by its allocator
        out.pixels.swap(fresh);
        out.uncleared = true;
        if (!lazy) {
            out.Ready();
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    out.width = width;
    out.height = height;
    return true;
}

std::uintptr_t Table::NextHandle(std::uintptr_t kind) {
    // Counting before use makes the first bitmap handle 0x1A and keeps 0 free to mean none.
    ++serial_;
    return (serial_ << 4) | kind;
}

DeviceContext* Table::FindDc(std::uintptr_t h) {
    if ((h & kTagMask) != kDcTag) {
        return nullptr;
    }
    const auto it = dcs_.find(h);
    return it == dcs_.end() ? nullptr : &it->second;
}

Bitmap* Table::FindBitmap(std::uintptr_t h) {
    if ((h & kTagMask) != kBitmapTag) {
        return nullptr;
    }
    const auto it = bitmaps_.find(h);
    return it == bitmaps_.end() ? nullptr : &it->second;
}

std::uintptr_t Table::AddDc(DeviceContext dc) {
    const std::uintptr_t h = NextHandle(kDcTag);
    dcs_.emplace(h, std::move(dc));
    return h;
}

std::uintptr_t Table::AddBitmap(Bitmap bitmap) {
    const std::uintptr_t h = NextHandle(kBitmapTag);
    // Map elements keep their address when the table grows, which the `source` pointers of views
    // rely on.
    bitmaps_.emplace(h, std::move(bitmap));
    return h;
}

void Table::RemoveDc(std::uintptr_t h) {
    if (DeviceContext* dc = FindDc(h); dc != nullptr) {
        Detach(dc->own);
        dcs_.erase(h);
    }
}

void Table::RemoveBitmap(std::uintptr_t h) {
    if (Bitmap* bitmap = FindBitmap(h); bitmap != nullptr) {
        Detach(bitmap->surface);
        // If this bitmap is itself a view, its source must stop counting it.
        bitmap->surface.Forget();
        bitmaps_.erase(h);
    }
}

void Table::Detach(Surface& surface) {
    // Only bitmaps are made views (BitBlt into a memory context), so only they are searched.
    for (auto it = bitmaps_.begin(); surface.views > 0 && it != bitmaps_.end(); ++it) {
        if (it->second.surface.source == &surface) {
            // Ready() ends the view and lowers surface.views, which stops the loop at the last
            // one.
            it->second.surface.Ready();
        }
    }
}

std::uintptr_t Table::StockBitmap() {
    if (stock_ == 0) {
        Bitmap stock;
        stock.stock = true;
        MakeSurface(1, 1, stock.surface);
        stock_ = AddBitmap(std::move(stock));
    }
    return stock_;
}

Surface* Table::SurfaceOf(DeviceContext& dc) {
    if (!dc.memory) {
        return &dc.own;
    }
    Bitmap* bitmap = FindBitmap(dc.selected);
    if (bitmap == nullptr) {
        return nullptr;
    }
    // Views of this surface stay attached, so a writer still needs Writable().
    bitmap->surface.Ready();
    return &bitmap->surface;
}

std::size_t Table::Live() const {
    return dcs_.size() + bitmaps_.size() - (stock_ != 0 ? 1 : 0);
}

Table& TheTable() {
    static Table table;
    return table;
}

std::unique_lock<std::mutex> Lock() {
    static std::mutex mutex;
    return std::unique_lock<std::mutex>(mutex);
}

} // namespace orvane::soft::detail
