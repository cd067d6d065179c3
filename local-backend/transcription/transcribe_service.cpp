/*
 * Turns uploaded audio into transcripts with word times, sentences and paragraphs. Callers queue
 * job ids under mu_, and one worker thread takes them in order, running each through ffmpeg and
 * the built-in recogniser or through the named speech server. Both ways end in completed_reply or
 * error_reply, and finish_job puts that reply on disk and into jobs_, from where status and
 * paragraphs answer. Removing audio raises a job's cancelled flag; destroying the service also
 * sets abandon_, so that an interrupted built-in recognition stores no reply. The loaded
 * recogniser has a mutex of its own, apart from the job lock.
 */
#include "transcription/transcribe_service.h"

#include <cmath>
#include <cstdlib>

#include "base/clock.h"
#include "base/encoding.h"
#include "base/fs.h"
#include "base/log.h"
#include "base/process.h"
#include "base/unicode.h"
#include "language/paragraph_breaks.h"
#include "language/spoken_sentences.h"
#include "model_server/registry.h"
#include "model_server/speech_adapter.h"
#include "transcription/piece_recognition.h"
#include "transcription/speech_recognizer.h"

namespace localbackend {
namespace {

namespace fs = std::filesystem;
using Json = base::json::Json;

constexpr std::string_view kKeyPrefix = "audio/";

// Extensions come from the client; only a short alphanumeric one names a file.
std::string clean_ext(std::string_view ext) {
  // Upper case is folded and one foreign character rejects the whole extension: "MP3" gives "mp3",
  // while "tar.gz", an empty string or nine letters give "m4a".
  std::string out;
  for (char c : ext) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
      out.push_back(c);
    else if (c >= 'A' && c <= 'Z')
      out.push_back(static_cast<char>(c - 'A' + 'a'));
    else
      return "m4a";
  }
  return out.empty() || out.size() > 8 ? "m4a" : out;
}

// "audio/<uuid>.<ext>": the only keys this backend hands out.
bool is_object_key(std::string_view key) {
  if (!key.starts_with(kKeyPrefix)) return false;
  std::string_view name = key.substr(kKeyPrefix.size());
  auto dot = name.find('.');
  if (dot == std::string_view::npos || !base::is_uuid_lower(name.substr(0, dot))) return false;
  std::string_view ext = name.substr(dot + 1);
  // An extension counts only if cleaning leaves it unchanged. "mp3" passes; "MP3" becomes "mp3"
  // and "a/b" becomes "m4a", so both differ from their input and are refused.
  return !ext.empty() && clean_ext(ext) == ext;
}

// A primary language subtag of "en" (any case) is the only language the
// model speaks.
bool is_english(std::string_view code) {
  // Without a separator find_first_of gives npos and the whole code is compared: "en_us" and
  // "EN-GB" are English, "eng" is not.
  std::string_view primary = code.substr(0, code.find_first_of("-_"));
  return base::text::to_lower(primary) == "en";
}

Json word_json(const RecognisedWord& w) {
  // Confidence is rounded to three decimals: 0.98765 becomes 988 / 1000 = 0.988. The speaker is a
  // constant, as nothing here tells voices apart.
  return Json{{"text", w.text},
              {"start", w.start_ms},
              {"end", w.end_ms},
              {"confidence", std::round(w.confidence * 1000.0) / 1000.0},
              {"speaker", "A"}};
}

// Joins the half-open range [from, to), so neighbouring paragraphs can share a boundary index
// without repeating a word.
std::string joined(const std::vector<RecognisedWord>& words, std::size_t from, std::size_t to) {
  std::string text;
  for (std::size_t i = from; i < to; ++i) {
    if (!text.empty()) text += ' ';
    text += words[i].text;
  }
  return text;
}

bool ends_sentence(const RecognisedWord& w) {
  // The empty check must come first, because back() on an empty string is undefined.
  return !w.text.empty() && std::string_view(".?!").find(w.text.back()) != std::string_view::npos;
}

// Where paragraphs start: after a pause long for this speaker that ends a
// sentence, so that a paragraph is whole sentences (a speaker thinking
// mid-sentence is not a new paragraph).
std::vector<std::size_t> paragraph_starts(const std::vector<RecognisedWord>& words) {
  std::vector<std::size_t> starts;
  if (words.empty()) return starts;
  std::vector<language::SpokenWord> spoken;
  std::vector<bool> ends;
  for (const auto& w : words) {
    spoken.push_back({w.text, w.start_ms, w.end_ms});
    ends.push_back(ends_sentence(w));
  }
  const std::vector<bool> breaks = language::paragraph_breaks(spoken, ends);
  // Word 0 always opens a paragraph, so the loop starts at 1; a second 0 would make an empty
  // paragraph, and utterances_of reads words[end - 1].
  starts.push_back(0);
  for (std::size_t i = 1; i < words.size(); ++i)
    if (breaks[i]) starts.push_back(i);
  // The word count closes the list as an end mark. Five words with a break at word 3 give {0, 3,
  // 5}, meaning the paragraphs [0, 3) and [3, 5).
  starts.push_back(words.size());
  return starts;
}

Json utterances_of(const std::vector<RecognisedWord>& words,
                   const std::vector<std::size_t>& starts) {
  Json out = Json::array();
  // Written as p + 1 < size() because the list is empty when no word was heard, and size() - 1
  // would then wrap round to a huge number.
  for (std::size_t p = 0; p + 1 < starts.size(); ++p) {
    const std::size_t begin = starts[p], end = starts[p + 1];
    Json ws = Json::array();
    for (std::size_t k = begin; k < end; ++k) ws.push_back(word_json(words[k]));
    out.push_back(Json{{"text", joined(words, begin, end)},
                       {"start", words[begin].start_ms},
                       {"end", words[end - 1].end_ms},
                       {"speaker", "A"},
                       {"words", std::move(ws)}});
  }
  return out;
}

// The whole transcript as one text, paragraphs set apart by a blank line so
// that the features reading it see where the speaker paused longest.
std::string text_of(const std::vector<RecognisedWord>& words,
                    const std::vector<std::size_t>& starts) {
  std::string text;
  for (std::size_t p = 0; p + 1 < starts.size(); ++p) {
    if (p > 0) text += "\n\n";
    text += joined(words, starts[p], starts[p + 1]);
  }
  return text;
}

// Words as a writer would give them, unless a speech server already did
// (`server`); the built-in recogniser never does.
std::vector<RecognisedWord> with_sentences(std::vector<RecognisedWord> words,
                                           const std::string& language, bool server) {
  std::vector<language::SpokenWord> spoken;
  spoken.reserve(words.size());
  for (const auto& w : words) spoken.push_back({w.text, w.start_ms, w.end_ms});
  // A server's own punctuation is kept only if its words really carry sentences; a server that
  // returns bare words gets the same treatment as the built-in recogniser.
  if (server && language::carries_sentences(spoken)) return words;
  const std::string code = base::text::to_lower(language.substr(0, language.find_first_of("-_")));
  std::vector<std::string> texts = language::punctuate_speech(spoken, code);
  // Relies on punctuate_speech giving one text per word in the same order. Only the text changes,
  // so times and confidence stay with their word.
  for (std::size_t i = 0; i < words.size(); ++i) words[i].text = std::move(texts[i]);
  return words;
}

Json error_reply(const std::string& id, const std::string& error) {
  return Json{{"id", id}, {"status", "error"}, {"error", error}};
}

Json no_language_reply(const std::string& id, double threshold) {
  return error_reply(id, fmt::format("language detection found no speech above the requested "
                                     "confidence threshold of {}",
                                     threshold));
}

Json completed_reply(const std::string& id, const std::vector<RecognisedWord>& heard,
                     double seconds, const std::string& language, bool server) {
  const std::vector<RecognisedWord> words = with_sentences(heard, language, server);
  // Paragraphs are sought after punctuation, since a paragraph may only start where the word
  // before it ends a sentence. The same boundaries then serve both the text and the utterances,
  // which therefore agree.
  const std::vector<std::size_t> starts = paragraph_starts(words);
  Json word_list = Json::array();
  for (const auto& w : words) word_list.push_back(word_json(w));
  return Json{{"id", id},
              {"status", "completed"},
              {"text", text_of(words, starts)},
              {"words", std::move(word_list)},
              {"utterances", utterances_of(words, starts)},
              {"audio_duration", static_cast<std::int64_t>(std::llround(seconds))},
              {"language_code", language}};
}

// The process's peak resident memory so far; 0 when the system does not say.
long peak_memory_mib() {
  auto status = base::read_file("/proc/self/status");
  if (!status) return 0;
  const auto at = status->find("VmHWM:");
  if (at == std::string::npos) return 0;
  // Skips the six characters of "VmHWM:"; strtol passes over the blanks and stops at the unit. The
  // kernel counts in kB, so 204800 gives 200 MiB.
  return std::strtol(status->c_str() + at + 6, nullptr, 10) / 1024;
}

bool speech_server_named() {
  return model_servers().settings().speech.named();
}

}  // namespace

