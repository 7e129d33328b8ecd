// The bytes of a decoded bitmap. To a host they are a byte vector like any other: it indexes,
// iterates, resizes (new bytes 0), assigns and compares them, and converts them to and from
// std::vector<std::uint8_t> both ways. The decoder alone grows one without writing the new bytes,
// so that a bitmap of many megabytes is touched once, by its rows, instead of being zero-filled
// first and then overwritten.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace orvane {

/// std::allocator, except that an element constructed without a value is left as the memory
/// gives it (default-initialised) instead of being value-initialised.
template <typename T>
struct DefaultInitAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = DefaultInitAllocator<U>;
    };

    DefaultInitAllocator() noexcept = default;
    template <typename U>
    DefaultInitAllocator(const DefaultInitAllocator<U>&) noexcept {} // NOLINT: as std::allocator

    template <typename U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

/// A byte vector whose new bytes read 0 on every road a host takes (construction with a size,
/// resize), as std::vector's do; only ResizeForOverwrite leaves them unwritten.
class BitmapBytes : public std::vector<std::uint8_t, DefaultInitAllocator<std::uint8_t>> {
    using Base = std::vector<std::uint8_t, DefaultInitAllocator<std::uint8_t>>;

public:
    BitmapBytes() noexcept = default;
    explicit BitmapBytes(size_type count) : Base(count, 0) {}
    BitmapBytes(size_type count, std::uint8_t value) : Base(count, value) {}
    BitmapBytes(std::initializer_list<std::uint8_t> bytes) : Base(bytes) {}
    template <typename InputIt>
    BitmapBytes(InputIt first, InputIt last) : Base(first, last) {}
    BitmapBytes(const std::vector<std::uint8_t>& bytes) // NOLINT: converts as a copy would
        : Base(bytes.begin(), bytes.end()) {}

    /// A copy as a plain byte vector.
    operator std::vector<std::uint8_t>() const { // NOLINT: converts as a copy would
        return std::vector<std::uint8_t>(begin(), end());
    }

    /// As std::vector: new bytes are 0.
    void resize(size_type count) { Base::resize(count, 0); }
    void resize(size_type count, std::uint8_t value) { Base::resize(count, value); }

    /// Resizes to `count` bytes, leaving any new byte as the memory gives it: every one of them
    /// must be written before it is read. Throws std::bad_alloc when memory runs out.
    void ResizeForOverwrite(size_type count) { Base::resize(count); }

    friend bool operator==(const BitmapBytes& a, const BitmapBytes& b) noexcept {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }
    friend bool operator==(const BitmapBytes& a, const std::vector<std::uint8_t>& b) noexcept {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }
};

} // namespace orvane
