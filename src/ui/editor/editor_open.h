#pragma once
// What the editor works out when it opens a clip and on each render of its
// header: the format it opens on, the titles, the transcript words.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "clips/clip_params.h"
#include "clips/clip_record.h"
#include "ui/editor/editor_state.h"

namespace tv {

// The clip's own last format wins; else the workspace's last chosen one
// (stored by name) becomes both `format` and `latest_format`; else the
// stored `format` stays. In memory only.
ClipParameters params_for_opening(ClipParameters stored,
                                  const std::optional<std::string>& workspace_latest_format);

// The clip's title unless absent or blank, else "Untitled clip".
std::string editor_clip_title(const Clip& clip);
// The video's stored title unless blank, else its original file name; with
// no readable record the path's last component, or "Untitled video".
std::string editor_video_title(const std::filesystem::path& video);

// The "words" of a transcript file's text; damaged text gives none.
std::vector<SourceWord> parse_source_words(std::string_view text);
// The words of the video's transcript.json; none when missing or damaged.
std::vector<SourceWord> read_source_words(const std::filesystem::path& video);

}  // namespace tv
