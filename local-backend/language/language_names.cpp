/*
 * Looks up a language in a fixed table, by code or by English name, scanning from the top. Both
 * lookups return a pointer into that table, so the result stays valid for the whole run and must
 * not be freed.
 */
#include "language/language_names.h"

#include <array>
#include <cctype>

namespace localbackend::language {
namespace {

// The array size must equal the number of rows: a larger one would leave blank entries at the end,
// which an empty code or name would match.
constexpr std::array<LanguageName, 23> kNames = {{
    {"en", "eng", "English"},    {"es", "spa", "Spanish"},   {"ca", "cat", "Catalan"},
    {"gl", "glg", "Galician"},   {"pt", "por", "Portuguese"}, {"fr", "fra", "French"},
    {"de", "deu", "German"},     {"it", "ita", "Italian"},   {"eo", "epo", "Esperanto"},
    {"eu", "eus", "Basque"},     {"nl", "nld", "Dutch"},     {"is", "isl", "Icelandic"},
    {"mk", "mkd", "Macedonian"}, {"sh", "hbs", "Serbo-Croatian"}, {"ja", "jpn", "Japanese"},
    {"zh", "zho", "Chinese"},    {"ko", "kor", "Korean"},    {"ru", "rus", "Russian"},
    {"ar", "ara", "Arabic"},     {"hi", "hin", "Hindi"},     {"pl", "pol", "Polish"},
    {"sv", "swe", "Swedish"},    {"tr", "tur", "Turkish"},
}};

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

const LanguageName* language_by_code(std::string_view code) {
  // Codes are compared exactly, so "en" and "eng" match but "EN" does not.
  for (const auto& n : kNames)
    if (n.two == code || n.three == code) return &n;
  return nullptr;
}

const LanguageName* language_by_english_name(std::string_view name) {
  for (const auto& n : kNames)
    if (same_ignoring_case(n.english, name)) return &n;
  return nullptr;
}

}  // namespace localbackend::language
