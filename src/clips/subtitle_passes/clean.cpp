/*
 * Runs four model passes over a copy of the subtitles. Each pass lists word positions, sends their
 * joined text and applies the reply only after matching it to those same positions. The (line,
 * word) positions stay valid within a pass because the first three change flags or texts in place,
 * while rewrap, which rebuilds the lines, comes last. Trim asks about one sentence at a time
 * through fan_out; the other three send the visible text of the whole clip in one call.
 */
#include "clips/subtitle_passes/clean.h"

#include <functional>

#include "app/backend/chat.h"
#include "base/log.h"
#include "base/unicode.h"
#include "clips/clip_record.h"
#include "clips/fan_out.h"
#include "clips/subtitle_passes/clean_prompts.h"
#include "clips/subtitle_passes/sentences.h"
#include "media/phrase_match.h"

namespace tv {
namespace {

// The rewrap prompt states the same limit in words, so change both together.
constexpr std::size_t kMaxRewrapWords = 5;

// Entry i belongs to positions[i], which is what lets Alignment::dropped index straight into the
// same positions.
std::vector<std::string> texts_at(const std::vector<SubtitleLine>& lines,
                                  const std::vector<WordPosition>& positions) {
  std::vector<std::string> texts;
  texts.reserve(positions.size());
  for (const auto& [l, w] : positions) texts.push_back(lines[l].words[w].text);
  return texts;
}

// The values in which are indexes into positions, not into lines, so pass the list the alignment
// was made from. Words are only ever hidden here, never shown again.
void hide(std::vector<SubtitleLine>& lines, const std::vector<WordPosition>& positions,
          const std::vector<std::size_t>& which) {
  for (std::size_t i : which) {
    const auto& [l, w] = positions[i];
    lines[l].words[w].hidden = true;
  }
}

base::Result<std::string> ask(std::string_view feature, std::string_view prompt_name,
                              std::string_view document, std::string_view user) {
  return chat_simple(feature, prompt_name, strip_prompt_header(document), user);
}

}  // namespace

void report_clean_progress(const base::Sender<std::string>& progress, int step,
                           std::string_view text) {
  progress.send(fmt::format("{} ({}/4)", text, step));
}

Alignment align_subsequence(const std::vector<std::string>& words, std::string_view reply) {
  std::vector<std::string> tokens;
  for (auto piece : base::text::split_white_space(reply))
    if (auto t = normalize_match_token(piece); !t.empty()) tokens.push_back(std::move(t));

  Alignment out;
  std::size_t j = 0;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string t = normalize_match_token(words[i]);
    // A word that is only punctuation has no token; it stays as it is even if the reply left it
    // out.
    if (t.empty()) continue;
    if (j < tokens.size() && t == tokens[j])
      ++j;
    else
      out.dropped.push_back(i);
  }
  // Tokens left over mean the reply added, changed or reordered something; dropped is then
  // meaningless and must not be used.
  out.ok = j == tokens.size();
  return out;
}

void apply_trim(std::vector<SubtitleLine>& lines) {
  // These sentences include words that are already hidden. If the reply keeps one it still stays
  // hidden, since hide never clears the flag.
  const auto sentences = split_sentences(lines);
  if (sentences.empty()) return;
  std::function<std::optional<std::string>(const SubtitleSentence&)> call =
      [](const SubtitleSentence& s) -> std::optional<std::string> {
    auto reply = ask("subtitle-trim", "subtitle_trim", kSubtitleTrimPrompt, s.text);
    if (!reply) return std::nullopt;
    return *std::move(reply);
  };
  // Replies are read by sentence index. No word is hidden until fan_out has returned, and hiding
  // moves nothing, so the positions in later sentences remain right.
  const auto replies = fan_out(sentences, call);
  for (std::size_t i = 0; i < sentences.size(); ++i) {
    if (!replies[i] || !*replies[i]) continue;  // failed call or crashed worker: untouched
    const auto& positions = sentences[i].words;
    const auto alignment = align_subsequence(texts_at(lines, positions), **replies[i]);
    if (!alignment.ok) {
      base::diag("clip-subtitles", "trim alignment failed for a sentence; left untouched");
      continue;
    }
    hide(lines, positions, alignment.dropped);
  }
}

void apply_redundancy(std::vector<SubtitleLine>& lines) {
  const auto visible = visible_word_positions(lines);
  const std::size_t v = visible.size();
  // With one or two words even a single drop would reach the half limit below, so the call could
  // change nothing.
  if (v < 3) return;
  auto reply = ask("subtitle-redundant", "subtitle_redundant", kSubtitleRedundantPrompt,
                   joined_text(lines, visible));
  if (!reply) {
    base::diag("clip-subtitles", "redundancy pass failed: {}", reply.error().chain());
    return;
  }
  const auto alignment = align_subsequence(texts_at(lines, visible), *reply);
  if (!alignment.ok) {
    base::diag("clip-subtitles", "redundancy alignment failed; left untouched");
    return;
  }
  const std::size_t d = alignment.dropped.size();
  if (d == 0) return;
  // Doubling avoids rounding: of 10 visible words, 4 drops pass (8 < 10) and 5 are refused (10 >=
  // 10).
  if (2 * d >= v) {
    base::diag("clip-subtitles", "redundancy pass flagged {}/{} words; ignoring (too aggressive)",
               d, v);
    return;
  }
  hide(lines, visible, alignment.dropped);
}

