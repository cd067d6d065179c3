#pragma once
// The transcription stand-in: uploaded audio kept as files behind signed
// URLs on the backend itself, and transcription jobs recognised one at a time
// on a worker thread (ffmpeg decodes, the offline recogniser listens).
// Finished jobs are kept as files, so their status and paragraphs stay served
// after the audio is cleaned up and across restarts.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "base/json.h"

namespace localbackend {

class SpeechRecognizer;

// Hours of audio must fit; more is refused before it is stored.
inline constexpr std::uint64_t kMaxUploadBytes = std::uint64_t{4} << 30;

struct SignedObject {
  std::string key;
  std::string put_url;
  std::string get_url;
};

struct TranscribeOptions {
  std::optional<std::string> language_code;  // as the client sent it
  bool language_detection = false;
  double confidence_threshold = 0.1;
};

class TranscribeService {
 public:
  TranscribeService(std::filesystem::path state_dir, std::string base_url);
  ~TranscribeService();
  TranscribeService(const TranscribeService&) = delete;
  TranscribeService& operator=(const TranscribeService&) = delete;

  // A new object key for audio with this extension, with URLs to store and
  // fetch it.
  SignedObject sign_upload(std::string_view ext);
  // The object key that a signed storage request names, when the path, the
  // method and the signature in the query all agree and it has not expired.
  std::optional<std::string> verify(std::string_view method, std::string_view path,
                                    std::string_view query) const;
  // Where an object's bytes live; nothing for a malformed key.
  std::optional<std::filesystem::path> object_file(std::string_view key) const;
  // The key of a signed GET URL whose object exists, else nothing.
  std::optional<std::string> key_of_audio_url(std::string_view url) const;
  // True when an object was removed.
  bool delete_object(std::string_view key);

  // Queues a job and gives its id.
  std::string start(const std::string& key, const TranscribeOptions& options);
  // The status reply of a job; nothing for an unknown id.
  std::optional<base::json::Json> status(const std::string& id);
  // {paragraphs: [...]} of a completed job; {error} while it is not; nothing
  // for an unknown id.
  std::optional<base::json::Json> paragraphs(const std::string& id);

  const std::filesystem::path& uploads_dir() const { return uploads_dir_; }

 private:
  struct Job;
  void worker_loop();
  void run_job(Job& job);
  void finish_job(const std::string& id, base::json::Json reply);
  std::shared_ptr<Job> find_job(const std::string& id);
  std::string sign(std::string_view method, std::string_view key, std::int64_t expires) const;
  std::string signed_url(std::string_view method, std::string_view key) const;

  std::filesystem::path uploads_dir_;
  std::filesystem::path jobs_dir_;
  std::string base_url_;
  std::string secret_;

  std::mutex mu_;
  std::condition_variable cv_;
  bool stopping_ = false;
  std::map<std::string, std::shared_ptr<Job>> jobs_;
  std::deque<std::string> queue_;
  std::unique_ptr<SpeechRecognizer> recognizer_;  // loaded by the worker on first use
  std::thread worker_;
};

}  // namespace localbackend
