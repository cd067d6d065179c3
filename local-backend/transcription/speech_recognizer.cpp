#include "transcription/speech_recognizer.h"

#include <pocketsphinx.h>
#include <sphinxbase/feat.h>

#include <sphinxbase/err.h>
#include <sphinxbase/fe.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>

namespace localbackend {
namespace {

#ifndef TV_SPEECH_MODEL_DIR
#define TV_SPEECH_MODEL_DIR "/usr/share/pocketsphinx/model"
#endif

// The library's log goes to one process-wide place, which a decoder's own
// "-logfn" would reopen (closing the one another thread's decoder is writing
// to); it is silenced once instead, before the first decoder.
void no_log(void*, err_lvl_t, const char*, ...) {}

// The decoder's frame rate (its default -frate): one frame is 10 ms.
constexpr std::int64_t kMsPerFrame = 10;

}  // namespace

struct SpeechRecognizer::Impl {
  cmd_ln_t* config = nullptr;
  ps_decoder_t* decoder = nullptr;
  std::string pending;  // bytes short of a whole chunk, left over between feeds
  bool utterance_has_speech = false;
  std::vector<RecognisedWord> words;
  // The front end's framing, read from the decoder's configuration.
  std::int64_t frame_samples = 410;
  std::int64_t frame_shift_samples = 160;
  std::int64_t samples_fed = 0;  // since begin()
  // Where the utterance being decoded starts, in frames since begin(),
  // counted from the samples fed. The decoder's own figure moves to the
  // latest restart of speech whenever its voice detector ends and restarts
  // speech inside one of our chunks (a pause of about 0.4 s can do it),
  // which pushed every word of the utterance seconds late, past the end of
  // the recording.
  std::optional<std::int64_t> utterance_origin_frame;
  // The cepstral mean as loaded. The decoder keeps adapting it to the
  // voice it hears; each recording starts from this one again, so that the
  // same audio gives the same words whatever was recognised before it.
  std::vector<mfcc_t> initial_mean;

  ~Impl() {
    if (decoder) ps_free(decoder);
    if (config) cmd_ln_free_r(config);
  }

  void collect_utterance() {
    logmath_t* lmath = ps_get_logmath(decoder);
    // The decoder's best path covers the utterance from its first frame, so
    // the first segment's start is where the decoder believes the utterance
    // starts; frames are re-based from there onto our own count.
    std::optional<int> decoder_origin;
    for (ps_seg_t* seg = ps_seg_iter(decoder); seg; seg = ps_seg_next(seg)) {
      int start_frame = 0, end_frame = 0;
      ps_seg_frames(seg, &start_frame, &end_frame);
      if (!decoder_origin) decoder_origin = start_frame;
      if (utterance_origin_frame) {
        const auto shift = static_cast<int>(*utterance_origin_frame - *decoder_origin);
        start_frame += shift;
        end_frame += shift;
      }
      std::string text = spoken_word(ps_seg_word(seg));
      if (text.empty()) continue;
      const int32 posterior = ps_seg_prob(seg, nullptr, nullptr, nullptr);
      RecognisedWord w;
      w.text = std::move(text);
      w.start_ms = static_cast<std::int64_t>(start_frame) * kMsPerFrame;
      // A frame's end is the start of the next one.
      w.end_ms = static_cast<std::int64_t>(end_frame + 1) * kMsPerFrame;
      w.confidence = std::clamp(logmath_exp(lmath, posterior), 0.0, 1.0);
      words.push_back(std::move(w));
    }
  }

  // One chunk of at most kChunkSamples samples.
  void process(std::string_view bytes);

  void end_utterance() {
    ps_end_utt(decoder);
    collect_utterance();
    ps_start_utt(decoder);
    utterance_has_speech = false;
    utterance_origin_frame.reset();
  }

