// The eight device-context operations over the software device: 32-bit surfaces, memory
// contexts with selected bitmaps, and device-independent bitmaps in and out, clipped at every
// edge. Every handle is looked up in the table before use; a refused one changes nothing.
#include <algorithm>
#include <cstring>
#include <optional>

#include "base/geometry.h"
#include "platform/gdi.h"
#include "platform/soft_kernels.h"
#include "platform/soft_objects.h"

namespace orvane::gdi {

namespace {

using soft::detail::Bitmap;
using soft::detail::DeviceContext;
using soft::detail::Lock;
using soft::detail::Surface;
using soft::detail::Table;
using soft::detail::TheTable;

constexpr std::uint32_t kRgb = 0; // biCompression of uncompressed bitmaps

std::uintptr_t Raw(HDC h) {
    return static_cast<std::uintptr_t>(h);
}
std::uintptr_t Raw(HBITMAP h) {
    return static_cast<std::uintptr_t>(h);
}
std::uintptr_t Raw(HGDIOBJ h) {
    return static_cast<std::uintptr_t>(h);
}

// A half-open range [begin, end) of 64-bit values.
struct Span {
    std::int64_t begin;
    std::int64_t end;
    bool Empty() const { return begin >= end; }
};

Span Intersect(Span a, Span b) {
    return {std::max(a.begin, b.begin), std::min(a.end, b.end)};
}

// The surface a context draws on, or null when it has none that may be written. The default
// bitmap of memory contexts is shared by all of them and is never drawn on. Unless `ready` is
// false the surface is made writable first (Table::Writable).
Surface* Target(Table& table, DeviceContext& dc, bool ready = true) {
    Surface* surface = &dc.own;
    if (dc.memory) {
        Bitmap* bitmap = table.FindBitmap(dc.selected);
        if (bitmap == nullptr || bitmap->stock) {
            return nullptr;
        }
        surface = &bitmap->surface;
    }
    return ready ? &table.Writable(*surface) : surface;
}

BITMAPINFOHEADER ReadHeader(const BITMAPINFO* info) {
    BITMAPINFOHEADER header;
    std::memcpy(static_cast<void*>(&header), info, sizeof header);
    return header;
}

bool IsIndexed(std::uint16_t bitCount) {
    return bitCount == 1 || bitCount == 4 || bitCount == 8;
}

// The colour table that follows the header, as pixels: exactly the entries that the header
// announces and that an index of this bit count can reach, never more.
std::vector<std::uint32_t> ReadColorTable(const BITMAPINFO* info, const BITMAPINFOHEADER& h) {
    const std::uint32_t reachable = 1u << h.biBitCount;
    const std::uint32_t count =
        h.biClrUsed == 0 ? reachable : std::min<std::uint32_t>(h.biClrUsed, reachable);
    const auto* entries = reinterpret_cast<const std::uint8_t*>(info) + sizeof(BITMAPINFOHEADER);
    std::vector<std::uint32_t> table(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        RGBQUAD q;
        std::memcpy(static_cast<void*>(&q), entries + 4 * std::size_t{i}, sizeof q);
        table[i] = std::uint32_t{q.rgbBlue} | std::uint32_t{q.rgbGreen} << 8 |
                   std::uint32_t{q.rgbRed} << 16;
    }
    return table;
}

// The colour table padded with black to every index the bit count can hold, so that a row is
// painted by plain lookups: an index beyond the table paints black.
std::vector<std::uint32_t> FullColorTable(std::vector<std::uint32_t> table,
                                          std::uint16_t bitCount) {
    table.resize(std::size_t{1} << bitCount, 0);
    return table;
}

} // namespace

HDC CreateCompatibleDC(HDC hdc) {
    const auto lock = Lock();
    Table& table = TheTable();
    if (IsHandle(hdc) && table.FindDc(Raw(hdc)) == nullptr) {
        return HDC{};
    }
    DeviceContext dc;
    dc.memory = true;
    dc.selected = table.StockBitmap();
    return static_cast<HDC>(table.AddDc(std::move(dc)));
}

HBITMAP CreateCompatibleBitmap(HDC hdc, std::int32_t cx, std::int32_t cy) {
    const auto lock = Lock();
    Table& table = TheTable();
    if (table.FindDc(Raw(hdc)) == nullptr) {
        return HBITMAP{};
    }
    Bitmap bitmap;
    // Black, cleared on first use: a capture that copies over it whole never clears it.
    if (!soft::detail::MakeSurface(cx, cy, bitmap.surface, true)) {
        return HBITMAP{};
    }
    return static_cast<HBITMAP>(table.AddBitmap(std::move(bitmap)));
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) {
    const auto lock = Lock();
    Table& table = TheTable();
    DeviceContext* dc = table.FindDc(Raw(hdc));
    Bitmap* bitmap = table.FindBitmap(Raw(h));
    if (dc == nullptr || !dc->memory || bitmap == nullptr) {
        return HGDIOBJ{};
    }
    const std::uintptr_t previous = dc->selected;
    if (previous == Raw(h)) {
        return h;
    }
    if (!bitmap->stock && bitmap->selectedInto != 0) {
        return HGDIOBJ{}; // a bitmap is selected into one context at a time
    }
    if (Bitmap* old = table.FindBitmap(previous); old != nullptr && !old->stock) {
        old->selectedInto = 0;
    }
    if (!bitmap->stock) {
        bitmap->selectedInto = Raw(hdc);
    }
    dc->selected = Raw(h);
    return static_cast<HGDIOBJ>(previous);
}

bool BitBlt(HDC hdc, std::int32_t x, std::int32_t y, std::int32_t cx, std::int32_t cy, HDC hdcSrc,
            std::int32_t x1, std::int32_t y1, std::uint32_t rop) {
    const auto lock = Lock();
    Table& table = TheTable();
    DeviceContext* dst = table.FindDc(Raw(hdc));
    DeviceContext* src = table.FindDc(Raw(hdcSrc));
    if (dst == nullptr || src == nullptr || rop != SRCCOPY) {
        return false;
    }
    Surface* from = table.SurfaceOf(*src);
    Surface* to = Target(table, *dst, false); // made writable below
    if (to == nullptr || from == nullptr || cx <= 0 || cy <= 0) {
        return true; // nothing to copy
    }
    // Offsets j within the rectangle whose source and destination both lie on their surfaces.
    const Span cols =
        Intersect(Intersect({0, cx}, {-std::int64_t{x1}, from->width - std::int64_t{x1}}),
                  {-std::int64_t{x}, to->width - std::int64_t{x}});
    const Span rows =
        Intersect(Intersect({0, cy}, {-std::int64_t{y1}, from->height - std::int64_t{y1}}),
                  {-std::int64_t{y}, to->height - std::int64_t{y}});
    if (cols.Empty() || rows.Empty()) {
        return true;
    }
    const bool whole = x + cols.begin == 0 && x + cols.end == to->width && y + rows.begin == 0 &&
                       y + rows.end == to->height;
    table.Detach(*to);
    if (whole && from != to && dst->memory) {
        // A bitmap covered whole becomes a view of the source: a capture read once through
        // GetDIBits and then deleted is never copied at all.
        to->View(*from, std::int64_t{x1} - x, std::int64_t{y1} - y);
        return true;
    }
    if (whole) {
        to->Forget(); // every pixel is written below
        to->uncleared = false;
    } else {
        to->Ready();
    }
    const auto width = static_cast<std::size_t>(cols.end - cols.begin);
    const auto rowOf = [&](const Surface* s, std::int64_t row, std::int64_t column) {
        return static_cast<std::size_t>(row * s->width + column + cols.begin);
    };
    if (from != to) {
        for (std::int64_t j = rows.begin; j < rows.end; ++j) {
            std::memcpy(&to->pixels[rowOf(to, y + j, x)], &from->pixels[rowOf(from, y1 + j, x1)],
                        width * sizeof(std::uint32_t));
        }
        return true;
    }
    // Within one surface, through a row buffer, so that the copy reads what it had before.
    std::vector<std::uint32_t> band(width * static_cast<std::size_t>(rows.end - rows.begin));
    for (std::int64_t j = rows.begin; j < rows.end; ++j) {
        const auto* line = &from->pixels[rowOf(from, y1 + j, x1)];
        std::copy(line, line + width, &band[static_cast<std::size_t>(j - rows.begin) * width]);
    }
    for (std::int64_t j = rows.begin; j < rows.end; ++j) {
        const auto* line = &band[static_cast<std::size_t>(j - rows.begin) * width];
        std::copy(line, line + width, &to->pixels[rowOf(to, y + j, x)]);
    }
    return true;
}

std::int32_t GetDIBits(HDC hdc, HBITMAP hbm, std::uint32_t start, std::uint32_t cLines, void* bits,
                       BITMAPINFO* lpbmi, std::uint32_t usage) {
    const auto lock = Lock();
    Table& table = TheTable();
    Bitmap* bitmap = table.FindBitmap(Raw(hbm));
    if (table.FindDc(Raw(hdc)) == nullptr || bitmap == nullptr || bits == nullptr ||
        lpbmi == nullptr || usage != DIB_RGB_COLORS) {
        return 0;
    }
    const BITMAPINFOHEADER h = ReadHeader(lpbmi);
    if (h.biSize != sizeof(BITMAPINFOHEADER) || h.biCompression != kRgb || h.biWidth <= 0 ||
        h.biHeight == 0 || (h.biBitCount != 24 && h.biBitCount != 32)) {
        return 0;
    }
    if (bitmap->surface.source == nullptr) {
        bitmap->surface.Ready(); // a view is read through its source
    }
    const Surface& from = bitmap->surface;
    const bool bottomUp = h.biHeight > 0;
    const std::int64_t height = bottomUp ? std::int64_t{h.biHeight} : -std::int64_t{h.biHeight};
    const std::optional<std::size_t> rowBytes = CheckedRowStride(h.biWidth, h.biBitCount);
    if (!rowBytes) {
        return 0; // rows beyond what a buffer can hold
    }
    const auto stride = static_cast<std::int64_t>(*rowBytes);
    const std::int64_t bytesPerPixel = h.biBitCount / 8;
    const std::int64_t width = std::min<std::int64_t>(h.biWidth, from.width);
    // Scan line k of the DIB (counted from its first stored row) shows surface row y.
    const Span lines = Intersect({start, std::int64_t{start} + cLines}, {0, height});
    auto* out = static_cast<std::uint8_t*>(bits);
    const auto capture = KernelFor<soft::CaptureRowKernel>(ChooseKernelSet());
    std::int32_t copied = 0;
    for (std::int64_t k = lines.begin; k < lines.end; ++k, ++copied) {
        const std::int64_t y = bottomUp ? height - 1 - k : k;
        if (y >= from.height) {
            continue;
        }
        std::uint8_t* row = out + (k - std::int64_t{start}) * stride;
        const std::uint32_t* line = from.Line(static_cast<std::int32_t>(y));
        capture(line, width, bytesPerPixel, row);
    }
    return copied;
}

std::int32_t SetDIBitsToDevice(HDC hdc, std::int32_t xDest, std::int32_t yDest, std::uint32_t w,
                               std::uint32_t h, std::int32_t xSrc, std::int32_t ySrc,
                               std::uint32_t startScan, std::uint32_t cLines, const void* bits,
                               const BITMAPINFO* lpbmi, std::uint32_t usage) {
    const auto lock = Lock();
    Table& table = TheTable();
    DeviceContext* dc = table.FindDc(Raw(hdc));
    if (dc == nullptr || bits == nullptr || lpbmi == nullptr || usage != DIB_RGB_COLORS) {
        return 0;
    }
    const BITMAPINFOHEADER info = ReadHeader(lpbmi);
    const std::uint16_t bitCount = info.biBitCount;
    if (info.biSize != sizeof(BITMAPINFOHEADER) || info.biCompression != kRgb ||
        info.biWidth <= 0 || info.biHeight <= 0 ||
        (!IsIndexed(bitCount) && bitCount != 24 && bitCount != 32)) {
        return 0; // top-down and compressed bitmaps are not supported
    }
    const std::vector<std::uint32_t> colors =
        IsIndexed(bitCount) ? FullColorTable(ReadColorTable(lpbmi, info), bitCount)
                            : std::vector<std::uint32_t>{};
    const std::optional<std::size_t> rowBytes = CheckedRowStride(info.biWidth, bitCount);
    if (!rowBytes) {
        return 0; // rows beyond what a buffer can hold
    }
    const auto stride = static_cast<std::int64_t>(*rowBytes);
    // DIB coordinates count rows from the bottom: the source rectangle spans rows ySrc to
    // ySrc + h - 1, its top row lands on yDest. Only the band of scan lines handed in is painted.
    const Span rows = Intersect(Intersect({ySrc, std::int64_t{ySrc} + h}, {0, info.biHeight}),
                                {startScan, std::int64_t{startScan} + cLines});
    const Span cols = Intersect({xSrc, std::int64_t{xSrc} + w}, {0, info.biWidth});
    if (rows.Empty() || cols.Empty()) {
        return 0;
    }
    Surface* to = Target(table, *dc);
    if (to == nullptr) {
        return static_cast<std::int32_t>(rows.end - rows.begin);
    }
    const std::int64_t top = std::int64_t{yDest} + ySrc + h - 1; // surface row of DIB row 0
    const std::int64_t left = std::int64_t{xDest} - xSrc;        // surface column of DIB column 0
    const Span visibleRows = Intersect(rows, {top - (to->height - 1), top + 1});
    const Span visibleCols = Intersect(cols, {-left, to->width - left});
    const auto* band = static_cast<const std::uint8_t*>(bits);
    const auto paint = KernelFor<soft::PaintRowKernel>(ChooseKernelSet());
    const soft::PaintStores stores =
        soft::ChoosePaintStores(std::max<std::int64_t>(visibleRows.end - visibleRows.begin, 0) *
                                std::max<std::int64_t>(visibleCols.end - visibleCols.begin, 0));
    to->streamedPixels = 0;
    for (std::int64_t k = visibleRows.begin; k < visibleRows.end; ++k) {
        const std::uint8_t* row = band + (k - std::int64_t{startScan}) * stride;
        std::uint32_t* line = &to->pixels[static_cast<std::size_t>((top - k) * to->width)];
        to->streamedPixels += paint(row, visibleCols.begin, visibleCols.end, bitCount,
                                    colors.data(), line + left, stores);
    }
    return static_cast<std::int32_t>(rows.end - rows.begin);
}

bool DeleteObject(HGDIOBJ ho) {
    const auto lock = Lock();
    Table& table = TheTable();
    const Bitmap* bitmap = table.FindBitmap(Raw(ho));
    if (bitmap == nullptr || bitmap->selectedInto != 0) {
        return false; // unknown, or still selected into a context
    }
    if (!bitmap->stock) {
        table.RemoveBitmap(Raw(ho));
    }
    return true;
}

bool DeleteDC(HDC hdc) {
    const auto lock = Lock();
    Table& table = TheTable();
    const DeviceContext* dc = table.FindDc(Raw(hdc));
    if (dc == nullptr || !dc->memory) {
        return false; // host surfaces are released by their host
    }
    if (Bitmap* bitmap = table.FindBitmap(dc->selected); bitmap != nullptr && !bitmap->stock) {
        bitmap->selectedInto = 0;
    }
    table.RemoveDc(Raw(hdc));
    return true;
}

} // namespace orvane::gdi
