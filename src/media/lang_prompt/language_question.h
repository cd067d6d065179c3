#pragma once
// Asking the user which language a video speaks. A transcription worker that
// cannot detect the language sends a LanguageRequest over the process-wide
// channel that the user interface installs once, and blocks until the
// request's one-shot reply is answered or dropped. Dropping a request (the
// interface replaced it with a newer one, or closed it) wakes the worker with
// no answer.

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/sender.h"
#include "media/jobs.h"

namespace tv {

// The answer side of one question: answering or dropping wakes the worker.
// Move-only, usable once; any thread may answer.
class LanguageReply {
 public:
  struct Slot;  // the question's state, made by make_language_question
  explicit LanguageReply(std::shared_ptr<Slot> slot) : slot_(std::move(slot)) {}
  LanguageReply(LanguageReply&&) noexcept = default;
  LanguageReply& operator=(LanguageReply&& other) noexcept;
  LanguageReply(const LanguageReply&) = delete;
  LanguageReply& operator=(const LanguageReply&) = delete;
  ~LanguageReply();  // unanswered: the worker gets no answer

  // A language code, "none" for a video without spoken words, or nothing
  // ("Later"). Only the first call counts.
  void send(std::optional<std::string> answer);

 private:
  std::shared_ptr<Slot> slot_;
};

struct LanguageRequest {
  std::string display_name;  // how the question names the video
  LanguageReply reply;
};

// The asking side of one question before anyone waits on it: whoever asks
// without blocking a thread of its own (a test playing the worker, say) looks
// at `answer` instead of calling ask_video_language.
class LanguageAnswer {
 public:
  explicit LanguageAnswer(std::shared_ptr<LanguageReply::Slot> slot) : slot_(std::move(slot)) {}
  // Nothing while the question is open; once answered or dropped, the
  // answer (itself nothing for "later" or a dropped reply).
  std::optional<std::optional<std::string>> peek() const;
  // Blocks until answered or dropped; nothing when `cancel` is raised first.
  std::optional<std::string> wait(const CancelFlag& cancel) const;

 private:
  std::shared_ptr<LanguageReply::Slot> slot_;
};

struct LanguageQuestion {
  LanguageRequest request;
  LanguageAnswer answer;
};
LanguageQuestion make_language_question(std::string display_name);

// Installs the sending side of the interface's channel, once per process.
// False (and the sender dropped) when one is installed already, unless the
// receiver that installed it has gone: an installation made with a
// `receiver_alive` token (only watched, not kept) gives way once the token's
// last owner lets it go, so the next interface receives the questions (in
// tests, each on a loop of its own). A sender is never closed: a close would
// wake a receiver after its loop ended.
bool install_language_requests(base::Sender<LanguageRequest> sender,
                               const std::shared_ptr<const void>& receiver_alive = nullptr);

// Blocks the calling worker until the question is answered. Nothing at once
// when no channel is installed or nobody receives any more; nothing when the
// reply is dropped or `cancel` is raised meanwhile. Never call it on the UI
// thread.
std::optional<std::string> ask_video_language(std::string_view display_name,
                                              const CancelFlag& cancel = nullptr);

// The video's title (even an empty one) else its original file name; "this
// video" when that is empty or there is no readable record.
std::string video_display_name(const std::filesystem::path& video);

// The code's primary subtag with ASCII letters lower-cased ("en-US" -> "en",
// "PT_br" -> "pt"); "" for an empty code or one starting with "-" or "_".
std::string normalize_language_code(std::string_view code);

// Stores the normalised code as the video's language when it differs;
// failures are only logged.
void save_video_language(const std::filesystem::path& video, std::string_view code);

}  // namespace tv