// The id, key and options are set before the job is queued and not changed afterwards, so the
// worker reads them without the lock. A job loaded from its file has only an id and a reply.
struct TranscribeService::Job {
  std::string id;
  std::string key;
  TranscribeOptions options;
  Json reply;  // the status reply as served
  // Raised when its audio is removed or the service stops: every piece of
  // it stops at once.
  std::atomic<bool> cancelled{false};
};

TranscribeService::TranscribeService(const fs::path& state_dir, ObjectStore& objects,
                                     TranscribeSettings settings)
    : objects_(objects), jobs_dir_(state_dir / "transcribe" / "jobs"), settings_(settings) {
  // hardware_concurrency() may return 0 when the count is unknown, hence at least 1. On 8 cores a
  // setting of 0 gives 8, 4 stays 4 and 16 is cut to 8.
  const int machine = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  settings_.cores = settings_.cores <= 0 ? machine : std::min(settings_.cores, machine);
  std::error_code ec;
  fs::create_directories(jobs_dir_, ec);
  // Started last, because the worker uses the settings and the jobs directory at once.
  worker_ = std::thread([this] { worker_loop(); });
}

TranscribeService::~TranscribeService() {
  {
    // stopping_ changes under the lock the worker waits with, so the wake-up cannot fall between
    // its check and its sleep. The flags reach a job already running; jobs still queued are not
    // started.
    std::lock_guard lk(mu_);
    stopping_ = true;
    abandon_ = true;
    for (auto& [id, job] : jobs_) job->cancelled = true;
  }
  cv_.notify_all();
  if (worker_.joinable()) worker_.join();
}

