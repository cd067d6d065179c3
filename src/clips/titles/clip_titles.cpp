/*
 * Turns clip text into saved titles with one model call per clip. A full pass collects the clips
 * without a title, hands them to worker threads in batches, and saves the answers from the calling
 * thread, reporting progress as it goes. The import stage wraps such a pass and then records on
 * the video whether the stage is done or why the import ended. Retitling a single clip uses the
 * same call and save steps without workers. A failed call or save is logged and does not end the
 * pass.
 */
#include "clips/titles/clip_titles.h"

#include <vector>

#include "app/backend/chat.h"
#include "base/fs.h"
#include "base/log.h"
#include "base/unicode.h"
#include "clips/clip_update.h"
#include "clips/fan_out.h"
#include "clips/subtitles_file.h"
#include "clips/titles/clip_title_prompts.h"
#include "media/import/import_ended.h"
#include "media/import_status.h"
#include "media/lang_prompt/video_title.h"
#include "media/library/folders.h"
#include "media/library/video_info.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kExcerptChars = 4000;
// Bounds the model calls in flight, because a batch finishes before the next one starts: 12
// untitled clips run as 5, 5 and 2.
constexpr std::size_t kBatchSize = 5;

// Titles one batch on worker threads that only make the call. Nothing when a
// worker could not be started (the caller stops there).
std::optional<std::vector<std::optional<std::string>>> title_batch(
    const std::vector<const Clip*>& batch, const std::optional<std::string>& language) {
  // The work holds the language by reference and the clips by pointer, so both must outlive the
  // workers; generate_for_video keeps them alive for the whole pass.
  std::function<std::optional<std::string>(const Clip* const&)> work =
      [&language](const Clip* const& clip) { return generate_clip_title(clip->text, language); };
  // The two levels of optional mean different things: an empty outer value says a thread could not
  // be started, an empty inner one that this clip got no title. The caller matches titles to clips
  // by index, so each result needs an entry, even a failed one.
  try {
    std::vector<std::optional<std::string>> titles;
    // A worker that crashed counts as no title.
    for (auto& result : fan_out(batch, work)) titles.push_back(result ? *result : std::nullopt);
    return titles;
  } catch (const std::system_error&) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<std::string> video_language_for_uuid(std::string_view video_uuid) {
  auto video = video_path_for_uuid(video_uuid);
  if (!video) return std::nullopt;
  auto info = read_video_info(*video);
  if (!info) return std::nullopt;
  return info->language;
}

std::string clip_title_user_text(std::string_view clip_text,
                                 std::optional<std::string_view> language) {
  std::string body = strip_prompt_header(clip_title_prompt_document(language));
  const std::string_view excerpt = base::text::take_chars(clip_text, kExcerptChars);
  constexpr std::string_view kPlaceholder = "{transcript}";
  // The search resumes behind the inserted excerpt, so a clip whose own text contains
  // "{transcript}" is not expanded again, which could otherwise loop forever. With the placeholder
  // at 100 and a 40-byte excerpt, the next search starts at 140.
  for (auto at = body.find(kPlaceholder); at != std::string::npos;
       at = body.find(kPlaceholder, at + excerpt.size()))
    body.replace(at, kPlaceholder.size(), excerpt);
  return body;
}

std::optional<std::string> generate_clip_title(std::string_view clip_text,
                                               std::optional<std::string_view> language) {
  const std::string prompt = pick_prompt_for_lang("clip_title", language);
  auto reply = chat_simple("clip-title", prompt, "", clip_title_user_text(clip_text, language));
  if (!reply) {
    base::diag("clip-title", "llm err: {}", reply.error().chain());
    return std::nullopt;
  }
  std::string title = video_title::clean(*reply);
  // An empty string must not be saved as a title: generate_for_video only tests whether a title is
  // present, so the clip would be skipped by later passes.
  if (title.empty()) return std::nullopt;
  return title;
}

base::Status save_clip_title(std::string_view video_uuid, std::string_view clip_uuid,
                             std::string_view title) {
  auto written = update_clip_json(video_uuid, clip_uuid, [&](Clip& c) { c.title = std::string(title); });
  if (!written) return written.error();
  return {};
}

void generate_for_video(std::string_view video_uuid, const TitleProgressSink& on_progress) {
  // Calling an empty std::function throws, so the wrapper lets callers pass no sink.
  auto report = [&](std::uint64_t done, std::uint64_t total) {
    if (on_progress) on_progress(done, total);
  };
  // Owns the clips that the batches point into, so it must not grow or be reordered once the first
  // batch is built.
  std::vector<Clip> untitled;
  for (auto& clip : list_clips(video_uuid))
    if (!clip.title) untitled.push_back(std::move(clip));
  // Even with nothing to do, the sink hears one report, (0, 0).
  if (untitled.empty()) return report(0, 0);

  const std::uint64_t total = untitled.size();
  const auto language = video_language_for_uuid(video_uuid);
  report(0, total);
  std::uint64_t done = 0;
  for (std::size_t start = 0; start < untitled.size(); start += kBatchSize) {
    std::vector<const Clip*> batch;
    for (std::size_t i = start; i < untitled.size() && i < start + kBatchSize; ++i)
      batch.push_back(&untitled[i]);
    auto titles = title_batch(batch, language);
    // Titles saved from earlier batches stay. Progress stops short of the total, for example at 5
    // of 12 when the second batch cannot start.
    if (!titles) {
      base::diag("clip-title", "could not start a title worker; stopping");
      return;
    }
    for (std::size_t i = 0; i < batch.size(); ++i) {
      if (const auto& title = (*titles)[i]) {
        if (auto saved = save_clip_title(video_uuid, batch[i]->uuid, *title); !saved)
          base::diag("clip-title", "save err: {}", saved.error().chain());
      }
      report(++done, total);
    }
  }
}

void run_clip_titles_stage(std::string video_uuid, fs::path video,
                           base::Sender<std::pair<std::uint64_t, std::uint64_t>> progress) {
  // Cleared before the pass, so that an ending noted earlier does not stand beside the outcome of
  // this one.
  clear_import_ended(video);
  generate_for_video(video_uuid, [&](std::uint64_t done, std::uint64_t total) {
    progress.send({done, total});
  });
  // Ended before the channel closes, so the row that sees it close shows why.
  if (all_clips_titled(video_uuid))
    set_import_stage(video, ImportStage::ClipTitles, StepStatus::done());
  else
    note_import_ended(video, kClipTitlesMissing);
  progress = {};  // closes the channel once no other sender holds it
}

std::optional<Clip> retitle_clip(std::string_view video_uuid, std::string_view clip_uuid) {
  auto clip = read_clip_json(video_uuid, clip_uuid);
  if (!clip) return std::nullopt;
  // A clip that already has a title returns before the language lookup and the model call.
  if (clip->title) return std::move(clip).value();
  auto title = generate_clip_title(clip->text, video_language_for_uuid(video_uuid));
  if (!title) return std::move(clip).value();
  if (auto saved = save_clip_title(video_uuid, clip_uuid, *title); !saved)
    base::diag("clip-title", "save err: {}", saved.error().chain());
  clip->title = std::move(*title);
  return std::move(clip).value();
}

}  // namespace tv
