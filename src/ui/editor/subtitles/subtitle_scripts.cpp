#include "ui/editor/subtitles/subtitle_scripts.h"

#include "base/json.h"
#include "embedded/subtitle_scripts.h"
#include "ui/player/player_scripts.h"

namespace tv {

namespace {

std::string body(std::string_view name) {
  return std::string(embedded::subtitle_scripts::find(name).value_or(""));
}

// Fire-and-forget scripts share the page's global scope: each runs in a
// function of its own so its names never meet the next run's.
std::string in_own_scope(std::string_view head, std::string_view text) {
  return "(() => {\n" + std::string(head) + std::string(text) + "\n})();";
}

}  // namespace

const std::string& timeline_script() {
  static const std::string text = with_install_once_head(body("timeline.js"));
  return text;
}

std::string word_focus_script(std::string_view editor_id) {
  return in_own_scope(
      "const EDITOR_ID = " + base::json::Json(std::string(editor_id)).dump() + ";\n",
      body("word-focus.js"));
}

const std::string& scroll_lock_script() {
  static const std::string text = in_own_scope("", body("scroll-lock.js"));
  return text;
}

}  // namespace tv
