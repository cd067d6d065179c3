#include "transcription/piece_recognition.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "base/work_priority.h"

namespace localbackend {
namespace {

// Samples fed to the recogniser between looks at the stop flag: two seconds
// of sound, well under a second of decoding.
constexpr std::size_t kSliceBytes = 1 << 16;

// The pieces between the reader and the workers, and what became of them.
class Pieces {
 public:
  Pieces(std::size_t room, const std::atomic<bool>& cancel) : room_(room), cancel_(cancel) {}

  bool stopped() const { return stop_ || cancel_; }

  // Waits for room; false once the pieces stopped.
  bool put(AudioPiece piece) {
    std::unique_lock lk(mu_);
    cv_.wait(lk, [&] { return stopped() || waiting_.size() < room_; });
    if (stopped()) return false;
    waiting_.push_back(std::move(piece));
    cv_.notify_all();
    return true;
  }

  void read_all() {
    std::lock_guard lk(mu_);
    read_all_ = true;
    cv_.notify_all();
  }

  // The next piece; nothing once all are taken or the pieces stopped.
  std::optional<AudioPiece> take() {
    std::unique_lock lk(mu_);
    cv_.wait(lk, [&] { return stopped() || !waiting_.empty() || read_all_; });
    if (stopped() || waiting_.empty()) return std::nullopt;
    AudioPiece piece = std::move(waiting_.front());
    waiting_.pop_front();
    cv_.notify_all();
    return piece;
  }

  void done(std::size_t index, std::vector<RecognisedWord> words) {
    std::lock_guard lk(mu_);
    words_[index] = std::move(words);
  }

  // The first failure stops every piece; later ones are its consequences.
  void fail(base::Error error) {
    std::lock_guard lk(mu_);
    if (!failure_) failure_ = std::move(error);
    stop_ = true;
    cv_.notify_all();
  }

  // Wakes the waiting after the cancel flag was raised.
  void wake() {
    std::lock_guard lk(mu_);
    cv_.notify_all();
  }

  const std::optional<base::Error>& failure() const { return failure_; }
  std::map<std::size_t, std::vector<RecognisedWord>>& words() { return words_; }

 private:
  const std::size_t room_;
  const std::atomic<bool>& cancel_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<AudioPiece> waiting_;
  bool read_all_ = false;
  std::atomic<bool> stop_{false};
  std::optional<base::Error> failure_;
  std::map<std::size_t, std::vector<RecognisedWord>> words_;
};

void shift_to_recording(std::vector<RecognisedWord>& words, std::int64_t first_sample) {
  // Pieces start on a whole level frame, a whole number of milliseconds.
  const std::int64_t offset_ms = first_sample * 1000 / SpeechRecognizer::kSampleRate;
  for (auto& w : words) {
    w.start_ms += offset_ms;
    w.end_ms += offset_ms;
  }
}

void decode_pieces(Pieces& pieces, const DecoderFactory& make_decoder, std::atomic<int>& decoders) {
  // Recognition gives way to the window playing or rendering beside it, as
  // the job's own thread does.
  (void)base::lower_this_thread(base::WorkPriority::background);
  const StopCheck stopped = [&pieces] { return pieces.stopped(); };
  std::unique_ptr<PieceDecoder> decoder;
  while (auto piece = pieces.take()) {
    if (!decoder) {
      auto made = make_decoder();
      if (!made) return pieces.fail(std::move(made.error()));
      decoder = std::move(*made);
      ++decoders;
    }
    auto words = decoder->decode(*piece, stopped);
    if (!words) return pieces.fail(std::move(words.error()));
    if (pieces.stopped()) return;
    shift_to_recording(*words, piece->first_sample);
    pieces.done(piece->index, std::move(*words));
  }
}

void work(Pieces& pieces, const DecoderFactory& make_decoder, std::atomic<int>& decoders) {
  decode_pieces(pieces, make_decoder, decoders);
  // A reader waiting for room learns of a cancel from the workers leaving.
  pieces.wake();
}

// Where a piece's starting cepstral mean is read: its first half minute,
// enough for ten seconds of speech in a talk.
constexpr std::size_t kMeanLeadBytes = 30 * 2 * SpeechRecognizer::kSampleRate;

class RecognizerDecoder final : public PieceDecoder {
 public:
  RecognizerDecoder(std::unique_ptr<SpeechRecognizer> recognizer,
                    std::function<void(std::unique_ptr<SpeechRecognizer>)> give_back)
      : recognizer_(std::move(recognizer)), give_back_(std::move(give_back)) {}
  ~RecognizerDecoder() override {
    if (give_back_) give_back_(std::move(recognizer_));
  }