SignedObject TranscribeService::sign_upload(std::string_view ext) {
  SignedObject out;
  // The extension is cleaned before it enters the key, so that the key later passes is_object_key
  // when the client sends it back.
  out.key = std::string(kKeyPrefix) + base::uuid_v4() + "." + clean_ext(ext);
  auto put = objects_.presign_put(out.key, std::nullopt, std::nullopt);
  out.put_url = std::move(put.url);
  out.put_headers = std::move(put.headers);
  out.get_url = objects_.presign_get(out.key);
  return out;
}

std::optional<fs::path> TranscribeService::object_file(std::string_view key) const {
  if (!is_object_key(key)) return std::nullopt;
  return objects_.local_file(key);
}

std::optional<std::string> TranscribeService::key_of_audio_url(std::string_view url) const {
  auto key = objects_.key_of_url("GET", url);
  // Three conditions must hold: the store recognises the URL as one for GET, the key has the audio
  // form, and the object exists, so a URL whose upload never happened gives nothing.
  if (!key || !is_object_key(*key) || !objects_.stat(*key)) return std::nullopt;
  return key;
}

bool TranscribeService::is_audio_key(std::string_view key) {
  return is_object_key(key);
}

bool TranscribeService::delete_object(std::string_view key) {
  if (!is_object_key(key)) return false;
  {
    std::lock_guard lk(mu_);
    // Jobs are flagged before the object goes, so a running one learns of the removal as the
    // reason. Several jobs may share one key, hence no early exit. Finished jobs keep their
    // replies.
    for (auto& [id, job] : jobs_)
      if (job->key == key) job->cancelled = true;
  }
  return objects_.remove(key);
}