  // Frames the front end has made of the samples fed so far. Against the
  // decoder's own utterance starts where those are right, the origin this
  // gives is within a frame of them.
  std::int64_t frames_fed() const {
    return samples_fed < frame_samples ? 0 : (samples_fed - frame_samples) / frame_shift_samples;
  }
};

SpeechRecognizer::SpeechRecognizer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SpeechRecognizer::~SpeechRecognizer() = default;

base::Result<std::unique_ptr<SpeechRecognizer>> SpeechRecognizer::load() {
  const std::string dir = TV_SPEECH_MODEL_DIR;
  const std::string hmm = dir + "/en-us/en-us";
  const std::string lm = dir + "/en-us/en-us.lm.bin";
  const std::string dict = dir + "/en-us/cmudict-en-us.dict";
  static std::once_flag log_silenced;
  std::call_once(log_silenced, [] {
    err_set_callback(no_log, nullptr);
    err_set_logfp(nullptr);  // where the configuration would be printed
  });
  auto impl = std::make_unique<Impl>();
  impl->config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.c_str(), "-lm", lm.c_str(),
                             "-dict", dict.c_str(), nullptr);
  if (!impl->config) return base::Error("speech model configuration failed in " + dir);
  impl->decoder = ps_init(impl->config);
  if (!impl->decoder) return base::Error("speech model could not be loaded from " + dir);
  const double rate = cmd_ln_float32_r(impl->config, "-samprate");
  const double window_s = cmd_ln_float32_r(impl->config, "-wlen");
  const auto frames_per_s = cmd_ln_int32_r(impl->config, "-frate");
  if (rate > 0 && window_s > 0 && frames_per_s > 0) {
    impl->frame_samples = static_cast<std::int64_t>(window_s * rate + 0.5);
    impl->frame_shift_samples = static_cast<std::int64_t>(rate / frames_per_s + 0.5);
  }
  if (feat_t* feat = ps_get_feat(impl->decoder); feat && feat->cmn_struct) {
    const cmn_t* cmn = feat->cmn_struct;
    impl->initial_mean.assign(cmn->cmn_mean, cmn->cmn_mean + cmn->veclen);
  }
  return std::unique_ptr<SpeechRecognizer>(new SpeechRecognizer(std::move(impl)));
}

void SpeechRecognizer::begin() {
  impl_->pending.clear();
  impl_->words.clear();
  impl_->utterance_has_speech = false;
  impl_->samples_fed = 0;
  impl_->utterance_origin_frame.reset();
  if (feat_t* feat = ps_get_feat(impl_->decoder); feat && feat->cmn_struct && !impl_->initial_mean.empty())
    cmn_live_set(feat->cmn_struct, impl_->initial_mean.data());
  // A new stream counts frames from zero again.
  ps_start_stream(impl_->decoder);
  ps_start_utt(impl_->decoder);
}

