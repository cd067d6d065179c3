#pragma once
// The frontal-face detector: OpenCV's cascade classifier (in the face
// cascade module, face_module.h) over 8-bit gray frames, kept for a whole
// face phase so the model is loaded once.

#include <cstdint>
#include <memory>
#include <optional>

#include "base/error.h"
#include "media/scene_report.h"

namespace tv {

struct FaceDetectorSettings {
  int min_face_px = 40;
  // Each pyramid level is 0.8 of the one before.
  double scale_factor = 1.0 / 0.8;
  // The cascade's confidence (its last stage's weight) a face must reach.
  // Frontal faces score well above it (the test photo about 4.7); the
  // patterns that fool the cascade score around 0.
  double min_score = 2.0;
};

class FaceDetector {
 public:
  // Opens the module (`face_module`), then finds and loads the model
  // (`find_face_model`). Errors: those of the module, those of the lookup,
  // "face detector could not be initialised: {cause}".
  static base::Result<FaceDetector> create(FaceDetectorSettings settings = {});

  FaceDetector(FaceDetector&&) noexcept;
  FaceDetector& operator=(FaceDetector&&) noexcept;
  ~FaceDetector();

  // The face with the highest score in a width x height gray image (the later
  // one among equals), or nothing.
  std::optional<Face> best_face(const std::uint8_t* gray, std::uint32_t width,
                                std::uint32_t height);

 private:
  struct Impl;
  explicit FaceDetector(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace tv
