/*
 * Lists the known workspaces with their sizes and lets the user rename, delete or add one. Rename
 * and New hand a request to the workspace dialog and close the preferences. Delete takes two
 * steps: the button stores the target in pending_workspace_delete, and WorkspaceDeleteConfirmation
 * shows a question while that is set. Confirming or cancelling clears it again.
 */
#include <fmt/format.h>

#include "app/workspaces.h"
#include "base/log.h"
#include "base/unicode.h"
#include "reactive/reactive.h"
#include "ui/prefs/prefs_format.h"
#include "ui/prefs/prefs_state.h"
#include "ui/widgets/dialogs.h"
#include "ui/workspace_epoch.h"

namespace tv {

using rx::El;
using rx::el;
using rx::Event;

namespace {

// A plain copy of what one row shows; the click handlers capture it whole, so they don't depend on
// the list built for that render.
struct WorkspaceRow {
  std::string id;
  std::string name;  // the id when the stored name is blank
  bool current = false;
};

std::vector<WorkspaceRow> workspace_rows() {
  const std::string current = current_workspace_id();
  std::vector<WorkspaceRow> rows;
  for (std::string& id : known_workspace_ids()) {
    std::string name = read_workspace_name(id);
    if (base::text::trim(name).empty()) name = id;
    // Compared before the push below, which moves id away.
    const bool is_current = id == current;
    rows.push_back({std::move(id), std::move(name), is_current});
  }
  return rows;
}

// The dialog is mounted by the root, not inside the preferences, so it stays up when is_open goes
// false.
void open_dialog(const SectionProps& p, WorkspaceDialogRequest request) {
  p.modal.workspace_dialog.set(std::move(request));
  p.modal.is_open.set(false);
}

// Deletes the workspace here, then hands its cloud copy to the sync worker,
// which keeps it from being adopted back until the backend has deleted it.
void confirm_workspace_delete(const SectionProps& p, const std::string& id) {
  // Asked before the deletion, because afterwards the current id may no longer be this one.
  const bool was_current = id == current_workspace_id();
  if (auto st = delete_workspace(id); !st) {
    base::diag("prefs", "delete workspace failed: {}", st.error().chain());
    // Clearing the target closes the question. The early return leaves the cloud copy alone, so a
    // workspace that could not be deleted here is not deleted there.
    p.state.pending_workspace_delete.set(std::nullopt);
    return;
  }
  p.modal.services->queue_cloud_workspace_delete(id);
  // Needed just when the open workspace went away; deleting another one leaves the rest of the
  // window as it is.
  if (was_current) p.modal.on_workspace_reset();
  // A counter bump: the new number differs from the old one, which marks the list as changed.
  p.state.workspace_list_revision.set(p.state.workspace_list_revision.peek() + 1);
  p.state.pending_workspace_delete.set(std::nullopt);
}

}  // namespace

El WorkspacesSection(rx::Cx&, const SectionProps& p) {
  // The value is dropped; the read subscribes the section, since workspace_rows takes its data
  // from plain calls that would not trigger a redraw.
  WORKSPACE_REVISION_SIGNAL.read();
  const auto rows = workspace_rows();
  const auto& sizes = p.state.workspace_sizes.read();
  // Also true for an empty list. It disables Delete so the last workspace can't be removed from
  // here.
  const bool only_one = rows.size() < 2;
  std::vector<El> body;
  for (const WorkspaceRow& row : rows) {
    // A workspace whose size is not in the map yet shows an ellipsis, not a zero.
    auto size = sizes.find(row.id);
    El name = el("div").cls("prefs-ws-name").text(row.name);
    if (row.current) name.child(el("span").cls("prefs-ws-badge").text("current"));
    body.push_back(
        el("div")
            .cls("prefs-row")
            .key(row.id)
            .child(el("div").cls("prefs-ws-row").children(
                el("div").cls("prefs-ws-info").children(
                    std::move(name),
                    el("div").cls("prefs-hint").text(size == sizes.end() ? "\u2026"
                                                                         : format_storage_size(size->second))),
                el("div").cls("prefs-ws-actions").children(
                    el("button").cls("ghost").text("Rename").on(
                        "click",
                        [p, row](Event&) {
                          open_dialog(p, {WorkspaceDialogRequest::Kind::Rename, row.id, row.name});
                        }),
                    el("button")
                        .cls("danger")
                        .flag("disabled", only_one)
                        .attr("title", only_one ? "Can't delete your only workspace"
                                                : "Delete this workspace everywhere")
                        .text("Delete")
                        .on("click", [p, row](Event&) {
                          // Nothing is deleted here; this just raises the question. The name goes
                          // along so the question can show it.
                          p.state.pending_workspace_delete.set(std::pair{row.id, row.name});
                        })))));
  }
  body.push_back(el("div").cls("prefs-row").key("new").child(
      el("button").cls("primary").text("New workspace\u2026").on("click", [p](Event&) {
        open_dialog(p, {WorkspaceDialogRequest::Kind::Create, "", ""});
      })));
  return prefs_section(PrefsTab::Workspaces, std::move(body));
}

El WorkspaceDeleteConfirmation(rx::Cx& cx, const SectionProps& p) {
  auto pending = p.state.pending_workspace_delete;
  auto cancel = cx.callback<void()>([pending] { pending.set(std::nullopt); });
  auto confirm = cx.callback<void()>([p] {
    // target is a copy of the stored pair. confirm_workspace_delete takes the id by reference and
    // clears the signal before it ends, so a reference into the signal would be left dangling.
    if (auto target = p.state.pending_workspace_delete.peek()) confirm_workspace_delete(p, target->first);
  });
  const auto& target = pending.read();
  // Both callbacks are created above this return, so each render makes the same cx calls whether
  // or not a question is open.
  if (!target) return El();
  return rx::component(
      ConfirmDialog,
      ConfirmDialogProps{"Delete workspace",
                         fmt::format("Delete \u201c{}\u201d? This permanently removes its videos, clips and all "
                                     "synced data on every device. This can't be undone.",
                                     target->second),
                         "Delete", "Cancel", true, cancel, confirm},
      "ConfirmDialog");
}

}  // namespace tv