std::string TranscribeService::start(const std::string& key, const TranscribeOptions& options) {
  auto job = std::make_shared<Job>();
  job->id = base::uuid_v4();
  job->key = key;
  job->options = options;
  job->reply = Json{{"id", job->id}, {"status", "queued"}};
  // Without a language code the job is queued, and the language is settled once the audio has been
  // heard.
  if (options.language_code && !is_english(*options.language_code) && !speech_server_named()) {
    // Refused at once, like a service without a model for the language.
    job->reply = error_reply(
        job->id, fmt::format("no speech model for language '{}'", *options.language_code));
  }
  const std::string id = job->id;
  {
    std::lock_guard lk(mu_);
    // The job enters the map before its id enters the queue, under one lock, so the worker finds
    // every id it takes. A refused job is stored but not queued.
    jobs_[id] = job;
    if (job->reply["status"] == "queued") queue_.push_back(id);
  }
  cv_.notify_all();
  if (job->reply["status"] == "error") finish_job(id, job->reply);
  return id;
}

std::shared_ptr<TranscribeService::Job> TranscribeService::find_job(const std::string& id) {
  {
    std::lock_guard lk(mu_);
    if (auto it = jobs_.find(id); it != jobs_.end()) return it->second;
  }
  // A job finished before a restart is served from its file.
  if (!base::is_uuid_lower(id)) return nullptr;
  auto text = base::read_file(jobs_dir_ / (id + ".json"));
  if (!text) return nullptr;
  auto stored = base::json::parse(*text);
  if (!stored || !stored->is_object()) return nullptr;
  auto job = std::make_shared<Job>();
  job->id = id;
  job->reply = std::move(*stored);
  std::lock_guard lk(mu_);
  // The file was read without the lock, so another caller may have loaded the same job meanwhile.
  // emplace then keeps the first one, and both callers share it.
  return jobs_.emplace(id, job).first->second;
}

std::optional<Json> TranscribeService::status(const std::string& id) {
  auto job = find_job(id);
  if (!job) return std::nullopt;
  std::lock_guard lk(mu_);
  return job->reply;
}

std::optional<Json> TranscribeService::paragraphs(const std::string& id) {
  auto job = find_job(id);
  if (!job) return std::nullopt;
  std::lock_guard lk(mu_);
  // Queued, processing and failed jobs all end up here; the cause of a failure is given by
  // status().
  if (job->reply.value("status", "") != "completed")
    return Json{{"error", "transcript is not completed"}};
  return Json{{"paragraphs", job->reply.value("utterances", Json::array())}};
}

// The file is written before the reply in memory changes, so a client that sees the final status
// asks after the write was attempted. The slow disk work stays outside the lock.
void TranscribeService::finish_job(const std::string& id, Json reply) {
  (void)base::atomic_write(jobs_dir_ / (id + ".json"), base::json::to_compact(reply));
  std::lock_guard lk(mu_);
  if (auto it = jobs_.find(id); it != jobs_.end()) it->second->reply = std::move(reply);
}

