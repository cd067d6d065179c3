#pragma once
// Which subtitle translations can work: all of them when the backend names a
// model server, else only the pairs its offline translator has installed.
// The subtitles step offers the others marked, and never picks one for the
// user.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace tv {

struct TranslationReach {
  bool model_server = false;
  // (from, to) as two-letter language codes.
  std::vector<std::pair<std::string, std::string>> offline;

  bool can(std::string_view from, std::string_view to) const;
  bool operator==(const TranslationReach&) const = default;
};

// The backend's answer to GET /api/llm/translations. Blocks on the network:
// never on the window's thread.
base::Result<TranslationReach> fetch_translation_reach();

// A reply body read; members that are not what they should be are left out.
base::Result<TranslationReach> parse_translation_reach(std::string_view body);

}  // namespace tv
