#pragma once
// X drafts on the backend, and the workspace's copies of the drafts and the
// connected X accounts that screens show before the network answers. The
// REST calls block; the cache calls never fail towards the caller.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/session.h"
#include "app/social/x_client.h"
#include "base/error.h"
#include "base/json.h"

namespace tv {

// One saved X post draft.
struct Draft {
  std::string id;
  std::string x_account_id;
  std::string text;
  std::vector<std::string> image_keys;
  std::optional<std::string> video_key;
  std::string created_at;
  std::string updated_at;

  bool operator==(const Draft&) const = default;
};
void read_json(const base::json::Obj& o, Draft& out);
void write_json(base::json::Writer& w, const Draft& d);

// The backend's drafts of the current workspace, written to the cache. A
// list asked for before a save or delete of this program was answered may
// lack that change: it is asked for again rather than written over it.
base::Result<std::vector<Draft>> fetch_drafts(const Session& session);

// Moves with every change a save or delete makes to the drafts cache: a list
// taken before it moved may be older than the cache.
std::uint64_t drafts_cache_changes();

// Creates (no `draft_id`) or updates a draft; the saved draft is merged into
// the cache.
base::Result<Draft> save_draft(const Session& session, std::string_view x_account_id,
                               std::string_view text, const std::vector<std::string>& image_keys,
                               const std::optional<std::string>& draft_id);

// Deletes a draft; on success it leaves the cache too.
base::Status delete_draft(const Session& session, std::string_view draft_id);

// The current workspace's cached drafts; empty when none, signed out or damaged.
std::vector<Draft> read_drafts_cache();
void write_drafts_cache(const std::vector<Draft>& drafts);

// The current workspace's cached X accounts; empty when none.
std::vector<XAccount> read_accounts_cache();
void write_accounts_cache(const std::vector<XAccount>& accounts);

// The folder holding both caches, created on demand; nothing when signed out.
std::optional<std::filesystem::path> posts_cache_dir();

// --- pieces, exposed for tests ---

// The readers of 200 replies: "parse drafts response", "parse save-draft response".
base::Result<std::vector<Draft>> parse_drafts_reply(std::string_view body);
base::Result<Draft> parse_saved_draft_reply(std::string_view body);

}  // namespace tv
