#include "ui/root/link_import_wiring.h"

#include <memory>
#include <utility>

#include "base/thread_pool.h"
#include "clips/import/link_import_cells.h"
#include "clips/import/pipeline_cells.h"
#include "media/import/link_import.h"
#include "media/import_status.h"
#include "reactive/async/channel_sender.h"
#include "reactive/cx.h"

namespace tv {

namespace fs = std::filesystem;

LinkImportWorker real_link_import_worker() {
  return [](std::string link, std::optional<DownloadSection> section,
            base::Sender<ImportEvent> events) {
    base::blocking_pool().post(
        [link = std::move(link), section = std::move(section), events = std::move(events)] {
          run_link_import(link, section, events);
        });
  };
}

void start_link_import_from_dialog(const RootCells& c, const std::string& link,
                                   const std::optional<DownloadSection>& section,
                                   const LinkImportWorker& worker) {
  c.current_view.set(view::kImports);
  LinkImportCells state{c.pending_imports.peek(), std::nullopt, c.import_error.peek()};
  add_link_import_row(state, link, section);
  c.import_error.set(std::move(state.import_error));
  c.pending_imports.set(std::move(state.active_downloads));
  rx::Channel<ImportEvent> events;
  worker(link, section, rx::channel_sender(events));
  c.root_tasks.spawn(follow_link_import(link, std::move(events), c));
}

void open_imported_video(const RootCells& c, const fs::path& video) {
  const AppView target =
      imported_video_view(read_import_status(video)) == kImportsView ? view::kImports
                                                                     : view::kTranscript;
  c.open_video.set(OpenVideo{video, imported_video_address(video)});
  c.player_position_secs.set(0.0);
  c.player_duration_secs.set(0.0);
  c.player_paused.set(true);
  c.current_view.set(target);
}

rx::Task<void> follow_link_import(std::string link, rx::Channel<ImportEvent> events,
                                  RootCells c) {
  // The video is opened after the rows and the error are written back, so
  // the view it opens on already lacks the finished row.
  std::optional<fs::path> finished;
  LinkImportReceiver receiver(std::move(link),
                              [&finished](const std::string& path) { finished = path; });
  while (auto event = co_await events.recv()) {
    LinkImportCells state{c.pending_imports.peek(), c.live_duration_request.peek(),
                          c.import_error.peek()};
    const auto asked_before = state.live_duration_prompt ? state.live_duration_prompt->reply : nullptr;
    const bool more = receiver.handle(std::move(*event), state);
    if (state.active_downloads != c.pending_imports.peek())
      c.pending_imports.set(std::move(state.active_downloads));
    if (state.import_error != c.import_error.peek()) c.import_error.set(std::move(state.import_error));
    const auto asked_now = state.live_duration_prompt ? state.live_duration_prompt->reply : nullptr;
    if (asked_now != asked_before) c.live_duration_request.set(std::move(state.live_duration_prompt));
    if (finished) open_imported_video(c, *finished);
    if (!more) co_return;
  }
}

namespace {

rx::Task<void> forward_language_requests(rx::Channel<LanguageRequest> requests,
                                         Cell<std::shared_ptr<LanguageRequest>> request,
                                         std::shared_ptr<const void> receiving) {
  (void)receiving;  // held by this frame: the installation lasts while it does
  while (auto next = co_await requests.recv()) {
    // Replacing the held request drops its reply: that worker wakes with no
    // answer, as the dialog only ever shows one question.
    request.set(std::make_shared<LanguageRequest>(std::move(*next)));
  }
}

}  // namespace

void use_language_forwarder(rx::Cx& cx, const RootCells& c) {
  cx.once([&] {
    rx::Channel<LanguageRequest> requests;
    // The sender stays installed while this root's forwarding task lives, so
    // the channel is never closed: closing it at exit would wake a task after
    // the loop. A root mounted later (another loop's, in tests) takes over
    // once this one's task is gone.
    base::Sender<LanguageRequest> sender(
        [requests](LanguageRequest r) { return requests.send(std::move(r)); });
    auto receiving = std::make_shared<const int>(0);
    if (install_language_requests(std::move(sender), receiving))
      cx.spawn(forward_language_requests(requests, c.language_request, std::move(receiving)));
    return true;
  });
}

}  // namespace tv
