/*
 * Gives a video a title by asking a language model about its transcript.
 * title_video_from_transcript reads the transcript, cuts an excerpt, picks the prompt by the
 * language in the video's record, and passes the reply through video_title::clean before storing
 * it. Its result has three outcomes: true for stored, false when no usable transcript led to a
 * question, and an error once the model was asked and no title was stored.
 * generate_title_after_transcribe folds the last two into false.
 */
#include "media/lang_prompt/video_title.h"

#include <algorithm>


#include "app/backend/chat.h"
#include "app/backend/failure_words.h"
#include "base/fs.h"
#include "base/json.h"
#include "base/log.h"
#include "base/unicode.h"
#include "media/library/video_info.h"
#include "media/transcript_export/transcript_doc_reader.h"
#include "media/transcript_file.h"

namespace tv {
namespace {

// Counted in characters by take_chars, not bytes. The header text of kEnglish quotes the same
// number, so change both together.
constexpr std::size_t kExcerptChars = 2500;

constexpr std::string_view kEnglish = R"(# Video title (English)

Sent as the system message of the "video-title" feature with the first 2500
characters of the transcript as the user message. The reply goes through
video_title::clean before it is stored, so stray labels and quotes are
tolerated, but asking for none keeps titles tidy.

---

You write very short, plain-text titles for videos based on a transcript excerpt. **Write the title in the same language as the transcript** (detect from the text — do not translate to English). Reply with the title only — no quotes, no markdown, no leading "Title:" label, no trailing punctuation. Aim for 3 to 8 words, sentence case. Capture the central topic; avoid generic words like "video" or "transcript".
)";

constexpr std::string_view kFrench = R"(# Video title (French)

Used when the video's language is "fr": the title is asked for in French
whatever the transcript says.

---

Tu rédiges des titres très courts et en texte brut pour des vidéos, à partir d'un extrait de transcription. **Écris le titre en français.** Réponds avec le titre seul — pas de guillemets, pas de markdown, pas de mention « Titre : » au début, pas de ponctuation finale. Vise 3 à 8 mots, casse de phrase. Capture le sujet central ; évite les mots génériques comme « vidéo » ou « transcription ».
)";

constexpr std::string_view kGerman = R"(# Video title (German)

Used when the video's language is "de".

---

Du schreibst sehr kurze, reine Textbezeichnungen für Videos auf Basis eines Transkript-Ausschnitts. **Schreibe den Titel auf Deutsch.** Antworte ausschließlich mit dem Titel — keine Anführungszeichen, kein Markdown, kein „Titel:"-Präfix, keine Satzzeichen am Ende. Ziel: 3 bis 8 Wörter, normaler Satzbau. Erfasse das zentrale Thema; vermeide allgemeine Wörter wie „Video" oder „Transkript".
)";

constexpr std::string_view kSpanish = R"(# Video title (Spanish)

Used when the video's language is "es".

---

Escribes títulos muy cortos en texto plano para vídeos a partir de un fragmento de transcripción. **Escribe el título en español.** Responde solo con el título — sin comillas, sin markdown, sin la etiqueta «Título:» al principio, sin puntuación final. Apunta a 3-8 palabras, caja de oración. Capta el tema central; evita palabras genéricas como «vídeo» o «transcripción».
)";

// Works on code points, because the curly marks take three bytes each in UTF-8 and could not be
// matched as single chars.
bool is_quote(char32_t c) {
  return c == U'"' || c == U'\'' || c == U'`' || c == U'\u2018' || c == U'\u2019' ||
         c == U'\u201C' || c == U'\u201D';
}

std::string trimmed(std::string_view s) {
  return std::string(base::text::trim(s));
}

}  // namespace

