#pragma once
// Which step of a new import's analysis runs: scenes first, then faces.

#include <cstdint>

namespace tv {

enum class AnalysisPhase : std::uint8_t { Scenes = 0, Faces = 1 };

}  // namespace tv
