#include "ui/editor/subtitles/step_subtitles.h"

#include <memory>
#include <vector>

#include <fmt/format.h>

#include "base/json.h"
#include "base/log.h"
#include "media/library/video_info.h"
#include "reactive/window_list.h"
#include "ui/editor/subtitles/cue_edit_state.h"
#include "ui/editor/subtitles/cue_row.h"
#include "ui/editor/subtitles/subtitle_cues.h"

namespace tv {

using rx::El;
using rx::el;

namespace {

constexpr std::size_t kStartCharsPerLine = 20;

// A cue row's height relative to the others': its words' characters, plus
// what its padding, controls and chips' insides take (about a line of chips).
double cue_row_size(const SubtitleLine& line) {
  double size = 40;
  for (const SubtitleWord& w : line.words) size += static_cast<double>(w.text.size()) + 4;
  return size;
}

std::string quoted(const std::string& text) { return base::json::Json(text).dump(); }

// One stderr line whenever the word under the playhead changes.
void trace_active_word(const SubtitlesFile& file, std::int64_t at, std::int64_t& last_key) {
  const auto found = word_at(file, at);
  if (!found) {
    if (last_key != -1) {
      last_key = -1;
      base::diag("sub/chip-active", "cur_ms={} → (no word active — between words or outside clip)", at);
    }
    return;
  }
  const auto key = static_cast<std::int64_t>(found->line * 1000 + found->word);
  if (key == last_key) return;
  last_key = key;
  const auto& words = file.lines[found->line].words;
  const auto& w = words[found->word];
  base::diag("sub/chip-active", "cur_ms={} → line={} word={} text={} window=[{}, {})", at,
             found->line, found->word, quoted(w.text), w.start_ms, w.end_ms);
  const auto neighbour = [&](const char* which, std::size_t i) {
    base::diag_raw(fmt::format("  {} word[{}][{}] {} [{}, {})", which, found->line, i,
                               quoted(words[i].text), words[i].start_ms, words[i].end_ms));
  };
  if (found->word > 0) neighbour("prev", found->word - 1);
  if (found->word + 1 < words.size()) neighbour("next", found->word + 1);
}

}  // namespace

El StepSubtitles(rx::Cx& cx, const StepSubtitlesProps& p) {
  auto chars_per_line = cx.signal<std::size_t>(kStartCharsPerLine);
  auto bar = cx.once([] { return TranslateBarState{}; });
  auto edit = cx.once([] { return CueEditState{}; });
  auto last_traced = cx.cell<std::int64_t>(-1);
  // The language the untranslated subtitles speak, as the transcription
  // recorded it: the Translate picker never moves onto it by itself.
  const std::string& original = cx.once([video = p.video] {
    const auto info = read_video_info(video);
    return info && info->language ? *info->language : std::string();
  });
  auto first_load = cx.cell<bool>(true);
  const auto self = cx.handle();

  // Opening the step edits the original; each language switch loads its file.
  cx.effect([target = p.target, first_load] {
    LanguageCode lang = target.active_language.read();
    if (*first_load && lang) {
      target.active_language.set(std::nullopt);
      lang.reset();
    }
    *first_load = false;
    auto file = read_subtitles_file(target.video_uuid, target.clip_uuid,
                                    lang ? std::optional<std::string_view>(*lang) : std::nullopt);
    target.subtitles.set(file ? std::move(*file) : SubtitlesFile{});
  });

  // The folder is listed again when a translation lands or the language
  // changes, not on every edit, keystroke or playhead tick that renders the step.
  const std::vector<std::string>& variants = cx.memo([target = p.target, bar] {
    bar.languages_revision.read();
    target.active_language.read();
    return list_subtitle_languages(target.video_uuid, target.clip_uuid);
  });
  // The playhead moves on every tick while playing: the step renders again
  // only when what plays there changes, and its rows read the position then.
  auto playing = cx.signal<std::vector<RowPlayback>>();
  cx.effect([source = p.source_ms, subtitles = p.target.subtitles, playing, last_traced] {
    const SubtitlesFile& file = subtitles.read();
    const std::int64_t at = source.read();
    trace_active_word(file, at, *last_traced);
    std::vector<RowPlayback> now;
    now.reserve(file.lines.size());
    for (const auto& line : file.lines) now.push_back(row_playback(line, at));
    if (playing.peek() != now) playing.set(std::move(now));
  });
  playing.read();
  const SubtitlesFile& subs = p.target.subtitles.read();
  const ClipWindow window = clip_window(p.clip, p.params.read());
  const std::int64_t at = p.source_ms.peek();

  const auto counts = count_cue_words(subs, window);
  const std::size_t width = chars_per_line.read();
  auto on_chars = [chars_per_line, target = p.target](rx::Event& e) {
    const auto v = parse_unsigned_text(e.value);
    if (!v) return;
    chars_per_line.set(static_cast<std::size_t>(*v));
    const SubtitlesFile wrapped = rewrap_by_chars(target.subtitles.peek(), static_cast<std::size_t>(*v));
    save_subtitles_edit(target, wrapped, "subtitles");
  };
  auto on_debug = [flag = p.debug_timing](rx::Event& e) { flag.set(e.value == "true"); };

  // Every cue's props, made here so this step reads what they depend on; only
  // the rows in view are made of them (a long clip holds hundreds of cues).
  const CueRowContext row_ctx{p.target, edit, p.seek_request, self};
  auto cues = std::make_shared<std::vector<CueRowProps>>();
  for (std::size_t i : cue_indices(subs, window)) cues->push_back(cue_row_props(i, subs.lines[i], row_ctx, at));
  rx::WindowProps rows{
      el("div").cls(edit.drag_source.read() ? "cue-list dragging" : "cue-list"), cues->size(),
      [cues](std::size_t i) {
        return rx::component(CueRow, (*cues)[i], "CueRow").key(std::to_string((*cues)[i].line_index));
      },
      std::nullopt};
  rows.size = [cues](std::size_t i) { return cue_row_size((*cues)[i].line); };

  return el("div").cls("editor-step subtitles-step").children(
      el("h3").text("Subtitles"),
      el("div").cls("debug-timing-row").child(
          el("label").children(
              el("input").attr("type", "checkbox").checked(p.debug_timing.read()).on("change", on_debug),
              rx::text(" Debug timing overlay"))),
      render_translate_bar(TranslateBarProps{p.target, bar, variants, original, p.jobs, self}),
      el("p").cls("muted").text(fmt::format(
          "Click a word to edit. Hover for hide/delete. + between words inserts one. Drag a word to "
          "another line, or near the top / bottom edge of any line to start a new one. {} / {} shown.",
          counts.visible, counts.total)),
      el("div").cls("subtitle-chars-row").children(
          el("label").cls("subtitle-chars-label").text("Chars/line"),
          el("input").attr("type", "range").cls("subtitle-chars-slider").attr("min", "10")
              .attr("max", "50").attr("step", "1").value(std::to_string(width)).on("input", on_chars),
          el("span").cls("subtitle-chars-val").text(std::to_string(width))),
      rx::window_list(std::move(rows), "CueWindow"));
}

}  // namespace tv
