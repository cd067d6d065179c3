/*
 * Supplies the length limit and the prompt instructions for each metadata field, and stores the
 * user's changes to them. Limits share one JSON object with a key per field, while each custom
 * prompt has a text file of its own; all of them lie in the workspace's "preferences" directory.
 * Reading never reports a failure: a missing or unusable value gives way to the default limit or a
 * built-in prompt. Writing returns a status instead. Nothing is cached here, so each call works
 * from the files as they are at that moment.
 */
#include "media/video_metadata/metadata_settings.h"

#include <limits>
#include <system_error>

#include "app/record_file.h"
#include "app/workspaces.h"
#include "base/fs.h"
#include "base/json.h"
#include "base/unicode.h"

namespace tv {

namespace fs = std::filesystem;
using base::json::Json;

namespace {

// Empty only when there is no workspace. A failure to create the directory is not reported here;
// the path is returned all the same, and the later read or write has to deal with it.
std::optional<fs::path> preferences_file(std::string_view name) {
  auto ws = workspace_dir();
  if (!ws.ok()) return std::nullopt;
  const fs::path dir = *ws / "preferences";
  std::error_code ec;
  fs::create_directories(dir, ec);
  return dir / std::string(name);
}

// A file that is missing, malformed or holds something other than an object reads as an empty
// object, so callers can look up or set keys without checking the type first.
Json read_settings_object(const fs::path& path) {
  auto text = base::read_file(path);
  if (!text.ok()) return Json::object();
  auto doc = base::json::parse(*text);
  if (!doc.ok() || !doc->is_object()) return Json::object();
  return std::move(*doc);
}

// clang-format off
constexpr std::string_view kBuiltIn[3][4] = {
    {
        "Write a summary of the video from the transcript. Plain wording, sentence case, neutral tone \u2014 no emoji, no marketing language, no hashtags. Be specific to what the speaker actually says (names, places, claims, decisions), not a generic description of the topic. Stay within the requested length.",
        "\u00c9cris un r\u00e9sum\u00e9 de la vid\u00e9o \u00e0 partir de la transcription. Style sobre, casse de phrase, ton neutre \u2014 pas d'emoji, pas de langage marketing, pas de hashtags. Sois pr\u00e9cis sur ce que dit r\u00e9ellement l'intervenant (noms, lieux, affirmations, d\u00e9cisions), pas une description g\u00e9n\u00e9rique du sujet. Respecte la longueur demand\u00e9e.",
        "Schreibe eine Zusammenfassung des Videos aus dem Transkript. Schlichte Wortwahl, Satzschreibung, neutraler Ton \u2014 keine Emojis, keine Marketingsprache, keine Hashtags. Sei konkret zu dem, was die sprechende Person tats\u00e4chlich sagt (Namen, Orte, Aussagen, Entscheidungen), keine generische Themenbeschreibung. Halte die geforderte L\u00e4nge ein.",
        "Escribe un resumen del v\u00eddeo a partir de la transcripci\u00f3n. Estilo sencillo, formato de frase, tono neutro \u2014 sin emojis, sin lenguaje de marketing, sin hashtags. S\u00e9 espec\u00edfico sobre lo que realmente dice quien habla (nombres, lugares, afirmaciones, decisiones), no una descripci\u00f3n gen\u00e9rica del tema. Respeta la longitud solicitada.",
    },
    {
        "Write alternative titles for the video from the transcript. Plain wording, sentence case, neutral tone \u2014 no emoji, no marketing language, no hashtags, no clickbait. Each title should reflect what the video is actually about (names, claims, the specific angle). Stay within the requested length per title.",
        "Propose des titres alternatifs pour la vid\u00e9o \u00e0 partir de la transcription. Style sobre, casse de phrase, ton neutre \u2014 pas d'emoji, pas de langage marketing, pas de hashtags, pas de putaclic. Chaque titre doit refl\u00e9ter le sujet r\u00e9el de la vid\u00e9o (noms, affirmations, angle pr\u00e9cis). Respecte la longueur demand\u00e9e par titre.",
        "Schlage alternative Titel f\u00fcr das Video aus dem Transkript vor. Schlichte Wortwahl, Satzschreibung, neutraler Ton \u2014 keine Emojis, keine Marketingsprache, keine Hashtags, kein Clickbait. Jeder Titel soll widerspiegeln, worum es im Video wirklich geht (Namen, Aussagen, der konkrete Blickwinkel). Halte die geforderte L\u00e4nge je Titel ein.",
        "Prop\u00f3n t\u00edtulos alternativos para el v\u00eddeo a partir de la transcripci\u00f3n. Estilo sencillo, formato de frase, tono neutro \u2014 sin emojis, sin lenguaje de marketing, sin hashtags, sin clickbait. Cada t\u00edtulo debe reflejar de qu\u00e9 trata realmente el v\u00eddeo (nombres, afirmaciones, el \u00e1ngulo concreto). Respeta la longitud solicitada por t\u00edtulo.",
    },
    {
        "Generate timestamped chapters from the transcript. Plain wording, sentence case, neutral tone \u2014 no emoji, no marketing language. Each chapter title should name the specific topic discussed there (names, claims, decisions), not a generic label. Stay within the requested length per title.",
        "G\u00e9n\u00e8re des chapitres horodat\u00e9s \u00e0 partir de la transcription. Style sobre, casse de phrase, ton neutre \u2014 pas d'emoji, pas de langage marketing. Chaque titre de chapitre doit nommer le sujet pr\u00e9cis qui y est abord\u00e9 (noms, affirmations, d\u00e9cisions), pas une \u00e9tiquette g\u00e9n\u00e9rique. Respecte la longueur demand\u00e9e par titre.",
        "Erzeuge zeitgestempelte Kapitel aus dem Transkript. Schlichte Wortwahl, Satzschreibung, neutraler Ton \u2014 keine Emojis, keine Marketingsprache. Jeder Kapiteltitel soll das konkrete dort behandelte Thema benennen (Namen, Aussagen, Entscheidungen), kein generisches Etikett. Halte die geforderte L\u00e4nge je Titel ein.",
        "Genera cap\u00edtulos con marcas de tiempo a partir de la transcripci\u00f3n. Estilo sencillo, formato de frase, tono neutro \u2014 sin emojis, sin lenguaje de marketing. Cada t\u00edtulo de cap\u00edtulo debe nombrar el tema concreto que se trata ah\u00ed (nombres, afirmaciones, decisiones), no una etiqueta gen\u00e9rica. Respeta la longitud solicitada por t\u00edtulo.",
    },
};
// clang-format on

// 0 English, 1 French, 2 German, 3 Spanish; codes compared byte for byte.
std::size_t language_index(std::optional<std::string_view> language) {
  const std::string_view code = language.value_or("en");
  if (code == "fr") return 1;
  if (code == "de") return 2;
  if (code == "es") return 3;
  return 0;
}

}  // namespace

std::optional<fs::path> metadata_settings_path() {
  return preferences_file("metadata_settings.json");
}

// The default applies without a workspace, without an entry for the field, or when the entry is
// negative, fractional or not a number. A stored 0 is returned as a limit of 0, not treated as
// unset.
std::uint32_t metadata_field_limit(MetadataField field) {
  const std::uint32_t fallback = metadata_default_limit(field);
  auto path = metadata_settings_path();
  if (!path) return fallback;
  const Json settings = read_settings_object(*path);
  auto it = settings.find(std::string(metadata_field_key(field)));
  if (it == settings.end()) return fallback;
  // Unsigned values are tested first because they may exceed the signed 64-bit range. They are
  // clamped rather than cut to their low bits: 5000000000 becomes 4294967295, where a plain cast
  // would give 705032704.
  if (it->is_number_unsigned()) {
    const auto v = it->get<std::uint64_t>();
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(v, std::numeric_limits<std::uint32_t>::max()));
  }
  if (it->is_number_integer() && it->get<std::int64_t>() >= 0)
    return static_cast<std::uint32_t>(it->get<std::int64_t>());
  return fallback;
}

