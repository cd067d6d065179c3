#pragma once
// What "Clean" changed, said to the user once it is done: how many words it
// hid and how many it fixed (their text changed, punctuation included).
// Rewrapping moves words between lines and is not counted.

#include <string>

#include "clips/subtitles_file.h"

namespace tv {

std::string clean_summary(const SubtitlesFile& before, const SubtitlesFile& after);

}  // namespace tv
