#pragma once
// The root's list of X drafts: the workspace's cache at the first render,
// then the backend's list after every change of the session while signed
// in. A failed fetch (offline, expired session, a damaged reply) keeps the
// list as it is and says nothing.
//
// After a workspace switch the list would still be the old workspace's: the
// reload that use_x_drafts returns reads the new workspace's cache, then
// fetches. A fetch that was started before that reload is dropped when it
// finishes, so an older workspace's drafts never come back. A save or delete
// made here while a fetch was on its way has already changed the list (its
// callback) and the cache: the fetch then shows the cache, not its list.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "app/session.h"
#include "base/error.h"
#include "reactive/runtime.h"
#include "app/social/drafts.h"

namespace tv {

// Where the drafts come from; the defaults are the real ones.
struct DraftsSource {
  std::function<std::vector<Draft>()> read_cache = read_drafts_cache;
  // Blocking: runs on the blocking pool.
  std::function<base::Result<std::vector<Draft>>(const Session&)> fetch = fetch_drafts;
  std::function<std::uint64_t()> changes_here = drafts_cache_changes;
};

// The root's list, provided to the screens below it that save drafts outside
// the New post dialog (the editor's Publish clip), so that Today and Posts
// show a draft as soon as it is saved there.
struct XDraftsContext {
  rx::Signal<std::vector<Draft>> drafts;
  bool operator==(const XDraftsContext&) const = default;
};

// The initial value of `x_drafts`, read once on the first render.
std::vector<Draft> initial_x_drafts(const DraftsSource& source = {});

// The refresh effect over `session`, and `x_drafts` provided as an
// XDraftsContext; returns the reload for a workspace switch (call it on the
// loop).
std::function<void()> use_x_drafts(rx::Cx& cx, rx::Signal<std::optional<Session>> session,
                                   rx::Signal<std::vector<Draft>> x_drafts,
                                   DraftsSource source = {});

}  // namespace tv
