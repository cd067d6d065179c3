/*
 * Remembers, in one JSON record per video, which stage failed last, how often in a row and for
 * which file identity. Noting a failure reads the old record to decide whether the run continues,
 * then replaces it. Lookups compare the stored identity with the current one, so a changed file
 * loses its history without the record being deleted. A missing or malformed record counts as no
 * failure.
 */
#include "media/import/stage_failures.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/fs.h"
#include "base/json.h"
#include "base/log.h"
#include "media/library/file_identity.h"
#include "media/metadata_dir.h"

namespace tv {

namespace fs = std::filesystem;
using base::json::Json;

namespace {

fs::path record_path(const fs::path& video) { return metadata_dir_path(video) / "import-failure.json"; }

struct Stored {
  std::string file;
  StageFailure failure;
};

std::optional<Stored> read_record(const fs::path& video) {
  auto text = base::read_file(record_path(video));
  if (!text.ok()) return std::nullopt;
  auto parsed = base::json::parse(*text);
  if (!parsed.ok() || !parsed->is_object()) return std::nullopt;
  const Json& j = *parsed;
  // Presence and type are checked before any value is read, so a damaged record is ignored instead
  // of failing the lookup.
  if (!j.contains("file") || !j["file"].is_string() || !j.contains("stage") ||
      !j["stage"].is_number_unsigned() || !j.contains("count") || !j["count"].is_number_integer())
    return std::nullopt;
  const auto stage = j["stage"].get<std::uint64_t>();
  // Keeps a number above the highest accepted stage from being cast to the enum.
  if (stage > static_cast<std::uint64_t>(ImportStage::ClipTitles)) return std::nullopt;
  Stored s;
  s.file = j["file"].get<std::string>();
  s.failure.stage = static_cast<ImportStage>(stage);
  // Clamped before narrowing to int: 5000 becomes 1000 and -3 becomes 0, so adding one later
  // cannot overflow.
  s.failure.count = static_cast<int>(std::clamp<std::int64_t>(j["count"].get<std::int64_t>(), 0, 1000));
  if (j.contains("error") && j["error"].is_string()) s.failure.error = j["error"].get<std::string>();
  return s;
}

std::string_view stage_label(ImportStage stage) {
  switch (stage) {
    case ImportStage::Downloading: return "Downloading";
    case ImportStage::Scenes: return "Scene detection";
    case ImportStage::Faces: return "Face detection";
    case ImportStage::Transcribing: return "Transcription";
    case ImportStage::Clips: return "Clip creation";
    case ImportStage::ClipTitles: return "Clip naming";
  }
  return "A stage";
}

}  // namespace

void note_stage_failure(const fs::path& video, ImportStage stage, const std::string& error) {
  const auto file = video_file_identity(video);
  if (!file) return;  // the file is gone: nothing left to run again
  StageFailure failure{stage, 1, error};
  // Two failures of Faces give 1, then 2, which reaches the limit. A failure of Scenes in between
  // replaces the record, and the next Faces failure starts at 1 again.
  if (auto earlier = read_record(video); earlier && earlier->file == *file && earlier->failure.stage == stage)
    failure.count = earlier->failure.count + 1;
  const Json j = {{"file", *file},
                  {"stage", static_cast<std::uint64_t>(stage)},
                  {"count", failure.count},
                  {"error", error}};
  if (auto written = base::atomic_write_mkdirs(record_path(video), base::json::to_pretty(j)); !written.ok())
    base::diag("import-status", "failure record err for {}: {}", video.string(), written.error().chain());
  base::diag("import-status", "{} failed ({} in a row) for {}", import_stage_name(stage), failure.count,
             video.string());
}

std::optional<StageFailure> stage_failure(const fs::path& video) {
  auto stored = read_record(video);
  // A video whose identity cannot be had compares as different from any stored one, so it reports
  // no failure.
  if (!stored || stored->file != video_file_identity(video)) return std::nullopt;
  return stored->failure;
}

bool gave_up(const std::optional<StageFailure>& failure) {
  return failure && failure->count >= kStageRunsBeforeGivingUp;
}

std::string gave_up_text(const StageFailure& failure) {
  return fmt::format("{} failed {} times, so it is not run again: {}", stage_label(failure.stage),
                     failure.count, failure.error);
}

}  // namespace tv
