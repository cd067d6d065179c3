#pragma once
// Offline English speech recognition for the built-in transcription: 16 kHz
// mono 16-bit samples in, timed words out. Utterances are cut where the voice
// activity detector hears silence, so memory stays flat however long the audio.
// Several recognisers may listen at once, each used by one thread at a time.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace localbackend {

struct RecognisedWord {
  std::string text;  // lower case, without the dictionary's "(2)" variant marks
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;
  double confidence = 0.0;  // posterior probability, 0..1
};

class SpeechRecognizer {
 public:
  static constexpr int kSampleRate = 16000;

  // Loads the acoustic model, language model and dictionary (about a second).
  static base::Result<std::unique_ptr<SpeechRecognizer>> load();
  ~SpeechRecognizer();
  SpeechRecognizer(const SpeechRecognizer&) = delete;
  SpeechRecognizer& operator=(const SpeechRecognizer&) = delete;

  // Starts a new recording; word times count from its first sample.
  void begin();
  // Starts the recording's cepstral mean from its own speech (the speech
  // frames of `lead`, little-endian 16-bit samples, usually its first
  // seconds) instead of the model's: its first sentences are then heard as
  // well as its later ones, which the mean has adapted to. Call after begin().
  void start_mean_from(std::string_view lead);
  // Feeds little-endian 16-bit mono samples at 16 kHz (any length, any split).
  void feed(std::string_view pcm_bytes);
  // Ends the recording and gives every word heard, in order, without
  // silences and fillers.
  std::vector<RecognisedWord> finish();

 private:
  struct Impl;
  explicit SpeechRecognizer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The dictionary word as spoken text: "to(3)" -> "to", "a." -> "a";
// fillers and silence markers ("<sil>", "[NOISE]", "++UM++") give "".
std::string spoken_word(std::string_view dictionary_word);

}  // namespace localbackend