namespace video_title {

std::string clean(std::string_view reply) {
  std::string text = trimmed(reply);
  // All three spellings are six bytes long, so substr(6) removes exactly the label. This runs
  // before the quotes are peeled: Title: "Sea" becomes "Sea" with its quotes, then plain Sea.
  if (text.size() >= 6 &&
      (text.starts_with("Title:") || text.starts_with("title:") || text.starts_with("TITLE:")))
    text = trimmed(std::string_view(text).substr(6));

  std::u32string chars = base::text::decode(text);
  // Peels every layer from both ends but leaves marks inside the text: "A 'b' c" in double quotes
  // becomes A 'b' c.
  std::size_t begin = 0, end = chars.size();
  while (begin < end && is_quote(chars[begin])) ++begin;
  while (end > begin && is_quote(chars[end - 1])) --end;
  // Quote marks with spaces between them are no title either.
  const bool only_quotes = std::all_of(chars.begin() + begin, chars.begin() + end, [](char32_t c) {
    return is_quote(c) || base::text::is_white_space(c);
  });
  // An empty range counts as only quotes too, since all_of is true for it, so a blank reply ends
  // here.
  if (only_quotes) return {};
  text = trimmed(base::text::encode(std::u32string_view(chars).substr(begin, end - begin)));

  // The text was trimmed just above, so a newline found here has title text before it.
  if (auto nl = text.find('\n'); nl != std::string::npos) {
    std::string_view line = std::string_view(text).substr(0, nl);
    if (line.ends_with('\r')) line.remove_suffix(1);
    text = trimmed(line);
  }
  // The cut may land just after a space, hence the second trim; the result can then be shorter
  // than the limit.
  if (base::text::count_chars(text) > kMaxTitleChars)
    text = trimmed(base::text::take_chars(text, kMaxTitleChars));
  return text;
}

std::string_view prompt_document(std::optional<std::string_view> language) {
  // An empty optional equals none of these, so a video without a stored language gets English. So
  // does "fr-CA"; save_video_language shortens that to "fr" before storing it.
  if (language == "fr") return kFrench;
  if (language == "de") return kGerman;
  if (language == "es") return kSpanish;
  return kEnglish;
}

}  // namespace video_title

base::Result<bool> title_video_from_transcript(const std::filesystem::path& video) {
  const auto path = transcript_json_path(video);
  auto bytes = base::read_file(path);
  if (!bytes) {
    base::diag("title", "transcript missing at {}", path.string());
    return false;
  }
  // Only the text serves here: the words are read past, never built into a
  // document (an hour of speech is 9,000 of them).
  auto reading = read_transcript_json(*bytes);
  if (!reading) {
    base::diag("title", "parse transcript: invalid JSON");
    return false;
  }
  const std::string& text = reading->text;
  if (base::text::trim(text).empty()) {
    base::diag("title", "transcript text empty — skipping");
    return false;
  }
  const std::string excerpt(base::text::take_chars(text, kExcerptChars));

  std::optional<std::string> language;
  // Stays empty when there is no readable record; titling then goes on with the English document.
  if (auto info = read_video_info(video)) language = info->language;
  const std::string system = strip_prompt_header(video_title::prompt_document(language));
  const std::string prompt = pick_prompt_for_lang("video_title", language);

  auto reply = chat_simple("video-title", prompt, system, excerpt);
  if (!reply) {
    base::diag("title", "llm err: {}", reply.error().chain());
    // The log line above keeps the full error chain; the caller gets the failure reworded.
    return base::Error(failure_in_words(reply.error()));
  }
  const std::string title = video_title::clean(*reply);
  if (title.empty()) {
    base::diag("title", "llm returned empty content");
    // An error rather than false, because the model did answer.
    return base::Error("the model server's answer held no title");
  }
  if (auto saved = set_video_title(video, title); !saved) {
    base::diag("title", "save err: {}", saved.error().chain());
    return base::Error("the title could not be saved: " + saved.error().message());
  }
  base::diag("title", "{} -> {}", video.string(), base::json::quote(title));
  return true;
}

bool generate_title_after_transcribe(const std::filesystem::path& video) {
  // The reason for a failure is already logged inside the call, so only success is passed on. ok()
  // must be tested before the value is read.
  auto titled = title_video_from_transcript(video);
  return titled.ok() && *titled;
}

}  // namespace tv
