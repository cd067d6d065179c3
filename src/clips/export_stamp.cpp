/*
 * Records an uploaded export's storage key in its clip's exports.json, in one locked update that
 * either changes a matching record or appends a new one.
 */
#include "clips/export_stamp.h"

#include <string>

#include "clips/exports.h"

namespace tv {

base::Status stamp_export_storage_key(std::string_view video_uuid, std::string_view clip_uuid,
                                      const std::filesystem::path& export_file, std::string_view key) {
  const std::string relpath = export_relpath(export_file.string());
  // Taken before the file's lock: it runs a child process.
  const std::string now = utc_timestamp_now();
  return update_exports_file(video_uuid, clip_uuid, [&](ExportsFile& file) {
    // Stored paths are reduced to the same relative form before comparing, so an older absolute
    // record still matches.
    for (ExportRecord& r : file.exports)
      if (export_relpath(r.path) == relpath) {
        r.wasabi_key = std::string(key);
        return true;
      }
    file.exports.push_back(ExportRecord{ExportFormat::Horizontal, relpath, now, std::string(key)});
    return true;
  });
}

}  // namespace tv