void TranscribeService::worker_loop() {
  // Recognition (and the ffmpeg it starts) gives way to the window playing
  // or rendering beside it; the user waits for it, so it is not idle work.
  if (auto st = base::lower_this_thread(base::WorkPriority::background); !st)
    base::diag("transcribe", "runs at the normal priority: {}", st.error().chain());
  for (;;) {
    std::shared_ptr<Job> job;
    {
      std::unique_lock lk(mu_);
      cv_.wait(lk, [&] { return stopping_ || !queue_.empty(); });
      // Checked before the queue, so a stop wins over jobs still waiting.
      if (stopping_) return;
      job = jobs_[queue_.front()];
      queue_.pop_front();
      job->reply["status"] = "processing";
    }
    run_job(*job);
  }
}

base::Result<std::unique_ptr<SpeechRecognizer>> TranscribeService::recognizer_for_worker() {
  {
    std::lock_guard lk(recognizer_mu_);
    // Moving the pointer out leaves the slot empty, so a second caller loads its own and no
    // recogniser is shared between two users.
    if (recognizer_) return std::move(recognizer_);
  }
  // Loading takes about a second and runs after the lock is released, so other workers can load
  // theirs or hand one back meanwhile.
  return SpeechRecognizer::load();
}

void TranscribeService::keep(std::unique_ptr<SpeechRecognizer> recognizer) {
  std::lock_guard lk(recognizer_mu_);
  // The first recogniser returned fills the slot; when it is taken, the argument is destroyed and
  // its memory freed.
  if (!recognizer_) recognizer_ = std::move(recognizer);
}

void TranscribeService::run_job(Job& job) {
  if (speech_server_named()) return run_job_on_server(job);
  auto file = object_file(job.key);
  std::error_code ec;
  if (!file || !fs::is_regular_file(*file, ec))
    return finish_job(job.id, error_reply(job.id, "the uploaded audio is gone"));

  base::Subprocess::Options opts;
  // The output must match what the recogniser takes: one channel, 16000 samples a second, raw
  // little-endian 16-bit, with no header. -vn drops pictures such as cover art, and "-" writes to
  // standard output.
  opts.argv = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-i",
               file->string(), "-vn", "-ac", "1", "-ar", "16000", "-f", "s16le", "-"};
  opts.pipe_stdin = false;
  // The callback shares ownership of the text and its mutex, so they stay valid for as long as it
  // can be called. Only the first line is kept, for the error reply.
  auto first_error = std::make_shared<std::string>();
  auto error_mu = std::make_shared<std::mutex>();
  opts.on_stderr_line = [first_error, error_mu](std::string_view line) {
    std::lock_guard lk(*error_mu);
    if (first_error->empty()) *first_error = base::text::lossy_utf8(line);
  };
  auto decoder = base::Subprocess::start(std::move(opts));
  if (!decoder) return finish_job(job.id, error_reply(job.id, decoder.error().chain()));

  std::uint64_t bytes = 0;
  // Hands over up to 65536 bytes a call, about two seconds of audio, and an empty string at the
  // end. The running count later gives the duration.
  const PcmSource source = [&]() -> base::Result<std::string> {
    auto chunk = decoder->read_some(1 << 16);
    if (!chunk) return std::string();  // read as the end; the exit status tells the rest
    bytes += chunk->size();
    return std::move(*chunk);
  };
  // Each decoder made here owns one recogniser and gives it back through keep() when done, so the
  // next job can start with a loaded one.
  const DecoderFactory make_decoder = [this]() -> base::Result<std::unique_ptr<PieceDecoder>> {
    auto recognizer = recognizer_for_worker();
    if (!recognizer) return recognizer.error();
    return recogniser_decoder(std::move(*recognizer), [this](auto r) { keep(std::move(r)); });
  };
  PieceRunReport report;
  auto words = recognise_in_pieces(source, {settings_.cores, settings_.lengths}, make_decoder,
                                   job.cancelled, &report);
  // A stop does not wait for a long recording: the decoder is killed with
  // the rest of this job, and the job is left unfinished.
  if (abandon_) return;
  if (!words) {
    // Nobody reads ffmpeg's output any more, so it would otherwise block on a full pipe instead of
    // ending.
    decoder->kill();
    const std::string reason = job.cancelled ? "transcription cancelled: the uploaded audio was removed"
                                             : words.error().chain();
    return finish_job(job.id, error_reply(job.id, reason));
  }
  auto ended = decoder->wait();
  // A failed decode looks like a normal end to the source above, so the exit status decides. Words
  // from audio that broke off midway are dropped rather than served as a full transcript.
  if (!ended.success()) {
    std::lock_guard lk(*error_mu);
    return finish_job(job.id, error_reply(job.id, "could not decode the uploaded audio: " +
                                                      (first_error->empty() ? ended.status_text()
                                                                            : *first_error)));
  }

  std::string language;
  // A code from the client wins, and silence then completes with an empty text. Without one,
  // silence is a language error and any word means "en", the only language of the built-in model.
  if (job.options.language_code) {
    language = *job.options.language_code;
  } else if (words->empty()) {
    return finish_job(job.id, no_language_reply(job.id, job.options.confidence_threshold));
  } else {
    language = "en";
  }

  // Two bytes make a sample, and an odd last byte is dropped: 320000 bytes are 160000 samples, or
  // 10 seconds.
  const double seconds = static_cast<double>(bytes / 2) / SpeechRecognizer::kSampleRate;
  finish_job(job.id, completed_reply(job.id, *words, seconds, language, false));
  base::diag("local-backend",
             "transcript {}: {} words in {:.1f} s of audio, {} pieces on {} recognisers, peak memory {} MiB",
             job.id, words->size(), seconds, report.pieces, report.decoders, peak_memory_mib());
}

