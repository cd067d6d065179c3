#include "ui/shell/x_drafts.h"

#include <cstdint>
#include <memory>

#include "reactive/async/blocking.h"
#include "reactive/async/first_paint.h"

namespace tv {

namespace {

struct DraftsState {
  DraftsSource source;
  // Moves on every workspace reload; a fetch started under an older value
  // belongs to the previous workspace.
  std::uint64_t workspace_generation = 0;
};

rx::Task<void> fetch_x_drafts_task(Session session, rx::Signal<std::vector<Draft>> x_drafts,
                                   std::shared_ptr<DraftsState> state) {
  const std::uint64_t generation = state->workspace_generation;
  // The cached drafts are on the first screen already; the request would
  // only compete with drawing it.
  co_await rx::first_paint();
  if (state->workspace_generation != generation) co_return;
  const auto& changes_here = state->source.changes_here;
  const std::uint64_t changes_before = changes_here ? changes_here() : 0;
  auto fetch = state->source.fetch;
  auto job = rx::run_blocking([fetch, session] { return fetch(session); });
  auto joined = co_await job;
  if (state->workspace_generation != generation) co_return;
  if (!joined.ok() || !joined.value().ok()) co_return;
  if (changes_here && changes_here() != changes_before && state->source.read_cache)
    x_drafts.set(state->source.read_cache());
  else
    x_drafts.set(std::move(joined.value()).value());
}

}  // namespace

std::vector<Draft> initial_x_drafts(const DraftsSource& source) {
  return source.read_cache ? source.read_cache() : std::vector<Draft>{};
}

std::function<void()> use_x_drafts(rx::Cx& cx, rx::Signal<std::optional<Session>> session,
                                   rx::Signal<std::vector<Draft>> x_drafts,
                                   DraftsSource source) {
  auto state = cx.once([&] { return std::make_shared<DraftsState>(DraftsState{source, 0}); });
  cx.provide(XDraftsContext{x_drafts});
  // The returned refresher may be called after the root is gone: the handle
  // drops the fetch then.
  const rx::Handle self = cx.handle();
  // Reads the session (subscribing the effect that calls it) and fetches
  // while signed in.
  auto refresh = [self, session, x_drafts, state] {
    const auto current = session.read();
    if (!current) return;
    self.spawn(fetch_x_drafts_task(*current, x_drafts, state));
  };
  cx.effect(refresh);
  return [self, session, x_drafts, state] {
    ++state->workspace_generation;
    x_drafts.set(initial_x_drafts(state->source));
    if (const auto current = session.peek())
      self.spawn(fetch_x_drafts_task(*current, x_drafts, state));
  };
}

}  // namespace tv
