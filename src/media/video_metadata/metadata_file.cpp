/*
 * Reads and updates the label-to-text object kept beside a video. Reading gives a list of trimmed
 * string members, and saving reads that same list under a lock, changes or adds one entry, and
 * writes the whole object back. Labels are matched without regard to ASCII case on both paths, so
 * a lookup finds the entry that a save replaced.
 */
#include "media/video_metadata/metadata_file.h"

#include <system_error>

#include "app/record_file.h"
#include "base/fs.h"
#include "base/json.h"
#include "base/unicode.h"
#include "media/metadata_dir.h"

namespace tv {

namespace fs = std::filesystem;
using base::json::Json;

namespace {

// Bytes outside A to Z are compared as they are, so accented letters must match exactly.
bool label_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::vector<std::pair<std::string, std::string>> read_entries_at(const fs::path& path) {
  std::vector<std::pair<std::string, std::string>> entries;
  // Each failure below returns the still empty list, so callers cannot tell a damaged file from a
  // missing one.
  auto text = base::read_file(path);
  if (!text.ok() || !base::text::is_valid_utf8(*text)) return entries;
  auto doc = base::json::parse(*text);
  if (!doc.ok() || !doc->is_object()) return entries;
  // Json objects keep their members sorted by name, byte for byte.
  for (auto it = doc->begin(); it != doc->end(); ++it)
    if (it->is_string())
      entries.emplace_back(it.key(), std::string(base::text::trim(it->get_ref<const std::string&>())));
  return entries;
}

bool is_json_object(std::string_view stored) {
  auto doc = base::json::parse(stored);
  return doc.ok() && doc->is_object();
}

}  // namespace

fs::path metadata_json_path(const fs::path& video) {
  return metadata_dir_path(video) / "metadata.json";
}

std::vector<std::pair<std::string, std::string>> read_video_metadata(const fs::path& video) {
  return read_entries_at(metadata_json_path(video));
}

std::string metadata_entry_text(const std::vector<std::pair<std::string, std::string>>& entries,
                                MetadataField field) {
  // Entries come in byte order, so with both "SUMMARY" and "Summary" present the upper-case one
  // wins.
  for (const auto& [label, text] : entries)
    if (label_iequal(label, metadata_field_label(field))) return text;
  return {};
}

base::Status save_metadata_entry(const fs::path& video, MetadataField field,
                                 std::string_view text) {
  const fs::path path = metadata_json_path(video);
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);  // the write reports a real problem
  // Held from before the read until after the write. Reading outside the lock would let two savers
  // start from the same old list, and the later write would undo the earlier one.
  auto lock = base::lock_path(path);
  auto entries = read_entries_at(path);
  const std::string_view label = metadata_field_label(field);
  bool replaced = false;
  for (auto& [name, value] : entries) {
    if (label_iequal(name, label)) {
      value = std::string(text);
      replaced = true;
      // Stops at the first match, the same entry metadata_entry_text returns.
      break;
    }
  }
  if (!replaced) entries.emplace_back(std::string(label), std::string(text));
  Json doc = Json::object();
  // Trimmed on writing as well, so the stored text equals what a later read gives.
  for (const auto& [name, value] : entries) doc[name] = std::string(base::text::trim(value));
  return save_record_file(path, base::json::to_pretty(doc), is_json_object);
}

}  // namespace tv
