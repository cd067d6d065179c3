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

PaneFn import_dialog_pane(const RootHooks& hooks) {
  return [on_link = hooks.start_link_import_from_dialog,
          on_imported = hooks.open_imported_video](const RootCells& c) {
    ImportModalProps props{c.import_dialog_open, on_link, on_imported};
    if (!props.on_link)
      props.on_link = rx::Callback<void(std::string, std::optional<DownloadSection>)>::of(
          [](std::string link, std::optional<DownloadSection>) {
            base::diag("import-modal", "link import not wired yet: {}", link);
          });
    if (!props.on_imported)
      props.on_imported = rx::Callback<void(std::filesystem::path)>::of(
          [c](std::filesystem::path video) { open_picked_video_unwired(c, video); });
    return rx::component(ImportModal, std::move(props), "ImportModal");
  };
}

}  // namespace tv
