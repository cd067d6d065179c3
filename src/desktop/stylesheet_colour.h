#pragma once
// Reads a custom property ("--bg: #111214;") out of stylesheet text, so that
// native parts drawn before the page (the window behind it) can take the
// page's own colours.

#include <optional>
#include <string>
#include <string_view>

namespace tv::desktop {

// The value of the first declaration of custom property `name` (with its
// leading "--") in `css`, trimmed; nothing when there is none or it is empty.
std::optional<std::string> css_custom_property(std::string_view css, std::string_view name);

}  // namespace tv::desktop
