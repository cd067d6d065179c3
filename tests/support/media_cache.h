#pragma once
// Media the tests make with ffmpeg, kept in the build folder. CTest runs each
// test in a process of its own, so media a test binary makes "once" is made
// again for every test; what comes out depends only on what made it, so it
// is made once per build and copied from there.

#include <filesystem>
#include <string_view>

namespace testsupport::media_cache {

// Copies the kept file made by `recipe` (anything that fixes its content) to
// `out`; false when none is kept yet.
bool copy_out(std::string_view recipe, const std::filesystem::path& out);

// Keeps a copy of `made` for `recipe`. Tests running side by side may keep the
// same recipe at once: each writes a file of its own and renames it into place.
void keep(std::string_view recipe, const std::filesystem::path& made);

}  // namespace testsupport::media_cache
