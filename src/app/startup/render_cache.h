#pragma once
// The `render-cache` folder that older renders left behind.

#include <filesystem>

namespace tv {

// `render-cache` in the application-support folder, or in the system
// temporary folder when that cannot be resolved (no HOME).
std::filesystem::path render_cache_dir();

// Deletes it with everything under it; any failure is ignored. A symbolic
// link of that name is removed itself, never followed.
void remove_render_cache();

}  // namespace tv
