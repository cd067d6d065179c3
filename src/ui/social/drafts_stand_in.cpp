/*
 * Draws the drafts list from the signal passed in and hands clicks back through two callbacks,
 * holding no state itself. DraftsStandIn reads the signal and builds one row per draft in list
 * order; a row's Open passes the seed made by draft_seed, its delete button just the id.
 */
#include "ui/social/drafts_stand_in.h"

#include <fmt/format.h>

#include "reactive/reactive.h"

namespace tv {

using rx::El;
using rx::el;
using rx::Event;

DraftToOpen draft_seed(const Draft& d) {
  return DraftToOpen{d.id, d.x_account_id, d.text, d.image_keys};
}

namespace {

// The click handlers own copies of the seed and the id, so they do not depend on the draft staying
// in the list.
El draft_row(const Draft& d, const DraftsStandInProps& p) {
  const std::string text = d.text.empty() ? "(empty draft)" : d.text;
  return el("div").cls("drafts-row").children(
      el("span").cls(d.text.empty() ? "drafts-row-text empty" : "drafts-row-text").text(text),
      el("button").cls("ghost").text("Open").on(
          "click", [open = p.on_open, seed = draft_seed(d)](Event&) { open(seed); }),
      el("button")
          .cls("ghost drafts-row-delete")
          .attr("title", "Delete draft")
          .text("×")
          .on("click", [del = p.on_delete, id = d.id](Event&) { del(id); }));
}

}  // namespace

El DraftsStandIn(rx::Cx&, const DraftsStandInProps& p) {
  const std::vector<Draft>& drafts = p.drafts.read();
  if (drafts.empty()) return {};
  // Rows go by position: two drafts may share an id.
  std::vector<El> rows;
  rows.reserve(drafts.size());
  for (const Draft& d : drafts) rows.push_back(draft_row(d, p));
  return el("div").cls("drafts-panel").children(
      el("div").cls("drafts-head").children(
          el("span").text("Drafts"),
          el("span").cls("drafts-count").text(fmt::format(" ({})", drafts.size()))),
      el("div").cls("drafts-list").children_list(std::move(rows)));
}

}  // namespace tv
