#include "media/analysis/face_detector.h"

#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/objdetect.hpp>

#include "media/analysis/face_model.h"

namespace tv {

struct FaceDetector::Impl {
  cv::CascadeClassifier cascade;
  FaceDetectorSettings settings;
};

FaceDetector::FaceDetector(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
FaceDetector::FaceDetector(FaceDetector&&) noexcept = default;
FaceDetector& FaceDetector::operator=(FaceDetector&&) noexcept = default;
FaceDetector::~FaceDetector() = default;

base::Result<FaceDetector> FaceDetector::create(FaceDetectorSettings settings) {
  auto impl = std::make_unique<Impl>();
  impl->settings = settings;
  std::string load_error;
  auto model = find_face_model([&](const std::filesystem::path& candidate) {
    try {
      return impl->cascade.load(candidate.string());
    } catch (const cv::Exception& e) {
      load_error = e.what();
      return false;
    }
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
  const cv::Mat image(static_cast<int>(height), static_cast<int>(width), CV_8UC1,
                      const_cast<std::uint8_t*>(gray));
  std::vector<cv::Rect> faces;
  std::vector<int> levels;
  std::vector<double> weights;
  const int min = impl_->settings.min_face_px;
  impl_->cascade.detectMultiScale(image, faces, levels, weights, impl_->settings.scale_factor,
                                  3, 0, cv::Size(min, min), cv::Size(), true);
  std::optional<Face> best;
  double best_score = 0;
  for (std::size_t i = 0; i < faces.size() && i < weights.size(); ++i) {
    const double score = weights[i];
    if (score < impl_->settings.min_score) continue;
    if (best && score < best_score) continue;
    best_score = score;
    const cv::Rect& r = faces[i];
    best = Face{static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.width),
                static_cast<float>(r.height), static_cast<float>(score)};
  }
  return best;
}

}  // namespace tv
