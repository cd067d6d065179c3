#include "desktop/stylesheet_colour.h"

#include "base/unicode.h"

namespace tv::desktop {

std::optional<std::string> css_custom_property(std::string_view css, std::string_view name) {
  for (std::size_t at = css.find(name); at != std::string_view::npos; at = css.find(name, at + 1)) {
    // A whole name: not the tail of a longer one ("--bg" in "--x-bg"), nor
    // the head of one ("--bg" in "--bg-raised").
    const bool starts =
        at == 0 || std::string_view("{; \t\r\n").find(css[at - 1]) != std::string_view::npos;
    std::string_view rest = base::text::trim_start(css.substr(at + name.size()));
    if (!starts || !rest.starts_with(':')) continue;
    rest.remove_prefix(1);
    const std::size_t end = rest.find_first_of(";}");
    const std::string_view value = base::text::trim(rest.substr(0, end));
    if (value.empty()) return std::nullopt;
    return std::string(value);
  }
  return std::nullopt;
}

}  // namespace tv::desktop
