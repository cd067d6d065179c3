// A clip's subtitles.json (and its per-language siblings).
#include "clips/subtitles_file.h"
#include "fuzz/support/fuzz_support.h"

// Parses the input as a subtitles file and, if the parser accepts it, requires its written form to
// parse to an equal value; refused input simply passes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (auto file = tv::parse_subtitles_file(tv::fuzz::text_of(data, size)); file.ok())
    tv::fuzz::require_round_trip(*file, tv::parse_subtitles_file,
                                 "subtitles.json reads back as written");
  return 0;
}
