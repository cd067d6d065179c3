#pragma once
// Function words per language, for the features that weigh content words
// (segmentation, keyphrases) and for telling a text's language from its most
// frequent words. Lists are lower-case; a language without a list gets an
// empty one.

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace localbackend::language {

using WordSet = std::unordered_set<std::string>;

// Two-letter codes: en, es, ca, gl, pt, fr, de, it, eo, eu, nl.
const WordSet& stop_words(std::string_view language);

// The languages that have a list.
const std::vector<std::string>& languages_with_stop_words();

// Words a speaker says without meaning them ("um", "uh", "gonna", "yeah"),
// per language; single words only.
const WordSet& filler_words(std::string_view language);

// Sounds that only fill a pause ("um", "euh", "äh"): the subset of the
// fillers a subtitle clean-up may always drop.
const WordSet& hesitation_words(std::string_view language);

// Filler phrases of more than one word ("you know", "i mean", "sort of"),
// lower-case, space-separated.
const std::vector<std::string>& filler_phrases(std::string_view language);

}  // namespace localbackend::language
