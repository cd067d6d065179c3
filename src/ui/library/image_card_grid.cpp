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

// The image by its place in the index, not copied: a window of cards made
// again on every change of the pane would copy each image's strings.
struct ImageCardProps {
  const RootCells* cells = nullptr;
  std::shared_ptr<const ImageIndex> index;
  std::uint32_t at = 0;
  bool favorite = false;
  bool online = true;
  std::shared_ptr<VisibleImagePaths> visible;
  // The shown list the card was made from and its place there: the card
  // reads the selection itself, so that a change of the selection renders
  // the cards alone, and by its place reads a run over that list without a
  // lookup. Not compared: a card moved by a new order is the same card, and
  // its old place still tells truly where it stood in that list (held here,
  // so that no other list takes its address).
  std::shared_ptr<const void> list;
  std::size_t place = 0;

  const LibraryImage& image() const { return index->image(at); }
  bool operator==(const ImageCardProps& o) const {
    return cells == o.cells && favorite == o.favorite && online == o.online && visible == o.visible &&
           (index == o.index ? at == o.at : image() == o.image());
  }
};

// Two texts name the same path while differing only through a doubled
// separator ("a//b" is "a/b"; "." and ".." are components of their own).
bool doubled_separator(const std::string& path) {
  return path.find("//") != std::string::npos;
}

bool path_selected(const ItemSelection& selection, const std::string& path) {
  // The exact text first: comparing as paths builds two paths per entry.
  return selection.contains(path) ||
         selection.any_of([&](const std::string& s) { return same_path(s, path); });
}

// Without a doubled separator on either side the set's own lookup answers:
// comparing as paths builds two paths per selected image for every card not
// selected. Whether the selection holds one is looked for once for each
// selection, and never while the card is selected.
bool card_selected(const ItemSelection& selection, const void* list, std::size_t place, const std::string& path) {
  if (selection.contains_at(list, place, path)) return true;
  if (selection.empty()) return false;
  return (doubled_separator(path) || selection.any_of_kept(doubled_separator)) && path_selected(selection, path);
}

El ImageCard(rx::Cx&, const ImageCardProps& p) {
  const RootCells* cells = p.cells;
  const LibraryImage& image = p.image();
  const std::string& path = p.index->key(p.at).path;
  const bool selected = card_selected(cells->image_selection.read(), p.list.get(), p.place, path);
  El thumb = el("div")
                 .cls("thumb-wrap")
                 .children(el("img")
                               .attr("src", image.thumb_url.value_or(image.url))
                               .attr("alt", image.file_name)
                               .attr("loading", "lazy"));
  if (!image.local) thumb.child(cloud_badge(p.online));
  return el("div")
      .cls(selected ? "scene-card selected" : "scene-card")
      .style("--ar: " + image_aspect_text(image.aspect) + ";")
      .on("click", [cells, path, visible = p.visible](
                       rx::Event& e) { image_card_click(*cells, path, e.shift, *visible); })
      .children(card_checkbox(selected,
                              [cells, path, visible = p.visible](bool shift) {
                                image_checkbox_click(*cells, path, shift, *visible);
                              }),
                card_star(p.favorite, p.favorite ? "Unfavorite" : "Favorite",
                          [cells, file = image.path] { toggle_image_favorite(*cells, file); }),
                std::move(thumb));
}

}  // namespace

namespace {

// Paths of one listing are its file names in one folder: none repeats.
class ShownImageKeys final : public ShownKeys {
 public:
  ShownImageKeys(std::shared_ptr<const ImageIndex> index, ImageOrder order)
      : index_(std::move(index)), order_(std::move(order)) {}
  std::size_t size() const override { return order_->size(); }
  const std::string& key(std::size_t i) const override { return index_->key((*order_)[i]).path; }
  const void* id() const override { return order_.get(); }
  bool may_repeat() const override { return false; }

 private:
  std::shared_ptr<const ImageIndex> index_;
  ImageOrder order_;
};

}  // namespace

std::shared_ptr<const ShownKeys> VisibleImagePaths::keys() const {
  if (!index || !order) return nullptr;
  // An order belongs to one index, and the kept keys hold theirs alive, so
  // the same address is the same list.
  if (!made_ || made_->id() != order.get()) made_ = std::make_shared<ShownImageKeys>(index, order);
  return made_;
}

std::shared_ptr<VisibleImagePaths> visible_image_paths_holder(const RootCells& cells) {
  auto& holder = per_root_state<std::shared_ptr<VisibleImagePaths>>(cells);
  if (!holder) holder = std::make_shared<VisibleImagePaths>();
  return holder;
}

std::vector<std::string> VisibleImagePaths::paths() const {
  std::vector<std::string> out;
  out.reserve(size());
  for (std::size_t i = 0; i < size(); ++i) out.push_back(path(i));
  return out;
}

std::optional<std::size_t> VisibleImagePaths::position(const std::string& p) const {
  for (std::size_t i = 0; i < size(); ++i)
    if (path(i) == p) return i;
  for (std::size_t i = 0; i < size(); ++i)
    if (same_path(path(i), p)) return i;
  return std::nullopt;
}

std::string image_aspect_text(float aspect) {
  if (!(aspect > 0.0f) || !std::isfinite(aspect)) return "1";
  return fmt::format("{}", aspect);
}

El image_group(const ImageIndexGroup& group, std::shared_ptr<const ImageIndex> index,
               const ImageGridContext& grid) {
  const RootCells& c = *grid.cells;
  const Favorites& favorites = c.favorites.read();
  auto item = [&c, &favorites, grid, index = std::move(index), images = group.images](std::size_t i) {
    const std::uint32_t at = (*images)[i];
    const ImageKey& key = index->key(at);
    ImageCardProps props{&c, index, at, favorites.images.contains(key.stem), grid.online, grid.visible, images, i};
    return rx::component(ImageCard, std::move(props), "ImageCard").key(key.path);
  };
  return el("div").children(group.name.empty() ? El() : el("h3").cls("scene-section-header").text(group.name),
                            zoomed_card_grid(grid.zoom, group.images->size(), std::move(item)));
}

void image_card_click(const RootCells& c, const std::string& path, bool shift,
                      const VisibleImagePaths& visible) {
  if (shift) return select_image_range(c, path, visible);
  if (!c.image_selection.peek().empty())
    return toggle_selected(path, c.image_selection_anchor, c.image_selection);
  c.image_detail_open.set(path);
}

void image_checkbox_click(const RootCells& c, const std::string& path, bool shift,
                          const VisibleImagePaths& visible) {
  if (shift) return select_image_range(c, path, visible);
  toggle_selected(path, c.image_selection_anchor, c.image_selection);
}

void select_image_range(const RootCells& c, const std::string& path,
                        const VisibleImagePaths& visible) {
  const std::optional<std::string> from = c.image_selection_anchor.peek();
  const auto i = from ? visible.position(*from) : std::nullopt;
  const auto j = visible.position(path);
  if (i && j) {
    c.image_selection.update(
        [&](ItemSelection& s) { s.insert_run(visible.keys(), std::min(*i, *j), std::max(*i, *j)); });
    return;
  }
  c.image_selection.update([&](ItemSelection& s) { s.insert(path); });
  c.image_selection_anchor.set(path);
}

}  // namespace tv
