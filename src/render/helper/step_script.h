#pragma once
// The script that steps the page through several requested times in one
// evaluation. Each evaluation is a round trip to the web process, paced by the
// page's repaints: one per frame cost about 40 ms even for frames that need no
// snapshot, which made the helper the slowest part of a render. One script
// sets the times in order and stops at the first frame that the duplicate
// rule (duplicate_rule.h, mirrored in the script) does not let the helper
// answer with the marker: the page then shows exactly that frame, ready for
// its snapshot.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tv::render::helper {

// `text` as a JavaScript string literal in double quotes.
std::string js_string_literal(std::string_view text);

// An expression that calls window.setCurrentMs for each time in `times`
// (never empty) and evaluates to the array of the keys it returned (a key
// that is not a string counts as ""), ending with the first frame that is not
// a duplicate of the one before it. `previous_time` and `previous_key` are
// the helper's previous frame, if any.
std::string step_script(const std::vector<std::int64_t>& times,
                        std::optional<std::int64_t> previous_time, std::string_view previous_key);

}  // namespace tv::render::helper
