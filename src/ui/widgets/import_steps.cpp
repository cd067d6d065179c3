/*
 * Works out where one video's import stands and renders each stage as a row. The builder matches
 * the progress signals against the video's path and returns early when none applies and no stage
 * ended on a failure. Otherwise it appends the rows in stage order, with live progress taking
 * precedence over the stored state. The two clip rows are added as a pair, filled from an event,
 * from stored reasons or from the disk. The renderer then turns a row's status into markup.
 */
#include "ui/widgets/import_steps.h"

#include <algorithm>
#include <array>
#include <fmt/format.h>

#include "app/backend/deep_link.h"
#include "base/unicode.h"
#include "clips/clip_record.h"
#include "media/import_status.h"
#include "media/library/video_info.h"
#include "media/transcript_file.h"
#include "reactive/reactive.h"
#include "ui/widgets/formatting.h"

namespace tv {

using rx::El;
using rx::el;
namespace step = import_step;

namespace {

// Paths compare component by component ("a//b" names "a/b").
bool same_video(const std::filesystem::path& a, const std::filesystem::path& b) {
  // The comparison is purely textual: it needs no disk access, does not follow symbolic links, and
  // a relative path does not equal its absolute form.
  return a.lexically_normal() == b.lexically_normal();
}

// The host of a URL with an authority ("scheme://[user@]host[:port]/..."),
// lower-cased; nothing without one.
std::optional<std::string> url_host(std::string_view url) {
  auto parsed = parse_url(url);
  if (!parsed) return std::nullopt;
  // Skips the scheme and one more character, the colon. An address such as "mailto:a" then lacks
  // the "//" and has no host.
  std::string_view rest = std::string_view(parsed->text).substr(parsed->scheme.size() + 1);
  if (!rest.starts_with("//")) return std::nullopt;
  rest.remove_prefix(2);
  // The authority ends at the first of these characters; when none occurs, the search gives npos
  // and substr keeps the whole rest.
  rest = rest.substr(0, rest.find_first_of("/?#\\"));
  // The user part must go before the port search: in "a:b@host:80" the first colon belongs to the
  // user part, not to the port.
  if (auto at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  // A bracketed IPv6 host has colons of its own, so it is cut at its bracket instead: "[::1]:80"
  // gives "[::1]".
  if (rest.starts_with('[')) {
    auto close = rest.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    rest = rest.substr(0, close + 1);
  } else if (auto colon = rest.find(':'); colon != std::string_view::npos) {
    rest = rest.substr(0, colon);
  }
  if (rest.empty()) return std::nullopt;
  return base::text::to_lower(rest);
}

ImportStep source_row(const std::filesystem::path& video) {
  auto info = read_video_info(video);
  // The row is Done in both cases; only its label depends on a stored source URL.
  if (!info || !info->source_url) return {"File imported", step::Done{}};
  return {"Imported from " + platform_label(*info->source_url), step::Done{}};
}

void push_clip_rows(std::vector<ImportStep>& rows, ImportStepStatus creating,
                    ImportStepStatus naming) {
  rows.push_back({"Creating clips", std::move(creating)});
  rows.push_back({"Naming clips", std::move(naming)});
}

// Rows 5 and 6 from a clip-generation event of this video.
void push_clip_rows_from_event(std::vector<ImportStep>& rows, const ClipGenEvent& event) {
  // Each event fills both rows: naming waits while clips are cut, and title progress implies that
  // cutting is done. With 3 of 12 done, the running row shows 25%.
  std::visit(
      [&](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, clip_gen::ClipsStarted>) {
          push_clip_rows(rows, step::Running{}, step::Pending{});
        } else if constexpr (std::is_same_v<E, clip_gen::ClipsProgress>) {
          push_clip_rows(rows, step::Running{ratio_percent(e.done, e.total)}, step::Pending{});
        } else if constexpr (std::is_same_v<E, clip_gen::TitlesProgress>) {
          push_clip_rows(rows, step::Done{}, step::Running{ratio_percent(e.done, e.total)});
        } else if constexpr (std::is_same_v<E, clip_gen::ClipsDone>) {
          // A run that found nothing to cut says so, rather than a bare Done.
          if (e.created == 0)
            push_clip_rows(rows, step::Skipped{e.why_none.empty() ? "0 clips" : "0 clips: " + e.why_none},
                           step::Skipped{"no clips to title"});
          else
            push_clip_rows(rows, step::Done{}, step::Done{});
        } else {
          // The remaining kinds carry a message, which becomes the reason on the first row while
          // naming stays pending.
          push_clip_rows(rows, step::Skipped{e.message}, step::Pending{});
        }
      },
      event);
}

// Rows 5 and 6 from what is on disk; the step an ended import left
// pending says why it stopped.
void push_clip_rows_from_disk(std::vector<ImportStep>& rows, const std::filesystem::path& video,
                              const std::optional<std::string>& ended) {
  // Clips are looked up by the video's file name without its extension. A stem that is empty or
  // not valid UTF-8 is not looked up and counts as having no clips.
  const std::string stem = video.stem().string();
  std::vector<Clip> clips;
  if (!stem.empty() && base::text::is_valid_utf8(stem)) clips = list_clips(stem);
  // all_of is true for an empty range, so the emptiness test keeps a video without clips from
  // counting as fully titled.
  const bool all_titled =
      !clips.empty() && std::all_of(clips.begin(), clips.end(), [](const Clip& c) { return c.title.has_value(); });
  // One branch names the variant type because Pending and Done have no common type for the
  // conditional operator.
  ImportStepStatus creating = clips.empty() ? ImportStepStatus(step::Pending{}) : step::Done{};
  const ImportStatus status = read_import_status(video);
  // The order of these cases matters. An ended reason goes to the clip row while that step is
  // pending, and to the naming row only when the clip step is past pending and the clips are not
  // all titled. After those two cases, titles on all clips count as Done whatever title status is
  // stored.
  if (ended && status.clips.is_pending())
    push_clip_rows(rows, step::Skipped{*ended}, step::Pending{});
  else if (ended && status.clip_titles.is_pending() && !all_titled)
    push_clip_rows(rows, std::move(creating), step::Skipped{*ended});
  else if (all_titled)
    push_clip_rows(rows, std::move(creating), step::Done{});
  else if (status.clip_titles.is_pending())
    push_clip_rows(rows, std::move(creating), step::Pending{});
  else
    push_clip_rows(rows, std::move(creating), step::Skipped{"LLM error"});
}

}  // namespace

std::string platform_label(std::string_view source_url) {
  std::optional<std::string> host = url_host(source_url);
  if (!host) return "URL";
  std::string_view h = *host;
  while (h.starts_with("www.")) h.remove_prefix(4);
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kKnown{{
      {"youtube.com", "YouTube"},
      {"m.youtube.com", "YouTube"},
      {"music.youtube.com", "YouTube"},
      {"youtu.be", "YouTube"},
      {"vimeo.com", "Vimeo"},
      {"tiktok.com", "TikTok"},
      {"vm.tiktok.com", "TikTok"},
      {"instagram.com", "Instagram"},
      {"x.com", "X"},
      {"twitter.com", "X"},
  }};
  // Only whole hosts match, which is why the subdomains have entries of their own. An unlisted
  // host falls through to its first label: "clips.example.org" gives "Clips".
  for (const auto& [known, label] : kKnown)
    if (h == known) return std::string(label);
  std::string_view first = h.substr(0, h.find('.'));
  // A host that starts with a dot has an empty first label, and chars.front() below needs at least
  // one character.
  if (first.empty()) return "URL";
  // Decoded to code points so that the first letter is raised whole even when it takes several
  // bytes in UTF-8.
  std::u32string chars = base::text::decode(first);
  std::string head = base::text::to_upper(base::text::encode(chars.front()));
  return head + base::text::encode(std::u32string_view(chars).substr(1));
}

std::vector<ImportStep> build_import_steps(const LibraryVideo& video, const LiveAnalysis& live,
                                           const PipelineProgress& progress,
                                           const EndedSteps& ended) {
  const std::filesystem::path& path = video.path;
  // Analysis can be reported by two sources: `live`, through its this_video flag, and the progress
  // signal, matched by path. When the signal names another video, `resumed` stays empty, and an
  // empty optional compares unequal to every phase below.
  std::optional<AnalysisPhase> resumed;
  double resumed_fraction = 0;
  if (progress.analysis && same_video(progress.analysis->video, path)) {
    resumed = progress.analysis->phase;
    resumed_fraction = progress.analysis->fraction;
  }
  const bool live_scenes = live.this_video && live.phase == AnalysisPhase::Scenes;
  const bool live_faces = live.this_video && live.phase == AnalysisPhase::Faces;
  const bool scenes_running = live_scenes || resumed == AnalysisPhase::Scenes;
  const bool faces_running = live_faces || resumed == AnalysisPhase::Faces;
  const bool transcribing =
      progress.transcribe && same_video(progress.transcribe->video, path);
  const bool clips_active = progress.clipgen && same_video(progress.clipgen->video, path);
  if (!scenes_running && !faces_running && !transcribing && !clips_active && !ended.any()) return {};

  // A scene count marks both analysis rows Done, unless a row is running or, for the faces, an
  // ended analysis left them pending.
  const bool has_report = video.scene_count.has_value();
  std::vector<ImportStep> rows;
  rows.reserve(6);
  rows.push_back(source_row(path));

  // An analysis that ended on a failure: the phase it left says why.
  const bool analysis_ended = ended.analysis && !scenes_running && !faces_running;
  // The reason of an ended analysis lands on one row at most: this one without a report, the faces
  // row with one. Running faces imply finished scenes, so this row is then Done even before a
  // report exists.
  if (scenes_running)
    rows.push_back({"Detecting scenes",
                    step::Running{fraction_percent(live_scenes ? live.fraction : resumed_fraction)}});
  else if (analysis_ended && !has_report)
    rows.push_back({"Detecting scenes", step::Skipped{*ended.analysis}});
  else
    rows.push_back({"Detecting scenes", has_report || faces_running ? ImportStepStatus(step::Done{})
                                                                    : step::Pending{}});

  if (faces_running) {
    std::int32_t pct = 0;
    // When both sources report the faces phase, the live fraction wins.
    if (live_faces)
      pct = fraction_percent(live.fraction);
    else if (resumed == AnalysisPhase::Faces)
      pct = fraction_percent(resumed_fraction);
    rows.push_back({"Detecting faces", step::Running{pct}});
  } else if (analysis_ended && has_report && read_import_status(path).faces.is_pending()) {
    rows.push_back({"Detecting faces", step::Skipped{*ended.analysis}});
  } else {
    rows.push_back(
        {"Detecting faces", has_report ? ImportStepStatus(step::Done{}) : step::Pending{}});
  }

  // Stages skipped with the transcription (a video without sound) say why.
  const ImportStatus status = transcribing ? ImportStatus{} : read_import_status(path);
  const bool words_skipped = status.transcribing.state == StepStatus::State::Skipped;
  // A running transcription comes first, then a stored skip with its own reason. The reason of an
  // ended run applies only while the stored step is still pending, so it cannot replace a recorded
  // result.
  if (transcribing) {
    rows.push_back({"Transcribing", step::Running{fraction_percent(progress.transcribe->fraction)}});
  } else if (words_skipped) {
    rows.push_back({"Transcribing", step::Skipped{status.transcribing.reason}});
  } else if (ended.transcribing && status.transcribing.is_pending()) {
    rows.push_back({"Transcribing", step::Skipped{*ended.transcribing}});
  } else {
    // With no status to go by, the transcript file decides. The error_code overload does not throw
    // on a file system error but returns false, so the row then reads as pending.
    std::error_code ec;
    rows.push_back({"Transcribing", std::filesystem::exists(transcript_json_path(path), ec)
                                        ? ImportStepStatus(step::Done{})
                                        : step::Pending{}});
  }

  // An active clip run outranks the stored skip. Without one, the rows of a video whose
  // transcription was skipped repeat the stored reasons, and the clips on disk are consulted only
  // in the last case.
  if (words_skipped && !clips_active)
    push_clip_rows(rows, step::Skipped{status.clips.reason}, step::Skipped{status.clip_titles.reason});
  else if (clips_active)
    push_clip_rows_from_event(rows, progress.clipgen->event);
  else
    push_clip_rows_from_disk(rows, path, ended.clips);
  return rows;
}

El card_progress_row(const ImportStep& s) {
  // Built once for all the branches; visit runs just one of them, so the label is moved from only
  // once.
  El label = el("span").cls("card-progress-label").text(s.label);
  return std::visit(
      [&](const auto& st) -> El {
        using S = std::decay_t<decltype(st)>;
        // A pending or skipped row still gets its bar, left without a fill, so that a row has the
        // same two elements in every state.
        if constexpr (std::is_same_v<S, step::Pending>) {
          return rx::frag(el("div").cls("card-progress-row pending").children(std::move(label),
                                                                             el("span").text("Pending")),
                          el("div").cls("card-progress-bar"));
        } else if constexpr (std::is_same_v<S, step::Running>) {
          El row = el("div").cls("card-progress-row").child(std::move(label));
          // This tests for a missing percent, not for zero: a share of 0 goes on to the numbered
          // form and shows "0%". Without a share the fill gets no width here, only its class.
          if (!st.percent)
            return rx::frag(std::move(row), el("div").cls("card-progress-bar").child(
                                                el("div").cls("card-progress-fill indeterminate")));
          // The same number serves as text and as the fill's width: 42 gives "42%" and "width:
          // 42%".
          row.child(el("span").text(fmt::format("{}%", *st.percent)));
          return rx::frag(std::move(row),
                          el("div").cls("card-progress-bar").child(
                              el("div")
                                  .cls("card-progress-fill")
                                  .style(fmt::format("width: {}%", *st.percent))));
        } else if constexpr (std::is_same_v<S, step::Done>) {
          return rx::frag(
              el("div").cls("card-progress-row done").children(std::move(label),
                                                               el("span").text("Done")),
              el("div").cls("card-progress-bar").child(
                  el("div").cls("card-progress-fill done").style("width: 100%")));
        } else {
          return rx::frag(el("div").cls("card-progress-row skipped").children(
                              std::move(label), el("span").text("Skipped — " + st.reason)),
                          el("div").cls("card-progress-bar"));
        }
      },
      s.status);
}

}  // namespace tv
