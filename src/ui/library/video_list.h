#pragma once
// The Videos pane's rules over library rows, apart from any rendering: which
// rows pass the search, favourites and collection filters, how they group
// into collection sections, and the small texts and orders the library
// lists share (stems, the seeded shuffle).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/collections.h"
#include "clips/view_enums.h"
#include "ui/widgets/library_filters.h"
#include "media/library/library.h"

namespace tv {

// The file name without its last extension (".env" and "a" are their own
// stem, "x.tar.gz" gives "x.tar"), lossily decoded; empty when the path ends
// in no normal name (empty, ".", ".." or a root). Library videos are named by
// their UUID, so this is a video's id in favourites and collections.
std::string video_file_stem(const std::filesystem::path& path);

using StemSet = std::unordered_set<std::string>;

// Copies of the rows whose stem is (is not) in the set, in input order.
std::vector<LibraryVideo> in_stem_set(const std::vector<LibraryVideo>& rows, const StemSet& stems);
std::vector<LibraryVideo> not_in_stem_set(const std::vector<LibraryVideo>& rows,
                                          const StemSet& stems);

// A video is listed once none of its import stages is pending.
bool import_finished(const ImportStatus& status);

// The "text" of the video's transcript.json; nothing when it is missing,
// unreadable, not JSON or has no string "text".
std::optional<std::string> read_transcript_text(const std::filesystem::path& video);
using TranscriptReader = std::function<std::optional<std::string>(const std::filesystem::path&)>;

struct VideoFilter {
  std::vector<QueryTerm> terms;
  bool search_transcripts = false;  // the scope is "title-transcript"
  bool favorites_only = false;
  std::optional<std::string> collection;  // uuid of the one collection shown
};

// All three conditions: a favourite when asked, a member of the chosen
// collection (an unknown uuid lets nothing pass), and every term in the title
// or, with transcripts searched, every term in the transcript. The transcript
// is read only when the title does not match. `lowered_title`, when given, is
// the title already lower-cased, so a keystroke does not lower every title.
bool video_matches_filter(const LibraryVideo& video, const VideoFilter& filter,
                          const Favorites& favorites, const std::vector<Collection>& collections,
                          const TranscriptReader& transcript_text,
                          const std::string* lowered_title = nullptr);

// What the sort orders read for a row: its record's import time (0 when the
// record cannot be read) and its file's modification time (0 when absent).
VideoSortKey video_sort_key(const LibraryVideo& video);
// The same from a record already read.
VideoSortKey video_sort_key(const LibraryVideo& video, const std::optional<VideoInfo>& info);
// The row's id as the listing worked it out; rows made elsewhere fall back to
// the file's stem.
std::string video_id(const LibraryVideo& video);

// Rows are shared with the listing, so a section copies no row and a card
// can tell an unchanged row by its pointer.
using SharedVideo = std::shared_ptr<const LibraryVideo>;

struct VideoSection {
  std::string name;  // empty in the flat view
  std::vector<SharedVideo> videos;
};

// Flat: one unnamed section holding every row. By collection: one section per
// collection with members among the rows (in collection order, rows in the
// given order, a row in several collections shown in each), then
// "Uncategorized" for the rows no collection took; no rows, no sections.
std::vector<VideoSection> video_sections(const std::vector<SharedVideo>& sorted,
                                         LibraryGrouping grouping,
                                         const std::vector<Collection>& collections);

// A fixed order for a seed (0: none): the same list and seed give the same
// order on every render.
template <class T>
void seeded_shuffle(std::vector<T>& items, std::uint64_t seed) {
  if (seed == 0 || items.size() < 2) return;
  constexpr std::uint64_t kMul = 6364136223846793005ULL;
  constexpr std::uint64_t kAdd = 1442695040888963407ULL;
  std::uint64_t state = seed * kMul + kAdd;
  for (std::size_t k = items.size(); k >= 2; --k) {
    state = state * kMul + kAdd;
    const std::size_t j = static_cast<std::size_t>((state >> 33) % k);
    std::swap(items[k - 1], items[j]);
  }
}

}  // namespace tv
