#pragma once
// Registers the program as the handler of tessarvolde:// URLs for the
// current user: a .desktop file in ~/.local/share/applications naming this
// executable, made the default for the scheme.

#include <filesystem>
#include <string>

#include "base/error.h"

namespace tv::desktop {

// The .desktop text for an executable: its path in the Exec line escaped as
// the desktop entry format asks, and quoted only when it holds characters
// that need quotes (a space, say), since xdg-open's generic fallback cannot
// run a quoted program (nor, as it splits at blanks, any path with a space).
std::string url_handler_entry(const std::filesystem::path& executable);

// Writes the entry when it is missing or names another executable (one whose
// path needs quotes is named through a link without any,
// ~/.local/share/tessarvolde/bin/tessarvolde, kept pointing at it), then asks
// xdg-mime (when present) to make it the scheme's default, without waiting.
// Returns whether the file was (re)written.
base::Result<bool> install_url_handler(const std::filesystem::path& executable);

}  // namespace tv::desktop
