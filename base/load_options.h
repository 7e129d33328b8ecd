// What a native host may ask of a load beyond the component's fixed behaviour. Every field's
// default gives exactly that behaviour: interlaced images load with the empty bitmap, tRNS counts
// for palette images only, and no image is refused below the signed 32-bit size guard.
#pragma once

#include <cstdint>

namespace orvane {

/// The largest width, height and bitmap size the guard of every load allows: 2^31 - 1.
inline constexpr std::int64_t kLargestImageSize = 0x7FFFFFFF;

struct LoadOptions {
    /// Decode Adam7 images into the same bitmap a non-interlaced file of the same pixels gives.
    bool DecodeInterlaced = false;
    /// Apply the tRNS colour key of grey and RGB images: such an image becomes a 32-bit
    /// blue-green-red-alpha bitmap, alpha 0 where a pixel equals the key and 255 elsewhere.
    bool ColorKey = false;
    /// The largest width and height in pixels, and the largest bitmap in bytes (its rows at their
    /// stride), that a load decodes. A header beyond one ends the load with the image-data error
    /// before anything of the image's size is allocated, as the 32-bit guard does. They apply
    /// only to an image that is decoded: an interlaced image loaded without DecodeInterlaced has
    /// the empty bitmap and is never refused by them.
    std::int64_t MaxWidth = kLargestImageSize;
    std::int64_t MaxHeight = kLargestImageSize;
    std::int64_t MaxBitmapBytes = kLargestImageSize;
    /// The threads a load may use: 0 (or less) lets the load choose, taking a worker thread for a
    /// large image only where a second core of this process is free as the load starts and the
    /// image's rows pay for it, and inflating a very large image's data on 4 threads where 4
    /// cores are free (RowPipelineShape::parallelThreads); 1 keeps every load on the caller's
    /// thread (for hosts that run loads in parallel themselves); 2 or more allows the worker for
    /// every large image, and with 4 or more a very large image's data is inflated on up to that
    /// many threads (builds with threads and the ISA-L or zlib inflater). That parallel road holds
    /// its ring, its parts' buffers and its threads' inflaters beside the bitmap (some 6 to
    /// 8 MiB); a stream whose guessed parts do not pay stops guessing and is decoded in order.
    /// The bitmap and the events are the same whatever the count; a build without threads (the
    /// Windows server among them) always uses 1.
    std::int32_t Threads = 0;

    friend bool operator==(const LoadOptions&, const LoadOptions&) = default;
};

} // namespace orvane
