// The face cascade module: OpenCV's cascade classifier behind the plain C
// entry points the program opens on first use.

#include <cstdio>
#include <exception>
#include <memory>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/objdetect.hpp>

#include "media/analysis/face_cascade_api.h"

struct TvFaceCascade {
  cv::CascadeClassifier classifier;
};

namespace {

void put_error(char* error, std::size_t size, const char* text) {
  if (error && size > 0) std::snprintf(error, size, "%s", text);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) TvFaceCascade* tv_face_cascade_load(
    const char* model, char* error, std::size_t error_size) {
  // Cleared first, so that null with an empty text means the classifier turned the file down
  // without throwing.
  put_error(error, error_size, "");
  try {
    // Owned until loaded: a file that is not a cascade may throw mid-load.
    auto cascade = std::make_unique<TvFaceCascade>();
    if (cascade->classifier.load(model)) return cascade.release();
  } catch (const std::exception& e) {
    put_error(error, error_size, e.what());
  }
  return nullptr;
}

// Returns 1 with the best face as x, y, width, height and score, 0 when no detection reaches
// min_score, and -1 when OpenCV throws, since an exception must not leave a C entry point. `face`
// is written only when the result is 1.
extern "C" __attribute__((visibility("default"))) int tv_face_cascade_best(
    TvFaceCascade* cascade, const std::uint8_t* gray, std::uint32_t width, std::uint32_t height,
    int min_face_px, double scale_factor, double min_score, float face[5]) {
  try {
    // The image borrows the caller's buffer without copying. No row step is given, so the rows
    // must follow each other without padding, width times height bytes in all.
    const cv::Mat image(static_cast<int>(height), static_cast<int>(width), CV_8UC1,
                        const_cast<std::uint8_t*>(gray));
    std::vector<cv::Rect> faces;
    std::vector<int> levels;
    std::vector<double> weights;
    // The final true asks for the weights, which serve as the scores below.
    cascade->classifier.detectMultiScale(image, faces, levels, weights, scale_factor, 3, 0,
                                         cv::Size(min_face_px, min_face_px), cv::Size(), true);
    bool found = false;
    double best_score = 0;
    for (std::size_t i = 0; i < faces.size() && i < weights.size(); ++i) {
      const double score = weights[i];
      if (score < min_score) continue;
      // An equal score replaces the earlier one: with min_score 5, scores of 4, 6.5 and 6.5 leave
      // the third. `found` lets a first score below zero count when min_score allows it.
      if (found && score < best_score) continue;
      found = true;
      best_score = score;
      const cv::Rect& r = faces[i];
      face[0] = static_cast<float>(r.x);
      face[1] = static_cast<float>(r.y);
      face[2] = static_cast<float>(r.width);
      face[3] = static_cast<float>(r.height);
      face[4] = static_cast<float>(score);
    }
    return found ? 1 : 0;
  } catch (const std::exception&) {
    return -1;
  }
}

extern "C" __attribute__((visibility("default"))) void tv_face_cascade_free(
    TvFaceCascade* cascade) {
  delete cascade;
}
