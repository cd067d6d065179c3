/*
 * Keeps the wording used to ask a model for a clip title as four compile-time documents, and picks
 * one by language code. The caller, clip_title_user_text, passes the chosen document through
 * strip_prompt_header and then puts the clip's text in place of each "{transcript}" left in it.
 * The returned views point at string literals, so they stay valid for the whole run and nothing is
 * allocated here.
 */
#include "clips/titles/clip_title_prompts.h"

namespace tv {
namespace {

// This is also the fallback document, so its body asks for the transcript's own language instead
// of naming English: a clip with language "it" lands here and is still asked for an Italian title.
// The header mentions "{transcript}" too, so it has to be stripped before the placeholder is
// replaced, or the clip's text would be inserted there as well.
constexpr std::string_view kEnglish = R"(# Clip title (English)

Sent as the user message of the "clip-title" feature (the system message is
empty), with "{transcript}" replaced by the clip's text (at most 4000
characters). The reply goes through video_title::clean.

---

You are a video clip librarian. Write a short, descriptive title that says what the clip below is about, in the same language as the transcript.

Rules:
- 3 to 7 words. Aim for 5.
- Title case, no trailing period.
- No quotes, no leading "Title:" label, no Markdown.
- No editorialising ("amazing", "must-see", "you won't believe").
- If the transcript is mostly filler or unintelligible, pick the most concrete noun phrase you can defend. Never invent content that is not in the transcript.

Respond with ONLY the title. The reply is sanitised like video titles: a leading "Title:", surrounding quotes and trailing whitespace are stripped, and anything beyond a single line is discarded.

Transcript:
{transcript}
)";

// Unlike the fallback, this body names the title's language outright, and it leaves out the
// title-case rule.
constexpr std::string_view kFrench = R"(# Clip title (French)

Used when the video's language is "fr".

---

Tu es bibliothécaire de clips vidéo. Écris un titre court et descriptif qui dit de quoi parle le clip ci-dessous. Écris le titre en français.

Règles :
- 3 à 7 mots. Vise 5.
- Pas de point final.
- Pas de guillemets, pas de mention « Titre : » au début, pas de Markdown.
- Pas de jugement (« incroyable », « à voir absolument », « vous n'allez pas le croire »).
- Si la transcription est surtout du remplissage ou inintelligible, choisis le groupe nominal le plus concret que tu peux défendre. N'invente jamais un contenu absent de la transcription.

Réponds UNIQUEMENT avec le titre. La réponse est nettoyée comme les titres de vidéos : un « Title: » au début, les guillemets autour et les espaces de fin sont retirés, et tout ce qui dépasse une seule ligne est ignoré.

Transcription :
{transcript}
)";

// A raw string ends at the first closing parenthesis directly followed by a straight double quote.
// The examples here end with the quote before the parenthesis, which is harmless; swapping the two
// would cut the literal short.
constexpr std::string_view kGerman = R"(# Clip title (German)

Used when the video's language is "de".

---

Du bist Bibliothekar für Videoclips. Schreibe einen kurzen, beschreibenden Titel, der sagt, worum es im folgenden Clip geht. Schreibe den Titel auf Deutsch.

Regeln:
- 3 bis 7 Wörter. Ziel: 5.
- Kein Punkt am Ende.
- Keine Anführungszeichen, kein „Titel:"-Präfix, kein Markdown.
- Keine Wertungen („unglaublich", „muss man sehen", „du wirst es nicht glauben").
- Besteht das Transkript vor allem aus Füllwörtern oder ist es unverständlich, wähle die konkreteste Nominalphrase, die sich vertreten lässt. Erfinde nie Inhalte, die nicht im Transkript stehen.

Antworte NUR mit dem Titel. Die Antwort wird wie Videotitel bereinigt: ein führendes „Title:", umgebende Anführungszeichen und Leerraum am Ende werden entfernt, alles nach der ersten Zeile wird verworfen.

Transkript:
{transcript}
)";

// The placeholder is matched byte for byte, so it stays untranslated in every document. The limit
// of 3 to 7 words is repeated in all four and has to be changed in each.
constexpr std::string_view kSpanish = R"(# Clip title (Spanish)

Used when the video's language is "es".

---

Eres bibliotecario de clips de vídeo. Escribe un título corto y descriptivo que diga de qué trata el clip de abajo. Escribe el título en español.

Reglas:
- De 3 a 7 palabras. Apunta a 5.
- Sin punto final.
- Sin comillas, sin la etiqueta «Título:» al principio, sin Markdown.
- Sin valoraciones («increíble», «imprescindible», «no vas a creerlo»).
- Si la transcripción es sobre todo relleno o ininteligible, elige el sintagma nominal más concreto que puedas defender. Nunca inventes contenido que no esté en la transcripción.

Responde SOLO con el título. La respuesta se limpia como los títulos de vídeo: se quitan un «Title:» inicial, las comillas alrededor y los espacios finales, y se descarta todo lo que pase de una línea.

Transcripción:
{transcript}
)";

}  // namespace

// An empty optional compares unequal to every literal, so a missing language needs no check of its
// own. "fr-FR" or "FR" also falls through to English.
std::string_view clip_title_prompt_document(std::optional<std::string_view> language) {
  if (language == "fr") return kFrench;
  if (language == "de") return kGerman;
  if (language == "es") return kSpanish;
  return kEnglish;
}

}  // namespace tv
