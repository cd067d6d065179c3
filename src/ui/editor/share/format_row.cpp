/*
 * Draws one export format's row from its props alone and holds no state of its own. The render
 * status picks the main buttons, the progress bar and the status line, while the presence of a
 * local file decides whether the export's own actions appear. Clicks go out through the callbacks
 * in the props, and the row changes when new props come back.
 */
#include "ui/editor/share/format_row.h"

#include <utility>

#include "reactive/reactive.h"
#include "ui/editor/share/share_model.h"

namespace tv::share {

using rx::El;
using rx::el;
using rx::Event;
using State = render::FormatRenderStatus::State;

namespace {

// Falls back to the first look when none matches, so the list must hold at least one entry.
const FormatLook& look_of(ExportFormat f) {
  for (const auto& l : format_looks())
    if (l.format == f) return l;
  return format_looks()[0];
}

bool busy(const render::FormatRenderStatus& s) {
  return s.rendering() || s.state == State::Downloading;
}

El button(const char* cls, const char* label, std::function<void()> click) {
  return el("button").cls(cls).text(label).on("click", [click = std::move(click)](Event&) { click(); });
}

// The busy test comes first, so a render or download under way offers Cancel and nothing else.
El action_area(const FormatRowProps& p) {
  const ExportFormat f = p.format;
  // The click handlers capture copies of the actions and the format, so none of them refers back
  // to the props reference.
  const RowActions a = p.actions;
  if (busy(p.status)) return button("btn ghost", "Cancel", [a, f] { a.cancel(f); });
  if (p.status.state == State::CloudOnly) {
    // In the cloud-only state the status text carries the path that the download needs.
    const std::string path = p.status.text;
    return el("div").cls("share-row-buttons").children(
        button("btn primary", "Download", [a, f, path] { a.download(f, path); }),
        button("btn ghost", "Re-render", [a, f] { a.render(f); }));
  }
  // Done and Failed change only the wording; all three labels start the same render action.
  const char* label = p.status.state == State::Done     ? "Re-render"
                      : p.status.state == State::Failed ? "Retry"
                                                        : "Render";
  return button("btn primary", label, [a, f] { a.render(f); });
}

// Dereferences local_file without a test, so it may be called only when the row has a file, as
// FormatRow checks.
El exported_block(const FormatRowProps& p) {
  const std::string file = *p.local_file;
  const RowActions a = p.actions;
  const ExportFormat f = p.format;
  const std::string exported = exported_line(p.exported_at, p.language);
  return el("div").cls("share-row-export").children(
      exported.empty() ? El() : el("div").cls("share-row-exported muted").text(exported),
      el("div").cls("share-row-actions").children(
          button("btn ghost", "Show in file manager", [a, file] { a.reveal(file); }),
          button("btn ghost", "Save a copy\u2026", [a, f, file] { a.save_copy(f, file); }),
          button("btn primary", "Publish to X", [a, file] { a.publish_x(file); }),
          button("btn primary", "Publish via Zernio", [a, file] { a.publish_zernio(file); }),
          button("btn ghost danger", "Delete export", [a, f, file] { a.delete_export(f, file); })));
}

}  // namespace

El FormatRow(rx::Cx&, const FormatRowProps& p) {
  const FormatLook& look = look_of(p.format);
  // The bar and the label are each optional. An empty element takes the place of whichever is
  // absent.
  const auto bar = row_bar_percent(p.status);
  const auto label = render::status_label(p.status);
  return el("div").cls("share-row").children(
      el("div").cls("share-row-main").children(
          el("div").cls("share-row-label").children(
              el("div").cls("share-row-title").text(look.title),
              el("div").cls("share-row-sub muted").text(format_subtitle(look))),
          action_area(p)),
      bar ? el("div").cls("share-row-progress").child(
                el("div").cls("share-row-progress-bar").style(bar_style(*bar)))
          : El(),
      label ? el("div").cls("share-row-status").text(*label) : El(),
      p.local_file ? exported_block(p) : El());
}

}  // namespace tv::share
