/*
 * Keeps the backend's drafts and a JSON copy of them in the workspace's folder in step. A save or
 * delete goes to the backend first and touches the cache only after it succeeds, in a
 * read-change-write under the file's lock that also moves a process-wide counter. A fetch notes
 * that counter before its request and compares it under the same lock before replacing the file,
 * so a list older than a local change is not written over it. Cache trouble does not fail the REST
 * calls: unreadable lists come back empty, and failed writes are logged.
 */
#include "app/social/drafts.h"

#include <algorithm>
#include <atomic>
#include <system_error>

#include "app/backend/backend_url.h"
#include "app/backend/token_refresh.h"
#include "app/social/social_rest.h"
#include "app/workspaces.h"
#include "base/fs.h"
#include "base/log.h"

namespace tv {
namespace {

namespace fs = std::filesystem;
using base::json::Json;

constexpr std::string_view kDraftsFile = "drafts.json";
constexpr std::string_view kAccountsFile = "accounts.json";

struct DraftsResponse {
  std::vector<Draft> drafts;
};
void read_json(const base::json::Obj& o, DraftsResponse& out) {
  o.req("drafts", out.drafts);
}

struct DraftResponse {
  Draft draft;
};
void read_json(const base::json::Obj& o, DraftResponse& out) {
  o.req("draft", out.draft);
}

// Resolved anew on each call, so the path follows the current workspace; nothing when its folder
// can't be found or created.
std::optional<fs::path> cache_file(std::string_view name) {
  auto dir = posts_cache_dir();
  if (!dir) return std::nullopt;
  return *dir / name;
}

// A damaged, missing or unreadable cache is an empty one: the next load
// writes it again from the backend's list.
template <class T>
std::vector<T> read_list(const fs::path& file) {
  auto bytes = base::read_file(file);
  if (!bytes) return {};
  auto list = base::json::read_record<std::vector<T>>(*bytes);
  if (!list) return {};
  return std::move(*list);
}

// Whole-file replacement, so a reader or a second writer never meets half a
// file; callers changing the list hold the file's lock across read and write.
template <class T>
void write_list(const fs::path& file, const std::vector<T>& list, std::string_view failure) {
  auto written = base::atomic_write(file, base::json::to_pretty(list));
  if (!written) {
    const auto& causes = written.error().causes();
    // The last cause is logged when there is one, else the error's own message.
    base::diag("drafts", "{}: {}", failure,
               causes.empty() ? written.error().message() : causes.back());
  }
}

constexpr std::string_view kDraftsWriteFailed = "cache write failed";
constexpr std::string_view kAccountsWriteFailed = "accounts cache write failed";

template <class T>
std::vector<T> read_cache(std::string_view name) {
  auto file = cache_file(name);
  if (!file) return {};
  return read_list<T>(*file);
}

// Replaces the whole list without moving `drafts_changed_here`, so a fetch under way does not
// count this write as a change.
template <class T>
void write_cache(std::string_view name, const std::vector<T>& list, std::string_view failure) {
  auto file = cache_file(name);
  if (!file) return;
  auto lock = base::lock_path(*file);
  write_list(*file, list, failure);
}

// Atomic because `drafts_cache_changes` reads it without the file's lock. One count serves all
// workspaces; a change in another one merely costs a fetch one more request.
std::atomic<std::uint64_t> drafts_changed_here{0};

// Reads the drafts cache, changes it and writes it back under its lock.
template <class Change>
void change_drafts_cache(Change change) {
  auto file = cache_file(kDraftsFile);
  if (!file) return;
  auto lock = base::lock_path(*file);
  std::vector<Draft> drafts = read_list<Draft>(*file);
  change(drafts);
  write_list(*file, drafts, kDraftsWriteFailed);
  // Moved while the lock is still held: a fetch comparing under that lock sees the rewritten file
  // and the new count together, or neither.
  ++drafts_changed_here;
}

// How often a list is asked for again while saves and deletes keep landing
// during the request; past that the cache, which holds them, is the answer.
constexpr int kDraftsFetchAttempts = 3;

}  // namespace

base::Result<std::vector<Draft>> parse_drafts_reply(std::string_view body) {
  auto read = read_reply<DraftsResponse>(body, "parse drafts response");
  if (!read) return read.error();
  return std::move(read->drafts);
}

base::Result<Draft> parse_saved_draft_reply(std::string_view body) {
  auto read = read_reply<DraftResponse>(body, "parse save-draft response");
  if (!read) return read.error();
  return std::move(read->draft);
}

// Reads both the backend's replies and the cache file, so a newly required member would make
// existing cache files read as empty lists.
void read_json(const base::json::Obj& o, Draft& out) {
  o.req("id", out.id);
  o.req("x_account_id", out.x_account_id);
  o.req("text", out.text);
  o.opt("image_keys", out.image_keys);
  o.opt("video_key", out.video_key);
  o.req("created_at", out.created_at);
  o.req("updated_at", out.updated_at);
}

// The member names must match `read_json`, which reads this output back from the cache.
void write_json(base::json::Writer& w, const Draft& d) {
  w.begin_object();
  w.field("id", d.id).field("x_account_id", d.x_account_id).field("text", d.text);
  w.field("image_keys", d.image_keys).field("video_key", d.video_key);
  w.field("created_at", d.created_at).field("updated_at", d.updated_at);
  w.end_object();
}

std::uint64_t drafts_cache_changes() {
  return drafts_changed_here.load();
}

base::Result<std::vector<Draft>> fetch_drafts(const Session& session) {
  // Ends only through the returns inside. If the count is 4 before the request and a save makes it
  // 5 meanwhile, the list is dropped and the next round starts from 5.
  for (int attempt = 1;; ++attempt) {
    // Must be read before the request goes out; read afterwards, it would hide a change that the
    // reply lacks.
    const std::uint64_t changes_before = drafts_cache_changes();
    auto body = call_for_200("GET", workspace_query_url("/api/x/drafts"), session, std::nullopt,
                             "Couldn't load drafts (HTTP {}).");
    if (!body) return body.error();
    auto drafts = parse_drafts_reply(*body);
    if (!drafts) return drafts.error();
    auto file = cache_file(kDraftsFile);
    // Without a cache folder there is nothing to protect, so the reply is returned as it came.
    if (!file) return drafts;
    // Checked under the lock the savers change the cache under: a save
    // answered after the list was sent is either seen here or made after
    // this write, on top of it.
    auto lock = base::lock_path(*file);
    if (drafts_cache_changes() == changes_before) {
      write_list(*file, *drafts, kDraftsWriteFailed);
      return drafts;
    }
    // Earlier attempts fall out of the loop body here, which releases the lock before the next
    // request, so savers don't wait on the network.
    if (attempt == kDraftsFetchAttempts) return read_list<Draft>(*file);
  }
}

base::Result<Draft> save_draft(const Session& session, std::string_view x_account_id,
                               std::string_view text, const std::vector<std::string>& image_keys,
                               const std::optional<std::string>& draft_id) {
  Json ask = {{"image_keys", image_keys},
               {"text", std::string(text)},
               {"video_key", nullptr},
               {"workspace_uuid", current_workspace_id()},
               {"x_account_id", std::string(x_account_id)}};
  // Without an id the member is left out altogether, not sent as null.
  if (draft_id) ask["id"] = *draft_id;
  auto body = call_for_200("POST", backend_endpoint("/api/x/drafts"), session,
                           base::json::to_compact(ask), "Couldn't save draft (HTTP {}).");
  if (!body) return body.error();
  auto read = parse_saved_draft_reply(*body);
  if (!read) return read.error();
  // The cache takes the backend's version, with its id and timestamps, not the arguments.
  const Draft& saved = *read;
  change_drafts_cache([&](std::vector<Draft>& drafts) {
    auto same = std::find_if(drafts.begin(), drafts.end(),
                             [&](const Draft& d) { return d.id == saved.id; });
    // A known id keeps its place and a new one goes to the front: with a, b cached, saving b
    // leaves the order a, b, while saving c gives c, a, b.
    if (same != drafts.end())
      *same = saved;
    else
      drafts.insert(drafts.begin(), saved);
  });
  return read;
}

base::Status delete_draft(const Session& session, std::string_view draft_id) {
  const Json ask = {{"id", std::string(draft_id)}, {"workspace_uuid", current_workspace_id()}};
  auto done = call_for_200("DELETE", backend_endpoint("/api/x/drafts"), session,
                           base::json::to_compact(ask), "Couldn't delete draft (HTTP {}).");
  if (!done) return done.error();
  // An id missing from the cache leaves the list as it was, but the file is still rewritten and
  // the counter moves.
  change_drafts_cache([&](std::vector<Draft>& drafts) {
    std::erase_if(drafts, [&](const Draft& d) { return d.id == draft_id; });
  });
  return base::ok_status();
}

std::vector<Draft> read_drafts_cache() {
  return read_cache<Draft>(kDraftsFile);
}

void write_drafts_cache(const std::vector<Draft>& drafts) {
  write_cache(kDraftsFile, drafts, kDraftsWriteFailed);
}

std::vector<XAccount> read_accounts_cache() {
  return read_cache<XAccount>(kAccountsFile);
}

void write_accounts_cache(const std::vector<XAccount>& accounts) {
  write_cache(kAccountsFile, accounts, kAccountsWriteFailed);
}

std::optional<fs::path> posts_cache_dir() {
  auto workspace = workspace_dir();
  if (!workspace) return std::nullopt;
  fs::path dir = *workspace / "posts";
  // The error code overload turns a failure into an empty result instead of an exception; a folder
  // that already exists is no error.
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return std::nullopt;
  return dir;
}

}  // namespace tv
