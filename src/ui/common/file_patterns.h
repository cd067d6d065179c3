#pragma once
// Patterns of the native file dialogs' filters, which match names case by
// case: "*.[mM][pP]4" lets "CLIP.MP4" show as well as "clip.mp4".

#include <string>
#include <string_view>

namespace tv {

std::string any_case_pattern(std::string_view ext);

}  // namespace tv
