// The built-in recogniser on synthesised speech whose timing is known: the
// words are placed where they were said.

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/testsupport.h"
#include "transcription/speech_recognizer.h"

namespace {

using localbackend::RecognisedWord;
using localbackend::SpeechRecognizer;

constexpr int kRate = SpeechRecognizer::kSampleRate;

static_assert(kRate == testsupport::kSpeechSampleRate);

std::string silence(double seconds) { return std::string(2 * static_cast<std::size_t>(seconds * kRate), '\0'); }

std::int64_t ms_of(const std::string& pcm) { return static_cast<std::int64_t>(pcm.size() / 2) * 1000 / kRate; }

// Three sentences apart by pauses of 0.39 s and 0.42 s: too short to end an
// utterance, and the second ends and restarts speech inside the decoder's
// voice detector, which then counted the whole utterance from that restart:
// every word came 14 s late, past the recording's end.
TEST(SpeechRecognizer, WordsStayWhereTheyWereSaidAcrossShortPausesInsideAnUtterance) {
  const std::vector<std::string> sentences = {
      "Non-Uniform Memory Access (NUMA) refers to multiprocessor systems whose memory is divided into multiple "
      "memory nodes.",
      "The access time of a memory node depends on the relative locations of the accessing CPU and the accessed "
      "node.",
      "(This contrasts with a symmetric multiprocessor system, where the access time for all of the memory is the "
      "same for all CPUs.)"};
  const std::vector<double> pauses_before = {0.3, 0.386, 0.42};
  std::string pcm;
  std::vector<std::int64_t> starts_ms;
  for (std::size_t i = 0; i < sentences.size(); ++i) {
    pcm += silence(pauses_before[i]);
    starts_ms.push_back(ms_of(pcm));
    pcm += testsupport::make_trimmed_speech_samples(sentences[i], "slt");
  }
  pcm += silence(0.5);

  auto recognizer = SpeechRecognizer::load();
  ASSERT_TRUE(recognizer) << recognizer.error().chain();
  (*recognizer)->begin();
  (*recognizer)->feed(pcm);
  const std::vector<RecognisedWord> words = (*recognizer)->finish();
  ASSERT_GT(words.size(), 20u);

  EXPECT_LE(words.back().end_ms, ms_of(pcm));
  // Each sentence's first word starts where the sentence does: the words
  // heard nearest each start are within a fifth of a second of it.
  for (std::int64_t start : starts_ms) {
    std::int64_t nearest = words.front().start_ms;
    for (const auto& w : words)
      if (std::llabs(w.start_ms - start) < std::llabs(nearest - start)) nearest = w.start_ms;
    EXPECT_LE(std::llabs(nearest - start), 200) << "a sentence starting at " << start << " ms";
  }
}

}  // namespace
