/*
 * Runs two deletion flows, one for a single clip and one for the selection. In each a cell opens a
 * dialog, and its confirm callback passes ids to delete_clip_files, then raises clips_revision and
 * closes the dialog. The callbacks are made once per root and find their targets when clicked: the
 * single flow in its cell, the bulk flow in a shared BulkTargets that clip_bulk_delete_dialog
 * refills at each render while open.
 */
#include "ui/library/clip_delete.h"

#include <filesystem>
#include <memory>
#include <utility>

#include "app/record_writes.h"
#include "app/sync/tombstones.h"
#include "base/encoding.h"
#include "media/library/folders.h"
#include "media/library/library.h"
#include "reactive/reactive.h"
#include "ui/library/video_card_grid.h"
#include "ui/widgets/chrome.h"
#include "ui/widgets/dialogs.h"

namespace tv {

using rx::El;

namespace fs = std::filesystem;

namespace {

// What the bulk dialog's confirm deletes: the selected clips as displayed at
// the dialog's last render.
struct BulkTargets {
  std::vector<ClipDeleteTarget> targets;
};

// Each callback keeps the pointer to the root's cells, so this object belongs in that root's state
// and must not be used with another root.
struct DeleteCallbacks {
  explicit DeleteCallbacks(const RootCells* cp)
      : bulk(std::make_shared<BulkTargets>()),
        clear(rx::Callback<void()>::of([cp] {
          cp->clip_selection.set({});
          cp->clip_selection_anchor.set(std::nullopt);
        })),
        request_bulk(rx::Callback<void()>::of([cp] { cp->clip_bulk_delete_open.set(true); })),
        cancel_bulk(rx::Callback<void()>::of([cp] { cp->clip_bulk_delete_open.set(false); })),
        confirm_bulk(rx::Callback<void()>::of([cp, bulk = bulk] {
          // Files go first and the revision rises once after the loop, so whatever reacts to the
          // revision finds all the deletions already attempted, and five clips cause one change,
          // not five.
          for (const ClipDeleteTarget& t : bulk->targets)
            delete_clip_files(t.video_uuid, t.clip_uuid);
          cp->clip_selection.set({});
          cp->clip_selection_anchor.set(std::nullopt);
          cp->clips_revision.set(cp->clips_revision.peek() + 1);
          cp->clip_bulk_delete_open.set(false);
        })),
        cancel_single(
            rx::Callback<void()>::of([cp] { cp->clip_pending_delete.set(std::nullopt); })),
        confirm_single(rx::Callback<void()>::of([cp] {
          // The target is read at the click. If none is waiting, nothing is deleted, but the
          // revision still rises and the cell is still cleared.
          if (const auto target = cp->clip_pending_delete.peek())
            delete_clip_files(target->video_uuid, target->clip_uuid);
          cp->clips_revision.set(cp->clips_revision.peek() + 1);
          cp->clip_pending_delete.set(std::nullopt);
        })) {}
  // Must stay declared before the callbacks: members are initialised in declaration order, and
  // confirm_bulk copies this pointer while it is being built.
  std::shared_ptr<BulkTargets> bulk;
  rx::Callback<void()> clear, request_bulk, cancel_bulk, confirm_bulk, cancel_single,
      confirm_single;
};

// Built on the first call and then reused, so the dialogs and the bar get the same callbacks at
// each render.
const DeleteCallbacks& callbacks(const RootCells& c) {
  auto& held = per_root_state<std::unique_ptr<DeleteCallbacks>>(c);
  if (!held) held = std::make_unique<DeleteCallbacks>(&c);
  return *held;
}

El delete_dialog(ClipDeleteTexts texts, const rx::Callback<void()>& cancel,
                 const rx::Callback<void()>& confirm) {
  return rx::component(ConfirmDialog,
                       ConfirmDialogProps{std::move(texts.title), std::move(texts.message),
                                          "Delete", "Cancel", true, cancel, confirm},
                       "ConfirmDialog");
}

}  // namespace

void delete_clip_files(std::string_view video_uuid, std::string_view clip_uuid) {
  // Only ids that name one clip folder: anything else could widen the
  // removal, the tombstone or the cloud prefix to more than this clip.
  if (!base::is_uuid_lower(video_uuid) || !base::is_uuid_lower(clip_uuid)) return;
  auto folder = clip_dir_path(video_uuid, clip_uuid);
  // The editor's last saves of this clip land before its files go, not after.
  if (folder) wait_for_record_writes(*folder);
  (void)delete_clip(video_uuid, clip_uuid);
  if (!folder) return;
  std::error_code ec;
  fs::remove(*folder / "params.json", ec);
  // A folder still present counts as not deleted, so it gets neither a tombstone nor a cloud
  // deletion. symlink_status does not follow links, so a link left at this path counts as present
  // even if its target is gone.
  if (fs::exists(fs::symlink_status(*folder, ec))) return;
  // The tombstone and the cloud deletion get the same path, ending in a slash so that it names the
  // clip's folder and what lies under it.
  const std::string relpath = fmt::format("clips/{}/{}/", video_uuid, clip_uuid);
  add_tombstone(relpath);
  start_cloud_deletion({relpath});
}

// Only 1 takes the singular; 3 gives "Delete 3 clips?", and 0 takes the plural form too.
ClipDeleteTexts clip_delete_texts(std::size_t n) {
  if (n == 1)
    return {"Delete clip?",
            "This clip and its cover will be removed. The parent video is untouched."};
  return {fmt::format("Delete {} clips?", n),
          fmt::format(
              "These {} clips and their covers will be removed. Parent videos are untouched.", n)};
}

namespace {

struct ClipBulkBarProps {
  const RootCells* cells = nullptr;
  bool operator==(const ClipBulkBarProps&) const = default;
};

// A component of its own: a change of the selection renders the bar and the
// cards, not the pane around them, whose render would also move the cards'
// window to the page's latest measure.
El ClipBulkBar(rx::Cx&, const ClipBulkBarProps& p) {
  const RootCells& c = *p.cells;
  const DeleteCallbacks& cb = callbacks(c);
  return rx::component(BulkActionBar,
                       BulkActionBarProps{c.clip_selection.read().size(), "clip", "clips", El(),
                                          cb.clear, cb.request_bulk},
                       "BulkActionBar");
}

}  // namespace

El clip_list_bulk_bar(const RootCells& c) {
  return rx::component(ClipBulkBar, ClipBulkBarProps{&c}, "ClipBulkBar");
}

// Only clips in `shown` become targets: with five selected and two of them hidden by a filter, the
// dialog says "Delete 3 clips?" and confirming deletes those three.
El clip_bulk_delete_dialog(const RootCells& c, const std::vector<ListedClip>& shown) {
  if (!c.clip_bulk_delete_open.read()) return {};
  const auto& selection = c.clip_selection.read();
  const DeleteCallbacks& cb = callbacks(c);
  std::vector<ClipDeleteTarget> targets;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const Clip& clip = *shown[i].clip;
    // The list's address and the index go along with the uuid, so a run selected over this very
    // list can be tested by place.
    if (selection.contains_at(&shown, i, clip.uuid)) targets.push_back({clip.video_uuid, clip.uuid});
  }
  // The texts need the count before the move on the next line takes the targets away. Refilling
  // the shared object lets confirm_bulk see the new targets while the callback itself stays the
  // same.
  ClipDeleteTexts texts = clip_delete_texts(targets.size());
  cb.bulk->targets = std::move(targets);
  return delete_dialog(std::move(texts), cb.cancel_bulk, cb.confirm_bulk);
}

// Nothing has to be stored for the confirm: confirm_single reads the waiting target from the same
// cell that keeps this dialog open.
El clip_delete_dialog(const RootCells& c) {
  if (!c.clip_pending_delete.read()) return {};
  const DeleteCallbacks& cb = callbacks(c);
  return delete_dialog(clip_delete_texts(1), cb.cancel_single, cb.confirm_single);
}

}  // namespace tv
