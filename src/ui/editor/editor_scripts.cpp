#include "ui/editor/editor_scripts.h"

#include <map>

#include "embedded/editor_scripts.h"
#include "embedded/player_scripts.h"

namespace tv {

const std::string& editor_script(std::string_view name) {
  // Loop thread only, like every evaluation of a page script.
  static std::map<std::string, std::string, std::less<>> built;
  if (auto it = built.find(name); it != built.end()) return it->second;
  std::string text;
  if (auto body = embedded::editor_scripts::find(name)) {
    text = std::string(embedded::player_scripts::find("install-once.js").value_or(""));
    text += "\n";
    text += *body;
  }
  return built.emplace(std::string(name), std::move(text)).first->second;
}

}  // namespace tv
