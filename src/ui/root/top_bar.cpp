/*
 * Draws the top bar and carries out the actions behind its title. With a video page showing and a
 * video open, top_bar() takes the title from the video's record and gives the title widget two
 * callbacks. Starring changes the favourites cell and submits it for saving; renaming updates the
 * record, then raises the library revision that top_bar() reads.
 */
#include "ui/root/top_bar.h"

#include "base/log.h"
#include "base/unicode.h"
#include "media/library/video_info.h"
#include "reactive/reactive.h"
#include "ui/root/slots.h"

namespace tv {

using rx::El;
using rx::el;

std::string open_video_title(const std::filesystem::path& video) {
  if (auto info = read_video_info(video)) {
    if (info->title && !base::text::trim(*info->title).empty()) return *info->title;
    return info->original_filename;
  }
  return base::text::lossy_utf8(video.filename().string());
}

std::string video_favorite_key(const std::filesystem::path& video) {
  return base::text::lossy_utf8(video.stem().string());
}

void toggle_video_favorite(const Cell<Favorites>& favorites, const std::string& key) {
  {
    // The inner block ends the write guard before peek() reads the cell below.
    auto f = favorites.write();
    // erase() returns how many keys it removed, so 0 means the key was absent and has to be added.
    if (!f->videos.erase(key)) f->videos.insert(key);
  }
  favorites_saver().submit(favorites.peek());
}

void save_video_title(const std::filesystem::path& video, const std::string& title,
                      const Cell<std::uint64_t>& library_revision) {
  auto st = update_video_info(video, [&](VideoInfo& v) {
    v.title = title;
    return true;
  });
  // A video without a readable record keeps its file name; nothing to report.
  if (!st.ok() && read_video_info(video))
    base::diag("library", "save_info err: {}", st.error().chain());
  library_revision.set(library_revision.peek() + 1);
}

El top_bar(const RootCells& cells) {
  El left = el("div").cls("top-left");
  const AppView v = cells.current_view.read();
  const auto& open = cells.open_video.read();
  if (is_video_page(v) && open) {
    // Read only to subscribe: the title comes from disk, so this number is what makes a rename
    // redraw the bar.
    cells.library_revision.read();
    const std::filesystem::path path = open->path;
    const std::string key = video_favorite_key(path);
    CopyableTitleProps props;
    props.title = open_video_title(path);
    props.is_favorite = cells.favorites.read().videos.contains(key);
    // Cells are copied so that the callbacks do not hold the cells reference after this render.
    auto favorites = cells.favorites;
    auto revision = cells.library_revision;
    props.on_favorite = rx::Callback<void()>::of([favorites, key] { toggle_video_favorite(favorites, key); });
    props.on_save = rx::Callback<void(std::string)>::of(
        [path, revision](std::string t) { save_video_title(path, t, revision); });
    left.child(rx::component(CopyableTitle, std::move(props), "CopyableTitle"));
  }
  return el("div").cls("top-bar").children(std::move(left), el("div").cls("top-right"));
}

}  // namespace tv
