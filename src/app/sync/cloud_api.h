#pragma once
// The backend calls of workspace sync that read the cloud's view of a
// workspace or ask for presigned addresses. Every relpath in a reply passes
// is_safe_relpath; a row or address naming anything else is dropped (and
// logged), never joined to a folder.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/backend/signed_put.h"
#include "base/error.h"

namespace tv {

struct SyncRow {
  std::string relpath;
  std::uint64_t size = 0;
  std::int64_t updated_at_ms = 0;
  bool deleted = false;
};

struct PresignGet {
  std::string relpath;
  std::string url;
};

struct PresignFile {
  std::string relpath;
  std::uint64_t size = 0;
  std::string content_type;
};

struct PresignUpload {
  std::string relpath;
  std::string url;
  // Those a PUT may carry as given (keep_sendable).
  SignedPutHeaders headers;
};

// One authorised POST of a JSON body to a backend path. Errors: "not signed
// in", the request wrapper's, "<what> <status>: <reason>" outside 2xx (the
// reply's "error" text, else the start of its body).
// `on_reply` sees the status and the milliseconds the call took.
base::Result<std::string> post_sync_call(
    std::string_view path, std::string_view what, std::string body,
    const std::function<void(int status, std::int64_t ms)>& on_reply = {});

// Rows of the workspace, live and deleted, in reply order. Errors: "not
// signed in", the request wrapper's, "sync/rows <status>: <body>",
// "parse sync/rows response".
base::Result<std::vector<SyncRow>> fetch_sync_rows(std::string_view workspace_id);

// Presigned GET addresses. Errors: "not signed in", the wrapper's,
// "presign-get <status>: <body>", "parse presign-get response".
base::Result<std::vector<PresignGet>> presign_downloads(std::string_view workspace_id,
                                                        const std::vector<std::string>& relpaths);

// Presigned PUT addresses. Errors: "not signed in", the wrapper's,
// "presign <status>: <body>", "parse presign response". `status`, when
// given, receives the reply's status (0 without a reply).
base::Result<std::vector<PresignUpload>> presign_uploads(std::string_view workspace_id,
                                                         const std::vector<PresignFile>& files,
                                                         int* status = nullptr);

// The "Content-Type" a file is presigned with, by its extension.
std::string content_type_for(std::string_view relpath);

// Row stamps an upsert reply tells: relpath -> `updated_at_ms`. The reply is
// optional (a backend may say nothing, and the report does not depend on
// it), so any other shape gives no stamps; unsafe relpaths are dropped.
using RowStamps = std::map<std::string, std::int64_t>;
RowStamps parse_upsert_reply(std::string_view body);

// The reply readers, for tests and fuzzing. Nothing when the body has the
// wrong shape (duplicate keys included); unsafe relpaths are dropped.
base::Result<std::vector<SyncRow>> parse_rows_reply(std::string_view body);
base::Result<std::vector<PresignGet>> parse_presign_get_reply(std::string_view body);
base::Result<std::vector<PresignUpload>> parse_presign_reply(std::string_view body);

}  // namespace tv
