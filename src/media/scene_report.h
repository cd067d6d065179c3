#pragma once
// "metadata/scenes.json" of a video: its duration and frame size and the start
// of every scene with the face seen in it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"

namespace tv {

inline constexpr std::uint32_t kSceneSchemaVersion = 2;

struct Face {
  float x = 0, y = 0, w = 0, h = 0;
  float score = 0;

  bool operator==(const Face&) const = default;
};

struct Scene {
  double start = 0.0;
  std::optional<Face> face;

  bool operator==(const Scene&) const = default;
};

struct SceneReport {
  std::uint32_t schema_version = 0;
  double duration = 0.0;
  std::uint32_t source_width = 0;
  std::uint32_t source_height = 0;
  std::vector<Scene> scenes;

  bool operator==(const SceneReport&) const = default;
};

void read_json(const base::json::Obj& o, Face& f);
void write_json(base::json::Writer& w, const Face& f);
void read_json(const base::json::Obj& o, Scene& s);
void write_json(base::json::Writer& w, const Scene& s);
void read_json(const base::json::Obj& o, SceneReport& r);
void write_json(base::json::Writer& w, const SceneReport& r);

base::Result<SceneReport> parse_scene_report(std::string_view bytes);
std::string serialize_scene_report(const SceneReport& report);

// "scenes.json" in the video's metadata folder (`metadata_dir_path`).
std::filesystem::path scene_report_path(const std::filesystem::path& video);

// The report of the current schema, or nothing (missing, damaged or of another
// schema version, the last with a "[scenes] cache invalid" line).
std::optional<SceneReport> read_scene_report(const std::filesystem::path& video);

}  // namespace tv
