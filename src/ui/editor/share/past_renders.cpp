/*
 * Lists a clip's earlier exports under a heading, one row each, in the order the caller gives
 * them. A row's local flag decides between the file actions and a plain cloud note, and each
 * button passes the row's stored path to the matching callback.
 */
#include "ui/editor/share/past_renders.h"

#include <utility>

#include "reactive/reactive.h"

namespace tv::share {

using rx::El;
using rx::el;
using rx::Event;

namespace {

// The click handler keeps its own copies of the callback and the path, so it doesn't depend on the
// row's data staying alive.
El path_button(const char* cls, const char* label, const rx::Callback<void(std::string)>& action,
               const std::string& path) {
  return el("button").cls(cls).text(label).on("click", [action, path](Event&) { action(path); });
}

El history_row(const PastRender& r, const PastRenderActions& a) {
  El actions = el("div").cls("share-history-actions");
  if (r.local) {
    // Saving a copy needs the format as well as the path, which path_button can't pass, so this
    // button is built by hand from local copies.
    const auto save = a.save_copy;
    const ExportFormat format = r.format;
    const std::string path = r.path;
    actions.children(path_button("btn ghost", "Show in file manager", a.reveal, r.path),
                     el("button").cls("btn ghost").text("Save a copy\u2026").on("click", [save, format, path](Event&) {
                       save(format, path);
                     }),
                     path_button("btn ghost", "Publish to X", a.publish_x, r.path),
                     path_button("btn ghost", "Publish via Zernio", a.publish_zernio, r.path));
  } else {
    actions.child(el("span").cls("share-history-cloud muted").text("Cloud only"));
  }
  // Added outside the branch, so cloud-only rows can be deleted too.
  actions.child(path_button("btn ghost danger", "Delete", a.remove, r.path));
  return el("div").cls("share-history-row").children(
      el("span").cls("share-history-format").text(export_format_label(r.format, r.language)),
      el("span").cls("share-history-date muted").text(export_time_text(r.exported_at)), std::move(actions));
}

}  // namespace

El past_renders_list(const std::vector<PastRender>& rows, const PastRenderActions& actions) {
  if (rows.empty()) return {};
  std::vector<El> children;
  children.push_back(el("div").cls("share-history-head muted").text("Past renders"));
  for (const PastRender& r : rows) children.push_back(history_row(r, actions));
  return el("div").cls("share-history").children_list(std::move(children));
}

}  // namespace tv::share
