// Bitmap construction: from the stored chunks and header of a loaded file to the bottom-up
// device-independent bitmap, along the road decode/road.h chooses.
#pragma once

#include <cstdint>
#include <functional>

#include "base/load_options.h"
#include "base/records.h"
#include "chunks/chunk_store.h"
#include "decode/road.h"
#include "decode/row_pipeline_shape.h"

namespace orvane {

/// Raised with the stage value (2 after inflation, 3 after unfiltering, 4 when complete).
using ProgressSink = std::function<void(std::int32_t value)>;

/// Decodes the image of `chunks` described by `header`. Returns the empty bitmap, raising
/// nothing, when the store holds no "IHDR1". Throws LoadError (ImageData) when the image data
/// cannot be decoded or its sizes leave the signed 32-bit range, and std::bad_alloc when memory
/// runs out; a stage that throws raises no later stage. Every stage is raised on the caller's
/// thread. With an inflater that streams, a non-interlaced image streams its rows through a ring
/// into the bitmap as `shape` says: with a worker thread for the large images that pay for one
/// (builds with threads), on this thread otherwise (ChooseRoad).
PNGBITMAP BuildBitmap(const ChunkStore& chunks, const PNGHEADER& header,
                      const ProgressSink& progress, const RowPipelineShape& shape = {});

/// The same with `options`: with DecodeInterlaced an image whose header says Interlace 1 is
/// decoded pass by pass (without it, as every header, as one sequence of scanlines); with
/// ColorKey a grey or RGB image with a colour key becomes 32-bit with alpha; a header beyond a
/// limit throws LoadError (ImageData) before anything of the image's size is allocated and
/// before stage 2; options.Threads is an input of the road's choice only. The default options give
/// exactly the bitmap and stages of the call above. When `taken` is given, it is set to the road
/// that built the bitmap (after any fall-back) and its reason, or that threw.
PNGBITMAP BuildBitmap(const ChunkStore& chunks, const PNGHEADER& header, const LoadOptions& options,
                      const ProgressSink& progress, const RowPipelineShape& shape = {},
                      RoadChoice* taken = nullptr);

} // namespace orvane
