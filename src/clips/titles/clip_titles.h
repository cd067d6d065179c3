#pragma once
// Titles for clips, written by the language model from each clip's own text
// in its video's language: for the clips of a new import, for an import
// resumed at launch, and for one clip the user made by hand.
//
// Every change of a clip.json here re-reads the file under CLIP_JSON_LOCK
// and changes only the title, so an edit made meanwhile (a trim) survives.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"
#include "base/sender.h"
#include "clips/clip_record.h"

namespace tv {

// The video's language code from its record; nothing without a workspace, a
// readable info.json or a language.
std::optional<std::string> video_language_for_uuid(std::string_view video_uuid);

// The user text of the title call: the language's prompt body with the first
// 4000 characters of the clip's text in place of "{transcript}".
std::string clip_title_user_text(std::string_view clip_text,
                                 std::optional<std::string_view> language);

// One model call; the cleaned title, or nothing when the call fails or the
// reply cleans to nothing.
std::optional<std::string> generate_clip_title(std::string_view clip_text,
                                               std::optional<std::string_view> language);

// (done, total) as the titles of one video are worked through.
using TitleProgressSink = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Titles every clip of the video that has none, at most five model calls at
// a time; the titles of a batch are saved in clip order once the whole batch
// has answered. Reports (0, N), then one step per clip, titled or not.
void generate_for_video(std::string_view video_uuid, const TitleProgressSink& on_progress);

// The title save step: re-reads clip.json under the lock, sets the title and
// writes it back; never creates the clip's folder. Errors: "read {path}",
// "parse {path}", "write {path}" (with their causes), the workspace's error.
base::Status save_clip_title(std::string_view video_uuid, std::string_view clip_uuid,
                             std::string_view title);

// Why an import ends when a titling pass leaves some clip without a title.
inline constexpr const char* kClipTitlesMissing =
    "some clips have no title (the language model did not answer)";

// Thread body of the launch-time resume: one pass of generate_for_video,
// progress pairs on the channel (closed at the end), then the "clip_titles"
// stage done when every clip of the video has a title.
void run_clip_titles_stage(std::string video_uuid, std::filesystem::path video,
                           base::Sender<std::pair<std::uint64_t, std::uint64_t>> progress);

// Titles one clip unless it has a title already; the clip as read (with the
// new title when one came, even if saving it failed), or nothing when its
// clip.json cannot be read.
std::optional<Clip> retitle_clip(std::string_view video_uuid, std::string_view clip_uuid);

}  // namespace tv
