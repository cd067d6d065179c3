#pragma once
// The built-in transcription: uploaded audio kept in the object store, and
// transcription jobs taken one at a time by a worker thread (ffmpeg decodes,
// the offline recogniser listens), each recording cut at its own pauses and
// its pieces recognised on several cores at once.
// Finished jobs are kept as files, so their status and paragraphs stay served
// after the audio is cleaned up and across restarts.

#include <atomic>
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
#include "objects/object_store.h"
#include "transcription/audio_pieces.h"

namespace localbackend {

class SpeechRecognizer;

struct SignedObject {
  std::string key;
  std::string put_url;
  // What the PUT must carry as given, besides the address.
  std::map<std::string, std::string> put_headers;
  std::string get_url;
};

struct TranscribeSettings {
  // Pieces recognised at once, each with a recogniser of its own (about
  // 70 MB); 0 for one per core.
  int cores = 0;
  PieceLengths lengths;
};

struct TranscribeOptions {
  std::optional<std::string> language_code;  // as the client sent it
  bool language_detection = false;
  double confidence_threshold = 0.1;
};

class TranscribeService {
 public:
  // Audio is kept in `objects`, which must outlive the service.
  TranscribeService(const std::filesystem::path& state_dir, ObjectStore& objects,
                    TranscribeSettings settings = {});
  ~TranscribeService();
  TranscribeService(const TranscribeService&) = delete;
  TranscribeService& operator=(const TranscribeService&) = delete;

  // A new object key for audio with this extension, with URLs to store and
  // fetch it.
  SignedObject sign_upload(std::string_view ext);
  // Where an audio object's bytes live; nothing for a malformed or unknown key.
  std::optional<std::filesystem::path> object_file(std::string_view key) const;
  // The key of a signed GET URL whose object exists, else nothing.
  std::optional<std::string> key_of_audio_url(std::string_view url) const;
  // True for a key of the form this service hands out.
  static bool is_audio_key(std::string_view key);
  // True when an object was removed. A job still reading it stops: its
  // caller gave up on it.
  bool delete_object(std::string_view key);

  // Queues a job and gives its id.
  std::string start(const std::string& key, const TranscribeOptions& options);
  // The status reply of a job; nothing for an unknown id.
  std::optional<base::json::Json> status(const std::string& id);
  // {paragraphs: [...]} of a completed job; {error} while it is not; nothing
  // for an unknown id.
  std::optional<base::json::Json> paragraphs(const std::string& id);

 private:
  struct Job;
  void worker_loop();
  void run_job(Job& job);
  // The named speech server instead of the built-in recogniser.
  void run_job_on_server(Job& job);
  void finish_job(const std::string& id, base::json::Json reply);
  std::shared_ptr<Job> find_job(const std::string& id);
  // A recogniser for one worker of a job: the one kept loaded between jobs
  // when it is free, else a new one. `keep` takes it back when done.
  base::Result<std::unique_ptr<SpeechRecognizer>> recognizer_for_worker();
  void keep(std::unique_ptr<SpeechRecognizer> recognizer);

  ObjectStore& objects_;
  std::filesystem::path jobs_dir_;

  std::mutex mu_;
  std::condition_variable cv_;
  bool stopping_ = false;
  // Read without the lock by a job in progress, which a stop abandons: its
  // caller learns of it as of any job the backend no longer knows.
  std::atomic<bool> abandon_{false};
  std::map<std::string, std::shared_ptr<Job>> jobs_;
  std::deque<std::string> queue_;
  TranscribeSettings settings_;
  std::mutex recognizer_mu_;
  // One recogniser stays loaded between jobs (the others a job loads go with
  // it), so that a short recording loads none.
  std::unique_ptr<SpeechRecognizer> recognizer_;
  std::thread worker_;
};

}  // namespace localbackend
