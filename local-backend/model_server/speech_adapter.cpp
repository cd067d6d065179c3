/*
 * Uploads an audio file to the named speech server and turns the reply into words with times.
 * transcribe_through_server builds the multipart request, posts it and sorts the possible
 * failures; transcript_of_reply works on the parsed JSON alone. That function takes the best times
 * on offer: words at the top level, words inside segments, or segment times divided among their
 * words. Whichever source is used, tidy comes last, so the words leave in order and within the
 * known duration.
 */
#include "model_server/speech_adapter.h"

#include <cmath>
#include <random>

#include "base/fs.h"
#include "base/log.h"
#include "base/unicode.h"
#include "model_server/http_call.h"
#include "model_server/model_choice.h"
#include "model_server/server_errors.h"

namespace localbackend {
namespace {

using Json = base::json::Json;

// 2 GiB. The ull suffix matters: the same shift on a plain int would overflow.
constexpr std::uint64_t kMaxAudioBytes = 2ull << 30;
// 64 MiB, room for long recordings with an entry for each word.
constexpr std::size_t kMaxReplyBytes = 64 << 20;
// 64 kbit/s: speech is rarely kept at less.
constexpr double kLowBytesPerSecond = 8000;
// Confidence of a word whose server gives none.
constexpr double kUnratedConfidence = 0.9;

// OpenAI's verbose_json names the language ("english"); the others give a code.
const std::pair<const char*, const char*> kLanguageNames[] = {
    {"english", "en"},    {"spanish", "es"},   {"french", "fr"},     {"german", "de"},
    {"italian", "it"},    {"portuguese", "pt"}, {"dutch", "nl"},     {"russian", "ru"},
    {"chinese", "zh"},    {"japanese", "ja"},  {"korean", "ko"},     {"arabic", "ar"},
    {"hindi", "hi"},      {"turkish", "tr"},   {"polish", "pl"},     {"swedish", "sv"},
    {"danish", "da"},     {"norwegian", "no"}, {"finnish", "fi"},    {"greek", "el"},
    {"czech", "cs"},      {"ukrainian", "uk"}, {"romanian", "ro"},   {"hungarian", "hu"},
    {"catalan", "ca"},    {"hebrew", "he"},    {"indonesian", "id"}, {"vietnamese", "vi"},
    {"thai", "th"},       {"malay", "ms"},     {"persian", "fa"},    {"galician", "gl"},
    {"basque", "eu"},     {"icelandic", "is"}, {"croatian", "hr"},   {"serbian", "sr"},
    {"bosnian", "bs"},    {"macedonian", "mk"}, {"esperanto", "eo"},
};

// The first key with a usable value wins. "English" is lowered and looked up as "en"; a value that
// is neither a listed name nor a short code is passed over and the next key is tried.
std::optional<std::string> language_code(const Json& reply) {
  for (const char* key : {"language", "detected_language"}) {
    auto it = reply.find(key);
    if (it == reply.end() || !it->is_string()) continue;
    std::string value = base::text::to_lower(base::text::trim(it->get<std::string>()));
    for (const auto& [name, code] : kLanguageNames)
      if (value == name) return std::string(code);
    // Two or three plain letters are taken for a code as they are, without checking that such a
    // language exists. "en-us" fails here because of its length.
    if (value.size() >= 2 && value.size() <= 3 &&
        std::all_of(value.begin(), value.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
      return value;
  }
  return std::nullopt;
}

// Missing, wrongly typed and non-finite numbers all count as absent, so the arithmetic on times
// further down never meets NaN.
std::optional<double> reply_number(const Json& obj, const char* key) {
  if (!obj.is_object()) return std::nullopt;
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_number()) return std::nullopt;
  const double v = it->get<double>();
  return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

std::optional<std::string> reply_text(const Json& obj, const char* key) {
  if (!obj.is_object()) return std::nullopt;
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Clamped before rounding, because llround has no defined result for values outside its range.
// Times below zero become 0, 1.25 becomes 1250, and the top is 1e7 seconds, about 115 days.
std::int64_t to_ms(double seconds) {
  return static_cast<std::int64_t>(std::llround(std::clamp(seconds, 0.0, 1e7) * 1000.0));
}

// One entry of the reply before words are formed. Times are in seconds and unchecked; the text
// must stay untrimmed until words_of has looked at its first character.
struct Token {
  std::string text;  // as the server gave it, leading space included
  double start = 0, end = 0;
  std::optional<double> probability;
};

// whisper.cpp's control tokens ("[_BEG_]", "[_TT_150]").
bool is_control_token(std::string_view t) {
  // Trimmed first, since such a token may carry the leading space of a word start.
  t = base::text::trim(t);
  return t.starts_with("[_") && t.ends_with("]");
}

// Whole words from the tokens: when the server marks word starts with a
// leading space (whisper tokens), a token without one continues the word
// before it ("'s", "."); without any such marks each token is a word.
std::vector<RecognisedWord> words_of(const std::vector<Token>& tokens) {
  // A single leading space anywhere decides for the whole list. With marks, " It", "'s", " fine",
  // "." become "It's" and "fine."; without them, "It" and "is" stay two words.
  bool spaced = false;
  for (const auto& p : tokens) spaced = spaced || p.text.starts_with(' ');
  std::vector<RecognisedWord> out;
  for (const auto& p : tokens) {
    // Dropped before the joining step, otherwise a control token without a space would be glued to
    // the word before it.
    if (is_control_token(p.text)) continue;
    std::string text(base::text::trim(p.text));
    if (text.empty()) continue;
    const double confidence = p.probability ? std::clamp(*p.probability, 0.0, 1.0) : kUnratedConfidence;
    // The very first token has nothing to continue, so it starts a word even without a space.
    if (spaced && !p.text.starts_with(' ') && !out.empty()) {
      out.back().text += text;
      // A joined word lasts until the latest end of its parts and is only as sure as its weakest
      // one: 0.9 joined with 0.6 gives 0.6.
      out.back().end_ms = std::max(out.back().end_ms, to_ms(p.end));
      out.back().confidence = std::min(out.back().confidence, confidence);
      continue;
    }
    out.push_back(RecognisedWord{text, to_ms(p.start), to_ms(p.end), confidence});
  }
  return out;
}

// Accepts both spellings of the text key, "word" before "text". An entry without text or without
// either time is left out, and anything but an array gives an empty list, so callers may pass a
// missing field as null.
std::vector<Token> tokens_in(const Json& list) {
  std::vector<Token> out;
  if (!list.is_array()) return out;
  for (const auto& w : list) {
    auto text = reply_text(w, "word");
    if (!text) text = reply_text(w, "text");
    auto start = reply_number(w, "start");
    auto end = reply_number(w, "end");
    if (!text || !start || !end) continue;
    out.push_back(Token{base::text::lossy_utf8(*text), *start, *end, reply_number(w, "probability")});
  }
  return out;
}

// A segment's time shared among its words by their length in characters.
std::vector<RecognisedWord> spread(const Json& segments) {
  std::vector<RecognisedWord> out;
  for (const auto& s : segments) {
    auto text = reply_text(s, "text");
    auto start = reply_number(s, "start");
    auto end = reply_number(s, "end");
    if (!text || !start || !end) continue;
    const std::string clean = base::text::lossy_utf8(*text);
    auto words = base::text::split_white_space(clean);
    std::size_t chars = 0;
    // First pass: the total is needed before any share can be worked out.
    for (auto w : words) chars += base::text::count_chars(w);
    // A segment of nothing but white space has no words, and its total of 0 would be a divisor
    // below.
    if (chars == 0) continue;
    // A segment that ends before it starts counts as having no length; its words then all sit at
    // its start.
    const double span = std::max(0.0, *end - *start);
    double at = *start;
    for (auto w : words) {
      // For "a bcd" from 2.0 to 4.0 seconds there are 4 characters: "a" gets 2 * 1 / 4 = 0.5
      // seconds, so 2000 to 2500 ms, and "bcd" runs from 2500 to 4000.
      const double len = span * static_cast<double>(base::text::count_chars(w)) / static_cast<double>(chars);
      out.push_back(RecognisedWord{std::string(w), to_ms(at), to_ms(at + len), kUnratedConfidence});
      at += len;
    }
  }
  return out;
}

// Rising, not overlapping, and inside the audio.
void tidy(std::vector<RecognisedWord>& words, std::optional<double> duration_s) {
  // The end of the word before; no later word may start ahead of it.
  std::int64_t floor = 0;
  // Without a duration there is no upper limit, and only the order is enforced.
  const std::int64_t limit = duration_s ? to_ms(*duration_s) : INT64_MAX;
  for (auto& w : words) {
    // The limit is applied after the floor, so it has the last say. With a duration of 1 second,
    // words at 200 to 700 and 600 to 1200 ms become 200 to 700 and 700 to 1000. A word lying
    // wholly after the end is kept with no length at the limit.
    w.start_ms = std::min(std::max(w.start_ms, floor), limit);
    w.end_ms = std::min(std::max(w.end_ms, w.start_ms), limit);
    floor = w.end_ms;
  }
}

// Each part opens with two dashes and the boundary, and an empty line divides its headers from its
// content. The boundary here must be the same one that the content type header announces.
std::string multipart(const std::string& boundary, const std::vector<std::pair<std::string, std::string>>& fields,
                      const std::string& filename, const std::string& audio) {
  std::string body;
  for (const auto& [name, value] : fields) {
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" +
            value + "\r\n";
  }
  body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" +
          filename + "\"\r\nContent-Type: application/octet-stream\r\n\r\n";
  body += audio;
  // The line break before the closing boundary belongs to the boundary, not to the audio, so the
  // file arrives byte for byte.
  body += "\r\n--" + boundary + "--\r\n";
  return body;
}

}  // namespace

base::Result<ServerTranscript> transcript_of_reply(const Json& reply) {
  // The lookups by key below need an object.
  if (!reply.is_object()) return base::Error("the reply is not a JSON object");
  ServerTranscript out;
  out.language = language_code(reply);
  out.language_probability = reply_number(reply, "language_probability");
  // A second name for the same figure, tried only when the first gave no number.
  if (!out.language_probability) out.language_probability = reply_number(reply, "detected_language_probability");
  out.duration_s = reply_number(reply, "duration");
  // Null when the reply has no segments, which the is_array test below treats as absent.
  const Json segments = reply.value("segments", Json());
  // An empty top-level list does not count as an answer, so the segments still get their chance.
  if (auto top = reply.find("words"); top != reply.end() && top->is_array() && !top->empty()) {
    out.words = words_of(tokens_in(*top));
  } else if (segments.is_array()) {
    // Words of all segments are gathered before words_of runs: the leading-space marks are then
    // judged over the whole reply, and a token that opens a segment can still continue the last
    // word of the one before.
    std::vector<Token> nested;
    for (const auto& s : segments) {
      if (!s.is_object()) continue;
      auto more = tokens_in(s.value("words", Json()));
      nested.insert(nested.end(), more.begin(), more.end());
    }
    if (!nested.empty()) {
      out.words = words_of(nested);
    } else {
      out.words = spread(segments);
      // Set only when words really came out of the sharing, so silent audio with an empty segment
      // list does not raise the notice about missing word times.
      out.spread_over_segments = !out.words.empty();
    }
  } else if (!reply.contains("text")) {
    // A reply with "text" alone is accepted but yields no words, because it holds no times to give
    // them.
    return base::Error("the reply has neither words, segments nor text");
  }
  // Has to follow all the branches, since spread and words_of keep the server's times even where
  // they overlap.
  tidy(out.words, out.duration_s);
  return out;
}

base::Result<ServerTranscript> transcribe_through_server(const std::filesystem::path& audio,
                                                         const std::optional<std::string>& language,
                                                         const ServerEndpoint& server,
                                                         const ServerLimits& limits) {
  auto bytes = base::read_file(audio, kMaxAudioBytes);
  if (!bytes) return base::Error("could not read the uploaded audio");
  // A list of pairs and not a map, because one field name is sent twice to ask for both word and
  // segment times.
  std::vector<std::pair<std::string, std::string>> fields = {
      {"response_format", "verbose_json"},
      {"timestamp_granularities[]", "word"},
      {"timestamp_granularities[]", "segment"},
  };
  // When no model is known the field is left out altogether instead of being sent empty.
  if (const ModelChoice model = model_for("speech", server, limits); !model.model.empty())
    fields.emplace_back("model", model.model);
  if (language) {
    // Only the primary part of a language tag is sent: "pt-BR" becomes "pt" and "zh_Hans" becomes
    // "zh". Without a separator find_first_of gives npos and the whole text is kept.
    std::string primary = base::text::to_lower(language->substr(0, language->find_first_of("-_")));
    if (!primary.empty()) fields.emplace_back("language", primary);
  }
  std::mt19937_64 rng(std::random_device{}());
  // The boundary must not occur inside the audio. The body is not searched for it; 32 random hex
  // digits make a match practically impossible.
  const std::string boundary = fmt::format("tessarvolde-{:016x}{:016x}", rng(), rng());
  HttpCall call;
  call.base_url = server.url;
  call.path = "/audio/transcriptions";
  call.key = server.key;
  call.limits = limits;
  // A recogniser on a CPU may take longer than the audio lasts: long audio
  // gets twice its length before the total limit ends the wait. The length
  // is told by the size (probing it would cost more than the forwarding),
  // at a low speech bit rate, so that it errs long.
  const double seconds_by_size = static_cast<double>(bytes->size()) / kLowBytesPerSecond;
  // 57,600,000 bytes count as 7200 seconds, so the limit becomes 14400. With the default total of
  // 900 seconds, files up to 3,600,000 bytes keep it. Only this call's copy is raised, and the
  // connect and idle limits stay as configured.
  call.limits.total_s = std::max(call.limits.total_s, 2 * seconds_by_size);
  call.max_reply_bytes = kMaxReplyBytes;
  call.content_type = "multipart/form-data; boundary=" + boundary;
  // The server sees "audio" plus the extension, such as "audio.mp3", and not the file's own name.
  call.body = multipart(boundary, fields, "audio" + audio.extension().string(), *bytes);
  // The body now holds its own copy of the audio, so this one is released before the long wait;
  // clear alone would keep the memory reserved. The size was needed above, so this cannot move
  // further up.
  bytes->clear();
  bytes->shrink_to_fit();
  HttpOutcome out = http_post(call);
  // The checks run from the outside in: no reply, a refusing status, a body that is not JSON, an
  // unknown shape. Each has its own wording, so the user can tell an unreachable server from an
  // unsuitable one.
  if (!out.replied()) return base::Error("the speech server did not answer: " + out.failure);
  // Redirects are treated as refusals too, as anything outside 200 to 299 ends here.
  if (out.status < 200 || out.status >= 300)
    return base::Error("the speech server refused: " + server_error_cause(out.status, out.body));
  auto reply = base::json::parse(out.body);
  if (!reply) return base::Error("the speech server's reply is not JSON");
  auto transcript = transcript_of_reply(*reply);
  if (!transcript)
    return base::Error("the speech server's reply has an unknown shape: " + transcript.error().message());
  // Only a notice in the log: the transcript is still returned, with estimated times and the fixed
  // confidence of 0.9.
  if (transcript->spread_over_segments)
    base::diag("local-backend",
               "the speech server gave no word times; each segment's time is shared among its "
               "words by their length");
  return transcript;
}

}  // namespace localbackend
