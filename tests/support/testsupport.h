#pragma once
// Fixtures shared by the test executables.

#include <filesystem>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/log.h"

namespace testsupport {

namespace fs = std::filesystem;

// How many times slower than usual this build runs (more than 1 in the
// sanitized build).
int time_factor();
// The bound to wait within for something a normal build has done within `ms`:
// stretched by the time factor. Only for bounds; a stretch of time a test
// measures or lets pass stays as it is.
int wait_bound_ms(int ms);

// A fresh temporary folder set as $HOME for the fixture's lifetime; the old
// HOME comes back and the folder is removed at the end.
class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;
  const fs::path& path() const { return dir_; }

 private:
  fs::path dir_;
  std::optional<std::string> old_home_;
};

// A temporary folder removed at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return dir_; }

 private:
  fs::path dir_;
};

// A folder of fake programs put first on PATH for the fixture's lifetime.
// Each fake records every call (argv, one line each, and stdin) and replays a
// script: stdout text, stderr text and an exit code, per call in order (the
// last entry repeats).
class FakeTools {
 public:
  struct Reply {
    std::string out;
    std::string err;
    int exit_code = 0;
  };
  struct Call {
    std::vector<std::string> argv;  // without argv[0]
    std::string stdin_data;
  };

  FakeTools();
  ~FakeTools();
  FakeTools(const FakeTools&) = delete;
  FakeTools& operator=(const FakeTools&) = delete;

  // Installs (or replaces) a fake named `name` answering with `replies`
  // (none: one empty reply with exit code 0).
  void add(const std::string& name, std::vector<Reply> replies = {});
  // Installs a fake that runs a shell snippet (for behaviour a reply cannot
  // describe, such as writing a file named in its argv). $@ are the args.
  void add_script(const std::string& name, const std::string& body);
  std::vector<Call> calls(const std::string& name) const;
  const fs::path& dir() const { return dir_; }
  fs::path path_of(const std::string& name) const { return dir_ / name; }

 private:
  fs::path dir_;
  std::string old_path_;
};

// Collects diagnostic lines while alive.
class DiagCapture {
 public:
  DiagCapture();
  ~DiagCapture();
  std::vector<std::string> lines() const;
  bool contains(const std::string& needle) const;

 private:
  struct State;
  State* state_;
  base::DiagSink previous_;
};

// Media made with ffmpeg's lavfi sources. Fails the test on error.
struct VideoSpec {
  int width = 320;
  int height = 240;
  double seconds = 3.0;
  int fps = 30;
  bool audio = true;
};
fs::path make_test_video(const fs::path& out, const VideoSpec& spec = {});
fs::path make_test_image(const fs::path& out, int width, int height);
fs::path make_test_audio(const fs::path& out, double seconds);
// Media ffmpeg makes from lavfi sources alone (`args`, the output's name
// left out, are the whole recipe): made once per build and copied from
// there. Fails the test on error.
void run_ffmpeg_once(const fs::path& out, const std::vector<std::string>& args);

// Every entry below `dir`, by relative path: a file's bytes, "<dir>" for a
// folder, "-> target" for a symbolic link (not followed). Comparing two
// snapshots shows whether anything changed.
std::map<std::string, std::string> snapshot_tree(const fs::path& dir);
// English speech from flite's "rms" voice (the one the offline recogniser
// hears best) after a leading second of silence, written in the format of
// `out`'s extension.
fs::path make_speech_audio(const fs::path& out, const std::string& text);
// A small silent-picture video (160x120, AAC sound) that says `text` after a
// second of silence.
fs::path make_speech_video(const fs::path& out, const std::string& text);
// How many of `expected` appear in `heard` in order (longest common
// subsequence, compared by lower-case letters and digits).
std::size_t words_heard_in_order(const std::vector<std::string>& expected,
                                 const std::vector<std::string>& heard);
std::vector<std::string> split_words(const std::string& text);

// Caps the size of any file this process writes while alive (RLIMIT_FSIZE,
// with SIGXFSZ ignored so writes past it fail with EFBIG): a real write
// failure in the middle of a copy or a record write.
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(std::uint64_t bytes);
  ~ScopedFileSizeLimit();
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

 private:
  std::uint64_t old_soft_ = 0;
  void (*old_handler_)(int) = nullptr;
};

// A loopback port free a moment ago (bound, never listened on, released):
// nobody answers there, until someone else takes it.
int unused_loopback_port();

// Writes a file, creating parent folders.
void write_text(const fs::path& p, const std::string& text);
std::string read_text(const fs::path& p);

}  // namespace testsupport