  base::Result<std::vector<RecognisedWord>> decode(const AudioPiece& piece, const StopCheck& stopped) override {
    // Every piece from a fresh state: its words do not depend on which
    // pieces this worker happened to decode before. The first starts from
    // the model's cepstral mean, as a recording always did (one short enough
    // to be one piece is heard as before); a later one from its own first
    // speech, where one pass would have had a mean adapted to the voice.
    recognizer_->begin();
    const std::string_view pcm(piece.pcm);
    if (piece.index > 0) recognizer_->start_mean_from(pcm.substr(0, kMeanLeadBytes));
    for (std::size_t at = 0; at < pcm.size(); at += kSliceBytes) {
      if (stopped()) return std::vector<RecognisedWord>{};
      recognizer_->feed(pcm.substr(at, kSliceBytes));
    }
    return recognizer_->finish();
  }

 private:
  std::unique_ptr<SpeechRecognizer> recognizer_;
  std::function<void(std::unique_ptr<SpeechRecognizer>)> give_back_;
};

}  // namespace

base::Result<std::vector<RecognisedWord>> recognise_in_pieces(const PcmSource& source, const PieceRun& run,
                                                              const DecoderFactory& make_decoder,
                                                              const std::atomic<bool>& cancel,
                                                              PieceRunReport* report) {
  const std::size_t workers = static_cast<std::size_t>(std::max(1, run.workers));
  // A waiting piece for each worker: a worker that finishes finds its next
  // one ready, and the pieces held stay a few minutes of samples each.
  Pieces pieces(workers, cancel);
  std::atomic<int> decoders{0};
  std::size_t cut = 0;
  {
    std::vector<std::jthread> threads;
    threads.reserve(workers);
    for (std::size_t i = 0; i < workers; ++i)
      threads.emplace_back([&] { work(pieces, make_decoder, decoders); });
    PieceCutter cutter(run.lengths);
    const PieceCutter::HandOn hand_on = [&](AudioPiece piece) {
      ++cut;
      pieces.put(std::move(piece));
    };
    for (;;) {
      if (pieces.stopped()) break;
      auto bytes = source();
      if (!bytes) {
        pieces.fail(std::move(bytes.error()));
        break;
      }
      if (bytes->empty()) {
        cutter.finish(hand_on);
        break;
      }
      cutter.feed(*bytes, hand_on);
    }
    pieces.read_all();
    if (cancel) pieces.wake();
  }
  if (report) {
    report->pieces = cut;
    report->decoders = decoders;
  }
  if (pieces.failure()) return *pieces.failure();
  if (cancel) return base::Error("transcription cancelled");
  std::vector<RecognisedWord> words;
  for (auto& [index, piece_words] : pieces.words())
    words.insert(words.end(), std::make_move_iterator(piece_words.begin()),
                 std::make_move_iterator(piece_words.end()));
  return words;
}

std::unique_ptr<PieceDecoder> recogniser_decoder(std::unique_ptr<SpeechRecognizer> recognizer,
                                                 std::function<void(std::unique_ptr<SpeechRecognizer>)> give_back) {
  return std::make_unique<RecognizerDecoder>(std::move(recognizer), std::move(give_back));
}

}  // namespace localbackend
