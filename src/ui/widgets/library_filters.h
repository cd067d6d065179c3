#pragma once
// The search language of the library screens: words, phrases in straight or
// curly double quotes, and words with "*" wildcards; case-insensitive
// substring matching with every term required. Also the clip list's filter
// and sort, and the file time the Videos pane sorts by.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/collections.h"
#include "clips/clip_record.h"
#include "clips/view_enums.h"

namespace tv {

namespace query_term {
struct Word {
  std::string text;
  bool operator==(const Word&) const = default;
};
struct Phrase {
  std::string text;
  bool operator==(const Phrase&) const = default;
};
// Pieces found in this order, each after the end of the previous one.
struct Wildcard {
  std::vector<std::string> pieces;
  bool operator==(const Wildcard&) const = default;
};
}  // namespace query_term
using QueryTerm = std::variant<query_term::Word, query_term::Phrase, query_term::Wildcard>;

std::vector<QueryTerm> tokenize_query(std::string_view query);
// Turns a collected word into a term (none for an empty or all-star word).
void push_word_term(std::string_view word, std::vector<QueryTerm>& terms);
bool matches_all_terms(const std::vector<QueryTerm>& terms, std::string_view text);
// The same for a text already lower-cased (`base::text::to_lower`), kept by
// callers that search the same texts on every keystroke.
bool matches_all_terms_lowered(const std::vector<QueryTerm>& terms, std::string_view lowered);

// One clip of the clip list with its clip.json modification time (0 when
// unknown).
struct ClipEntry {
  Clip clip;
  std::uint64_t modified_unix = 0;
};

bool clip_passes_filter(const ClipEntry& entry, const std::vector<QueryTerm>& terms,
                        bool search_text, bool favorites_only, const Favorites& favorites);
// The same for a clip where it is kept (the clip lists judge ten thousand
// clips on every render, and a copy of each was most of that).
bool clip_passes(const Clip& clip, const std::vector<QueryTerm>& terms, bool search_text,
                 bool favorites_only, const Favorites& favorites);
// The same with the title already lowered (none: lowered here).
bool clip_passes(const Clip& clip, const std::string* lowered_title, const std::vector<QueryTerm>& terms,
                 bool search_text, bool favorites_only, const Favorites& favorites);
// The order `sort` gives, for a stable sort: true when `a` goes before `b`.
// The modification times are clip.json's (0 when unknown).
bool clip_goes_before(const Clip& a, std::uint64_t a_modified, const Clip& b, std::uint64_t b_modified,
                      ClipSort sort);
// The same order as one number a clip: ascending keys go first, equal keys
// keep their order. Sorting ten thousand keys side by side is much cheaper
// than comparing clips that lie all over the heap.
std::uint64_t clip_sort_key(const Clip& clip, std::uint64_t modified, ClipSort sort);
// Drops the entries that do not pass and sorts the rest (stable).
void filter_sort_clips(std::vector<ClipEntry>& entries, std::string_view query, bool search_text,
                       bool favorites_only, const Favorites& favorites, ClipSort sort);

// Whole seconds since 1970; 0 when unreadable or before 1970.
std::uint64_t file_mtime_secs(const std::filesystem::path& path);

}  // namespace tv
