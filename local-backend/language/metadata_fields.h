#pragma once
// A video's details without a model, from its transcript: a summary of its
// most central sentences, alternative titles, chapters where its topics
// change, and tags from its keyphrases.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace localbackend::language {

// The most central sentences (TextRank), in the order they are said, as many
// as fit in `max_chars` characters; the most central one cut at a word when
// none fits whole.
std::string summary_of(std::string_view text, std::size_t max_chars);

// `count` titles of at most `max_chars` characters, no two alike; fewer only
// when the text has too few phrases.
std::vector<std::string> alternative_titles(std::string_view text, std::size_t max_chars,
                                            std::size_t count);

struct Chapter {
  std::string start_words;  // the chapter's first words, verbatim
  std::string title;
};

// Between `min_count` and `max_count` chapters (fewer for a text too short
// to have that many sentences), one a topic, the first starting at the
// text's first word; titles distinct, at most `max_title_chars` characters.
std::vector<Chapter> chapters_of(std::string_view text, std::size_t min_count,
                                 std::size_t max_count, std::size_t max_title_chars);

// Up to `count` names of what the text speaks of, in lower case: the best
// keyphrase of each topic segment in the order they are said, then the
// whole text's next best.
std::vector<std::string> topic_names_of(std::string_view text, std::size_t count);

// Up to `count` tags: the keyphrases in lower case.
std::vector<std::string> tags_of(std::string_view text, std::size_t count);

}  // namespace localbackend::language
