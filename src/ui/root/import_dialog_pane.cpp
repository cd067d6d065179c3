#include "ui/root/import_dialog_pane.h"

#include "reactive/reactive.h"
#include "ui/import/import_modal.h"
#include "ui/root/link_import_wiring.h"

namespace tv {

namespace {

// The root's cells live as long as the root, so the address is the same on
// every render and the dialog's callbacks keep their identity.
struct ImportDialogProps {
  const RootCells* cells;
  bool operator==(const ImportDialogProps&) const = default;
};

rx::El ImportDialog(rx::Cx& cx, const ImportDialogProps& p) {
  const RootCells& c = *p.cells;
  ImportModalProps modal{c.import_dialog_open, {}, {}, {}};
  modal.on_link = cx.callback<void(std::string, std::optional<DownloadSection>)>(
      [c](std::string link, std::optional<DownloadSection> section) {
        start_link_import_from_dialog(c, link, section);
      });
  modal.on_imported = cx.callback<void(std::filesystem::path)>(
      [c](std::filesystem::path video) { open_imported_video(c, video); });
  // Shown as a failed link is: the same "Import failed" message.
  modal.on_failed = cx.callback<void(std::string)>(
      [c](std::string message) { c.import_error.set(std::move(message)); });
  return rx::component(ImportModal, std::move(modal), "ImportModal");
}

}  // namespace

PaneFn import_dialog_pane() {
  return [](const RootCells& c) {
    return rx::component(ImportDialog, ImportDialogProps{&c}, "ImportDialog");
  };
}

}  // namespace tv
