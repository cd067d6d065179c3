#pragma once
// The texts of the player's page scripts as the program evaluates them: the
// shared head (one installed copy per script, torn down before the next)
// followed by the script itself.

#include <string>
#include <string_view>

namespace tv {

// "stage-rect.js", "trim.js", "crop.js" or "scrub-keys.js"; empty for any
// other name. Built once per name.
const std::string& player_script(std::string_view name);

// Any page script's body behind the install-once head (the other screens'
// scripts share it).
std::string with_install_once_head(std::string_view body);

}  // namespace tv
