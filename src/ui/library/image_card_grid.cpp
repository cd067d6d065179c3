#include "ui/library/image_card_grid.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <utility>

#include "reactive/reactive.h"
#include "reactive/window_list.h"
#include "ui/library/card_controls.h"
#include "ui/library/image_actions.h"
#include "ui/library/video_card_grid.h"

namespace tv {

using rx::El;
using rx::el;

namespace {

struct ImageCardProps {
  const RootCells* cells = nullptr;
  LibraryImage image;
  bool selected = false;
  bool favorite = false;
  bool online = true;
  std::shared_ptr<VisibleImagePaths> visible;
  bool operator==(const ImageCardProps&) const = default;
};

El ImageCard(rx::Cx&, const ImageCardProps& p) {
  const RootCells* cells = p.cells;
  const std::string path = p.image.path.string();
  El thumb = el("div")
                 .cls("thumb-wrap")
                 .children(el("img")
                               .attr("src", p.image.thumb_url.value_or(p.image.url))
                               .attr("alt", p.image.file_name)
                               .attr("loading", "lazy"));
  if (!p.image.local) thumb.child(cloud_badge(p.online));
  return el("div")
      .cls(p.selected ? "scene-card selected" : "scene-card")
      .style("--ar: " + image_aspect_text(p.image.aspect) + ";")
      .on("click", [cells, path, visible = p.visible](
                       rx::Event& e) { image_card_click(*cells, path, e.shift, visible->paths); })
      .children(card_checkbox(p.selected,
                              [cells, path, visible = p.visible](bool shift) {
                                image_checkbox_click(*cells, path, shift, visible->paths);
                              }),
                card_star(p.favorite, p.favorite ? "Unfavorite" : "Favorite",
                          [cells, image = p.image.path] { toggle_image_favorite(*cells, image); }),
                std::move(thumb));
}

}  // namespace

std::shared_ptr<VisibleImagePaths> visible_image_paths_holder(const RootCells& cells) {
  auto& holder = per_root_state<std::shared_ptr<VisibleImagePaths>>(cells);
  if (!holder) holder = std::make_shared<VisibleImagePaths>();
  return holder;
}

std::string image_aspect_text(float aspect) {
  if (!(aspect > 0.0f) || !std::isfinite(aspect)) return "1";
  return fmt::format("{}", aspect);
}

El image_group(const ImageIndexGroup& group, std::shared_ptr<const ImageIndex> index,
               const ImageGridContext& grid) {
  const RootCells& c = *grid.cells;
  const auto& selection = c.image_selection.read();
  const Favorites& favorites = c.favorites.read();
  auto item = [&c, &selection, &favorites, grid, index = std::move(index),
               images = group.images](std::size_t i) {
    const std::uint32_t at = (*images)[i];
    const ImageKey& key = index->key(at);
    ImageCardProps props{&c,
                         index->image(at),
                         path_selected(selection, key.path),
                         favorites.images.contains(key.stem),
                         grid.online,
                         grid.visible};
    return rx::component(ImageCard, std::move(props), "ImageCard").key(key.path);
  };
  return el("div").children(
      group.name.empty() ? El() : el("h3").cls("scene-section-header").text(group.name),
      rx::window_list(el("div").cls("scene-grid").style(grid.zoom_style), group.images->size(),
                       std::move(item)));
}

void image_card_click(const RootCells& c, const std::string& path, bool shift,
                      const std::vector<std::string>& visible_paths) {
  if (shift) return select_image_range(c, path, visible_paths);
  if (!c.image_selection.peek().empty())
    return toggle_path_and_anchor(c.image_selection, c.image_selection_anchor, path);
  c.image_detail_open.set(path);
}

void image_checkbox_click(const RootCells& c, const std::string& path, bool shift,
                          const std::vector<std::string>& visible_paths) {
  if (shift) return select_image_range(c, path, visible_paths);
  toggle_path_and_anchor(c.image_selection, c.image_selection_anchor, path);
}

void select_image_range(const RootCells& c, const std::string& path,
                        const std::vector<std::string>& visible_paths) {
  select_path_range(c.image_selection, c.image_selection_anchor, path, visible_paths);
}

}  // namespace tv
