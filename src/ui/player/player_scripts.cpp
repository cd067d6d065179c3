/*
 * Assembles each page script from the embedded texts, putting the install-once head before the
 * body, and caches the result by name.
 */
#include "ui/player/player_scripts.h"

#include <map>

#include "embedded/player_scripts.h"

namespace tv {

std::string with_install_once_head(std::string_view body) {
  std::string text(embedded::player_scripts::find("install-once.js").value_or(""));
  text += "\n";
  text += body;
  return text;
}

const std::string& player_script(std::string_view name) {
  // Loop thread only, like every evaluation of a page script.
  static std::map<std::string, std::string, std::less<>> built;
  // Map nodes don't move, so references handed out earlier stay valid as more scripts are added.
  // Unknown names are cached too, as empty text.
  if (auto it = built.find(name); it != built.end()) return it->second;
  std::string text;
  if (name != "install-once.js") {
    if (auto body = embedded::player_scripts::find(name)) text = with_install_once_head(*body);
  }
  return built.emplace(std::string(name), std::move(text)).first->second;
}

}  // namespace tv
