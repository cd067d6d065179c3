#pragma once
// What the face cascade module exports. The module is opened on first use
// (OpenCV and what it pulls in cost a start of the program that never looks
// for a face), so it speaks plain C: no C++ object, allocator or exception
// crosses between it and the program.

#include <cstddef>
#include <cstdint>

extern "C" {

struct TvFaceCascade;

// The cascade loaded from `model`, or null. When the detector raised an
// error, its text is in `error` (at most `error_size` bytes, terminated);
// `error` is left empty for a file that is simply not a cascade.
using TvFaceCascadeLoad = TvFaceCascade* (*)(const char* model, char* error,
                                             std::size_t error_size);

// The face with the highest score at least `min_score` (the later one among
// equals) in a width x height gray image: 1 with {x, y, width, height, score}
// in `face`, 0 when there is none, -1 when the detector failed.
using TvFaceCascadeBest = int (*)(TvFaceCascade* cascade, const std::uint8_t* gray,
                                  std::uint32_t width, std::uint32_t height, int min_face_px,
                                  double scale_factor, double min_score, float face[5]);

using TvFaceCascadeFree = void (*)(TvFaceCascade* cascade);

}  // extern "C"

namespace tv {

inline constexpr const char* kFaceCascadeLoadSymbol = "tv_face_cascade_load";
inline constexpr const char* kFaceCascadeBestSymbol = "tv_face_cascade_best";
inline constexpr const char* kFaceCascadeFreeSymbol = "tv_face_cascade_free";

}  // namespace tv
