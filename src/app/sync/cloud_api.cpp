/*
 * Turns the sync endpoints' JSON into checked records and back. A request such as fetch_sync_rows
 * builds a compact body and sends it through post_sync_call, which alone deals with the stop, the
 * session and the HTTP status. The reply then goes to a parse function, which reads a private
 * reply record through the read_json overloads, drops entries with an unsafe relpath and hands on
 * the inner list. The parse functions do no network work, and content_type_for is a plain table
 * lookup.
 */
#include "app/sync/cloud_api.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <optional>

#include "app/backend/backend_url.h"
#include "app/backend/rest.h"
#include "app/backend/signed_put.h"
#include "app/backend/token_refresh.h"
#include "app/sync/sync_status.h"
#include "app/session.h"
#include "app/sync/relpaths.h"
#include "app/sync/sign_out_stop.h"
#include "base/clock.h"
#include "base/json.h"
#include "base/log.h"

namespace tv {

// Readers and writers of the public records, found by argument lookup.
void read_json(const base::json::Obj& o, SyncRow& r) {
  // Only the path is required: a row without one fails the read, while the other fields may be
  // absent.
  o.req("relpath", r.relpath);
  o.opt("size", r.size);
  o.opt("updated_at_ms", r.updated_at_ms);
  o.opt("deleted", r.deleted);
}

void read_json(const base::json::Obj& o, PresignGet& g) {
  o.req("relpath", g.relpath);
  o.req("url", g.url);
}

void read_json(const base::json::Obj& o, PresignUpload& u) {
  o.req("relpath", u.relpath);
  o.req("url", u.url);
  o.opt("headers", u.headers);
}

void write_json(base::json::Writer& w, const PresignFile& f) {
  w.begin_object()
      .field("relpath", f.relpath)
      .field("size", f.size)
      .field("content_type", f.content_type)
      .end_object();
}

namespace {

using Json = base::json::Json;

// The private reply records mirror the outer JSON object of each reply; the parse functions unwrap
// them, so callers see just the list or map inside.
struct RowsResp {
  std::vector<SyncRow> rows;
};
struct PresignGetResp {
  std::vector<PresignGet> downloads;
};
struct PresignResp {
  std::vector<PresignUpload> uploads;
};
struct RowStamp {
  std::string relpath;
  std::int64_t updated_at_ms = 0;
};
struct UpsertResp {
  std::vector<RowStamp> rows;
};

void read_json(const base::json::Obj& o, RowsResp& r) {
  o.req("rows", r.rows);
}

void read_json(const base::json::Obj& o, PresignGetResp& r) {
  o.req("downloads", r.downloads);
}

void read_json(const base::json::Obj& o, PresignResp& r) {
  o.req("uploads", r.uploads);
}

void read_json(const base::json::Obj& o, RowStamp& r) {
  // Both fields are required, so the zero default of a missing stamp is never taken for a real
  // one.
  o.req("relpath", r.relpath);
  o.req("updated_at_ms", r.updated_at_ms);
}

void read_json(const base::json::Obj& o, UpsertResp& r) {
  // Optional here, unlike the lists of the other replies: a reply without `rows` still parses and
  // gives no stamps.
  o.opt("rows", r.rows);
}

// Folds A to Z alone, whatever the locale: 'M' (77) becomes 'm' (109), and other bytes must match
// exactly.
bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Drops the entries whose relpath could leave the workspace folder.
template <class T>
void keep_safe(std::vector<T>& items, std::string_view what) {
  // Works on any record with a `relpath`. One bad entry costs only itself, not the whole reply;
  // its path is quoted for the log because it comes from the network.
  std::erase_if(items, [&](const T& item) {
    if (is_safe_relpath(item.relpath)) return false;
    base::diag("sync", "ignoring {} with an unsafe relpath: {}", what,
               base::json::quote(item.relpath));
    return true;
  });
}

// The parser's own error is dropped here; each caller decides what an unreadable reply means to
// it.
template <class Resp>
std::optional<Resp> read_reply(std::string_view body) {
  auto parsed = base::json::read_record<Resp>(body);
  if (!parsed.ok()) return std::nullopt;
  return std::move(parsed).value();
}

}  // namespace

// Returns the body of a 2xx reply and an error for everything else. `on_reply` may be empty; it
// runs on this thread before the return, and not at all when the call ends without a reply.
base::Result<std::string> post_sync_call(
    std::string_view path, std::string_view what, std::string body,
    const std::function<void(int status, std::int64_t ms)>& on_reply) {
  // Between the sign-out's stop and its wipe the session is still on disk:
  // no call of sync's may carry it to the backend once sync was stopped. The
  // call is a section of its own, so a call already past this check when
  // the stop begins is waited for, and reaches the backend before the
  // device is revoked.
  SyncWriteSection section;
  if (!section.allowed()) return base::Error("sync stopped");
  auto session = load_session();
  if (!session) return base::Error("not signed in");
  const std::int64_t started = base::clock().mono_ms();
  auto resp = api_request_with_refresh("POST", backend_endpoint(path), *session, body);
  if (!resp.ok()) return resp.error();
  // A refused session stops every call of sync's: the status says so.
  note_session_reply(resp->status);
  // Called before the status is judged, so a refusal such as 404 is reported too. The time spans
  // the whole api_request_with_refresh call.
  if (on_reply) on_reply(resp->status, base::clock().mono_ms() - started);
  // What the backend says went wrong, as the status line shows it: its
  // reason, not its JSON.
  if (resp->status < 200 || resp->status > 299)
    return base::Error(fmt::format("{} {}: {}", what, resp->status, api_error_text(resp->body)));
  // A member of a local is not moved implicitly on return; without the move the body would be
  // copied.
  return std::move(resp->body);
}

base::Result<std::vector<SyncRow>> parse_rows_reply(std::string_view body) {
  auto resp = read_reply<RowsResp>(body);
  if (!resp) return base::Error("parse sync/rows response");
  keep_safe(resp->rows, "row");
  return std::move(resp->rows);
}

base::Result<std::vector<PresignGet>> parse_presign_get_reply(std::string_view body) {
  auto resp = read_reply<PresignGetResp>(body);
  if (!resp) return base::Error("parse presign-get response");
  keep_safe(resp->downloads, "download address");
  return std::move(resp->downloads);
}

base::Result<std::vector<PresignUpload>> parse_presign_reply(std::string_view body) {
  auto resp = read_reply<PresignResp>(body);
  if (!resp) return base::Error("parse presign response");
  keep_safe(resp->uploads, "upload address");
  // Runs after keep_safe, so only the headers of entries that stay are filtered.
  for (auto& upload : resp->uploads) keep_sendable(upload.headers);
  return std::move(resp->uploads);
}

// Has no error result: an unreadable reply gives an empty map, just like one without rows. If a
// path appears twice, the later stamp wins.
RowStamps parse_upsert_reply(std::string_view body) {
  auto resp = read_reply<UpsertResp>(body);
  if (!resp) return {};
  keep_safe(resp->rows, "row stamp");
  RowStamps stamps;
  for (auto& r : resp->rows) stamps[std::move(r.relpath)] = r.updated_at_ms;
  return stamps;
}

base::Result<std::vector<SyncRow>> fetch_sync_rows(std::string_view workspace_id) {
  base::json::Writer w(base::json::Style::Compact);
  w.begin_object().field("workspace_uuid", workspace_id).end_object();
  auto body = post_sync_call("/api/sync/rows", "sync/rows", w.take());
  if (!body.ok()) return body.error();
  return parse_rows_reply(*body);
}

base::Result<std::vector<PresignGet>> presign_downloads(std::string_view workspace_id,
                                                        const std::vector<std::string>& relpaths) {
  base::json::Writer w(base::json::Style::Compact);
  w.begin_object().field("workspace_uuid", workspace_id).field("relpaths", relpaths).end_object();
  auto body = post_sync_call("/api/workspaces/sync/presign-get", "presign-get", w.take());
  if (!body.ok()) return body.error();
  return parse_presign_get_reply(*body);
}

base::Result<std::vector<PresignUpload>> presign_uploads(std::string_view workspace_id,
                                                         const std::vector<PresignFile>& files,
                                                         int* status) {
  base::json::Writer w(base::json::Style::Compact);
  w.begin_object().field("workspace_uuid", workspace_id).field("files", files).end_object();
  // Zero stays when no reply came (sync stopped, not signed in, request failed), so the caller can
  // tell that from a refusal by status.
  if (status) *status = 0;
  auto body = post_sync_call("/api/workspaces/sync/presign", "presign", w.take(),
                   [&](int replied, std::int64_t ms) {
                     if (status) *status = replied;
                     base::diag("sync", "presign {} file(s) for {}: status={} in {}ms",
                                files.size(), workspace_id, replied, ms);
                   });
  if (!body.ok()) return body.error();
  return parse_presign_reply(*body);
}

// Goes by the end of the path alone, not the file's content: "clips/A.MP4" gives video/mp4, and an
// unlisted or missing suffix gives the general binary type. Every suffix starts with its only dot,
// so no entry can shadow another and their order is free.
std::string content_type_for(std::string_view relpath) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 17> kTypes = {{
      {".mp4", "video/mp4"},
      {".mov", "video/quicktime"},
      {".webm", "video/webm"},
      {".mkv", "video/x-matroska"},
      {".m4a", "audio/mp4"},
      {".mp3", "audio/mpeg"},
      {".wav", "audio/wav"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".webp", "image/webp"},
      {".gif", "image/gif"},
      {".json", "application/json"},
      {".md", "text/markdown"},
      {".txt", "text/plain"},
      {".srt", "application/x-subrip"},
      {".vtt", "text/vtt"},
  }};
  for (const auto& [suffix, type] : kTypes) {
    // The length check must come first: for "a.b" and ".mp4" the unsigned 3 - 4 would wrap to a
    // huge position and substr would throw.
    if (relpath.size() >= suffix.size() &&
        ascii_iequals(relpath.substr(relpath.size() - suffix.size()), suffix))
      return std::string(type);
  }
  return "application/octet-stream";
}

}  // namespace tv
