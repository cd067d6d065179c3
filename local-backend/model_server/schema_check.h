#pragma once
// Checks a model's structured answer against the JSON Schema its request
// carried: the subset the program's schemas use (type, properties, required,
// additionalProperties, items, min/maxItems, enum, const, minimum/maximum,
// min/maxLength, anyOf/oneOf/allOf). Servers that claim to constrain their
// output do not always do it, so every answer is checked here.

#include <optional>
#include <string>

#include "base/json.h"

namespace localbackend {

// Where and how `value` breaks `schema` ("topics[2].start: expected a
// number"); nothing when it fits.
std::optional<std::string> schema_violation(const base::json::Json& value,
                                            const base::json::Json& schema);

}  // namespace localbackend
