// The built-in recogniser on synthesised speech whose timing is known: the
// words are placed where they were said.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "base/process.h"
#include "support/testsupport.h"
#include "transcription/speech_recognizer.h"

namespace {

namespace fs = std::filesystem;
using localbackend::RecognisedWord;
using localbackend::SpeechRecognizer;

constexpr int kRate = SpeechRecognizer::kSampleRate;

// One sentence in flite's slt voice as 16 kHz samples, without the
// synthesiser's own silence around it.
std::string spoken(const fs::path& dir, const std::string& text) {
  const fs::path wav = dir / "sentence.wav", raw = dir / "sentence.raw";
  base::RunOptions flite;
  flite.argv = {"flite", "-voice", "slt", "-t", text, "-o", wav.string()};
  auto said = base::run(flite);
  EXPECT_TRUE(said && said->success()) << (said ? said->err : said.error().chain());
  base::RunOptions ffmpeg;
  ffmpeg.argv = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", wav.string(),
                 "-ac", "1", "-ar", std::to_string(kRate), "-f", "s16le", raw.string()};
  auto converted = base::run(ffmpeg);
  EXPECT_TRUE(converted && converted->success()) << (converted ? converted->err : converted.error().chain());
  std::ifstream in(raw, std::ios::binary);
  std::string pcm((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto sample = [&](std::size_t i) {
    return static_cast<std::int16_t>(static_cast<unsigned char>(pcm[2 * i]) |
                                     (static_cast<unsigned char>(pcm[2 * i + 1]) << 8));
  };
  const std::size_t n = pcm.size() / 2;
  std::size_t first = 0, last = n;
  while (first < n && std::abs(sample(first)) <= 300) ++first;
  while (last > first && std::abs(sample(last - 1)) <= 300) --last;
  first = first > 160 ? first - 160 : 0;
  last = std::min(n, last + 160);
  return pcm.substr(2 * first, 2 * (last - first));
}

std::string silence(double seconds) { return std::string(2 * static_cast<std::size_t>(seconds * kRate), '\0'); }

std::int64_t ms_of(const std::string& pcm) { return static_cast<std::int64_t>(pcm.size() / 2) * 1000 / kRate; }

// Three sentences apart by pauses of 0.39 s and 0.42 s: too short to end an
// utterance, and the second ends and restarts speech inside the decoder's
// voice detector, which then counted the whole utterance from that restart:
// every word came 14 s late, past the recording's end.
TEST(SpeechRecognizer, WordsStayWhereTheyWereSaidAcrossShortPausesInsideAnUtterance) {
  testsupport::TempDir dir;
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
    pcm += spoken(dir.path(), sentences[i]);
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
