/*
 * Finds the best face in a gray frame through the function pointers of the separately opened
 * module. Creation lets the model search test each candidate by really loading it, so the cascade
 * kept is the one from the path the search accepted. Detection then runs on that cascade and turns
 * the module's integer result into an optional face.
 */
#include "media/analysis/face_detector.h"

#include <array>

#include "base/log.h"
#include "media/analysis/face_model.h"
#include "media/analysis/face_module.h"

namespace tv {

// Owns the cascade, which must go back through the module's own free function, not delete.
struct FaceDetector::Impl {
  FaceModule module;
  TvFaceCascade* cascade = nullptr;
  FaceDetectorSettings settings;

  ~Impl() {
    if (cascade) module.free(cascade);
  }
};

FaceDetector::FaceDetector(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defaulted here, where Impl is complete. A moved-from detector has no Impl, so best_face must not
// be called on it.
FaceDetector::FaceDetector(FaceDetector&&) noexcept = default;
FaceDetector& FaceDetector::operator=(FaceDetector&&) noexcept = default;
FaceDetector::~FaceDetector() = default;

base::Result<FaceDetector> FaceDetector::create(FaceDetectorSettings settings) {
  const auto& module = face_module();
  if (!module.ok()) return module.error();
  auto impl = std::make_unique<Impl>();
  impl->module = *module;
  impl->settings = settings;
  std::string load_error;
  auto model = find_face_model([&](const std::filesystem::path& candidate) {
    std::array<char, 512> error{};
    // A candidate that fails leaves the detector as it was; one that loads
    // replaces any earlier cascade.
    TvFaceCascade* cascade = impl->module.load(candidate.c_str(), error.data(), error.size());
    if (!cascade) {
      // Keeps the latest detector error; it matters only if the search fails, where it takes
      // precedence over the search's own error.
      if (error[0] != '\0') load_error = error.data();
      return false;
    }
    if (impl->cascade) impl->module.free(impl->cascade);
    impl->cascade = cascade;
    return true;
  });
  if (!model.ok()) {
    if (!load_error.empty())
      return base::Error(load_error).wrap("face detector could not be initialised");
    return model.error();
  }
  return FaceDetector(std::move(impl));
}

std::optional<Face> FaceDetector::best_face(const std::uint8_t* gray, std::uint32_t width,
                                            std::uint32_t height) {
  const FaceDetectorSettings& s = impl_->settings;
  float face[5] = {};
  const int found = impl_->module.best(impl_->cascade, gray, width, height, s.min_face_px,
                                       s.scale_factor, s.min_score, face);
  // A failed frame is logged, then treated like one without a face.
  if (found < 0) base::diag("faces", "the face detector failed on a {}x{} frame", width, height);
  if (found <= 0) return std::nullopt;
  return Face{face[0], face[1], face[2], face[3], face[4]};
}

}  // namespace tv
