#include "ui/root/import_dialog_pane.h"

#include "base/log.h"
#include "clips/import/link_import_cells.h"
#include "media/import_status.h"
#include "reactive/reactive.h"
#include "ui/import/import_modal.h"

namespace tv {

void open_picked_video_unwired(const RootCells& c, const std::filesystem::path& video) {
  c.open_video.set(OpenVideo{video, video_page_url(video)});
  c.current_view.set(imported_video_view(read_import_status(video)) == kImportsView ? view::kImports
                                                                                   : view::kTranscript);
}

namespace {

// The root's cells live as long as the root, so the address is the same on
// every render and the dialog's callbacks keep their identity.
struct ImportDialogProps {
  const RootCells* cells;
  bool operator==(const ImportDialogProps&) const = default;
};

rx::El ImportDialog(rx::Cx& cx, const ImportDialogProps& p) {
  const RootCells& c = *p.cells;
  ImportModalProps modal{c.import_dialog_open, {}, {}};
  modal.on_link = cx.callback<void(std::string, std::optional<DownloadSection>)>(
      [](std::string link, std::optional<DownloadSection>) {
        base::diag("import-modal", "link import not wired yet: {}", link);
      });
  modal.on_imported = cx.callback<void(std::filesystem::path)>(
      [c](std::filesystem::path video) { open_picked_video_unwired(c, video); });
  return rx::component(ImportModal, std::move(modal), "ImportModal");
}

}  // namespace

PaneFn import_dialog_pane() {
  return [](const RootCells& c) {
    return rx::component(ImportDialog, ImportDialogProps{&c}, "ImportDialog");
  };
}

}  // namespace tv
