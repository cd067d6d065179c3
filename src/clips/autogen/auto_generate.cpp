/*
 * Turns one video's transcript into clips, with auto_generate_clips driving the helpers above it.
 * The run holds a job ticket while it reads the slim words, asks the model for topics and walks
 * them in order, each going from quoted words to a word span, then to voice edges, then to a saved
 * clip. Results leave through the import stages, the import-ended note and the reporter's events.
 * A failure notes its reason and leaves the stages untouched, while a run that ends without clips
 * marks them skipped. Since the run can take long, still_wanted is asked again before a clip or a
 * stage is written.
 */
#include "clips/autogen/auto_generate.h"

#include <algorithm>

#include "app/backend/failure_words.h"
#include "app/local_logs.h"
#include "base/fs.h"
#include "base/log.h"
#include "base/unicode.h"
#include "clips/autogen/clip_topics.h"
#include "clips/clip_record.h"
#include "clips/titles/clip_titles.h"
#include "media/import/import_ended.h"
#include "media/import_status.h"
#include "media/jobs.h"
#include "media/library/video_info.h"
#include "media/sound/voice_edges.h"
#include "media/transcript_file.h"

namespace tv {
namespace {

namespace fs = std::filesystem;
using base::json::Json;
using namespace clip_gen;

constexpr const char* kNoSpeech = "no spoken words";

// A run must not write for a video that was cancelled or deleted meanwhile:
// a clip made now would bring the deleted video's clip folder back.
bool still_wanted(const fs::path& video, const CancelFlag& cancel) {
  // A null flag counts as not cancelled, so a caller without one is judged by the video's info
  // file alone.
  if (cancel && cancel->load()) return false;
  auto info = video_info_path(video);
  std::error_code ec;
  // The error_code overload keeps a file system error from throwing; such an error reads as a file
  // that is gone, so nothing gets written.
  return info && fs::is_regular_file(*info, ec);
}

// Builds the topic's row for the summary in logs.json. The quotes are kept for a miss too, so the
// log shows what the model answered; the word indexes and times exist only when "snapped" is true.
Json topic_entry(const Topic& topic, const std::optional<SnappedSpan>& span) {
  Json entry = {{"first_words", topic.first_words},
                {"last_words", topic.last_words},
                {"snapped", span.has_value()}};
  if (!span) {
    entry["reason"] = "anchor match below threshold";
    return entry;
  }
  entry["start_word"] = span->start_word;
  entry["end_word"] = span->end_word;
  entry["start_ms"] = span->start_ms;
  entry["end_ms"] = span->end_ms;
  return entry;
}

// A failure that leaves the clip stage pending ends the import all the
// same: the row says why and offers to run the step again.
void end_on_failure(const fs::path& video, const ClipGenReporter& reporter, std::string message) {
  // The note comes before the event, so whoever reacts to Failed already finds the reason. It also
  // has to read the message before the next line moves it away.
  note_import_ended(video, message);
  reporter.report(Failed{std::move(message)});
}

// An answer that gives no clip is an outcome, not a failure: the import is
// finished and says why it has no clips.
void finish_without_clips(const fs::path& video, const CancelFlag& cancel,
                          const ClipGenReporter& reporter, const char* why) {
  // A cancelled or deleted video gets neither stages nor a ClipsDone event.
  if (!still_wanted(video, cancel)) return;
  set_import_stage(video, ImportStage::Clips, StepStatus::skipped(why));
  set_import_stage(video, ImportStage::ClipTitles, StepStatus::skipped("no clips to title"));
  reporter.report(ClipsDone{0, why});
}

// Judges the words' own times, before any widening to the voice: a span from 10000 to 13999 ms
// lasts 3999 ms and is refused, one ending at 14000 passes. A span starting after the last word's
// end is refused as well, unless that end is 0 or less and so gives no limit.
bool long_enough(const SnappedSpan& span, std::int64_t duration_ms) {
  if (span.end_ms - span.start_ms < kMinClipMs) return false;
  return !(duration_ms > 0 && span.start_ms > duration_ms);
}

// Counts of one run, for the log line and the summary row.
struct RunCounts {
  std::uint64_t created = 0;
  // Topics that were found in the transcript but refused by long_enough.
  std::int32_t dropped = 0;
  // Topics whose quotes were not found. A clip that could not be saved is in none of the three
  // counts, which is how the end of the run tells the cases apart.
  std::int32_t snap_misses = 0;
};

}  // namespace

base::Result<SlimTranscript> read_slim_transcript(const Json& transcript) {
  if (!transcript.is_object()) return base::Error("transcript.words missing");
  auto words = transcript.find("words");
  if (words == transcript.end() || !words->is_array()) return base::Error("transcript.words missing");

  SlimTranscript slim;
  for (const Json& element : *words) {
    // Unusable elements are skipped, not fatal, and the later words move up: of "so", "" and "we",
    // the last gets index 1. Word indexes in this run therefore count the kept words, not the
    // elements of the JSON array.
    if (!element.is_object()) continue;
    auto w = element.find("w");
    if (w == element.end() || !w->is_string() || w->get_ref<const std::string&>().empty())
      continue;
    auto at = [&](const char* key) -> const Json* {
      auto it = element.find(key);
      return it == element.end() ? nullptr : &*it;
    };
    slim.words.push_back({w->get<std::string>(), transcript_int(at("s")), transcript_int(at("e"))});
  }
  if (slim.words.empty()) return base::Error("transcript has no words");

  if (auto text = transcript.find("text"); text != transcript.end() && text->is_string()) {
    slim.text = text->get<std::string>();
  } else {
    // Joined with single spaces, "so", "we", "go" become "so we go". A "text" string that is
    // present is taken as it is, even when empty.
    for (const auto& w : slim.words) {
      if (!slim.text.empty()) slim.text += ' ';
      slim.text += w.text;
    }
  }
  return slim;
}

// The span's times moved out to where the voice starts and stops, so that a
// clip keeps a last word the recogniser ended early or did not hear; the
// words' own times when the sound cannot be read.
ClipEdges voice_edges_of(const fs::path& video, const SnappedSpan& span, const std::vector<SlimWord>& words) {
  NeighbourWords neighbours;
  // The neighbours tell the widening where the adjoining words lie. For words 10 to 20 they are
  // the end of word 9 and the start of word 21; at either end of the transcript the field stays
  // unset, which also keeps the index in range.
  if (span.start_word > 0) neighbours.previous_end_ms = words[span.start_word - 1].end_ms;
  if (span.end_word + 1 < words.size()) neighbours.next_start_ms = words[span.end_word + 1].start_ms;
  auto edges = widened_to_voice(video, {span.start_ms, span.end_ms}, neighbours);
  if (!edges) {
    base::diag("clip-autogen", "clip edges kept at the words' times: {}", edges.error().chain());
    return {span.start_ms, span.end_ms};
  }
  return *edges;
}

bool create_clip_from_words(const fs::path& video, std::string_view video_uuid,
                            std::size_t start_word, std::size_t end_word, std::int64_t start_ms,
                            std::int64_t end_ms, const std::vector<SlimWord>& words) {
  std::string text;
  // end_word is inclusive. The size check only bounds the text; the indexes reach create_clip
  // unchanged.
  for (std::size_t i = start_word; i <= end_word && i < words.size(); ++i) {
    if (!text.empty()) text += ' ';
    text += words[i].text;
  }
  auto clip = create_clip(video, video_uuid, start_word, end_word, start_ms, end_ms, text);
  if (!clip) {
    base::diag("clip-autogen", "create_clip err: {}", clip.error().chain());
    return false;
  }
  return true;
}

void auto_generate_clips(const fs::path& video, ClipGenReporter reporter) {
  const std::string stem = video.stem().string();
  // The file name without its extension serves as the video's uuid in the clip store and the logs,
  // so an empty or non-UTF-8 stem ends the run before a job is claimed or an event sent.
  if (!video.has_filename() || stem.empty() || !base::text::is_valid_utf8(stem)) {
    base::diag("clip-autogen", "couldn't derive video uuid from {}", video.string());
    return;
  }
  const std::string& uuid = stem;
  auto ticket = JobRegistry::global().try_start(video, JobKind::ClipGeneration);
  if (!ticket) {
    base::diag("clip-autogen", "clip generation already running for {}", uuid);
    return;
  }
  const CancelFlag& cancel = ticket->cancel_flag();

  // Looked up only after the ticket is held, so that two runs for one video cannot both find the
  // list empty and create the clips twice.
  if (!list_clips(uuid).empty()) {
    base::diag("clip-autogen", "clips already exist for {}, skipping", uuid);
    reporter.report(Failed{"already generated"});
    if (still_wanted(video, cancel)) set_import_stage(video, ImportStage::Clips, StepStatus::done());
    return;
  }
  clear_import_ended(video);
  reporter.report(ClipsStarted{});

  const fs::path transcript_path = transcript_json_path(video);
  auto bytes = base::read_file(transcript_path);
  if (!bytes) {
    base::diag("clip-autogen", "read transcript: {}", bytes.error().chain());
    return end_on_failure(video, reporter, "transcript missing");
  }
  auto doc = base::json::parse(*bytes);
  if (!doc) {
    base::diag("clip-autogen", "parse transcript: {}", doc.error().chain());
    return end_on_failure(video, reporter, "transcript unreadable");
  }
  auto slim = read_slim_transcript(*doc);
  if (!slim) {
    base::diag("clip-autogen", "{}", slim.error().message());
    // Missing or empty words mean there is nothing to cut, which finishes both stages as skipped
    // instead of noting a failure.
    if (!still_wanted(video, cancel)) return;
    set_import_stage(video, ImportStage::Clips, StepStatus::skipped(kNoSpeech));
    set_import_stage(video, ImportStage::ClipTitles, StepStatus::skipped(kNoSpeech));
    return reporter.report(ClipsDone{0});
  }
  const std::vector<SlimWord>& words = slim->words;

  const std::string user_text = clip_topics_user_text(slim->text);
  // The last word's end stands for the video's length; back() is valid because
  // read_slim_transcript refuses an empty word list.
  const std::int64_t duration_ms = words.back().end_ms;
  const std::int64_t target = target_clip_count(duration_ms);
  const double minutes = std::max(static_cast<double>(duration_ms) / 60000.0, 0.0);
  base::diag("clip-autogen", "target={} clips for {:.1f} min ({})", target, minutes, uuid);

  auto outcome = request_clip_topics(user_text, target);
  // The model's own reason (a server's refusal, its context too small) is
  // what lets the user act: the row shows it in words, not as a status code.
  if (outcome.kind == TopicsOutcome::Kind::LlmFailed)
    return end_on_failure(video, reporter,
                          outcome.message.empty() ? std::string("the model server failed")
                                                  : failure_in_words(base::Error(outcome.message)));
  if (outcome.kind == TopicsOutcome::Kind::Unparseable)
    return end_on_failure(video, reporter, kTopicsUnreadable);
  const auto& topics = outcome.response.topics;
  if (topics.empty()) {
    base::diag("clip-autogen", "model returned 0 topics");
    return finish_without_clips(video, cancel, reporter, kNoPassage);
  }

  const std::uint64_t total = topics.size();
  reporter.report(ClipsProgress{0, total});
  // Normalised once for all topics; the snap_topic overload without this argument would redo the
  // whole transcript for each one.
  const auto normalized = normalized_words(words);
  RunCounts counts;
  Json entries = Json::array();
  std::size_t next_from = 0;
  for (std::uint64_t i = 0; i < total; ++i) {
    const Topic& topic = topics[i];
    const auto span = snap_topic(topic.first_words, topic.last_words, words, normalized, next_from);
    entries.push_back(topic_entry(topic, span));
    if (!span) {
      ++counts.snap_misses;
    } else {
      // The next search starts behind this span, so clips do not share words and a repeated phrase
      // is found at its later place. After a span of words 40 to 75 it starts at 76. A span that
      // is then refused as too short still moves the start; a miss does not.
      next_from = std::min(words.size(), span->end_word + 1);
      if (!long_enough(*span, duration_ms)) {
        ++counts.dropped;
      } else {
        // Asked for each clip, right before the slow sound reading and the write. Stopping here
        // sends no ClipsDone and writes no summary row.
        if (!still_wanted(video, cancel)) {
          base::diag("clip-autogen", "video removed or cancelled; stopping ({})", uuid);
          return;
        }
        const ClipEdges edges = voice_edges_of(video, *span, words);
        if (create_clip_from_words(video, uuid, span->start_word, span->end_word, edges.start_ms,
                                   edges.end_ms, words))
          ++counts.created;
      }
    }
    // Misses and refused spans count as handled too, so the progress reaches the total.
    reporter.report(ClipsProgress{i + 1, total});
  }

  base::diag("clip-autogen", "{} clips created, {} dropped, {} snap-miss for {}", counts.created,
             counts.dropped, counts.snap_misses, uuid);
  // Written before the check for zero clips, so that a run whose topics all failed still leaves
  // its row.
  append_log_event(Json{{"kind", "clip_autogen"},
                        {"video_uuid", uuid},
                        {"target_clips", target},
                        {"duration_ms", duration_ms},
                        {"created", counts.created},
                        {"dropped", counts.dropped},
                        {"snap_misses", counts.snap_misses},
                        {"clips", std::move(entries)}});
  // With 5 topics, 3 misses and 2 refused spans account for all, so nothing matched; 3 misses and
  // 1 refused span leave one clip that failed to save.
  if (counts.created == 0)
    return finish_without_clips(video, cancel, reporter,
                                counts.snap_misses + counts.dropped == static_cast<std::int64_t>(total)
                                    ? kNothingMatched
                                    : kClipsNotSaved);
  if (!still_wanted(video, cancel)) return;
  // Set before titling, so a failure to title leaves only the titles stage open.
  set_import_stage(video, ImportStage::Clips, StepStatus::done());

  generate_for_video(uuid, [&](std::uint64_t done, std::uint64_t of) {
    reporter.report(TitlesProgress{done, of});
  });
  if (all_clips_titled(uuid)) {
    if (still_wanted(video, cancel))
      set_import_stage(video, ImportStage::ClipTitles, StepStatus::done());
  } else {
    base::diag("clip-title", "some titles missing (LLM unavailable); will retry on next launch");
    // The clips stay and ClipsDone still follows; only the reason for the missing titles is noted.
    note_import_ended(video, kClipTitlesMissing);
  }
  reporter.report(ClipsDone{counts.created});
}

}  // namespace tv
