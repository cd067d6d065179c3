// A recording cut at its own pauses and recognised piece by piece on several
// threads: where the cuts fall, the same words however many pieces run at
// once, and what one failed piece or a cancel does to the others.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

#include "support/testsupport.h"
#include "transcription/audio_pieces.h"
#include "transcription/pause_finder.h"
#include "transcription/piece_recognition.h"

namespace piece_recognition_test {

using namespace localbackend;

constexpr int kRate = SpeechRecognizer::kSampleRate;

std::string silence(double seconds) { return std::string(2 * static_cast<std::size_t>(seconds * kRate), '\0'); }

// A 440 Hz tone, loud enough to be no pause.
std::string tone(double seconds) {
  std::string pcm;
  const auto n = static_cast<std::size_t>(seconds * kRate);
  for (std::size_t i = 0; i < n; ++i) {
    const auto s = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 440 * static_cast<double>(i) / kRate));
    pcm.push_back(static_cast<char>(s & 0xff));
    pcm.push_back(static_cast<char>((s >> 8) & 0xff));
  }
  return pcm;
}

double seconds_of(std::size_t bytes) { return static_cast<double>(bytes) / 2 / kRate; }

// The pieces of `pcm` fed in slices of `slice` bytes, as (start s, length s).
std::vector<std::pair<double, double>> cuts_of(const std::string& pcm, PieceLengths lengths, std::size_t slice) {
  std::vector<std::pair<double, double>> out;
  std::int64_t next_sample = 0;
  const PieceCutter::HandOn take = [&](AudioPiece p) {
    EXPECT_EQ(p.index, out.size());
    EXPECT_EQ(p.first_sample, next_sample) << "pieces follow each other without a gap";
    next_sample += static_cast<std::int64_t>(p.pcm.size() / 2);
    out.emplace_back(static_cast<double>(p.first_sample) / kRate, seconds_of(p.pcm.size()));
  };
  PieceCutter cutter(lengths);
  for (std::size_t at = 0; at < pcm.size(); at += slice) cutter.feed(std::string_view(pcm).substr(at, slice), take);
  cutter.finish(take);
  return out;
}

TEST(PieceCutter, CutsInTheMiddleOfTheLongestPauseWithinTheAllowedLengths) {
  // Sounds of 1 s between pauses of 0.3 s, but one of 0.9 s (at 6.5–7.4 s)
  // and one longer still before the shortest length (at 1.3–2.8 s), which
  // must not count.
  std::string pcm = tone(1.3) + silence(1.5) + tone(1.0);  // to 3.8 s
  while (seconds_of(pcm.size()) < 6.5) pcm += silence(0.3) + tone(0.7);
  pcm.resize(static_cast<std::size_t>(6.5 * kRate) * 2);
  pcm += silence(0.9);
  while (seconds_of(pcm.size()) < 20) pcm += tone(1.0) + silence(0.3);
  const PieceLengths lengths{3.0, 8.0};
  const auto cuts = cuts_of(pcm, lengths, pcm.size());
  ASSERT_GE(cuts.size(), 3u);
  EXPECT_NEAR(cuts[0].second, 6.95, 0.02);
  for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
    EXPECT_GE(cuts[i].second, lengths.shortest_s - 0.01) << "piece " << i;
    EXPECT_LE(cuts[i].second, lengths.longest_s + 0.01) << "piece " << i;
    // A cut falls in a pause: the samples either side of it are silent.
    const auto at = static_cast<std::size_t>((cuts[i].first + cuts[i].second) * kRate) * 2;
    EXPECT_EQ(frame_level_db({reinterpret_cast<const std::int16_t*>(pcm.data() + at), kLevelFrameSamples}),
              kSilenceDb)
        << "cut " << i;
  }
  // Where the cuts fall depends on the samples alone, not on how they came.
  for (std::size_t slice : {2u, 321u, 4097u, 65536u}) EXPECT_EQ(cuts_of(pcm, lengths, slice), cuts) << slice;
}

TEST(PieceCutter, SoundWithoutPausesIsStillCutWithinTheAllowedLengthsAndNothingGivesNoPiece) {
  const auto cuts = cuts_of(tone(20), {3.0, 8.0}, 65536);
  ASSERT_GE(cuts.size(), 3u);
  for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
    EXPECT_GE(cuts[i].second, 3.0 - 0.01) << i;
    EXPECT_LE(cuts[i].second, 8.0 + 0.01) << i;
  }
  EXPECT_NEAR(cuts.back().first + cuts.back().second, 20.0, 0.001);
  EXPECT_TRUE(cuts_of("", {3.0, 8.0}, 1).empty());
  EXPECT_TRUE(cuts_of(std::string(1, '\x01'), {3.0, 8.0}, 1).empty()) << "half a sample is no sample";
}

// A source handing `pcm` on in slices of 64 KiB.
PcmSource source_of(const std::string& pcm) {
  auto at = std::make_shared<std::size_t>(0);
  return [pcm, at]() -> base::Result<std::string> {
    std::string bytes = pcm.substr(std::min(*at, pcm.size()), 1 << 16);
    *at += bytes.size();
    return bytes;
  };
}

