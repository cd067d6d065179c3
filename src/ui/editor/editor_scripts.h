#pragma once
// The editor's page scripts as evaluated: the player's install-once head
// (one installed copy per script) followed by the script.

#include <string>
#include <string_view>

namespace tv {

// "trim-drag.js", …; empty for an unknown name. Built once per name.
const std::string& editor_script(std::string_view name);

}  // namespace tv
