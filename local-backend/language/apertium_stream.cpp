/*
 * Handles the text around the translation pipeline: picks an installed direction for two
 * languages, splits a mode's command line into one argument list per program, and converts text to
 * and from the stream format. parse_pipeline reports failure as an empty list, never a partial
 * one. to_stream and from_stream are counterparts: characters the first escapes come back as plain
 * text in the second, and the marks the second strips were dropped from the input by the first.
 */
#include "language/apertium_stream.h"

#include "base/unicode.h"

namespace localbackend::language {
namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Plain words, quoted words, `$n` and pipes; anything else a shell would
// read differently (redirections, substitutions, globs) fails the parse.
bool parse_word(std::string_view line, std::size_t& i, std::string& word) {
  while (i < line.size() && !is_space(line[i]) && line[i] != '|') {
    const char c = line[i];
    if (c == '\'') {
      // A quoted piece joins whatever touches it, as in a shell: a'b c'd is the one word "ab cd".
      const auto close = line.find('\'', i + 1);
      if (close == std::string_view::npos) return false;
      word.append(line.substr(i + 1, close - i - 1));
      i = close + 1;
    } else if (std::string_view("\"\\`;&<>(){}*?[]~").find(c) != std::string_view::npos) {
      return false;
    } else {
      word += c;
      ++i;
    }
  }
  return true;
}

}  // namespace

std::vector<std::string> parse_directions(std::string_view listing) {
  std::vector<std::string> out;
  for (auto line : base::text::split_white_space(listing)) out.emplace_back(line);
  return out;
}

std::optional<std::string> direction_between(const std::vector<std::string>& directions,
                                             const LanguageName& from, const LanguageName& to) {
  // Holds the first variant met while the search goes on, since a plain name under a later code
  // form still wins: with "spa-eng_US" and "es-en" listed, the answer is "es-en".
  std::optional<std::string> variant;
  for (auto f : {from.three, from.two})
    for (auto t : {to.three, to.two}) {
      const std::string plain = std::string(f) + "-" + std::string(t);
      for (const auto& d : directions) {
        if (d == plain) return d;
        if (!variant && d.starts_with(plain + "_")) variant = d;
      }
    }
  return variant;
}

std::vector<std::vector<std::string>> parse_pipeline(std::string_view line) {
  std::vector<std::vector<std::string>> stages(1);
  std::size_t i = 0;
  while (i < line.size()) {
    if (is_space(line[i])) {
      ++i;
      continue;
    }
    if (line[i] == '|') {
      if (stages.back().empty()) return {};
      stages.emplace_back();
      ++i;
      continue;
    }
    if (line[i] == '$') {
      std::size_t end = i + 1;
      while (end < line.size() && line[end] >= '0' && line[end] <= '9') ++end;
      if (end == i + 1) return {};
      // With `$1` as -n and other numbers adding nothing, "a 'b c' | d $1 $2" gives {a, "b c"} and
      // {d, -n}.
      if (line.substr(i, end - i) == "$1") stages.back().emplace_back("-n");
      i = end;
      continue;
    }
    std::string word;
    if (!parse_word(line, i, word)) return {};
    stages.back().push_back(std::move(word));
  }
  // Catches an empty line and a pipe with nothing after it.
  if (stages.back().empty()) return {};
  return stages;
}

std::string to_stream(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    if (c == '\0' || c == '*' || c == '#' || c == '@' || c == '~') continue;
    if (c == '\n' || c == '\r' || c == '\t') {
      out += ' ';
      continue;
    }
    if (std::string_view("\\[]^$/<>{}").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  out += ' ';
  return out;
}

std::string from_stream(std::string_view out) {
  std::string plain;
  plain.reserve(out.size());
  for (std::size_t i = 0; i < out.size(); ++i) {
    const char c = out[i];
    if (c == '\\' && i + 1 < out.size()) {
      // Taken before the tests below, so an escaped "[" or "*" is kept as text.
      plain += out[++i];
    } else if (c == '[') {
      // A blank the stages carried along: its contents are formatting.
      const auto close = out.find(']', i + 1);
      // An unclosed bracket ends the text: everything after it is dropped.
      i = close == std::string_view::npos ? out.size() : close;
      plain += ' ';
    } else if (c == '*' || c == '#' || c == '@' || c == '\0') {
      continue;
    } else {
      plain += is_space(c) ? ' ' : c;
    }
  }
  std::string tidy;
  for (char c : plain) {
    if (c == ' ' && (tidy.empty() || tidy.back() == ' ')) continue;
    // Runs of spaces are already down to one, so removing one is enough: "Hola  ." becomes "Hola."
    if (std::string_view(".,;:?!)").find(c) != std::string_view::npos && !tidy.empty() &&
        tidy.back() == ' ')
      tidy.pop_back();
    tidy += c;
  }
  while (!tidy.empty() && tidy.back() == ' ') tidy.pop_back();
  return tidy;
}

}  // namespace localbackend::language
