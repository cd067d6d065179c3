#pragma once
// The built-in answers for the video metadata features ("summary",
// "title-alternatives", "chapters", "tags"): drawn from the transcript in the
// user's message by the language library (language/metadata_fields.h) and
// shaped to the forced tool's schema.

#include <optional>
#include <string>

#include "base/json.h"

namespace localbackend {

// The tool call's arguments for a metadata feature; nothing for any other.
std::optional<base::json::Json> metadata_answer(const std::string& feature,
                                                  const base::json::Json& schema,
                                                  const std::string& user_text);

}  // namespace localbackend