void SpeechRecognizer::start_mean_from(std::string_view lead) {
  feat_t* feat = ps_get_feat(impl_->decoder);
  if (!feat || !feat->cmn_struct || impl_->initial_mean.empty()) return;
  // A front end of its own, made afresh: the decoder's stays as begin() set
  // it, and a front end's noise estimate and voice detector carry over from
  // one call to the next, which would make the mean depend on the pieces
  // decoded before.
  std::unique_ptr<fe_t, int (*)(fe_t*)> made(fe_init_auto_r(impl_->config), fe_free);
  fe_t* fe = made.get();
  if (!fe) return;
  const auto width = static_cast<std::size_t>(fe_get_output_size(fe));
  if (width != impl_->initial_mean.size()) return;
  // Ten seconds of speech: twice the window over which the decoder's own
  // running mean forgets.
  constexpr std::int32_t kMeanFrames = 1000;
  constexpr std::int32_t kFewestFrames = 100;  // under a second says too little
  std::vector<std::int16_t> samples(lead.size() / 2);
  std::memcpy(samples.data(), lead.data(), samples.size() * 2);  // little-endian host
  std::vector<mfcc_t> cepstra(static_cast<std::size_t>(kMeanFrames) * width);
  std::vector<mfcc_t*> rows(kMeanFrames);
  for (std::size_t f = 0; f < rows.size(); ++f) rows[f] = cepstra.data() + f * width;
  std::vector<double> sum(width, 0.0);
  std::int32_t frames = 0;
  fe_start_utt(fe);
  const std::int16_t* next = samples.data();
  std::size_t left = samples.size();
  // With silence removal on, the front end gives speech frames only.
  while (left > 0 && frames < kMeanFrames) {
    std::int32_t made = kMeanFrames - frames;
    std::int32_t first_index = 0;
    const std::size_t before = left;
    if (fe_process_frames(fe, &next, &left, rows.data(), &made, &first_index) < 0) break;
    for (std::int32_t f = 0; f < made; ++f)
      for (std::size_t c = 0; c < width; ++c) sum[c] += rows[f][c];
    frames += made;
    if (made == 0 && left == before) break;
  }
  std::int32_t last = 0;
  fe_end_utt(fe, cepstra.data(), &last);
  if (frames < kFewestFrames) return;
  std::vector<mfcc_t> mean(width);
  for (std::size_t c = 0; c < width; ++c) mean[c] = static_cast<mfcc_t>(sum[c] / frames);
  cmn_live_set(feat->cmn_struct, mean.data());
}

namespace {

// The voice detector decides per chunk, so chunks stay small enough to cut
// utterances close to the silence that ends them. Every chunk but the last
// is whole: where the cuts fall must not depend on how the pipe split the
// audio, or the same recording gives different words from run to run.
constexpr std::size_t kChunkSamples = 2048;

}  // namespace

void SpeechRecognizer::Impl::process(std::string_view bytes) {
  int16 chunk[kChunkSamples];
  const std::size_t n = std::min(kChunkSamples, bytes.size() / 2);
  std::memcpy(chunk, bytes.data(), n * 2);  // little-endian host
  ps_process_raw(decoder, chunk, n, FALSE, FALSE);
  samples_fed += static_cast<std::int64_t>(n);
  const bool in_speech = ps_get_in_speech(decoder) != 0;
  if (in_speech && !utterance_has_speech) {
    // Every frame searched so far belongs to this utterance (the voice
    // detector's lead-in included), and they end with the last frame fed.
    utterance_origin_frame = frames_fed() - ps_get_n_frames(decoder);
  }
  if (in_speech) utterance_has_speech = true;
  if (!in_speech && utterance_has_speech) end_utterance();
}

void SpeechRecognizer::feed(std::string_view pcm_bytes) {
  constexpr std::size_t kChunkBytes = kChunkSamples * 2;
  std::string& buf = impl_->pending;
  buf.append(pcm_bytes);
  std::size_t offset = 0;
  for (; buf.size() - offset >= kChunkBytes; offset += kChunkBytes)
    impl_->process(std::string_view(buf).substr(offset, kChunkBytes));
  buf.erase(0, offset);
}

std::vector<RecognisedWord> SpeechRecognizer::finish() {
  if (impl_->pending.size() >= 2) impl_->process(impl_->pending);
  ps_end_utt(impl_->decoder);
  impl_->collect_utterance();
  impl_->pending.clear();
  return std::move(impl_->words);
}

std::string spoken_word(std::string_view word) {
  if (word.empty() || word.front() == '<' || word.front() == '[' || word.front() == '+') return {};
  if (word.back() == ')') {
    if (auto open = word.rfind('('); open != std::string_view::npos && open > 0)
      word = word.substr(0, open);
  }
  // The dictionary spells letters and abbreviations with a full stop ("a.",
  // "dr."): that is no sentence end, and read as one it would cut a
  // sentence in two.
  if (word.size() > 1 && word.back() == '.') word.remove_suffix(1);
  return std::string(word);
}

}  // namespace localbackend
