#include "media/lang_prompt/language_question.h"

#include <chrono>

#include "base/log.h"
#include "media/library/video_info.h"

namespace tv {

// One question's meeting point between the worker and whoever answers.
struct LanguageReply::Slot {
  std::mutex mu;
  std::condition_variable cv;
  bool resolved = false;
  std::optional<std::string> answer;

  void resolve(std::optional<std::string> value) {
    {
      std::lock_guard lk(mu);
      if (resolved) return;
      resolved = true;
      answer = std::move(value);
    }
    cv.notify_all();
  }
};

LanguageReply& LanguageReply::operator=(LanguageReply&& other) noexcept {
  if (this != &other) {
    if (slot_) slot_->resolve(std::nullopt);
    slot_ = std::move(other.slot_);
  }
  return *this;
}

LanguageReply::~LanguageReply() {
  if (slot_) slot_->resolve(std::nullopt);
}

void LanguageReply::send(std::optional<std::string> answer) {
  if (slot_) slot_->resolve(std::move(answer));
}

std::optional<std::optional<std::string>> LanguageAnswer::peek() const {
  std::lock_guard lk(slot_->mu);
  if (!slot_->resolved) return std::nullopt;
  return slot_->answer;
}

namespace {

// How often a waiting worker looks at its cancel flag.
constexpr auto kCancelCheck = std::chrono::milliseconds(200);

}  // namespace

std::optional<std::string> LanguageAnswer::wait(const CancelFlag& cancel) const {
  std::unique_lock lk(slot_->mu);
  while (!slot_->resolved) {
    if (cancel && cancel->load()) return std::nullopt;
    slot_->cv.wait_for(lk, kCancelCheck);
  }
  return slot_->answer;
}

LanguageQuestion make_language_question(std::string display_name) {
  auto slot = std::make_shared<LanguageReply::Slot>();
  return {LanguageRequest{std::move(display_name), LanguageReply(slot)}, LanguageAnswer(slot)};
}

namespace {

struct Channel {
  std::mutex mu;
  std::optional<base::Sender<LanguageRequest>> sender;
  // Set when the installation lasts only while its receiver does.
  std::optional<std::weak_ptr<const void>> receiver;
};

Channel& channel() {
  // Never destroyed: a detached job may still use it while the process exits.
  static Channel& c = *new Channel;
  return c;
}

}  // namespace

bool install_language_requests(base::Sender<LanguageRequest> sender,
                               const std::shared_ptr<const void>& receiver_alive) {
  std::optional<base::Sender<LanguageRequest>> replaced;
  {
    std::lock_guard lk(channel().mu);
    Channel& c = channel();
    const bool receiver_gone = c.receiver && c.receiver->expired();
    if (c.sender && !receiver_gone) return false;
    replaced = std::move(c.sender);
    c.sender = std::move(sender);
    c.receiver.reset();
    if (receiver_alive) c.receiver = std::weak_ptr<const void>(receiver_alive);
  }
  // The replaced sender goes outside the lock: what it owns may be anything.
  return true;
}

std::optional<std::string> ask_video_language(std::string_view display_name,
                                              const CancelFlag& cancel) {
  std::optional<base::Sender<LanguageRequest>> sender;
  {
    std::lock_guard lk(channel().mu);
    sender = channel().sender;
  }
  if (!sender) return std::nullopt;

  LanguageQuestion question = make_language_question(std::string(display_name));
  // A refused send drops the request, and with it the reply: no answer.
  if (!sender->send(std::move(question.request))) return std::nullopt;
  return question.answer.wait(cancel);
}

std::string video_display_name(const std::filesystem::path& video) {
  auto info = read_video_info(video);
  if (!info) return "this video";
  const std::string& name = info->title ? *info->title : info->original_filename;
  return name.empty() ? "this video" : name;
}

std::string normalize_language_code(std::string_view code) {
  std::string out(code.substr(0, code.find_first_of("-_")));
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

void save_video_language(const std::filesystem::path& video, std::string_view code) {
  const std::string language = normalize_language_code(code);
  if (language.empty()) return;
  auto saved = update_video_info(video, [&](VideoInfo& info) {
    if (info.language == language) return false;
    info.language = language;
    return true;
  });
  // A missing record is not worth a line: the video is gone or never had one.
  if (!saved && read_video_info(video))
    base::diag("transcribe", "save_info language err: {}", saved.error().chain());
}

}  // namespace tv
