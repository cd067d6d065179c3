#pragma once
// The system prompt the caption generator sends unless the workspace saved
// its own.

#include <string>

namespace tv::share {

// The prompt part of the carried document (its maintainers' header dropped).
const std::string& default_post_prompt();

}  // namespace tv::share
