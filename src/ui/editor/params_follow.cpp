#include "ui/editor/params_follow.h"

#include <utility>

#include "app/preferences.h"
#include "app/sync/sync_flags.h"
#include "base/log.h"
#include "reactive/async/blocking.h"
#include "reactive/async/sleep.h"
#include "reactive/reactive.h"
#include "ui/editor/editor_open.h"
#include "ui/widgets/dialogs.h"

namespace tv {

namespace {

ClipParameters params_of(const std::optional<std::string>& text) {
  if (!text) return default_clip_params();
  auto parsed = parse_clip_params(*text);
  return parsed ? std::move(parsed).value() : default_clip_params();
}

// Shows the parameters the file holds now, as the editor opens them.
void show_file_params(const EditorState& s, const std::optional<std::string>& text) {
  s.params_file->take(text);
  const ClipParameters before = s.params.peek();
  ClipParameters shown = params_for_opening(params_of(text), read_workspace_prefs().latest_format);
  const bool window_moved = shown.start_ms != before.start_ms || shown.end_ms != before.end_ms;
  s.params.set(std::move(shown));
  // The preview plays the clip's window: a new one restarts it.
  if (window_moved) s.restart.set(s.restart.peek() + 1);
}

void keep_own_params(const EditorState& s, const std::optional<std::string>& theirs) {
  s.params_file->take(theirs);
  s.params_file->queue_save(s.params.peek(), "editor", "keep own params");
}

}  // namespace

rx::Task<void> run_params_follow(EditorShared shared) {
  const EditorState& s = shared.state;
  std::shared_ptr<ParamsFile> file = s.params_file;
  std::uint64_t seen = SYNC_CHANGE_COUNTER.load();
  while (true) {
    co_await rx::sleep_ms(kParamsFollowMs);
    const std::uint64_t now = SYNC_CHANGE_COUNTER.load();
    if (now == seen && !file->conflict_noted()) continue;
    seen = now;
    const std::uint64_t saves_before = file->saves_queued();
    auto job = rx::run_blocking([file] { return file->look(); });
    auto joined = co_await job;
    if (!joined.ok()) continue;
    const ParamsFile::Look look = std::move(joined.value());
    if (look.save_again) {
      file->queue_save(s.params.peek(), "editor", "save_params");
      continue;
    }
    if (!look.changed) continue;
    if (look.conflict) {
      base::diag("editor", "params.json changed elsewhere while an edit waited: asking");
      shared.params_conflict.set(look.changed);
      continue;
    }
    // An edit made while the file was read is on its way to the disk: its
    // save finds the change and asks then.
    if (file->saves_queued() != saves_before || shared.params_conflict.peek()) continue;
    base::diag("editor", "params.json changed elsewhere: shown");
    show_file_params(s, *look.changed);
  }
}

rx::El params_conflict_dialog(const EditorShared& shared) {
  const auto& conflict = shared.params_conflict.read();
  if (!conflict) return {};
  const EditorState s = shared.state;
  const auto theirs = *conflict;
  auto answered = shared.params_conflict;
  // The backdrop keeps the edit made here, as the button beside it does:
  // a stray click never throws away the user's own work.
  auto keep_mine = rx::Callback<void()>::of([s, theirs, answered] {
    answered.set(std::nullopt);
    keep_own_params(s, theirs);
  });
  auto take_theirs = rx::Callback<void()>::of([s, theirs, answered] {
    answered.set(std::nullopt);
    show_file_params(s, theirs);
  });
  return rx::component(
      ConfirmDialog,
      ConfirmDialogProps{"This clip changed on another device",
                         "Its settings were changed elsewhere while you edited them here. Keep "
                         "your change, or use the other device's?",
                         "Use theirs", "Keep mine", false, keep_mine, take_theirs},
      "ParamsConflictDialog");
}

}  // namespace tv