TEST(PieceRecognition, TheSameWordsInTheRecordingsTimeOnOneCoreAndOnFour) {
  const std::vector<std::string> sentences = {
      "Today we talk about the garden and what grows there in the spring.",
      "We plant green beans and water them every morning before work.",
      "Later in the summer we pick the beans and cook a simple dinner.",
      "The children help with the weeds and count the new leaves each day.",
      "When the rain comes we stay inside and read about other plants."};
  std::string pcm = silence(0.5);
  std::vector<std::string> said;
  for (const auto& s : sentences) {
    pcm += testsupport::make_trimmed_speech_samples(s, "rms") + silence(0.9);
    for (auto& w : testsupport::split_words(s)) said.push_back(w);
  }
  // Pieces of a few seconds here, of a sentence or two each.
  const PieceLengths lengths{3.0, 7.0};
  auto run_on = [&](int workers, PieceRunReport& report) {
    std::atomic<bool> cancel{false};
    const DecoderFactory make = []() -> base::Result<std::unique_ptr<PieceDecoder>> {
      auto r = SpeechRecognizer::load();
      if (!r) return r.error();
      return recogniser_decoder(std::move(*r));
    };
    auto words = recognise_in_pieces(source_of(pcm), {workers, lengths}, make, cancel, &report);
    EXPECT_TRUE(words) << words.error().chain();
    return words ? *words : std::vector<RecognisedWord>{};
  };
  PieceRunReport one_report, four_report;
  const auto one = run_on(1, one_report);
  const auto four = run_on(4, four_report);

  EXPECT_GE(one_report.pieces, 4u);
  EXPECT_EQ(one_report.decoders, 1);
  EXPECT_GE(four_report.decoders, 2);
  EXPECT_LE(four_report.decoders, 4);
  ASSERT_EQ(one.size(), four.size());
  for (std::size_t i = 0; i < one.size(); ++i) {
    EXPECT_EQ(one[i].text, four[i].text) << i;
    EXPECT_EQ(one[i].start_ms, four[i].start_ms) << i;
    EXPECT_EQ(one[i].end_ms, four[i].end_ms) << i;
  }
  std::vector<std::string> heard;
  for (std::size_t i = 0; i < four.size(); ++i) {
    heard.push_back(four[i].text);
    if (i > 0) EXPECT_GE(four[i].start_ms, four[i - 1].end_ms - 10) << "in the recording's order, word " << i;
  }
  EXPECT_GE(testsupport::words_heard_in_order(said, heard) * 2, said.size());
  EXPECT_LE(four.back().end_ms, static_cast<std::int64_t>(seconds_of(pcm.size()) * 1000));
}

// Stand-in decoders for what a recogniser cannot be made to do on cue.
class ScriptedDecoder final : public PieceDecoder {
 public:
  using Script = std::function<base::Result<std::vector<RecognisedWord>>(const AudioPiece&, const StopCheck&)>;
  explicit ScriptedDecoder(Script script) : script_(std::move(script)) {}
  base::Result<std::vector<RecognisedWord>> decode(const AudioPiece& piece, const StopCheck& stopped) override {
    return script_(piece, stopped);
  }

 private:
  Script script_;
};

// Eight pieces of 2–4 s.
std::string eight_pieces() {
  std::string pcm;
  while (seconds_of(pcm.size()) < 24) pcm += tone(1.0) + silence(0.4);
  return pcm;
}

DecoderFactory scripted(ScriptedDecoder::Script script) {
  return [script]() -> base::Result<std::unique_ptr<PieceDecoder>> {
    return std::unique_ptr<PieceDecoder>(std::make_unique<ScriptedDecoder>(script));
  };
}

// Holds a piece until the pieces stop, and counts the pieces that saw it.
base::Result<std::vector<RecognisedWord>> hold_until_stopped(const StopCheck& stopped, std::atomic<int>& saw_stop) {
  while (!stopped()) std::this_thread::yield();
  ++saw_stop;
  return std::vector<RecognisedWord>{};
}

TEST(PieceRecognition, AFailedPieceStopsTheOthersAndFailsTheWholeWithItsReason) {
  std::atomic<int> started{0}, saw_stop{0};
  std::atomic<bool> cancel{false};
  // The fourth piece to start fails once three others are under way.
  auto words = recognise_in_pieces(
      source_of(eight_pieces()), {4, {2.0, 4.0}},
      scripted([&](const AudioPiece&, const StopCheck& stopped) -> base::Result<std::vector<RecognisedWord>> {
        if (++started == 4) return base::Error("the recogniser ran out of memory");
        return hold_until_stopped(stopped, saw_stop);
      }),
      cancel);
  ASSERT_FALSE(words);
  EXPECT_EQ(words.error().chain(), "the recogniser ran out of memory");
  EXPECT_EQ(saw_stop, 3);
  EXPECT_EQ(started, 4) << "no piece starts after the failure";

  // A decoder that cannot be made fails the whole the same way.
  auto unmade = recognise_in_pieces(
      source_of(eight_pieces()), {4, {2.0, 4.0}},
      []() -> base::Result<std::unique_ptr<PieceDecoder>> { return base::Error("speech model could not be loaded"); },
      cancel);
  ASSERT_FALSE(unmade);
  EXPECT_EQ(unmade.error().chain(), "speech model could not be loaded");
}

TEST(PieceRecognition, ACancelStopsEveryPieceAtOnce) {
  std::atomic<int> started{0}, saw_stop{0};
  std::atomic<bool> cancel{false};
  // The cancel comes when all four workers are inside a piece.
  auto words = recognise_in_pieces(source_of(eight_pieces()), {4, {2.0, 4.0}},
                                   scripted([&](const AudioPiece&, const StopCheck& stopped) {
                                     if (++started == 4) cancel = true;
                                     return hold_until_stopped(stopped, saw_stop);
                                   }),
                                   cancel);
  ASSERT_FALSE(words);
  EXPECT_EQ(words.error().chain(), "transcription cancelled");
  EXPECT_EQ(saw_stop, 4);
  EXPECT_EQ(started, 4);
}

}  // namespace piece_recognition_test
