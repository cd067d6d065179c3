#pragma once
// The main area's first row. On the pages of one open video (views 2 to 6) its
// left half shows the video's title: starred, renamed and copied from there.

#include <filesystem>
#include <string>

#include "app/collections.h"
#include "reactive/element.h"
#include "ui/root/root_cells.h"

namespace tv {

// The stored title unless blank, else the original file name; the video
// file's own name when there is no readable record.
std::string open_video_title(const std::filesystem::path& video);

// The favourite key of a video: its file stem (the video's UUID).
std::string video_favorite_key(const std::filesystem::path& video);

// Flips the key in the favourites cell, then hands the whole set to the one
// serial writer of favorites.json.
void toggle_video_favorite(const Cell<Favorites>& favorites, const std::string& key);

// Stores the committed title under the record's lock (a missing or damaged
// record is left alone, silently), then moves the library revision so every
// reader shows it.
void save_video_title(const std::filesystem::path& video, const std::string& title,
                      const Cell<std::uint64_t>& library_revision);

rx::El top_bar(const RootCells& cells);

}  // namespace tv
