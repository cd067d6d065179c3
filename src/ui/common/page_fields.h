#pragma once
// Reading the fields of page messages. Page scripts are untrusted: a field of
// the wrong type, out of range or missing reads as nothing, never a fault,
// and each reader decides what nothing means for it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"

namespace tv {

// The message's kind, when it is an object with a string "kind".
const std::string* page_kind(const base::json::Json& message);

// An integer that fits a signed 64-bit value; nothing for fractions (1.5,
// 2.0 as a float), strings, integers beyond the range, or a missing key.
std::optional<std::int64_t> page_int64(const base::json::Json& message, std::string_view key);

// A finite number of any JSON number type.
std::optional<double> page_number(const base::json::Json& message, std::string_view key);

// A number that stays finite once narrowed to single precision (1e300 does
// not), for the fields records keep as 32-bit floats.
std::optional<float> page_float32(const base::json::Json& message, std::string_view key);

}  // namespace tv
