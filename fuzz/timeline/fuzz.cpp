// The subtitle timeline's page messages applied to a subtitles file: the
// input's first line is the file (a small one when it does not parse), the
// rest one message from the page. A commit may move one edge of one word,
// never to a negative time, and the ruler stays bounded whatever the times.
#include <limits>

#include "clips/subtitles_file.h"
#include "fuzz/support/fuzz_support.h"
#include "ui/editor/timeline/timeline_bridge.h"

// Splits the input at its first newline, checks the ruler over the file's time range, then reads
// the rest as a message. A commit is applied and compared with a copy of the file taken just
// before it, while a seek or a pinch is checked on its own values.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = tv::fuzz::text_of(data, size);
  const std::size_t cut = input.find('\n');
  const std::string_view file_text = input.substr(0, cut);
  // Without a newline the whole input is the file. The test is needed because npos + 1 wraps to 0,
  // which would make the whole input the message too.
  const std::string_view message_text = cut == std::string_view::npos ? "" : input.substr(cut + 1);

  auto parsed = tv::parse_subtitles_file(file_text);
  tv::SubtitlesFile file;
  if (parsed.ok()) {
    file = std::move(*parsed);
  } else {
    // Words that meet at 30, a line without words and a gap from 400 to 500 give a commit
    // different neighbours to meet.
    file.lines.push_back({{{0, 30, "a", false}, {30, 400, "b", true}}});
    file.lines.push_back({});
    file.lines.push_back({{{500, 540, "c", false}}});
  }

  if (const auto domain = tv::timeline_domain(file)) {
    for (double zoom : {tv::kTimelineMinZoom, tv::kTimelineStartZoom, tv::kTimelineMaxZoom}) {
      tv::fuzz::require(tv::timeline_ticks(*domain, zoom).size() <= 20000, "the ruler stays bounded");
      tv::fuzz::require(tv::timeline_strip_width(*domain, zoom) >= 1, "the strip is at least 1 px");
    }
  }

  // The false turns exceptions off, so malformed text gives a discarded value, which the reader
  // must cope with.
  const auto message = base::json::Json::parse(message_text, nullptr, false);
  const tv::TimelineMessage read = tv::read_timeline_message(message);
  if (const auto* c = std::get_if<tv::TimelineCommit>(&read)) {
    const auto edge = tv::parse_word_edge(c->edge);
    // The copy has to come first, since retiming edits the file in place.
    const tv::SubtitlesFile before = file;
    const bool changed = edge && tv::retime_word_edge(file, c->line, c->word, *edge, c->new_ms);
    // An unknown edge skips the retiming and counts as unchanged, so the file must then still
    // equal its copy.
    tv::fuzz::require(changed == !(file == before), "a commit reports what it changed");
    std::size_t differing = 0;
    for (std::size_t l = 0; l < file.lines.size(); ++l)
      for (std::size_t w = 0; w < file.lines[l].words.size(); ++w) {
        const auto& now = file.lines[l].words[w];
        // Indexing the copy by the file's positions relies on retiming never adding lines or
        // words.
        const auto& was = before.lines[l].words[w];
        if (now == was) continue;
        ++differing;
        tv::fuzz::require(now.text == was.text && now.hidden == was.hidden, "only times change");
        // A negative time stored unsigned turns huge: -1 becomes 18446744073709551615, above the
        // signed maximum of 9223372036854775807.
        tv::fuzz::require(now.start_ms <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) &&
                              now.end_ms <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()),
                          "no time wraps below 0");
      }
    tv::fuzz::require(differing <= 1, "a commit touches one word");
  } else if (const auto* s = std::get_if<tv::TimelineSeek>(&read)) {
    tv::fuzz::require(s->src_ms >= 0, "seeks are never negative");
  } else if (const auto* p = std::get_if<tv::TimelinePinch>(&read)) {
    const double z = tv::timeline_zoom_after_pinch(tv::kTimelineStartZoom, p->delta_y);
    tv::fuzz::require(z >= tv::kTimelineMinZoom && z <= tv::kTimelineMaxZoom, "zoom stays in bounds");
  }
  return 0;
}
