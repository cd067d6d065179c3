#pragma once
// The prompt documents of the four subtitle clean-up passes (header for
// maintainers, then the body sent as the system text).

#include <string_view>

namespace tv {

extern const std::string_view kSubtitleTrimPrompt;
extern const std::string_view kSubtitleRedundantPrompt;
extern const std::string_view kSubtitlePunctuationPrompt;
extern const std::string_view kSubtitleRewrapPrompt;

}  // namespace tv
