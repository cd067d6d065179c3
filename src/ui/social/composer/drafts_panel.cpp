/*
 * Draws the list of saved drafts from a signal, one DraftRow for each. The panel binds the draft's
 * seed or id into the callbacks while it builds the rows, so a row calls them without knowing what
 * they carry. The preview and the media chip are worked out by plain functions that depend on
 * nothing but their argument.
 */
#include "ui/social/composer/drafts_panel.h"

#include <fmt/format.h>

#include <set>

#include "base/unicode.h"
#include "reactive/reactive.h"
#include "app/social/post_time.h"
#include "ui/widgets/icons.h"

namespace tv {

using rx::El;
using rx::el;
using rx::Event;

namespace {

constexpr std::size_t kPreviewChars = 80;

struct DraftRowProps {
  Draft draft;
  rx::Callback<void()> on_open;
  rx::Callback<void()> on_delete;
  bool operator==(const DraftRowProps&) const = default;
};

El DraftRow(rx::Cx&, const DraftRowProps& p) {
  // An empty preview is replaced by a fixed "Empty draft" text, so that the row still has
  // something to show beside its buttons.
  const std::string preview = draft_preview(p.draft.text);
  const std::string chip = draft_media_chip(p.draft);
  El meta = el("div").cls("draft-meta").children(
      el("span").cls("draft-when").text(format_post_time(p.draft.updated_at)));
  if (!chip.empty()) meta.child(el("span").cls("draft-media-chip").text(chip));
  return el("div").cls("draft-row").children(
      el("div").cls("draft-body").children(
          preview.empty() ? el("div").cls("draft-preview").children(el("span").cls("draft-empty").text("Empty draft"))
                          : el("div").cls("draft-preview").text(preview),
          std::move(meta)),
      el("div").cls("draft-actions").children(
          el("button").cls("button ghost draft-open").text("Open").on("click",
                                                                      [cb = p.on_open](Event&) { cb(); }),
          el("button")
              .cls("button ghost draft-delete")
              .attr("title", "Delete draft")
              .on("click", [cb = p.on_delete](Event&) { cb(); })
              .children(el("span").cls("icon-trash").inner_html(icons::trash()))));
}

}  // namespace

DraftToOpen draft_seed(const Draft& d) {
  return DraftToOpen{d.id, d.x_account_id, d.text, d.image_keys};
}

std::string draft_preview(const std::string& text) {
  // The cut counts characters, while the sizes compared below are in bytes. That still works,
  // because the head is as long as the text only when nothing was cut: 80 characters come back
  // unchanged, and 81 give the first 80 and "…".
  const std::string_view head = base::text::take_chars(text, kPreviewChars);
  if (head.size() == text.size()) return text;
  return std::string(head) + "…";
}

std::string draft_media_chip(const Draft& d) {
  if (!d.image_keys.empty())
    return fmt::format("{} image{}", d.image_keys.size(), d.image_keys.size() == 1 ? "" : "s");
  if (d.video_key) return "video";
  return "";
}

El DraftsPanel(rx::Cx&, const DraftsPanelProps& p) {
  const std::vector<Draft> drafts = p.drafts.read();
  // An empty element is returned before any header is built, so no "Drafts (0)" appears.
  if (drafts.empty()) return {};
  std::vector<El> rows;
  rows.reserve(drafts.size());
  // Rows keep their place by id; a second draft with an id already seen (the
  // backend does not promise unique ids) goes by position instead.
  std::set<std::string> keyed;
  for (const Draft& d : drafts) {
    // The seed is copied into the callback, so Open hands over the draft as it was when this row
    // was built.
    auto on_open = rx::Callback<void()>::of([cb = p.on_open, seed = draft_seed(d)] { cb(seed); });
    auto on_delete = rx::Callback<void()>::of([cb = p.on_delete, id = d.id] { cb(id); });
    El row = rx::component(DraftRow, DraftRowProps{d, on_open, on_delete}, "DraftRow");
    // insert reports true only for the first draft with an id, so no key is given twice.
    if (keyed.insert(d.id).second) row.key(d.id);
    rows.push_back(std::move(row));
  }
  return el("div").cls("drafts-panel").children(
      el("div").cls("drafts-header").children(
          el("span").text("Drafts"), el("span").cls("drafts-count").text(fmt::format(" ({})", drafts.size()))),
      el("div").cls("drafts-list").children_list(std::move(rows)));
}

}  // namespace tv
