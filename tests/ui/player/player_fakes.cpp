/*
 * Builds the hooks that stand in for trim and crop jobs: run turns the request into a ToolEdit,
 * records it and returns what the test's script answers, while reimport records only the path.
 */
#include "player_fakes.h"

#include "render/video_edit.h"

namespace tv::testing {

ScriptedEdits::ScriptedEdits() {
  auto hooks = std::make_shared<render::EditHooks>();
  // Captures this, so the hooks must not be called once the ScriptedEdits is gone.
  hooks->run = [this](const fs::path& video, const render::EditRequest& r,
                      const render::JobProgressSender& progress, const std::atomic<bool>*) {
    ToolEdit edit;
    if (const auto* t = std::get_if<render::TrimRequest>(&r))
      edit = TrimEdit{t->start_secs, t->end_secs};
    else if (const auto* c = std::get_if<render::CropRequest>(&r))
      edit = CropEdit{c->x, c->y, c->w, c->h};
    Script s;
    {
      std::lock_guard lk(mu_);
      runs_.push_back({video, edit});
      // Copied under the lock but called after it, so a script may block or call runs() without
      // deadlocking on mu_.
      s = script_;
    }
    return s ? s(edit, progress) : base::Status();
  };
  hooks->reimport = [this](const fs::path& video, const render::EditRequest&) {
    std::lock_guard lk(mu_);
    reimports_.push_back(video);
  };
  hooks_ = std::move(hooks);
}

}  // namespace tv::testing
