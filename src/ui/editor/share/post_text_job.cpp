/*
 * Produces a clip's post text in one blocking call. It picks the best transcript available, puts
 * facts about the source video in front of it, sends the result with the prompt to the chat
 * function and logs the exchange. The chat function is passed in, so the same steps run with the
 * real model call or a substitute. The work includes file reads and a model call, so it belongs
 * off the interface's thread.
 */
#include "ui/editor/share/post_text_job.h"

#include <utility>
#include <vector>

#include <fmt/format.h>

#include "app/backend/chat.h"
#include "app/local_logs.h"
#include "base/clock.h"
#include "base/fs.h"
#include "base/json.h"
#include "base/unicode.h"
#include "clips/subtitle_lines.h"
#include "media/library/video_info.h"
#include "media/transcript_file.h"

namespace tv::share {

namespace {

constexpr std::size_t kLongParagraphBytes = 900;
constexpr std::int64_t kParagraphGapMs = 1999;

std::string trimmed(std::string_view s) {
  return std::string(base::text::trim(s));
}

// Integer division drops the time of day, which leaves the UTC date: 1700000000 gives day 19675,
// written 2023-11-14.
std::string import_date(std::uint64_t unix_secs) {
  const auto d = base::civil_from_days(static_cast<std::int64_t>(unix_secs / 86400));
  return fmt::format("{:04}-{:02}-{:02}", d.year, d.month, d.day);
}

}  // namespace

std::string transcript_from_subtitles(const SubtitlesFile& file) {
  // Shown words are gathered across line boundaries first, so that entry i + 1 is the next shown
  // word and a gap spans whatever hidden words lie between. The pointers refer into the file's
  // lines, which must outlive the list.
  std::vector<const SubtitleWord*> kept;
  for (const auto& line : file.lines)
    for (const auto& w : line.words)
      if (!w.hidden && !base::text::trim(w.text).empty()) kept.push_back(&w);
  std::string result;
  std::string paragraph;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (!paragraph.empty()) paragraph += ' ';
    paragraph += base::text::trim(kept[i]->text);
    bool ends = i + 1 == kept.size();
    if (!ends) {
      // Signed arithmetic lets overlapping words give a negative gap instead of a huge one. A word
      // ending at 10000 followed by one starting at 12000 gives 2000 and ends the paragraph; a
      // start at 11999 does not.
      const std::int64_t gap = static_cast<std::int64_t>(kept[i + 1]->start_ms) -
                               static_cast<std::int64_t>(kept[i]->end_ms);
      ends = gap > kParagraphGapMs ||
             (paragraph.size() >= kLongParagraphBytes && is_sentence_end(kept[i]->text));
    }
    // The last word sets ends by itself, so the final paragraph is flushed inside the loop.
    if (!ends) continue;
    if (!result.empty()) result += "\n\n";
    result += trimmed(paragraph);
    paragraph.clear();
  }
  return result;
}

std::string transcript_from_words_json(std::string_view transcript_json, std::uint64_t start_word,
                                       std::uint64_t end_word) {
  auto doc = base::json::parse(transcript_json);
  if (!doc.ok() || !doc->is_object()) return {};
  auto words = doc->find("words");
  if (words == doc->end() || !words->is_array() || words->empty()) return {};
  // The range includes its end word. With 120 words an end of 500 becomes 119, and the subtraction
  // can't wrap because an empty array has already returned.
  const std::uint64_t last = std::min<std::uint64_t>(end_word, words->size() - 1);
  if (start_word > last) return {};
  std::string out;
  bool first = true;
  for (std::uint64_t i = start_word; i <= last; ++i) {
    const auto& w = (*words)[i];
    // Malformed entries are skipped before the separator is added, so they leave no doubled space.
    if (!w.is_object()) continue;
    auto text = w.find("w");
    if (text == w.end() || !text->is_string()) continue;
    if (!first) out += ' ';
    out += text->get<std::string>();
    first = false;
  }
  return out;
}

std::string full_transcript_for_clip(const PostTextClip& clip) {
  if (auto subs = read_subtitles_file(clip.video_uuid, clip.uuid, std::nullopt)) {
    std::string t = transcript_from_subtitles(*subs);
    // Subtitles whose words are all hidden give blank text, so the clip then falls through to the
    // transcript's word range, which knows nothing of hiding.
    if (!base::text::trim(t).empty()) return t;
  }
  if (auto text = base::read_file(transcript_json_path(clip.video), 256ull << 20); text.ok()) {
    std::string t = transcript_from_words_json(*text, clip.start_word, clip.end_word);
    if (!base::text::trim(t).empty()) return t;
  }
  return clip.text;
}

std::string post_user_message(const std::filesystem::path& video, const std::string& transcript) {
  const auto info = read_video_info(video);
  if (!info) return transcript;
  std::string header;
  // Title and notes get a line only when they hold more than whitespace, while the date line is
  // written whenever the video info exists.
  if (info->title && !base::text::trim(*info->title).empty())
    header += fmt::format("Source video title: {}\n", trimmed(*info->title));
  header += fmt::format("Date: {}\n", import_date(info->imported_at_unix));
  if (info->private_notes && !base::text::trim(*info->private_notes).empty())
    header += fmt::format("Notes: {}\n", trimmed(*info->private_notes));
  return fmt::format("{}\nClip transcript:\n{}", header, transcript);
}

ChatCall real_post_chat() {
  return [](std::string_view system, std::string_view user) {
    return chat_simple("clip-post-text", "clip_post_text", system, user);
  };
}

base::Result<std::string> generate_post_text(const PostTextClip& clip, const std::string& prompt,
                                             const ChatCall& chat) {
  const std::string transcript = full_transcript_for_clip(clip);
  if (base::text::trim(transcript).empty()) return base::Error("clip has no transcript text");
  const std::string user = post_user_message(clip.video, transcript);
  // A failed call doesn't return yet: the row below records the error in place of the reply, and
  // only then is the failure passed on.
  auto reply = chat(prompt, user);
  // The keys are written in sorted order: the log's readers diff rows.
  base::json::Json row = base::json::Json::object();
  row["clip_uuid"] = clip.uuid;
  row["kind"] = "post_text";
  row["prompt"] = prompt;
  row["response"] = reply.ok() ? base::json::Json(*reply)
                               : base::json::Json{{"error", reply.error().chain()}};
  row["transcript"] = transcript;
  row["user_message"] = user;
  row["video_uuid"] = clip.video_uuid;
  if (auto log = local_log_path("post-prompt.json")) append_local_log(*log, std::move(row));
  if (!reply.ok()) return base::Error(reply.error().chain());
  // The log row took its own copy of the reply, so the text can be moved out here.
  return std::move(*reply);
}

}  // namespace tv::share
