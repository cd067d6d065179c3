#include "media/transcribe/transcribe_job.h"

#include "base/fs.h"
#include "base/json.h"
#include "base/log.h"
#include "media/ffmpeg/demuxer.h"
#include "media/import/stage_failures.h"
#include "media/import_status.h"
#include "media/lang_prompt/language_question.h"
#include "media/library/video_info.h"
#include "media/transcribe/audio_extract.h"
#include "media/transcript_file.h"

namespace tv {
namespace {

namespace fs = std::filesystem;
using base::json::Json;

// A job must stop writing once its video is cancelled or deleted: anything
// written after that would recreate a folder the user removed.
base::Status still_wanted(const fs::path& video, const CancelFlag& cancel) {
  if (cancel && cancel->load()) return base::Error("transcription cancelled");
  auto info = video_info_path(video);
  std::error_code ec;
  if (!info || !fs::is_regular_file(*info, ec))
    return base::make_error("video removed: {}", video.string());
  return base::ok_status();
}

base::Status mark_transcribed(const fs::path& video, const CancelFlag& cancel) {
  TV_TRY(still_wanted(video, cancel));
  set_import_stage(video, ImportStage::Transcribing, StepStatus::done());
  return base::ok_status();
}

const Json* reply_member(const Json& obj, const char* key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

Json member_or_null(const Json& obj, const char* key) {
  const Json* v = reply_member(obj, key);
  return v ? *v : Json(nullptr);
}

base::Status write_no_speech_transcript(const fs::path& video, const CancelFlag& cancel) {
  base::diag("transcribe", "user confirmed no spoken word for {}", video.string());
  TV_TRY(still_wanted(video, cancel));
  const fs::path path = transcript_json_path(video);
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);  // a failure shows in the write
  TV_TRY(base::atomic_write(path, kNoSpeechTranscript));
  return mark_transcribed(video, cancel);
}

// The paragraphs of the final reply: its utterances when it has some, else
// the paragraphs endpoint's (none when that fails).
Json paragraph_source(const std::string& id, const Json& reply,
                      const TranscribeRequestContext& ctx) {
  if (const Json* utterances = reply_member(reply, "utterances");
      utterances && utterances->is_array() && !utterances->empty()) {
    base::diag("transcribe", "using {} utterances as paragraphs", utterances->size());
    return paragraphs_from_utterances(*utterances);
  }
  auto fetched = fetch_transcript_paragraphs(id, ctx);
  if (!fetched) {
    base::diag("transcribe", "paragraphs err: {}", fetched.error().chain());
    return Json(nullptr);
  }
  return std::move(fetched).value();
}

Json transcript_file(const std::string& id, const Json& reply, const Json& source) {
  // Every object is a sorted map, so the keys come out in ascending order.
  return Json{{"transcript_id", id},
              {"audio_duration", member_or_null(reply, "audio_duration")},
              {"language", member_or_null(reply, "language_code")},
              {"text", member_or_null(reply, "text")},
              {"words", read_transcript_words(reply_member(reply, "words"))},
              {"paragraphs", read_transcript_paragraphs(reply_member(source, "paragraphs"))}};
}

void record_detected_language(const fs::path& video, const Json& reply, const CancelFlag& cancel) {
  const Json* code = reply_member(reply, "language_code");
  if (!code || !code->is_string()) return;
  const std::string language = normalize_language_code(code->get<std::string>());
  if (language.empty() || !still_wanted(video, cancel)) return;
  bool changed = false;
  auto saved = update_video_info(video, [&](VideoInfo& info) {
    changed = info.language != language;
    if (changed) info.language = language;
    return changed;
  });
  if (!saved)
    base::diag("transcribe", "save_info language err: {}", saved.error().chain());
  else if (changed)
    base::diag("transcribe", "language -> {}", language);
}

// Nothing to hear, so nothing to transcribe, cut into topics or title: the
// import goes on without those stages rather than failing at every launch.
base::Status skip_stages_needing_words(const fs::path& video, const CancelFlag& cancel) {
  base::diag("transcribe", "no sound stream in {}", video.string());
  TV_TRY(still_wanted(video, cancel));
  const std::string reason(kNoSoundReason);
  for (ImportStage stage : {ImportStage::Transcribing, ImportStage::Clips, ImportStage::ClipTitles})
    set_import_stage(video, stage, StepStatus::skipped(reason));
  return base::ok_status();
}

base::Status extract_audio(const fs::path& video, const fs::path& audio, const CancelFlag& cancel) {
  TV_TRY(still_wanted(video, cancel));
  auto extracted = extract_transcription_audio(video, audio, cancel);
  // A cancel or a removal is no fault of the file.
  if (!extracted && still_wanted(video, cancel))
    note_stage_failure(video, ImportStage::Transcribing, extracted.error().chain());
  TV_TRY(extracted);
  base::diag("transcribe", "audio -> {}", audio.string());
  return base::ok_status();
}

void remove_local_audio(const fs::path& audio) {
  std::error_code ec;
  if (!fs::exists(audio, ec)) return;
  if (fs::remove(audio, ec))
    base::diag("transcribe", "cleaned up audio {}", audio.string());
  else
    base::diag("transcribe", "audio cleanup failed for {}: {}", audio.string(), ec.message());
}

// A cancelled import removes its uploaded audio at once: the backend stops
// recognising audio that is gone (on every core it was using), and the
// upload does not outlive the job that made it.
void withdraw_upload(const std::string& key, TranscribeRequestContext ctx) {
  ctx.cancel = nullptr;  // raised already: the call must still be made
  if (auto removed = delete_uploaded_audio(key, ctx); !removed)
    base::diag("transcribe", "cleanup err for {}: {}", key, removed.error().chain());
}

}  // namespace

base::Status run_transcription_steps(const fs::path& video, const ProgressReporter& report,
                                     const CancelFlag& cancel) {
  auto progress = [&](double f) {
    if (report) report(f);
  };
  const fs::path transcript_path = transcript_json_path(video);
  std::error_code ec;
  if (fs::exists(transcript_path, ec)) return mark_transcribed(video, cancel);

  progress(0.02);
  const TranscribeRequestContext ctx = transcribe_request_context(cancel);

  // Only a complete extraction ever carries this name (it is renamed into
  // place), so a file found here is safe to reuse.
  const fs::path audio = transcription_audio_path(video);
  if (!fs::exists(audio, ec)) {
    // A file that cannot be opened fails in the extraction, which says why.
    if (auto sound = has_sound_stream(video.string()); sound && !*sound)
      return skip_stages_needing_words(video, cancel);
    TV_TRY(extract_audio(video, audio, cancel));
  }

  progress(0.15);
  auto upload = sign_audio_upload(audio, ctx);
  if (!upload) return upload.error();
  progress(0.22);
  TV_TRY(put_audio_to_storage(audio, *upload, cancel));
  progress(0.3);
  base::diag("transcribe", "uploaded to wasabi key={}", upload->key);

  std::optional<std::string> requested;
  if (auto info = read_video_info(video)) requested = info->language;

  progress(0.4);
  auto done = start_and_poll_transcription(upload->get_url, ctx, requested, progress);
  if (!done && !requested && is_language_detection_error(done.error())) {
    base::diag("transcribe", "language detection failed: {}; prompting user", done.error().chain());
    auto answer = ask_video_language(video_display_name(video), cancel);
    if (!answer)
      return base::Error("transcription paused: language not provided (will retry on next launch)");
    if (*answer == "none") return write_no_speech_transcript(video, cancel);
    TV_TRY(still_wanted(video, cancel));
    save_video_language(video, *answer);
    done = start_and_poll_transcription(upload->get_url, ctx, *answer, progress);
  }
  if (!done) {
    if (cancel && cancel->load()) withdraw_upload(upload->key, ctx);
    return done.error();
  }
  const auto& [transcript_id, reply] = *done;

  if (auto cleaned = delete_uploaded_audio(upload->key, ctx); !cleaned)
    base::diag("transcribe", "cleanup err for {}: {}", upload->key, cleaned.error().chain());
  progress(0.92);

  const Json source = paragraph_source(transcript_id, reply, ctx);
  const Json file = transcript_file(transcript_id, reply, source);
  TV_TRY(still_wanted(video, cancel));
  // Written whole or not at all: a torn transcript would pass the "already
  // transcribed" check and fail every reader after it.
  TV_TRY(base::atomic_write_mkdirs(transcript_path, base::json::to_pretty(file)));
  base::diag("transcribe", "saved {}", transcript_path.string());

  record_detected_language(video, reply, cancel);
  progress(1.0);
  remove_local_audio(audio);
  return mark_transcribed(video, cancel);
}

}  // namespace tv