void apply_punctuation(std::vector<SubtitleLine>& lines) {
  const auto visible = visible_word_positions(lines);
  if (visible.empty()) return;
  auto reply = ask("subtitle-punctuation", "subtitle_punctuation", kSubtitlePunctuationPrompt,
                   joined_text(lines, visible));
  if (!reply) {
    base::diag("clip-subtitles", "punctuation pass failed: {}", reply.error().chain());
    return;
  }
  const auto pieces = base::text::split_white_space(*reply);
  // Pieces are matched by place alone, so the counts must agree: one merged pair would move each
  // later text onto the timing of the word before it.
  if (pieces.size() != visible.size()) {
    base::diag("clip-subtitles",
               "punctuation pass token mismatch ({} -> {}); keeping original text",
               visible.size(), pieces.size());
    return;
  }
  for (std::size_t i = 0; i < visible.size(); ++i)
    lines[visible[i].first].words[visible[i].second].text = std::string(pieces[i]);
}

// A reply line of 7 words becomes chunks of 5 and 2. Blank lines yield no chunk, so no proposed
// line is empty.
std::vector<std::vector<std::string>> proposed_lines(std::string_view reply) {
  std::vector<std::vector<std::string>> out;
  for (;;) {
    const auto nl = reply.find('\n');
    std::string_view line = reply.substr(0, nl);
    if (line.ends_with('\r')) line.remove_suffix(1);
    const auto pieces = base::text::split_white_space(line);
    for (std::size_t at = 0; at < pieces.size(); at += kMaxRewrapWords) {
      std::vector<std::string> chunk;
      for (std::size_t k = at; k < pieces.size() && k < at + kMaxRewrapWords; ++k)
        chunk.emplace_back(pieces[k]);
      out.push_back(std::move(chunk));
    }
    if (nl == std::string_view::npos) break;
    reply.remove_prefix(nl + 1);
  }
  return out;
}

void apply_rewrap(std::vector<SubtitleLine>& lines) {
  const auto visible = visible_word_positions(lines);
  const std::size_t v = visible.size();
  if (v < 2) return;
  auto reply = ask("subtitle-rewrap", "subtitle_rewrap", kSubtitleRewrapPrompt,
                   joined_text(lines, visible));
  if (!reply) {
    base::diag("clip-subtitles", "rewrap pass failed: {}", reply.error().chain());
    return;
  }
  const auto proposed = proposed_lines(*reply);
  // Running totals of visible words: proposed lines of 3, 4 and 2 words give 3, 7 and 9.
  std::vector<std::size_t> breaks;
  std::size_t f = 0;
  std::vector<const std::string*> pieces;
  for (const auto& line : proposed) {
    for (const auto& p : line) pieces.push_back(&p);
    f += line.size();
    breaks.push_back(f);
  }
  if (f != v) {
    base::diag("clip-subtitles", "rewrap token mismatch ({} -> {}); keeping original lines", v, f);
    return;
  }
  // Only the tokens are compared and the reply's own spelling is discarded. This check must finish
  // before the rebuild below, which moves words out of lines and so cannot be abandoned halfway.
  for (std::size_t i = 0; i < v; ++i) {
    const auto& [l, w] = visible[i];
    if (normalize_match_token(*pieces[i]) != normalize_match_token(lines[l].words[w].text)) {
      base::diag("clip-subtitles", "rewrap word drift at {}; keeping original lines", i);
      return;
    }
  }
  // f equals v here and v is at least 2, so there is an entry to remove. Keeping it would push
  // hidden words at the very end onto a line of their own.
  breaks.pop_back();  // the last total is the end, not a break

  std::vector<SubtitleLine> rebuilt;
  SubtitleLine current;
  // Only visible words are counted, while hidden ones travel along in reading order. With a break
  // at 3, the third visible word closes the line and a hidden word right after it opens the next.
  std::size_t counted = 0, next_break = 0;
  for (auto& line : lines) {
    for (auto& word : line.words) {
      const bool visible_word = !word.hidden;
      current.words.push_back(std::move(word));
      if (!visible_word) continue;
      ++counted;
      if (next_break < breaks.size() && counted == breaks[next_break]) {
        rebuilt.push_back(std::move(current));
        current = {};
        ++next_break;
      }
    }
  }
  if (!current.words.empty()) rebuilt.push_back(std::move(current));
  lines = std::move(rebuilt);
}

// The order matters: each pass lists the words anew and so works on what the earlier ones left,
// and rewrap is told to break after punctuation, which the third pass supplies. The caller's file
// is copied and stays unchanged.
SubtitlesFile clean_subtitles(const SubtitlesFile& file, base::Sender<std::string> progress) {
  SubtitlesFile out{file.version, file.lines};
  report_clean_progress(progress, 1, "Trimming filler words");
  apply_trim(out.lines);
  report_clean_progress(progress, 2, "Removing redundant lines");
  apply_redundancy(out.lines);
  report_clean_progress(progress, 3, "Fixing punctuation");
  apply_punctuation(out.lines);
  report_clean_progress(progress, 4, "Rewrapping lines");
  apply_rewrap(out.lines);
  return out;
}

}  // namespace tv