// Sends the stored file as it is, with no ffmpeg step here, and finishes the job with replies of
// the same shape as the built-in way.
void TranscribeService::run_job_on_server(Job& job) {
  auto file = object_file(job.key);
  std::error_code ec;
  if (!file || !fs::is_regular_file(*file, ec))
    return finish_job(job.id, error_reply(job.id, "the uploaded audio is gone"));
  const auto& settings = model_servers().settings();
  auto transcript =
      transcribe_through_server(*file, job.options.language_code, settings.speech, settings.limits);
  if (!transcript) {
    model_servers().record_failure("speech", transcript.error().message());
    model_servers().record_call("transcription", "speech", transcript.error().message());
    base::diag("local-backend", "transcript {}: {}", job.id, transcript.error().message());
    return finish_job(job.id, error_reply(job.id, transcript.error().message()));
  }
  model_servers().record_success("speech");
  model_servers().record_call("transcription", "speech", std::nullopt);
  std::string language;
  if (job.options.language_code) {
    // A server that names a language without a probability counts as certain (1.0). With the
    // default threshold of 0.1, a probability of 0.05 is refused and exactly 0.1 is accepted.
    language = *job.options.language_code;
  } else if (!transcript->language || transcript->words.empty() ||
             transcript->language_probability.value_or(1.0) < job.options.confidence_threshold) {
    // The program asks the user which language it is.
    return finish_job(job.id, no_language_reply(job.id, job.options.confidence_threshold));
  } else {
    language = *transcript->language;
  }
  const auto& words = transcript->words;
  // If the server gives no duration, the end of the last word stands in: 4200 ms gives 4.2 s,
  // served as 4 after rounding. Trailing silence is then not counted.
  const double seconds = transcript->duration_s.value_or(
      words.empty() ? 0.0 : static_cast<double>(words.back().end_ms) / 1000.0);
  // `true` marks the words as the server's, so punctuation they already have is left alone.
  finish_job(job.id, completed_reply(job.id, words, seconds, language, true));
  base::diag("local-backend", "transcript {}: {} words from the speech server", job.id, words.size());
}

}  // namespace localbackend
