#pragma once
// A parse for the few files whose format lets a key repeat in one object.
// Apart from json.h so that the headers every record includes stay as they
// are.

#include <string_view>

#include "base/json.h"

namespace base::json {

// As parse, except that a key given twice in one object keeps its last
// occurrence; every other refusal (nesting depth, trailing text) stays.
Result<Json> parse_last_key_wins(std::string_view text);

}  // namespace base::json
