#pragma once
// Snapshot pixels to the frame protocol's layout.

#include <cstddef>
#include <cstdint>

namespace tv::render::helper {

// Converts a premultiplied native-endian ARGB32 image (cairo's layout, with
// `src_stride` bytes per row) into straight-alpha RGBA rows without padding.
// Copies the overlap of the two sizes; the rest of `dst` is left as it is.
void premultiplied_argb_to_rgba(const std::uint8_t* src, int src_width, int src_height,
                                int src_stride, std::uint8_t* dst, int dst_width, int dst_height);

}  // namespace tv::render::helper
