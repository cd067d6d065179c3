#include "ui/editor/editor_scripts.h"

#include <map>

#include "embedded/editor_scripts.h"
#include "ui/player/player_scripts.h"

namespace tv {

const std::string& editor_script(std::string_view name) {
  // Loop thread only, like every evaluation of a page script.
  static std::map<std::string, std::string, std::less<>> built;
  if (auto it = built.find(name); it != built.end()) return it->second;
  std::string text;
  if (auto body = embedded::editor_scripts::find(name)) text = with_install_once_head(*body);
  return built.emplace(std::string(name), std::move(text)).first->second;
}

}  // namespace tv
