#pragma once
// A light English stemmer: folds plural, past and -ing forms and a few
// derivational endings onto one key, enough for two sentences about "bees"
// and "bee" or "pollinating" and "pollination" to share words. Not a
// linguistic stem: keys are only compared with each other.

#include <string>
#include <string_view>

namespace localbackend::language {

// `lower` must be lower-case. Words of three letters or fewer are kept.
std::string light_stem(std::string_view lower);

}  // namespace localbackend::language
