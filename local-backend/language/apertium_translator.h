#pragma once
// Offline translation through the installed Apertium pairs. Each direction
// keeps one warm pipeline in null-flush mode: the programs of the direction's
// mode, started once and chained by pipes, each request one NUL-ended chunk.
// Callers send a sentence at a time, many at once; a process per request
// would spend far more on start-up (a dozen programs loading transducers)
// than on translating. Requests of one direction that arrive while its
// pipeline is busy wait and then go through together, as one batch of chunks
// written while the replies are read, so the stages work side by side.

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/process.h"

namespace localbackend::language {

// One running pipeline: the stages and the two pipe ends we speak through.
class ApertiumPipeline {
 public:
  static base::Result<std::unique_ptr<ApertiumPipeline>> start(
      const std::vector<std::vector<std::string>>& stages);
  // Chunks (already in stream format) in, each one's output up to its NUL
  // back, in order. A pipeline that ends, fails or exceeds `limit` is
  // unusable after.
  base::Result<std::vector<std::string>> ask(const std::vector<std::string>& chunks,
                                             std::chrono::milliseconds limit);

 private:
  ApertiumPipeline() = default;
  std::vector<base::Subprocess> stages_;
  base::UniqueFd in_, out_;
  std::string rest_;  // bytes read past the last NUL
};

class ApertiumTranslator {
 public:
  struct Options {
    std::string program = "apertium";
    std::string mode_printer = "apertium-wblank-mode";
    // Where the pairs' modes are; the engine's own default unless set.
    std::string data_dir{};
    std::chrono::milliseconds limit{30'000};
  };
  ApertiumTranslator();
  explicit ApertiumTranslator(Options options);

  // The text in the language named (in English, as prompts name it), its own
  // language told from its words. Text already in that language comes back
  // as it is. Without an installed direction: "No offline translation from
  // English to German here; name a model server to translate it."
  base::Result<std::string> translate(std::string_view text, std::string_view target_name);

  // Installed directions, read once from `apertium -l`.
  const std::vector<std::string>& directions();
  // The same as pairs of two-letter codes (from, to) of the languages known
  // by name, each once, in the listing's order: what the program offers.
  std::vector<std::pair<std::string, std::string>> language_pairs();

 private:
  // A request waiting for its batch.
  struct Pending {
    std::string chunk;
    std::optional<base::Result<std::string>> reply;
  };
  struct Slot {
    std::mutex mu;
    std::condition_variable done;
    std::vector<Pending*> waiting;
    bool busy = false;  // a batch is out; only its sender touches the pipeline
    std::unique_ptr<ApertiumPipeline> pipeline;
  };
  void send_batch(Slot& slot, const std::string& direction, const std::vector<Pending*>& batch);
  base::Result<std::string> run(const std::string& direction, std::string_view text);
  base::Result<std::vector<std::vector<std::string>>> stages_of(const std::string& direction);

  Options options_;
  std::mutex mu_;
  std::optional<std::vector<std::string>> directions_;
  std::map<std::string, std::unique_ptr<Slot>> slots_;
};

// The backend's translator, shared by every request.
ApertiumTranslator& apertium_translator();

}  // namespace localbackend::language
