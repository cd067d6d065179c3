#pragma once
// exports.json of a clip: one record per rendered file, with the file's path
// kept relative to the workspace so that it survives a move of the library.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "clips/export_format.h"

namespace tv {

struct ExportRecord {
  ExportFormat format = ExportFormat::Horizontal;
  std::string path;                       // workspace-relative: clips/<video>/<clip>/<file>
  std::string exported_at;                // utc_timestamp_now(); empty when that failed
  std::optional<std::string> wasabi_key;  // storage key once uploaded for posting
  // The code of the subtitles' language burned in ("es"); none in records
  // written before renders knew it, or when it was not known.
  std::optional<std::string> language = std::nullopt;

  bool operator==(const ExportRecord&) const = default;
};

struct ExportsFile {
  std::uint32_t version = 1;
  std::vector<ExportRecord> exports;  // in the order they were added

  bool operator==(const ExportsFile&) const = default;
};

void write_json(base::json::Writer& w, const ExportRecord& v);  // no wasabi_key, language when absent
void read_json(const base::json::Obj& o, ExportRecord& v);
void write_json(base::json::Writer& w, const ExportsFile& v);
void read_json(const base::json::Obj& o, ExportsFile& v);

base::Result<ExportsFile> parse_exports_file(std::string_view text);
std::string serialize_exports_file(const ExportsFile& file);

// The clip's record; nothing when exports.json is missing or unreadable.
std::optional<ExportsFile> read_exports_file(std::string_view video_uuid,
                                             std::string_view clip_uuid);

// The one safe way to change exports.json (render completion, the upload
// stamp, deletion): re-reads it, applies `change` and writes it back, all under
// the file's lock. A missing or unreadable file starts as version 1 with no
// exports (an unreadable one is kept aside before it is replaced). `change`
// returns false to leave the file untouched.
base::Status update_exports_file(std::string_view video_uuid, std::string_view clip_uuid,
                                 const std::function<bool(ExportsFile&)>& change);

// Appends one record, its path stored in relative form.
base::Status append_export_record(std::string_view video_uuid, std::string_view clip_uuid,
                                  ExportRecord record);

// The workspace-relative form of an export path: a path inside the current
// workspace folder loses that folder (by components); other text is cut after
// its first "/clips/" (stored and older records), or kept whole.
std::string export_relpath(std::string_view path);

// The file a stored path names in the current workspace; the text unchanged
// when there is no current workspace.
std::filesystem::path resolve_export_path(std::string_view stored);

// Deletes the file of one export and forgets every record naming it. A file
// outside the current workspace is never deleted. Errors: "write {path}".
base::Status delete_export(std::string_view video_uuid, std::string_view clip_uuid,
                           std::string_view path);

// The current UTC time from `date -u`, as 2024-05-01T12:34:56Z; empty when
// `date` cannot run.
std::string utc_timestamp_now();

}  // namespace tv