base::Status write_metadata_field_limit(MetadataField field, std::uint32_t limit) {
  auto path = metadata_settings_path();
  if (!path) return base::Error("no workspace");
  // Taken before the read because the whole object is written back. If two writers read the same
  // state, the later save would undo the other field's new limit.
  auto lock = base::lock_path(*path);
  Json settings = read_settings_object(*path);
  // Replaces or adds just this field's key; the other keys read above are saved again with it.
  settings[std::string(metadata_field_key(field))] = limit;
  return save_record_file(*path, base::json::to_pretty(settings), is_json_text);
}

std::optional<fs::path> metadata_prompt_path(MetadataField field) {
  return preferences_file("metadata_prompt_" + std::string(metadata_field_key(field)) + ".md");
}

// A custom prompt takes precedence whatever the language, so `language` matters only when the
// built-in text is used.
std::string metadata_instructions(MetadataField field, std::optional<std::string_view> language) {
  if (auto path = metadata_prompt_path(field)) {
    auto text = base::read_file(*path);
    // A file that is not valid UTF-8 is passed over like a missing one, which keeps broken bytes
    // out of the returned instructions.
    if (text.ok() && base::text::is_valid_utf8(*text)) {
      const std::string_view custom = base::text::trim(*text);
      // A file with nothing but white space counts as no custom prompt, in line with
      // reset_metadata_prompt, which deletes the file for such text.
      if (!custom.empty()) return std::string(custom);
    }
  }
  // The field's numeric value picks the row, so the rows of kBuiltIn must stay in the order of the
  // MetadataField values. A value outside the table uses row 0, the summary prompt.
  const auto f = static_cast<std::size_t>(field);
  return std::string(kBuiltIn[f < 3 ? f : 0][language_index(language)]);
}

// Text with content becomes the custom prompt; blank text removes it, after which
// metadata_instructions returns the built-in one again.
base::Status reset_metadata_prompt(MetadataField field, std::string_view text) {
  auto path = metadata_prompt_path(field);
  if (!path) return base::Error("no workspace");
  // Only the test uses the trimmed text. The file keeps the text as given, and outer white space
  // is removed when it is read.
  if (!base::text::trim(text).empty()) return base::atomic_write(*path, text);
  std::error_code ec;
  // With no custom prompt stored there is nothing to undo, so resetting twice succeeds both times.
  if (!fs::exists(*path, ec)) return base::ok_status();
  if (!fs::remove(*path, ec)) return base::Error::from_errno("remove " + path->string(), ec.value());
  return base::ok_status();
}

}  // namespace tv
