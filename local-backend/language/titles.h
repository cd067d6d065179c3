#pragma once
// Titles without a model, in one of three shapes: a keyphrase of the text,
// two of them joined by a colon, or a whole short sentence of the text as
// the speaker said it (fillers left out, its closing mark dropped), scored
// by the keyphrases it holds. Never a run cut out of a sentence, which
// starts or ends inside a phrase ("Bees the direction of the flowers").

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace localbackend::language {

struct TitleShape {
  // Fewer words only where the text has no longer title: a single word
  // ("Cost") says less of a subject than its phrase ("bicycle commute").
  std::size_t min_words = 2;
  std::size_t max_words = 8;
  std::size_t max_chars = 60;
  // Title Case in English; sentence case otherwise and in other languages.
  bool title_case = false;
};

// Up to `count` titles, best first, no two alike (the same words, or most
// of their words shared). `language` "" reads it from the text. Empty only
// for a text without words other than fillers ("Um. Uh.").
std::vector<std::string> title_candidates(std::string_view text, std::string_view language,
                                          const TitleShape& shape, std::size_t count);

// A video's title (up to eight words, sentence case) from the whole video:
// where it holds several subjects, a phrase said across most of them, or
// the best phrases of the two longest joined by a colon (video_title.cpp).
std::string video_title_for(std::string_view text);

// A clip's title (three to seven words where the text allows, at most
// `max_chars` characters, Title Case in English). A clip's title depends only on its own text: two clips
// of one video get the same title only when their best phrases are the same.
std::string clip_title_for(std::string_view text, std::size_t max_chars = 60);

}  // namespace localbackend::language
