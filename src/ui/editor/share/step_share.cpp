#include "ui/editor/share/step_share.h"

#include <optional>
#include <utility>
#include <vector>

#include "app/session.h"
#include "app/sync/sync_flags.h"
#include "base/log.h"
#include "base/unicode.h"
#include "clips/export_copy.h"
#include "clips/exports.h"
#include "clips/render_marks.h"
#include "desktop/platform.h"
#include "media/library/video_info.h"
#include "reactive/async/blocking.h"
#include "reactive/async/sleep.h"
#include "reactive/reactive.h"
#include "ui/common/stop_propagation.h"
#include "ui/editor/share/format_row.h"
#include "ui/editor/share/past_renders.h"
#include "ui/editor/share/post_text_section.h"
#include "ui/editor/share/share_model.h"
#include "ui/editor/share/zernio_modal.h"
#include "ui/editor/step_slots.h"
#include "ui/library/clip_list.h"
#include "ui/shell/x_drafts.h"
#include "ui/social/composer/composer.h"
#include "ui/social/composer/post_modals.h"

namespace tv::share {

using render::FormatRenderStatus;
using rx::El;
using rx::el;
using rx::Event;

namespace {

using StatusUpdate = std::pair<ExportFormat, FormatRenderStatus>;

// Registry reports arrive on the render's watcher thread; the step takes
// them on the loop, in order, through one channel.
struct Following {
  rx::Channel<StatusUpdate> reports;
  std::vector<std::uint64_t> listener_ids;
};

render::StatusListener forward_to(const rx::Channel<StatusUpdate>& reports, ExportFormat f) {
  return [reports, f](const FormatRenderStatus& s) { reports.send({f, s}); };
}

void set_format_status(const rx::Signal<StatusMap>& statuses, ExportFormat f, FormatRenderStatus s) {
  StatusMap next = statuses.peek();
  next[f] = std::move(s);
  statuses.set(std::move(next));
}

rx::Task<void> apply_reports(rx::Channel<StatusUpdate> reports, rx::Signal<StatusMap> statuses) {
  while (auto u = co_await reports.recv()) set_format_status(statuses, u->first, std::move(u->second));
}

ExportsFile or_empty(std::optional<ExportsFile> f) {
  return f ? std::move(*f) : ExportsFile{};
}

// A running render's status comes first, followed from here on; a format
// whose render ended meanwhile reads exports.json like the others.
StatusMap initial_statuses(const ExportsFile& exports, const std::string& video_uuid,
                           const std::string& clip_uuid, Following& follow, const ShareServices& services) {
  StatusMap out;
  for (ExportFormat f : kAllExportFormats) {
    if (auto running = services.running_status(clip_uuid, f)) {
      if (auto id = services.attach(clip_uuid, f, forward_to(follow.reports, f))) {
        follow.listener_ids.push_back(id);
        out[f] = *running;
        continue;
      }
    }
    // A mark with nothing running here: the last run of the program ended
    // in the middle of this render.
    out[f] = render_mark_left(video_uuid, clip_uuid, f) ? FormatRenderStatus::interrupted()
                                                       : status_from_exports(exports, f);
  }
  return out;
}

render::FormatRenderStatus status_of(const StatusMap& m, ExportFormat f) {
  auto it = m.find(f);
  return it == m.end() ? FormatRenderStatus::idle() : it->second;
}

// How often the step looks whether sync brought a teammate's export.
constexpr std::int64_t kSyncedExportsFollowMs = 500;

// A render made on another machine reaches exports.json through sync while
// the step is open: its rows and past renders show it without reopening the
// step. A row rendering, downloading, failed or interrupted here keeps what
// it shows.
rx::Task<void> follow_synced_exports(rx::Signal<StatusMap> statuses, rx::Signal<std::uint64_t> history_revision,
                                     EditorState editor, std::shared_ptr<const ShareServices> services) {
  using State = FormatRenderStatus::State;
  std::uint64_t seen = SYNC_CHANGE_COUNTER.load();
  while (true) {
    co_await rx::sleep_ms(kSyncedExportsFollowMs);
    const std::uint64_t now = SYNC_CHANGE_COUNTER.load();
    if (now == seen) continue;
    seen = now;
    const Clip& c = editor.clip.peek().clip;
    const ExportsFile file = or_empty(services->read_exports(c.video_uuid, c.uuid));
    for (ExportFormat f : kAllExportFormats) {
      const State shown = status_of(statuses.peek(), f).state;
      if (shown != State::Idle && shown != State::Done && shown != State::CloudOnly) continue;
      FormatRenderStatus next = status_from_exports(file, f);
      if (next.state != shown) set_format_status(statuses, f, std::move(next));
    }
    // The rows' "Exported …" lines and the past renders are read as the step draws.
    history_revision.set(history_revision.peek() + 1);
  }
}

El composer_modal(const std::string& path, const Clip& clip, const std::string& post_text,
                  const rx::Signal<std::optional<std::string>>& target,
                  const rx::Signal<std::optional<Session>>& session, const XDraftsContext* drafts) {
  PostComposerProps composer;
  composer.initial_text = post_text;
  composer.clip = ComposerClip{path, export_cover_url(clip, path), PostSource{clip.video_uuid, clip.uuid},
                               export_file_format(path)};
  composer.session = session;
  composer.on_close = rx::Callback<void()>::of([target] { target.set(std::nullopt); });
  // The root's list learns of the draft as the New post dialog's does.
  if (drafts) {
    composer.on_draft_saved =
        rx::Callback<void(Draft)>::of([list = drafts->drafts](Draft d) { upsert_draft(*list.write(), std::move(d)); });
    composer.on_draft_deleted = rx::Callback<void(std::string)>::of([list = drafts->drafts](std::string id) {
      std::erase_if(*list.write(), [&](const Draft& d) { return d.id == id; });
    });
  }
  return rx::portal_of(
      el("div").cls("confirm-backdrop").on("click", [target](Event&) { target.set(std::nullopt); }).child(
          el("div").cls("confirm-card publish-modal").on("click", stop_propagation_handler).child(
              rx::component(PostComposer, std::move(composer), "PostComposer").key(path))));
}

// The line under the rows after "Save a copy…": where the copy went, or why
// it was not made. A copy made without a word looks like a click that did
// nothing.
struct SaveOutcome {
  bool saved = false;
  std::string text;
  bool operator==(const SaveOutcome&) const = default;
};

// The save dialog, then the copy off the window's thread; the outcome shows
// under the rows (a cancel changes nothing).
rx::Task<void> save_copy_of(std::filesystem::path file, std::string name,
                            rx::Signal<std::optional<SaveOutcome>> outcome) {
  desktop::FileDialogOptions dialog;
  dialog.title = "Save a copy";
  dialog.save = true;
  dialog.suggested_name = name;
  dialog.filters = {{"Video", {"*" + file.extension().string()}}};
  auto picked = co_await desktop::choose_files(dialog);
  if (picked.empty()) co_return;
  outcome.set(std::nullopt);  // the last copy's word is not this one's
  auto job = rx::run_blocking([file, dest = picked.front()] { return save_export_copy(file, dest); });
  auto joined = co_await job;
  std::optional<std::string> error;
  if (!joined.ok())
    error = joined.error().message;
  else if (!joined.value().ok())
    error = joined.value().error().chain();
  if (error) {
    base::diag("share", "save a copy err: {}", *error);
    outcome.set(SaveOutcome{false, "Couldn't save the copy: " + *error});
  } else {
    outcome.set(SaveOutcome{true, "Saved a copy to " + base::text::lossy_utf8(picked.front().string())});
  }
}

// The language the untranslated subtitles speak, as the transcription
// recorded it in the video's info; none when it did not.
std::optional<std::string> spoken_language(const std::filesystem::path& video) {
  const auto info = read_video_info(video);
  if (!info || !info->language || info->language->empty()) return std::nullopt;
  return info->language;
}

}  // namespace

El StepShare(rx::Cx& cx, const StepShareProps& p) {
  const EditorState editor = p.editor;
  const ShownSubtitles shown = p.shown;
  const auto services = p.services;
  const EditorClip& open = editor.clip.read();
  const std::string video_uuid = open.clip.video_uuid;
  const std::string clip_uuid = open.clip.uuid;
  // Read once per render and shared by the rows and the past renders.
  const ExportsFile exports = or_empty(services->read_exports(video_uuid, clip_uuid));

  auto follow = cx.cell<Following>();
  const auto statuses = cx.signal<StatusMap>([&] { return initial_statuses(exports, video_uuid, clip_uuid, *follow, *services); });
  const auto debug_timing = cx.signal<bool>(false);
  const auto x_target = cx.signal<std::optional<std::string>>();
  const auto zernio_target = cx.signal<std::optional<std::string>>();
  const auto history_revision = cx.signal<std::uint64_t>(0);
  const auto save_outcome = cx.signal<std::optional<SaveOutcome>>();
  const auto session = cx.signal<std::optional<Session>>([] { return load_session(); });
  const PostTextState post = make_post_text_state(cx, editor);
  const ZernioDialogState zernio = make_zernio_dialog_state(cx);
  const rx::Handle self = cx.handle();
  auto started = cx.cell<bool>(false);
  if (!*started) {
    *started = true;
    cx.spawn(apply_reports(follow->reports, statuses));
    cx.spawn(follow_synced_exports(statuses, history_revision, editor, services));
  }
  cx.on_unmount([follow, services] {
    for (auto id : follow->listener_ids) services->detach(id);
    follow->reports.close();
  });

  auto follow_running = [follow, services, statuses, editor](ExportFormat f) {
    const std::string clip = editor.clip.peek().clip.uuid;
    if (auto id = services->attach(clip, f, forward_to(follow->reports, f))) {
      follow->listener_ids.push_back(id);
      return;
    }
    auto file = or_empty(services->read_exports(editor.clip.peek().clip.video_uuid, clip));
    set_format_status(statuses, f, status_from_exports(file, f));
  };

  RowActions actions;
  actions.render = cx.callback<void(ExportFormat)>([=](ExportFormat f) {
    const EditorClip& c = editor.clip.peek();
    // What the preview shows now: a translation chosen in Subtitles is the
    // one the file gets.
    const auto& language = shown.language.peek();
    render::RenderRequest request{c.clip, c.video, editor.params.peek(), f, debug_timing.peek(),
                                  shown.file.peek(), language ? language : spoken_language(c.video)};
    std::uint64_t id = 0;
    auto started = services->start_render(std::move(request), forward_to(follow->reports, f), &id);
    if (started.ok()) {
      if (id) follow->listener_ids.push_back(id);
      set_format_status(statuses, f, FormatRenderStatus::cutting());
      return;
    }
    // Already rendering (from an earlier visit): follow that one rather than
    // showing a failure whose Retry would be refused too.
    base::diag("share", "{}", started.error().message());
    follow_running(f);
  });
  actions.cancel = cx.callback<void(ExportFormat)>([=](ExportFormat f) {
    if (status_of(statuses.peek(), f).rendering()) services->cancel(editor.clip.peek().clip.uuid, f);
  });
  actions.download = cx.callback<void(ExportFormat, std::string)>([=](ExportFormat f, std::string path) {
    set_format_status(statuses, f, FormatRenderStatus::downloading());
    services->download(path, f, forward_to(follow->reports, f));
  });
  actions.reveal = cx.callback<void(std::string)>([](std::string path) { (void)desktop::platform().reveal(path); });
  actions.save_copy = cx.callback<void(ExportFormat, std::string)>([=](ExportFormat f, std::string path) {
    const Clip& c = editor.clip.peek().clip;
    self.spawn(save_copy_of(path, export_copy_name(c.title.value_or(""), f, path), save_outcome));
  });
  actions.publish_x = cx.callback<void(std::string)>([x_target](std::string path) { x_target.set(path); });
  actions.publish_zernio = cx.callback<void(std::string)>([=](std::string path) {
    open_zernio_dialog(zernio, zernio_target, path, editor.params.peek().post_text, session.peek(), self, services);
  });
  actions.delete_export = cx.callback<void(ExportFormat, std::string)>([=](ExportFormat f, std::string path) {
    const Clip& c = editor.clip.peek().clip;
    if (auto st = delete_export(c.video_uuid, c.uuid, path); !st.ok())
      base::diag("share", "delete export err: {}", st.error().chain());
    const FormatRenderStatus now = status_of(statuses.peek(), f);
    // A render of the format still runs: its row stays busy.
    if (now.rendering() || now.state == FormatRenderStatus::State::Downloading) {
      history_revision.set(history_revision.peek() + 1);
      return;
    }
    set_format_status(statuses, f, status_from_exports(or_empty(services->read_exports(c.video_uuid, c.uuid)), f));
  });

  PastRenderActions history;
  history.reveal = actions.reveal;
  history.save_copy = actions.save_copy;
  history.publish_x = actions.publish_x;
  history.publish_zernio = actions.publish_zernio;
  history.remove = cx.callback<void(std::string)>([=](std::string path) {
    const Clip& c = editor.clip.peek().clip;
    if (auto st = delete_export(c.video_uuid, c.uuid, path); !st.ok())
      base::diag("share", "delete history export err: {}", st.error().chain());
    history_revision.set(history_revision.peek() + 1);
  });

  history_revision.read();
  const StatusMap& now = statuses.read();
  std::vector<El> rows;
  for (const FormatLook& look : format_looks()) {
    FormatRowProps row;
    row.format = look.format;
    row.status = status_of(now, look.format);
    row.local_file = row_local_file(row.status, exports, look.format);
    if (const ExportRecord* newest = newest_export_record(exports, look.format)) {
      row.exported_at = newest->exported_at;
      row.language = newest->language;
    }
    row.actions = actions;
    rows.push_back(rx::component(FormatRow, std::move(row), "FormatRow").key(std::string(export_format_name(look.format))));
  }

  const bool debug = debug_timing.read();
  El render_section = el("section").children(
      el("h4").text("Render"),
      el("div").cls("debug-timing-row").child(el("label").children(
          el("input").attr("type", "checkbox").checked(debug).on("change", [debug_timing](Event& e) {
            debug_timing.set(e.value == "true");
          }),
          rx::text(" Debug timing overlay"))));
  render_section.children_list(std::move(rows));
  if (const auto& saved = save_outcome.read())
    render_section.child(el("div").cls(saved->saved ? "share-save-done" : "share-save-error").text(saved->text));
  render_section.child(past_renders_list(past_renders(exports), history));

  const std::string post_text = editor.params.read().post_text;
  const auto x_path = x_target.read();
  const auto zernio_path = zernio_target.read();
  El zernio_modal;
  if (zernio_path)
    zernio_modal = rx::component(ZernioModal, ZernioModalProps{*zernio_path, zernio_target, session, zernio, self, services},
                                 "ZernioModal");
  return rx::frag(
      el("div").cls("editor-step share-step").children(
          el("h3").text("Download & Share"),
          el("p").cls("muted").text(
              "Generate a caption from the clip's transcript, then render the clip per format. Each format renders "
              "independently \u2014 kick off two or three at once if you want them all."),
          post_text_section(post, editor, self, services), std::move(render_section)),
      prompt_modal(post), x_path ? composer_modal(*x_path, open.clip, post_text, x_target, session, cx.consume<XDraftsContext>()) : El(),
      std::move(zernio_modal));
}

}  // namespace tv::share

namespace tv {

rx::El share_step(const EditorShared& shared) {
  return rx::component(share::StepShare,
                       share::StepShareProps{shared.state, {shared.subtitles, shared.active_language}},
                       "StepShare");
}

}  // namespace tv
