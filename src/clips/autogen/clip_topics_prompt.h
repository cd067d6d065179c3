#pragma once
// The clip-topic prompt document (header for maintainers, then the body).

#include <string_view>

namespace tv {

extern const std::string_view kClipTopicsPromptDocument;

}  // namespace tv
